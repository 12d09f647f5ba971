// The expression parser: the parse tables, what texts compile to (precedence,
// literals, argument lists, CASE), and the errors of texts that do not
// compile, with their line and column.
#include "sql/parse/qexpryacc.h"

#include <gtest/gtest.h>

#include "tests/sql/expression/expr_builders.h"
#include "tests/sql/expression/expr_host_fakes.h"
#include "platform/convert_error.h"
#include "platform/format_settings.h"
#include "sql/base/qd_errors.h"
#include "sql/expression/qdfunctions.h"

namespace sql {
namespace {

using expr_test::FakeAnalizer;
using expr_test::FakeDataSet;
using expr_test::read_as;

// Compiles and reads the result as "Type:text"; a failure gives
// "error: <message>".
std::string eval(const std::string& text, ExprAnalizer* analizer = nullptr,
                 ExprDataSet* dataset = nullptr) {
  TExprParser parser(analizer, dataset);
  try {
    parser.ParseExpression(text);
    if (!parser.Expression()) return "none";
    return read_as(*parser.Expression(), '=');
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

struct Case {
  const char* text;
  const char* expected;
};

void run_cases(const std::vector<Case>& cases, ExprAnalizer* analizer = nullptr,
               ExprDataSet* dataset = nullptr) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eval(c.text, analizer, dataset), c.expected);
  }
}

TEST(ExprParser, TableSizes) {
  const YYParseTables& t = qexpryacc_tables();
  EXPECT_EQ(t.state_count, 123);
  EXPECT_EQ(t.yya_count, 1688);
  EXPECT_EQ(t.yyg_count, 143);
  EXPECT_EQ(t.rule_count, 63);  // rule 0 accepts
}

TEST(ExprParser, Precedence) {
  run_cases({
      // AND, OR and XOR share the lowest level, left to right.
      {"TRUE OR FALSE AND FALSE", "Boolean:FALSE"},
      {"TRUE XOR TRUE OR TRUE", "Boolean:TRUE"},
      {"FALSE AND TRUE OR TRUE", "Boolean:TRUE"},
      // NOT takes only the operand after it.
      {"NOT 1 = 2", "Boolean:FALSE"},
      {"NOT 1 = -2", "Boolean:TRUE"},
      {"NOT TRUE AND FALSE", "Boolean:FALSE"},
      {"NOT (TRUE AND FALSE)", "Boolean:TRUE"},
      // ^ is right-associative and binds tighter than a unary minus; a sign
      // written next to the digits is part of the number.
      {"2 ^ 3 ^ 2", "Float:512"},
      {"-2 ^ 2", "Float:4"},
      {"- 2 ^ 2", "Float:-4"},
      {"1 + 2 * 3", "Integer:7"},
      {"(1 + 2) * 3", "Integer:9"},
      {"7 - 2 - 1", "Integer:4"},
      {"8 / 2 / 2", "Float:2"},
      {"7 DIV 2 * 2", "Integer:6"},
      {"1 SHL 2 + 1", "Integer:5"},
      {"7 MOD 4 SHL 1", "Integer:6"},
      {"1 < 2 = TRUE", "Boolean:TRUE"},
      {"2 + 3 BETWEEN 4 AND 6", "Boolean:TRUE"},
      {"1 + 1 IN (2, 3)", "Boolean:TRUE"},
      {"'a' + 'b' LIKE 'ab'", "Boolean:TRUE"},
      {"1 NOT IN (2, 3)", "Boolean:TRUE"},
      {"2 NOT BETWEEN 1 AND 3", "Boolean:FALSE"},
      {"'abc' NOT LIKE 'a%'", "Boolean:FALSE"},
      {"'a_c' LIKE 'a!_c' ESCAPE '!'", "Boolean:TRUE"},
      {"'abc' LIKE 'a!_c' ESCAPE '!'", "Boolean:FALSE"},
  });
}

TEST(ExprParser, Literals) {
  FakeDataSet data;
  data.add("a", TFieldType::ftInteger, 5);
  run_cases(
      {
          {"a - 1", "Integer:4"},
          {"a-1", "error:  a-1: syntax error at line : 1, Column: 1, token: -1"},
          {"a -1", "error:  a -1: syntax error at line : 1, Column: 2, token: -1"},
          {"-1", "Integer:-1"},
          {"+1", "Integer:1"},
          {"2147483647", "Integer:2147483647"},
          {"-2147483648", "Integer:-2147483648"},
          {"2147483648", "Float:2147483648"},
          {"-2147483649", "Float:-2147483649"},
          {"1.5", "Float:1.5"},
          {"1.", "Float:1"},
          {".5", "Float:0.5"},
          {".5E+3", "Float:500"},
          {"+1.5", "Float:1.5"},
          {"-1.5", "Float:-1.5"},
          {"$10", "Float:16"},
          {"$FFFFFFFF", "Float:-1"},
          {"$100000000",
           "error:  $100000000: syntax error at line : 1, Column: 0, token: $100000000"},
          {"#12/31/1999#", "Float:36525"},
          {"#1/2/2000# + 0.5", "Float:36527.5"},
          {"#1/1/99# 7", "Integer:7"},
          {"#2/30/2000#", "error: '2/30/2000' is not a valid date"},
          {"'it''s'", "String:it's"},
          {"\"say \"\"hi\"\"\"", "String:say \"hi\""},
          {"'a\"\"b'", "String:a\"\"b"},
          {"''", "String:"},
          {"''''", "String:'"},
          {"TRUE", "Boolean:TRUE"},
          {"false", "Boolean:FALSE"},
          {"1 /* one */ + 2", "Integer:3"},
          {"1\t+\n2", "Integer:3"},
      },
      nullptr, &data);
}

TEST(ExprParser, DateLiteralsIgnoreTheProcessSettings) {
  platform::TFormatSettings& settings = platform::FormatSettings();
  const platform::TFormatSettings saved = settings;
  settings.ShortDateFormat = "dd.mm.yyyy";
  settings.DateSeparator = '.';
  settings.DecimalSeparator = ',';
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression("#12/31/1999# + 1.5");
  EXPECT_EQ(parser.Expression()->AsFloat(), 36526.5);
  EXPECT_EQ(settings.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(settings.DateSeparator, '.');
  // A failed conversion puts the settings back as well.
  EXPECT_THROW(parser.ParseExpression("#99/99/9999#"), platform::EConvertError);
  EXPECT_EQ(settings.ShortDateFormat, "dd.mm.yyyy");
  settings = saved;
}

TEST(ExprParser, ArgumentLists) {
  run_cases({
      // An IN list inside an argument list leaves the outer count alone.
      {"IF(3 IN (1, 2), 'a', 'b')", "String:b"},
      {"DECODE(2 IN (1, 2), TRUE, 'yes', 'no')", "String:yes"},
      {"MAXOF(1 IN (1, 2), 5, 2 NOT IN (3))", "Float:5"},
      {"COPY('abcdef', 2, 3)", "String:bcd"},
      {"MAXOF(2, ROUND(7.6), MINOF(9, 8, IF(TRUE, 12, 0)))", "Float:8"},
      {"LENGTH(UPPER('ab') + LOWER('C'))", "Integer:3"},
      {"Left('abc', 2) + right('abc', 1)", "String:abc"},
      {"CAST('12.5' AS FLOAT) + FLOAT('1')", "Float:13.5"},
      {"INTEGER(2.9) + CAST(TRUE AS INTEGER)", "Integer:3"},
      {"CAST(12 AS STRING) + BOOLEAN(1 = 1)", "String:12TRUE"},
      {"PI() > 3.14 AND PI < 3.15", "Boolean:TRUE"},
      {"1 IN ()", "Boolean:FALSE"},
      {"1 NOT IN ()", "Boolean:TRUE"},
      {"IF(TRUE, 1)", "error: IF: Invalid parameters"},
      {"DECODE(2, 1, 'one')", "error: DECODE: Incorrect number of arguments"},
      {"SQLLIKE('abc', 'a%', '') AND SQLNOTLIKE('abc', 'b%', '')", "Boolean:TRUE"},
  });
}

TEST(ExprParser, CaseExpressions) {
  run_cases({
      {"CASE WHEN 1 > 2 THEN 'a' WHEN 2 > 1 THEN 'b' ELSE 'c' END", "String:b"},
      {"CASE WHEN FALSE THEN 1 END", "Integer:"},
      // Nested CASEs keep their own WHEN lists, in a THEN, an ELSE and a WHEN.
      {"CASE WHEN FALSE THEN 1 WHEN TRUE THEN CASE WHEN FALSE THEN 2 ELSE 3 END ELSE 4 END",
       "Integer:3"},
      {"CASE WHEN FALSE THEN 1 ELSE CASE WHEN TRUE THEN 5 END END", "Integer:5"},
      {"CASE WHEN CASE WHEN TRUE THEN FALSE END THEN 1 WHEN TRUE THEN 6 END", "Integer:6"},
      {"CASE WHEN TRUE THEN CASE WHEN TRUE THEN 7 END + 10 END * 2", "Integer:34"},
      {"CASE WHEN 1 THEN 2 END", "error: Expression in Case must be boolean"},
  });
}

// The column is that of the offending token's first character, counted from
// 0; at the end of the text it lies past the last line's end.
TEST(ExprParser, Errors) {
  FakeAnalizer analizer;
  FakeDataSet customer;
  customer.add("NAME", TFieldType::ftString, "Smith");
  analizer.tables["CUSTOMER"] = &customer;
  run_cases(
      {
          {"1 +", "error:  1 +: syntax error at line : 1, Column: 4, token: "},
          {"1 +\n  * 2", "error:  1 +\n  * 2: syntax error at line : 2, Column: 2, token: *"},
          {"(1", "error:  (1: syntax error at line : 1, Column: 3, token: "},
          {"1 ? 2", "error:  1 ? 2: syntax error at line : 1, Column: 2, token: ?"},
          {"   ", "error:     : syntax error at line : 1, Column: 4, token: "},
          {"#1/1/99#", "error:  #1/1/99#: syntax error at line : 1, Column: 9, token: "},
          {"Foo(1)", "error:  Foo(1): Unknown Identifier Foo at line : 1, Column: 5, token: )"},
          {"x.Foo", "error: DataSet X doesn't exists"},
          {"customer.nope", "error: Field Name NOPE not found"},
          {"customer.name(1)",
           "error:  customer.name(1): Unknown Identifier name at line : 1, Column: 15, token: )"},
          {"SQLTRIM('ab', 'x', 0)", "error: Length of trimmed char in TRIM function must be 1"},
          {"SQLTRIM('', 'x', 0)", "error: Length of trimmed char in TRIM function must be 1"},
          {":nope", "error: Parameter nope not found in the list of params"},
          {"-'abc'", "error: Operator opMinus incompatible with String"},
          {"TRUE > FALSE", "error: cannot apply opGT to boolean operands"},
      },
      &analizer);
  // The scanner's limit on one token.
  EXPECT_EQ(eval(std::string(1024, 'a')), "error: LexLib: match stack overflow");
  EXPECT_NE(eval(std::string(1023, 'a')).find("Unknown Identifier"), std::string::npos);
  // Without an analyzer there are no parameters either.
  EXPECT_EQ(eval(":p"), "error: Parameter p not found in the list of params");
  // Nesting deeper than the parse stack allows fails cleanly.
  EXPECT_EQ(eval(std::string(2000, '(') + "1" + std::string(2000, ')')).rfind("error:  (((", 0),
            0u);
  const std::string chain = "1" + [] {
    std::string s;
    for (int i = 0; i < TExprParser::kMaxTreeDepth + 5; ++i) s += " + 1";
    return s;
  }();
  EXPECT_NE(eval(chain).find("Expression too deeply nested"), std::string::npos);
}

TEST(ExprParser, OperandsBeyondTheParsersOwnRoom) {
  // 1 + (2 + (3 + ...)) holds every number on the operand stack at once:
  // fewer than the parser's own room, more, and far more, compiled in turn
  // on one parser (the direct way up to its nesting limit, then the parse)
  // and on one that always parses, each after a text of one operand.
  TExprParser direct(nullptr, nullptr), parsed(nullptr, nullptr);
  parsed.SetDirectCompile(false);
  for (const int n : {3, 9, 40, 300, 9}) {
    std::string text = std::to_string(n);
    for (int i = n - 1; i >= 1; --i) text = std::to_string(i) + " + (" + text + ")";
    SCOPED_TRACE(n);
    for (TExprParser* parser : {&direct, &parsed}) {
      parser->ParseExpression(text);
      EXPECT_EQ(parser->Expression()->AsInteger(), n * (n + 1) / 2);
      parser->ParseExpression("7");
      EXPECT_EQ(parser->Expression()->AsInteger(), 7);
    }
  }
}

TEST(ExprParser, CheckExpressionReportsTheMessageAlone) {
  TExprParser parser(nullptr, nullptr);
  try {
    parser.CheckExpression("1 +");
    FAIL();
  } catch (const EQandorError& e) {
    EXPECT_STREQ(e.what(), " syntax error at line : 1, Column: 4, token: ");
  }
  EXPECT_EQ(parser.Expression(), nullptr);
  EXPECT_FALSE(parser.CheckExpression(""));
}

TEST(ExprParser, EmptyTextClearsAndFailureLeavesNothing) {
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression("1 + 1");
  ASSERT_NE(parser.Expression(), nullptr);
  EXPECT_TRUE(parser.CheckData.HasMorefunctions);
  parser.ParseExpression("");
  EXPECT_EQ(parser.Expression(), nullptr);
  EXPECT_FALSE(parser.CheckData.HasMorefunctions);

  parser.ParseExpression("2");
  EXPECT_THROW(parser.ParseExpression("2 +"), EQandorError);
  EXPECT_EQ(parser.Expression(), nullptr);
  // Nothing of the failed text is left over for the next one.
  parser.ParseExpression("3");
  EXPECT_EQ(parser.Expression()->AsInteger(), 3);
  EXPECT_FALSE(parser.IsComplex());
  EXPECT_FALSE(parser.CheckData.HasMorefunctions);
}

TEST(ExprParser, NumbersIgnoreTheDecimalSeparator) {
  platform::TFormatSettings& settings = platform::FormatSettings();
  const char saved = settings.DecimalSeparator;
  settings.DecimalSeparator = ',';
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression("1.25 + .5E+1");
  EXPECT_EQ(parser.Expression()->AsFloat(), 6.25);
  settings.DecimalSeparator = saved;
}

// The datasets a compile read are those of its fields, each once, in the
// order first read, whether a few or more than the parser keeps in place;
// the next compile starts afresh, also after a compile was taken.
TEST(ExprParser, DataSetsReadAreEachOnceInTheOrderFirstRead) {
  FakeDataSet tables[5];
  FakeAnalizer analizer;
  const char* const names[] = {"A", "B", "C", "D", "E"};
  for (int t = 0; t < 5; ++t) {
    tables[t].add("X", TFieldType::ftInteger, t);
    analizer.tables[names[t]] = &tables[t];
  }
  const struct {
    const char* text;
    std::vector<int> read;
  } cases[] = {
      {"1 + 2", {}},
      {"B.X", {1}},
      {"B.X + A.X + B.X", {1, 0}},
      {"C.X + A.X + C.X + B.X", {2, 0, 1}},
      {"D.X + A.X + D.X + B.X + C.X", {3, 0, 1, 2}},
      {"E.X + D.X + C.X + B.X + A.X + E.X + C.X", {4, 3, 2, 1, 0}},
      {"A.X * 2", {0}},
  };
  TExprParser parser(&analizer, &tables[0]);
  for (const bool take : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      parser.ParseExpression(c.text);
      std::vector<const ExprDataSet*> expected;
      for (const int t : c.read) expected.push_back(&tables[t]);
      const std::span<ExprDataSet* const> read = parser.FieldDataSets();
      EXPECT_EQ(std::vector<const ExprDataSet*>(read.begin(), read.end()), expected);
      if (!take) continue;
      const CompiledExpr compiled = parser.TakeCompiled();
      const std::span<ExprDataSet* const> kept = compiled.field_datasets.view();
      EXPECT_EQ(std::vector<const ExprDataSet*>(kept.begin(), kept.end()), expected);
      for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(compiled.field_datasets.contains(&tables[t]),
                  std::find(c.read.begin(), c.read.end(), t) != c.read.end());
      }
      EXPECT_TRUE(parser.FieldDataSets().empty());
    }
  }
}

}  // namespace
}  // namespace sql
