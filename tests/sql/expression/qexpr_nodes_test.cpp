// The bound expression nodes, compiled from text against in-memory datasets,
// a query and an analyzer: their types, values and NULLs.
#include "sql/expression/qexpr_nodes.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "tests/sql/expression/expr_builders.h"
#include "tests/sql/expression/expr_host_fakes.h"
#include "platform/datetime.h"
#include "sql/results/qdresultset.h"
#include "sql/parse/qexpryacc.h"

namespace sql {
namespace {

using expr_test::FakeAnalizer;
using expr_test::FakeDataSet;
using expr_test::FakeParam;
using expr_test::read_as;
using platform::Variant;
using FT = TFieldType;

// A statement over the table C (alias of CUSTOMER) with fields of every kind.
class BoundNodes : public testing::Test {
 protected:
  // The sample row behind the fixture's tests; googletest builds a new fixture for each TEST_F, so
  // a test may disable a dataset or add parameters without touching the next. Changing a value or
  // size here changes expected texts further down, such as 7 + -3 = 4 for QTY + SMALL.
  BoundNodes() {
    c.add("NAME", FT::ftString, "Smith", 20);
    c.add("CODE", FT::ftWideString, "AB", 4);
    c.add("NOTES", FT::ftMemo, "long text");
    c.add("PICTURE", FT::ftBlob, Variant(std::int64_t{0}));
    c.add("QTY", FT::ftInteger, 7);
    c.add("SMALL", FT::ftSmallint, -3);
    // Larger than 32 bits can hold, so a read that narrowed the value would show up in the
    // expected text.
    c.add("BIG", FT::ftLargeint, std::int64_t{5000000000});
    c.add("PRICE", FT::ftCurrency, 2.5);
    c.add("BORN", FT::ftDate, 36525.0);
    c.add("STAMP", FT::ftDateTime, 36525.25);
    c.add("PAID", FT::ftBoolean, true);
    // A NULL value with a declared size of 5: the value tests need the NULL, while
    // MaxStringSizesColumns needs the size.
    c.add("GONE", FT::ftString, Variant(), 5);
    o.add("TOTAL", FT::ftFloat, 12.0);
    // The map keeps plain pointers to the fixture's own datasets. Tests reach them as c, C or
    // orders, so the keys are upper case while the expression text may use either case.
    analizer.tables["C"] = &c;
    analizer.tables["ORDERS"] = &o;
  }

  // "Type:text" of the compiled text, with "null" appended for a NULL value.
  std::string eval(const std::string& text) {
    // The parser lives for one call, so the text is built before the compiled tree goes away. C is
    // its default dataset.
    TExprParser parser(&analizer, &c);
    try {
      parser.ParseExpression(text);
      std::string out = read_as(*parser.Expression(), '=');
      // The NULL mark is asked for separately from the value. That tells a NULL string, "String:
      // null", from an empty one, "String:".
      if (parser.Expression()->IsNull()) out += " null";
      return out;
    } catch (const std::exception& e) {
      // A failed compile or read comes back as text instead of ending the test, which lets callers
      // search it for a message such as "Unknown Identifier NOPE".
      return std::string("error: ") + e.what();
    }
  }

  // Declared before analizer, which holds their addresses, so they are destroyed after it.
  FakeDataSet c, o;
  FakeAnalizer analizer;
};

// The GONE rows fix the NULL rules: comparing NULL with '' gives FALSE for both = and <>. ISNULL
// takes the wanted state as its second argument and is TRUE when the value's state matches it, so
// ISNULL(c.NAME, FALSE) is TRUE because Smith is not NULL.
TEST_F(BoundNodes, FieldsByKind) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"c.NAME", "String:Smith"},
      {"c.code", "String:AB"},
      {"C.NOTES", "String:long text"},
      {"c.PICTURE", "Integer:"},  // blobs read as empty text
      {"c.QTY + c.SMALL", "Integer:4"},
      {"c.BIG", "Integer:5000000000"},
      {"c.PRICE * 2", "Float:5"},
      {"c.BORN", "Float:36525"},
      {"c.STAMP", "Float:36525.25"},
      {"c.PAID", "Boolean:True"},  // the field's own text
      {"c.GONE", "String: null"},
      {"c.GONE = ''", "Boolean:FALSE"},
      {"c.GONE <> ''", "Boolean:FALSE"},
      {"ISNULL(c.GONE, TRUE)", "Boolean:TRUE"},
      {"ISNULL(c.GONE, FALSE)", "Boolean:FALSE"},
      {"ISNULL(c.NAME, FALSE)", "Boolean:TRUE"},
      {"NULL", "Boolean:TRUE"},
      {"c.NAME = 'Smith' AND orders.TOTAL > 10", "Boolean:TRUE"},
      {"[c].[Name] + '!'", "String:Smith!"},
      {"c.NAME + c.QTY", "String:Smith7"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(eval(t.text), t.expected);
  }
}

// Widths come from the declared size, not from the value: NAME gives 20 although Smith has 5
// letters, and the NULL in GONE still gives 5. NOTES has no declared size and counts as 10. MaxLen
// is twice the character count, so CODE + NOTES is 4 + 10 = 14 characters and a length of 28.
TEST_F(BoundNodes, MaxStringSizesColumns) {
  // A field counts its longest text without making it: the count must stay
  // that of the sample, alone and inside nodes that make theirs from it.
  struct Case {
    const char* text;
    std::string max_string;
    std::int64_t max_len;
  };
  const Case cases[] = {
      {"c.NAME", std::string(20, 'X'), 40},
      {"c.CODE", std::string(4, 'X'), 8},
      {"c.NOTES", std::string(10, 'X'), 20},
      {"c.GONE", std::string(5, 'X'), 10},
      {"c.NAME + '!'", std::string(20, 'X') + "!", 42},
      {"c.CODE + c.NOTES", std::string(14, 'X'), 28},
      {"SQLTRIM('X', c.CODE, 1)", "", 0},
      {"c.QTY", "", 0},
      {"c.PICTURE", "", 0},
  };
  // There is no default dataset here, so each name in the table carries its qualifier and is found
  // through the analyzer. One parser serves all rows; each tree is read before the next text is
  // parsed.
  TExprParser parser(&analizer, nullptr);
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    parser.ParseExpression(t.text);
    EXPECT_EQ(parser.Expression()->MaxString(), t.max_string);
    EXPECT_EQ(parser.Expression()->MaxLen(), t.max_len);
  }
}

// A field of a disabled dataset keeps its type but is NULL. Inside an operation it counts as 0 or
// FALSE, so QTY + 1 gives 1 rather than NULL. ORDERS is not in the disabled list and still reads
// 12.
TEST_F(BoundNodes, DisabledDataSetReadsAsNull) {
  analizer.query.disabled.push_back(&c);
  EXPECT_EQ(eval("c.NAME"), "String: null");
  EXPECT_EQ(eval("c.QTY"), "Integer: null");
  EXPECT_EQ(eval("c.QTY + 1"), "Integer:1");
  EXPECT_EQ(eval("c.PAID OR FALSE"), "Boolean:FALSE");
  EXPECT_EQ(eval("orders.TOTAL"), "Float:12");
}

TEST_F(BoundNodes, ReferencesAndCheckData) {
  // Declared before the parser that is given its address, so the list outlives it.
  TReferencedDatasetList referenced;
  TExprParser parser(&analizer, &c);
  parser.SetReferencedDataSets(&referenced);
  parser.SetKeepIdReferences(true);
  EXPECT_TRUE(parser.CheckExpression("c.NAME = 'Smith' OR c.name = ORDERS.total"));
  // The text names three fields but two distinct ones: c.NAME and c.name fold into one upper-case
  // entry. The field counts below do not fold, so NAME is counted twice there.
  EXPECT_EQ(parser.IdReferences().Text(), "C.NAME\nORDERS.TOTAL\n");
  // Kept only when asked for; all else the same.
  TExprParser quiet(&analizer, &c);
  EXPECT_TRUE(quiet.CheckExpression("c.NAME = 'Smith' OR c.name = ORDERS.total"));
  EXPECT_EQ(quiet.IdReferences().Count(), 0);
  EXPECT_EQ(quiet.CheckData.FieldCount, 3);
  EXPECT_EQ(parser.CheckData.RefCount, 2);
  EXPECT_EQ(parser.CheckData.FieldCount, 3);
  EXPECT_EQ(parser.CheckData.Field, c.FindField("NAME"));
  // Fields keeps repeats in the order of the text: the two mentions of NAME take slots 0 and 1,
  // which puts TOTAL in slot 2.
  EXPECT_EQ(parser.CheckData.Fields[2], o.FindField("TOTAL"));
  EXPECT_TRUE(parser.CheckData.HasMorefunctions);
  ASSERT_EQ(referenced.GetCount(), 2);
  EXPECT_EQ(referenced.GetItem(0)->DataSet, &c);
  EXPECT_EQ(referenced.GetItem(0)->Count, 2);
  EXPECT_EQ(referenced.GetItem(1)->Count, 1);
  EXPECT_EQ(referenced.GetItem(1)->FReferencedDataSets, &referenced);
  EXPECT_EQ(referenced.IndexOf(&o), 1);

  // A lone field is not complex; only the default dataset's fields count.
  EXPECT_FALSE(parser.CheckExpression("orders.TOTAL"));
  EXPECT_FALSE(parser.CheckData.HasMorefunctions);
  EXPECT_FALSE(parser.IsComplex());
  // Eleven fields: the first ten are kept.
  std::string many = "c.QTY";
  // One QTY plus ten more makes eleven mentions. FieldCount goes on counting past the kept ones,
  // so it must not be used as a bound for reading Fields; index 9 is the last kept slot.
  for (int i = 0; i < 10; ++i) many += " + c.QTY";
  EXPECT_TRUE(parser.CheckExpression(many));
  EXPECT_EQ(parser.CheckData.FieldCount, 11);
  EXPECT_EQ(parser.CheckData.Fields[9], c.FindField("QTY"));
}

TEST_F(BoundNodes, NodeClasses) {
  TExprParser parser(&analizer, &c);
  parser.ParseExpression("c.NAME = 'Smith'");
  EXPECT_NE(dynamic_cast<TRelationalOp*>(parser.Expression()), nullptr);
  parser.ParseExpression("upper(c.name)");
  EXPECT_NE(dynamic_cast<TStringExpression*>(parser.Expression()), nullptr);
  parser.ParseExpression("c.name");
  // The pointer belongs to the parser's current tree, so it is used up before the next
  // ParseExpression.
  auto* field = dynamic_cast<TFieldExpr*>(parser.Expression());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->ParameterCount(), 2);
  // The node hands out its table and column names as parameters, in upper case although the text
  // was written in lower case.
  EXPECT_EQ(field->Param(0).AsString(), "C");
  EXPECT_EQ(field->Param(1).AsString(), "NAME");
  parser.ParseExpression("NULL");
  EXPECT_NE(dynamic_cast<TNULLValueExpr*>(parser.Expression()), nullptr);
}

// NodeKind answers for every class of node exactly what a cast to each
// class of a kind finds: over the nodes of trees of every shape the
// compiler makes, operands and arguments included.
TEST_F(BoundNodes, NodeKindsAreWhatACastFinds) {
  // The lambda receives itself as an argument because it cannot name itself inside its own
  // initializer. The explicit void return type is needed for the recursive calls, which come
  // before a return type could be deduced.
  const auto check = [](const TExpression& node, const auto& self) -> void {
    SCOPED_TRACE(typeid(node).name());
    // Comparing the pointers catches both kinds of mistake: a kind claimed for a node of another
    // class, and a kind missed for a node that has it. Where neither matches, both sides are null.
    EXPECT_EQ(node_as<TStringLiteral>(&node), dynamic_cast<const TStringLiteral*>(&node));
    EXPECT_EQ(node_as<TFloatLiteral>(&node), dynamic_cast<const TFloatLiteral*>(&node));
    EXPECT_EQ(node_as<TIntegerLiteral>(&node), dynamic_cast<const TIntegerLiteral*>(&node));
    EXPECT_EQ(node_as<TUnaryOp>(&node), dynamic_cast<const TUnaryOp*>(&node));
    EXPECT_EQ(node_as<TBinaryOp>(&node), dynamic_cast<const TBinaryOp*>(&node));
    EXPECT_EQ(node_as<TRelationalOp>(&node), dynamic_cast<const TRelationalOp*>(&node));
    EXPECT_EQ(node_as<TFieldExpr>(&node), dynamic_cast<const TFieldExpr*>(&node));
    EXPECT_EQ(node_as<TSubqueryRefExpr>(&node), dynamic_cast<const TSubqueryRefExpr*>(&node));
    // The walk goes down through operands and arguments, so a short text checks several nodes. The
    // tests are separate ifs, not a chain; a node matching two of them would merely be walked
    // twice.
    if (const auto* op = dynamic_cast<const TUnaryOp*>(&node)) self(*op->Inner(), self);
    if (const auto* op = dynamic_cast<const TBinaryOp*>(&node)) {
      self(*op->Left(), self);
      self(*op->Right(), self);
    }
    if (const auto* op = dynamic_cast<const TRelationalOp*>(&node)) {
      self(*op->Left(), self);
      self(*op->Right(), self);
    }
    if (const auto* function = dynamic_cast<const TFunction*>(&node)) {
      for (int i = 0; i < function->ParameterCount(); ++i) self(function->Param(i), self);
    }
  };
  // When a new node class or kind is added, a text that compiles to it belongs here. 2147483648 is
  // one more than the largest signed 32-bit integer.
  const char* const texts[] = {
      "c.NAME = 'Smith' OR NOT c.PAID",  "c.QTY + 1.5 * 2 - -3 DIV 2", "-c.QTY", "c.QTY IN (1, 2.5)",
      "upper(c.name)",                    "NULL",                       "TRUE",   "ISNULL(c.GONE, 'x')",
      "c.NAME LIKE 'S%'",                 "c.QTY BETWEEN 1 AND 9",      "NOW",    "CAST(c.QTY AS STRING)",
      "CASE WHEN c.PAID THEN 1 END",      "IF(c.PAID, 'a', 'b')",       "ROUNDDEC(c.PRICE, 1)",
      "2147483648",                       "c.NAME = :p",
  };
  // Added before the loop, because the last text refers to this parameter as :p.
  analizer.query.params.push_back(std::make_unique<FakeParam>("P", FT::ftString, Variant(std::string("x"))));
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TExprParser parser(&analizer, &c);
    parser.ParseExpression(text);
    check(*parser.Expression(), check);
  }
  // Without an analyzer, plain field names compile to a different node class, TFilterFieldExpr,
  // which the texts above do not reach.
  TExprParser filter(nullptr, &c);  // fields of the default dataset
  filter.ParseExpression("NAME = 'Smith' AND QTY > 1");
  check(*filter.Expression(), check);
  // This node is built directly instead of compiled; the temporary lives until the call has
  // returned.
  check(TSubqueryRefExpr(0), check);
}

TEST_F(BoundNodes, ResultSetColumns) {
  TMemResultSet result;
  TqdField* total =
      result.AddField("R.TOTAL", "", TExprType::ttInteger, 4, nullptr, false, 0, 0, false);
  TqdField* label =
      result.AddField("R.LABEL", "", TExprType::ttString, 12, nullptr, false, 0, 0, false);
  // The row has to exist before total is set. label is left unset, which is what makes R.LABEL
  // read as NULL below.
  result.Insert();
  total->SetAsInteger(41);
  analizer.result_set = &result;
  EXPECT_EQ(eval("r.total + 1"), "Integer:42");
  EXPECT_EQ(eval("R.LABEL"), "String: null");
  label->SetAsstring("x");
  EXPECT_EQ(eval("R.LABEL + 'y'"), "String:xy");
  // Names the result set does not have still read the tables.
  EXPECT_EQ(eval("c.QTY"), "Integer:7");
  TExprParser parser(&analizer, &c);
  parser.ParseExpression("r.total");
  EXPECT_NE(dynamic_cast<TResultSetFieldExpr*>(parser.Expression()), nullptr);
  // The node reads the current row.
  result.Insert();
  EXPECT_TRUE(parser.Expression()->IsNull());
}

TEST_F(BoundNodes, Now) {
  // A fixed clock makes the result exact: adding 1 to 40000.5 gives 40001.5, one day later at the
  // same time.
  platform::SetClockForTesting([] { return 40000.5; });
  EXPECT_EQ(eval("NOW"), "Float:40000.5");
  EXPECT_EQ(eval("now + 1"), "Float:40001.5");
  // The clock is not part of the fixture, so the test must put it back itself. The checks above
  // are EXPECTs, which do not return early, so this line is still reached when one fails.
  platform::SetClockForTesting(nullptr);
}

// The last argument picks the side: 0 trims the front, 1 the end and 2 both, while 3 gives an
// empty text. The é row makes sure that whole characters are removed, not single bytes of a
// multi-byte one.
TEST_F(BoundNodes, SqlTrim) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"SQLTRIM('x', 'xxabxx', 2)", "String:ab"},   {"SQLTRIM('x', 'xxabxx', 0)", "String:abxx"},
      {"SQLTRIM('x', 'xxabxx', 1)", "String:xxab"}, {"SQLTRIM('x', 'xxx', 2)", "String:"},
      {"SQLTRIM('x', 'xxabxx', 3)", "String:"},     {"SQLTRIM(' ', '  a b  ', 2)", "String:a b"},
      {"SQLTRIM('é', 'ééaé', 2)", "String:a"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(eval(t.text), t.expected);
  }
}

// Halves round upwards, not away from zero: 2.5 gives 3 but -2.5 gives -2. Truncation goes towards
// zero, so -2.7 gives -2. Negative places round left of the point: 1250 at -2 is 12.5 hundreds,
// which becomes 13 and then 1300. Places of 400 and -400 lie beyond the powers of ten a double can
// hold; they return the value itself and 0.
TEST_F(BoundNodes, RoundDec) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"ROUNDDEC(2.346, 2)", 2.35},
      {"TRUNCDEC(2.349, 2)", 2.34},
      {"ROUNDDEC(2.5, 0)", 3},
      {"TRUNCDEC(2.7, 0)", 2},
      // 2.345 is stored just below itself, but its product with 100 rounds
      // to 234.5 in double arithmetic.
      {"ROUNDDEC(2.345, 2)", 2.35},
      {"ROUNDDEC(2.3449, 2)", 2.34},
      {"TRUNCDEC(-2.7, 0)", -2},
      {"ROUNDDEC(-2.5, 0)", -2},
      {"ROUNDDEC(-2.6, 0)", -3},
      {"ROUNDDEC(-2.4, 0)", -2},
      {"ROUNDDEC(7, 1)", 7},
      {"ROUNDDEC(1250, -2)", 1300},
      {"ROUNDDEC(1249, -2)", 1200},
      {"TRUNCDEC(-1299, -2)", -1200},
      {"ROUNDDEC(4999, -4)", 0},
      {"ROUNDDEC(1.5, -400)", 0},
      {"ROUNDDEC(1.25, 400)", 1.25},
      // No integer step: values beyond 64 bits keep their magnitude.
      {"ROUNDDEC(.1E+31 * .1E+31, 2)", 1e60},
      {"ROUNDDEC(9007199254740993.0, 0)", 9007199254740992.0},
      {"TRUNCDEC(123456789012345678.9, 3)", 123456789012345678.9},
      {"ROUNDDEC(c.PRICE, 0)", 3},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    TExprParser parser(&analizer, nullptr);
    parser.ParseExpression(t.text);
    // The type stays float even for an integer argument, as in ROUNDDEC(7, 1), and for zero
    // places.
    EXPECT_EQ(parser.Expression()->ExprType(), TExprType::ttFloat);
    // This comparison allows a few units in the last place, since results such as 2.35 have no
    // exact binary form.
    EXPECT_DOUBLE_EQ(parser.Expression()->AsFloat(), t.expected);
  }
  // A float number of places is no ROUNDDEC call.
  EXPECT_NE(eval("ROUNDDEC(2.5, 1.5)").find("Unknown Identifier ROUNDDEC"), std::string::npos);
}

TEST_F(BoundNodes, HostFunctions) {
  // This switches on the fake query's own functions; the end of the test switches them off to show
  // that DOUBLE is then an unknown name.
  analizer.query.udf = true;
  EXPECT_EQ(eval("DOUBLE(c.QTY) + 1"), "Float:15");
  EXPECT_EQ(eval("shout('hi')"), "String:HI!");
  // A value left Null: 0 in arithmetic, the empty text in concatenation.
  EXPECT_EQ(eval("NOTHING() + 1"), "Float:1");
  EXPECT_EQ(eval("'a' + NOTHING()"), "String:a");
  TExprParser parser(&analizer, nullptr);
  parser.ParseExpression("SHOUT('x')");
  EXPECT_EQ(parser.Expression()->MaxString(), "xxxxxxx");
  EXPECT_TRUE(parser.CheckData.HasMorefunctions);
  // Every read asks the host again.
  const int before = analizer.query.solved;
  parser.Expression()->AsString();
  parser.Expression()->AsString();
  EXPECT_EQ(analizer.query.solved, before + 2);
  // Names the host refuses are the built-in functions, or unknown.
  EXPECT_EQ(eval("UPPER('a')"), "String:A");
  EXPECT_NE(eval("NOPE(1)").find("Unknown Identifier NOPE"), std::string::npos);
  analizer.query.udf = false;
  EXPECT_NE(eval("DOUBLE(1)").find("Unknown Identifier DOUBLE"), std::string::npos);
}

// The test runs in stages that build on each other: plain parameter values, then a parameter
// mapped to a field, then a master source. The order matters, because once has_source is set, :P
// no longer gives its own value 5.
TEST_F(BoundNodes, Parameters) {
  auto& params = analizer.query.params;
  params.push_back(std::make_unique<FakeParam>("P", FT::ftInteger, 5));
  params.push_back(std::make_unique<FakeParam>("S", FT::ftString, "abc"));
  params.push_back(std::make_unique<FakeParam>("B", FT::ftBlob, Variant(std::int64_t{1})));
  params.push_back(std::make_unique<FakeParam>("M", FT::ftMemo, "memo"));
  params.push_back(std::make_unique<FakeParam>("N", FT::ftFloat, Variant()));
  params.push_back(std::make_unique<FakeParam>("BIG", FT::ftLargeint, std::int64_t{1} << 40));
  // Shares its name with a master field added later. The text x against the integer 99 shows which
  // of the two was read.
  params.push_back(std::make_unique<FakeParam>("QTY", FT::ftString, "x"));
  EXPECT_EQ(eval(":P * 2"), "Integer:10");
  EXPECT_EQ(eval(":s + 'd'"), "String:abcd");
  EXPECT_EQ(eval(":B"), "Integer:1");
  EXPECT_EQ(eval(":M"), "String:memo");
  EXPECT_EQ(eval(":N"), "Float: null");
  EXPECT_EQ(eval(":BIG"), "Integer:1099511627776");

  // A parameter the statement reads as a field compiles to that field.
  analizer.params_as_fields["PF"] = {"c", "qty"};
  EXPECT_EQ(eval(":PF + 1"), "Integer:8");
  TExprParser parser(&analizer, &c);
  parser.SetKeepIdReferences(true);
  parser.ParseExpression(":PF");
  EXPECT_NE(dynamic_cast<TFieldExpr*>(parser.Expression()), nullptr);
  // The recorded reference is the field, not the parameter name, so callers listing the columns in
  // use see C.QTY.
  EXPECT_EQ(parser.IdReferences().Text(), "C.QTY\n");

  // With a master data source the master's field of the same name is read;
  // a closed master is opened first.
  FakeDataSet master;
  master.add("QTY", FT::ftInteger, 99);
  // Starts closed so that the opened count can show that reading :QTY opened it, once.
  master.active = false;
  analizer.query.has_source = true;
  analizer.query.master = &master;
  EXPECT_EQ(eval(":QTY"), "Integer:99");
  EXPECT_EQ(master.opened, 1);
  EXPECT_EQ(eval(":P"), "String:");  // no such master field
  // A source without a dataset behaves like a missing field: an empty string that is not NULL,
  // with no error and no return to the parameter's own value.
  analizer.query.master = nullptr;
  EXPECT_EQ(eval(":P"), "String:");  // no master dataset
}

// A plain TEST without the fixture, because these parsers get a null analyzer and must resolve
// names from the default dataset alone. The rules differ from those of bound fields: GONE = '' is
// TRUE here but FALSE in FieldsByKind.
TEST(FilterFields, DefaultDataSetWithoutAnalizer) {
  FakeDataSet data;
  data.add("NAME", FT::ftString, "Smith", 20);
  data.add("NOTES", FT::ftMemo, "a memo");
  data.add("BIG", FT::ftLargeint, std::int64_t{5000000000});
  // The stored value is 3, yet the expected text is empty, so a blob's content does not show
  // through.
  data.add("PICTURE", FT::ftBlob, Variant(std::int64_t{3}));
  data.add("GONE", FT::ftString, Variant());
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"name = 'Smith'", "Boolean:TRUE"},
      {"NOTES", "String:a memo"},
      {"BIG", "Integer:5000000000"},
      {"PICTURE", "Integer:"},
      {"GONE = ''", "Boolean:TRUE"},  // never NULL
      {"x.NAME", "String:Smith"},     // the qualifier is not looked at
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    TExprParser parser(nullptr, &data);
    parser.ParseExpression(t.text);
    EXPECT_EQ(read_as(*parser.Expression(), '='), t.expected);
    EXPECT_NE(parser.Expression(), nullptr);
  }
  TExprParser parser(nullptr, &data);
  parser.ParseExpression("NAME");
  EXPECT_NE(dynamic_cast<TFilterFieldExpr*>(parser.Expression()), nullptr);
  // A lone field counts as complex here, unlike orders.TOTAL compiled with an analyzer in
  // ReferencesAndCheckData.
  EXPECT_TRUE(parser.IsComplex());
  EXPECT_FALSE(parser.CheckExpression("NAME"));  // no analyzer: nothing is counted
}

}  // namespace
}  // namespace sql
