// The expression language: precedence, operators, literals, names, errors.
#include "engine/expression/gs_expression.h"

#include <gtest/gtest.h>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_variant.h"
#include "tests/engine/expression/expression_test_support.h"

using expr_test::eval;
using expr_test::run_cases;
using expr_test::TestLink;

// The operands are chosen to tell one grouping from another: 2 ^ 3 ^ 2 is 8 ^ 2 = 64, where
// grouping from the right would give 512, and 8 / 4 / 2 is 1 rather than 4. In .T. .OR. .F. .AND.
// .F. the AND has to bind first, since working left to right would end in false.
TEST(Expression, PrecedenceAndGrouping) {
  run_cases({
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"2 ^ 3 ^ 2", "N:64"},  // left to right
      {"2 ** 3", "N:8"},
      {"2 - 3 - 4", "N:-5"},
      {"8 / 4 / 2", "N:1"},
      {"2 * 3 ^ 2", "N:18"},
      {"1 + 2 = 3", "L:T"},
      {".T. .AND. .F. .OR. .T.", "L:T"},
      {".NOT. .T. .OR. .T.", "L:T"},
      {".T. .AND. .NOT. .F. .OR. .F.", "L:T"},
      // NOT binds tighter than AND and OR wherever it stands.
      {".F. .AND. .NOT. .F. .OR. .T.", "L:T"},
      {".T. .OR. .NOT. .T. .AND. .F.", "L:T"},
      {".NOT. .NOT. .T.", "L:T"},
      {"!.F.", "L:T"},
      {"NOT 1 = 2", "L:T"},
      {"not(.f.)", "L:T"},
      {".T. .OR. .F. .AND. .F.", "L:T"},
      {"((((1))))", "N:1"},
  });
}

// Equality of text ignores trailing blanks but is no prefix match, so 'AB' differs from 'ABC'.
// Minus on text moves the left side's trailing blanks to the end: 'AB  ' - 'CD' gives ABCD and two
// blanks. An empty string is not found in any text by $, though it equals another empty string and
// sorts before 'a'.
TEST(Expression, EveryOperator) {
  run_cases({
      // numbers
      {"7 + 2", "N:9"},
      {"7 - 2", "N:5"},
      {"7 * 2", "N:14"},
      {"7 / 2", "N:3.5"},
      {"2 ^ 0", "N:1"},
      {"2 ** 0", "N:1"},
      {"4 ^ 0.5", "N:2"},
      {"2 ^ -1", "N:0.5"},
      {"10 ^ 300 > 1", "L:T"},
      {"1 = 1", "L:T"},
      {"1 == 1", "L:T"},
      {"1 # 2", "L:T"},
      {"1 <> 1", "L:F"},
      {"1 != 2", "L:T"},
      {"2 > 1", "L:T"},
      {"2 < 1", "L:F"},
      {"2 >= 2", "L:T"},
      {"2 => 3", "L:F"},
      {"2 <= 2", "L:T"},
      {"3 =< 2", "L:F"},
      {"1 EQ 1", "L:T"},
      {"1 .NE. 1", "L:F"},
      {"2 gt 1", "L:T"},
      {"2 .LT. 1", "L:F"},
      {"2 GE 2", "L:T"},
      {"2 .le. 1", "L:F"},
      {"-3 + 5", "N:2"},
      {"1 - -1", "N:2"},
      {"1.50 * 2", "N:3"},
      // text
      {"'abc' + 'def'", "C:abcdef"},
      {"'AB  ' - 'CD'", "C:ABCD  "},
      {"'abc' = 'abc   '", "L:T"},
      {"'abc' = 'ABC'", "L:F"},
      {"'AB' = 'ABC'", "L:F"},
      {"'ab' $ 'xabx'", "L:T"},
      {"'AB' $ 'xabx'", "L:F"},
      {"'' $ 'abc'", "L:F"},
      {"'b' > 'a'", "L:T"},
      {"'' < 'a'", "L:T"},
      {"'' = ''", "L:T"},
      {"'SMITH' = 'SM*'", "L:T"},
      {"'JONES' = 'SM*'", "L:F"},
      {"'JONES' < 'SM*'", "L:T"},
      {"'SMITH' = '*TH'", "L:T"},
      // logicals
      {".T. = .T.", "L:T"},
      {".T. # .F.", "L:T"},
      {".t. and .f.", "L:F"},
      {".F. OR .T.", "L:T"},
      // literals of every kind
      {"\"dq\"", "C:dq"},
      {"'sq'", "C:sq"},
      {"[br]", "C:br"},
      {"{19991231}", "D:2451544"},
      {"{}", "D:0"},
      {"{19991231} + 1", "N:2451545"},  // the right operand's type
      {"1 + {19991231}", "D:2451545"},
      {"'a(b)c' + ')'", "C:a(b)c)"},
  });
}

TEST(Expression, NamesAndQualifiedNames) {
  TestLink link;
  run_cases(
      {
          {"NAME", "C:Smith"},
          {"name + city", "C:SmithBerlin"},
          {"SHOP.CITY", "C:Berlin"},
          {"SHOP->CITY", "C:Berlin"},
          {"UPPER(NAME) = \"SMITH\" .AND. AMOUNT > 100", "L:T"},
          {"NOTE = 'memo'", "L:T"},         // NOTE is a field, not NOT
          {"NOTE='memo'.AND.PAID", "L:T"},  // periods end a name
          {"BORN = {19800101}", "L:T"},
          {"LONGFIELDNAME", "N:3"},  // field names count 10 characters
          {"TRUE .AND. .NOT. FALSE", "L:T"},
          {"PI > 3.14 .AND. PI() < 3.15", "L:T"},
          {"ANDY", "error: There is no function for ANDY"},
          {"NAME NOTE", "error: Syntax Error in expression \"NAME NOTE\""},
          {"1 ANDPAID", "error: Syntax Error in expression \"1 ANDPAID\""},
          {"OTHER.CITY", "error: There is no function for OTHER"},
      },
      &link);
  // Without a link only the global names resolve.
  EXPECT_EQ(eval("TRUE"), "L:T");
  EXPECT_EQ(eval("NAME"), "error: There is no function for NAME");
}

TEST(Expression, AliasStripping) {
  EXPECT_EQ(engine::gsStripAlias("ORDERS->NAME + orders.CITY", "ORDERS"), "NAME + CITY");
  // Only whole names, never inside literals.
  EXPECT_EQ(engine::gsStripAlias("XORDERS.NAME + 'ORDERS.X' + [ORDERS->Y]", "ORDERS"),
            "XORDERS.NAME + 'ORDERS.X' + [ORDERS->Y]");
  // Nor the letters of a dotted word, under an alias that spells one.
  EXPECT_EQ(engine::gsStripAlias("T.PAID = .T. .AND..NOT.T->F .OR. .f.", "T"),
            "PAID = .T. .AND..NOT.F .OR. .f.");
  // Two of the four F's are aliases here. The F between periods is the literal, and the last one
  // follows the closing period of .OR., so it starts a qualified name and goes.
  EXPECT_EQ(engine::gsStripAlias("F.X = .F..OR.F.Y", "F"), "X = .F..OR.Y");
  TestLink link;
  // The quoted ' SHOP.CITY' must come through untouched although SHOP is passed as the alias. The
  // link knows both CITY and SHOP.CITY, so the reference resolves with or without its qualifier.
  engine::TgsExpHandler handler(&link, "SHOP->CITY + ' SHOP.CITY'", "SHOP");
  platform::Variant v;
  handler.ExpressionResult(v);
  EXPECT_EQ(v.AsString(), "Berlin SHOP.CITY");
}

// Messages are matched in full, so rewording one in the engine breaks its case here. Neighbouring
// cases separate similar failures: 1 + 'a' has sides of different types, while .T. + .T. has
// matching sides that are not numbers. The link is needed for the cases that use NAME.
TEST(Expression, ErrorsWithTheirMessages) {
  TestLink link;
  run_cases(
      {
          {"1 + (2", "error: Missing closing parentheses"},
          {"UPPER(NAME", "error: Missing closing parentheses"},
          {"UPPER(')')", "C:)"},  // a parenthesis inside quotes ends nothing
          {"('(')", "C:("},
          {"1 +", "error: Syntax Error in expression \"1 +\""},
          {"1 2", "error: Syntax Error in expression \"1 2\""},
          {"1 +* 2", "error: Syntax Error in expression \"1 +* 2\""},
          {"1 & 2", "error: Syntax Error in expression \"1 & 2\""},
          {"1.2.3", "error: Syntax Error in expression \"1.2.3\""},
          {".NOT.", "error: Syntax Error in expression \".NOT.\""},
          {"SUBSTR('abc',,2)", "error: Syntax Error in expression \"SUBSTR('abc',,2)\""},
          {"SUBSTR('abc',2,)", "error: Syntax Error in expression \"SUBSTR('abc',2,)\""},
          {"{1999-99-99}", "error: Syntax Error in expression \"{1999-99-99}\""},
          {".X.", "error: Expecting \".T.\" or \".F.\""},
          {".T", "error: Missing closing period"},
          {"'abc", "error: Missing closing \"'\" on literal"},
          {"[abc", "error: Missing closing \"[\" on literal"},
          {"NOSUCH(1)", "error: There is no function for NOSUCH"},
          {"NOSUCH", "error: There is no function for NOSUCH"},
          {"1 + 'a'", "error: The two sides of an operation do not match"},
          {".T. + .T.", "error: A number value is required but invalid"},
          {".T. > .F.", "error: A assigned value is required but invalid"},
          {"'a' * 'b'", "error: A assigned value is required but invalid"},
          {"1 $ 2", "error: A assigned value is required but invalid"},
          {"1 .AND. 2", "error: A assigned value is required but invalid"},
          {".NOT. 1", "error: A assigned value is required but invalid"},
          {"1 + .NOT. .T.", "error: Expression cannot be evaluated"},
          {"UPPER(1)", "error: Text needed for Argument 1 of UPPER"},
          {"ABS('x')", "error: Number needed for Argument 1 of ABS"},
          {"1 / 0", "error: Floating point division by zero"},
      },
      &link);
}

TEST(Expression, TreeTextHintsAndResults) {
  TestLink link;
  engine::TgsExpHandler h(&link, "UPPER(NAME) + CITY");
  // 17 is the type number that TestVar reports, so the list holds the two fields and leaves out
  // UPPER.
  EXPECT_EQ(h.EnumerateType(17), "NAME;CITY;");
  EXPECT_EQ(h.Expression(), "UPPER(NAME)+CITY");
  EXPECT_EQ(h.ArgCount(), 3);
  // 20 is the registered length of NAME, not the 35 characters that both fields together would
  // fill.
  EXPECT_EQ(h.NumberLength(), 20);

  // Building a handler only parses: adding a number to text raises nothing, because this test
  // never asks for the value.
  engine::TgsExpHandler n(nullptr, "12.50 + 'x' $ 'y'");
  // The text is rebuilt rather than echoed. Blanks between tokens go, single quotes become double
  // ones and $ is spelled out, yet 12.50 keeps its final zero, which the decimal count of 2 below
  // also reflects.
  EXPECT_EQ(n.Expression(), "12.50+\"x\"in string\"y\"");
  EXPECT_EQ(n.DecimalCount(), 2);
  EXPECT_EQ(n.ObjExpression()->ExpTypeText(), "etOperator");

  // Blank input is not a syntax error. It gives a handler without a tree, so callers must expect a
  // null ObjExpression.
  engine::TgsExpHandler empty(nullptr, "  ");
  EXPECT_EQ(empty.ObjExpression(), nullptr);
  EXPECT_EQ(empty.ResultType(), engine::rtUnknown);
  engine::TgsVariant out;
  // A float is put in first so that the checks below show both type and value being replaced by
  // empty text.
  out.PutFloat(1);
  empty.ExpressionAsVariant(out);
  EXPECT_EQ(out.TypeVar, engine::gsvtText);
  EXPECT_EQ(out.GetString(), "");

  engine::TgsExpHandler date(nullptr, "{19991231}");
  date.ExpressionAsVariant(out);
  EXPECT_EQ(out.TypeVar, engine::gsvtDate);
  EXPECT_EQ(out.GetDate(), 2451544);

  // A failed parse leaves no tree; evaluation errors leave it intact.
  EXPECT_THROW(h.SetExpression("1 +"), engine::ECorvaneExpression);
  EXPECT_EQ(h.ObjExpression(), nullptr);
  // The handler can be used again after the failed parse.
  h.SetExpression("AMOUNT / LONGFIELDN");
  link.row.values["LONGFIELDN"] = 0.0;
  platform::Variant v;
  EXPECT_ANY_THROW(h.ExpressionResult(v));
  // Only the row changes, not the expression: TestVar reads the row whenever it is asked, so the
  // same tree now gives 150.5 / 2 = 75.25.
  link.row.values["LONGFIELDN"] = 2.0;
  h.ExpressionResult(v);
  EXPECT_EQ(v.AsDouble(), 75.25);
}

TEST(Expression, CaseInsensitiveAndSqlWildcards) {
  engine::TgsExpHandler h(nullptr, "'abc' = 'ABC'");
  // Set after the text has been parsed, and it still governs the next evaluation. By default this
  // comparison is false.
  h.SetCaseInsensitive(true);
  platform::Variant v;
  h.ExpressionResult(v);
  EXPECT_TRUE(v.AsBoolean());

  // The last argument selects SQL wildcards: in S_I% the underscore takes the M and the percent
  // sign takes TH.
  engine::TgsExpHandler sql(nullptr, "'SMITH' = 'S_I%'", {}, true);
  sql.ExpressionResult(v);
  EXPECT_TRUE(v.AsBoolean());
  // With wildcards off, the same handler compares the pattern as plain text, so the result turns
  // false.
  sql.SetUseWildCards(false);
  sql.ExpressionResult(v);
  EXPECT_FALSE(v.AsBoolean());
}

TEST(Expression, Registries) {
  engine::TgsFunctionReg functions;
  // A null function counts as success but adds no entry.
  EXPECT_TRUE(functions.RegisterFunction(nullptr));
  EXPECT_EQ(functions.Count(), 0);
  struct Named : engine::TgsUserDefFunction {
    std::string FunctionName() const override { return "twice"; }
  };
  EXPECT_TRUE(functions.RegisterFunction(std::make_unique<Named>()));
  EXPECT_FALSE(functions.RegisterFunction(std::make_unique<Named>()));
  // The registry reports names in upper case, although the function calls itself "twice". An index
  // out of range, on either side, gives an empty name or a null link instead of an exception.
  EXPECT_EQ(functions.FunctionName(0), "TWICE");
  EXPECT_EQ(functions.FunctionName(1), "");
  EXPECT_EQ(functions.FunctionLink(-1), nullptr);

  engine::TgsFieldVarReg vars;
  auto* a = new engine::TgsUserDefFieldVar("a;x.a", 1, false);
  EXPECT_TRUE(vars.RegisterFieldVar(a));
  // One reference for each name that was registered, here A and X.A.
  EXPECT_EQ(a->Reference(), 2);
  auto* b = new engine::TgsUserDefFieldVar("A;B", 1, false);
  EXPECT_FALSE(vars.RegisterFieldVar(b));  // A is taken; B is still added
  EXPECT_EQ(b->Reference(), 1);
  // The three entries are A, X.A and B. The refused duplicate adds none, so a false return from
  // RegisterFieldVar does not mean that nothing was registered.
  EXPECT_EQ(vars.Count(), 3);
  // A plain variable reports 16, which is how TestVar's 17 can be told from it.
  EXPECT_EQ(vars.FieldVarType(0), 16);
  // A lower bound, so that adding a global function does not break the test.
  EXPECT_GE(engine::gsGlobalFunctions().Count(), 56);
  EXPECT_NE(engine::gsGlobalFunctions().Find("ROUND"), nullptr);
  // Lookup goes by the upper-case name, but the function object keeps its own spelling.
  EXPECT_EQ(engine::gsGlobalFunctions().Find("ROUND")->FunctionName(), "Round");
}

TEST(Expression, DeepNestingIsBoundedNotACrash) {
  // 150 levels of parentheses pass the limit and end in an ordinary error, so the process does not
  // run out of stack.
  EXPECT_EQ(eval(std::string(150, '(') + "1" + std::string(150, ')')),
            "error: Expression cannot be evaluated");
  std::string chain = "1";
  // A long flat chain is not deep nesting: 1 plus 1900 further ones must still add up to 1901.
  for (int i = 0; i < 1900; ++i) chain += "+1";
  EXPECT_EQ(eval(chain), "N:1901");
  // 3000 is even, so the negations cancel out and .T. stays true.
  EXPECT_EQ(eval(std::string(3000, '!') + ".T."), "L:T");
  // A run of 2000 plus signs before the last 1 goes past the limit, with the same error as the
  // parentheses.
  chain += std::string(2000, '+') + "1";
  EXPECT_EQ(eval(chain), "error: Expression cannot be evaluated");
}
