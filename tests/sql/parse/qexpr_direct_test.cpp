// Texts compiled without the parse (one literal, one name, a qualified field,
// the executor's generated calls) give exactly what the parse gives: the
// same node tree, the same errors and the same record of what was read.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>

#include "platform/datetime.h"
#include "sql/expression/qdfunctions.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"
#include "tests/sql/expression/expr_host_fakes.h"

namespace sql {
namespace {

using expr_test::FakeAnalizer;
using expr_test::FakeDataSet;

// An analyzer that also has aggregates, scalar subqueries and WHERE
// subqueries: column c's aggregate k reads as the integer 100 * c + k, its
// subquery k as 1000 * c + k (columns 9 and up have none); a comparison with
// WHERE subquery 0 is the comparison with 42 (there is no other).
class GeneratedNames : public FakeAnalizer {
 public:
  ExprPtr SubqueryComparison(TOperator op, ExprPtr left, int index) override {
    if (index != 0) return nullptr;
    return std::make_unique<TRelationalOp>(op, std::move(left), std::make_unique<TIntegerLiteral>(42));
  }
  ExprPtr AggregateValue(int column, int index) override {
    if (column >= 9) return nullptr;
    return std::make_unique<TIntegerLiteral>(100 * column + index);
  }
  ExprPtr ScalarSubquery(int column, int index) override {
    if (column >= 9) return nullptr;
    return std::make_unique<TIntegerLiteral>(1000 * column + index);
  }
};

// The node, its values and its arguments, all the way down.
std::string describe(const TExpression& node) {
  std::ostringstream out;
  out << typeid(node).name();
  try {
    out << " type " << static_cast<int>(node.ExprType()) << " null " << node.IsNull() << " text '" << node.AsString() << "' maxlen " << node.MaxLen();
  } catch (const std::exception& e) {
    out << " reads " << e.what();
  }
  if (const auto* field = dynamic_cast<const TFieldExpr*>(&node)) out << " field " << field->Field();
  if (const auto* function = dynamic_cast<const TFunction*>(&node)) {
    out << " (";
    for (int i = 0; i < function->ParameterCount(); ++i) out << describe(function->Param(i)) << "; ";
    out << ")";
  }
  return out.str();
}

// What the parser holds after compiling `text` (a failure: the exception's
// class and message).
// What a compilation run by `run` left in the parser, or the error it gave.
std::string compiled(TExprParser& parser, TReferencedDatasetList& referenced, const std::function<void()>& run) {
  std::ostringstream out;
  parser.SetKeepIdReferences(true);
  try {
    run();
  } catch (const std::exception& e) {
    out << "error " << typeid(e).name() << ": " << e.what() << " | ";
  }
  if (parser.Expression() != nullptr) out << describe(*parser.Expression());
  const TCheckData& check = parser.CheckData;
  out << " | complex " << parser.IsComplex() << " more " << check.HasMorefunctions << " refs " << check.RefCount
      << " field " << check.Field << " fields " << check.FieldCount;
  for (int i = 0; i < std::min(check.FieldCount, TCheckData::kMaxFields); ++i) out << ' ' << check.Fields[i];
  out << " | ids " << parser.IdReferences().Text() << " | datasets";
  for (const ExprDataSet* d : parser.FieldDataSets()) out << ' ' << d;
  out << " | referenced";
  for (int i = 0; i < referenced.GetCount(); ++i) {
    out << ' ' << referenced.GetItem(i)->DataSet << 'x' << referenced.GetItem(i)->Count;
  }
  return out.str();
}

std::string compile(TExprParser& parser, TReferencedDatasetList& referenced, const std::string& text) {
  return compiled(parser, referenced, [&] { parser.ParseExpression(text); });
}

class DirectCompile : public ::testing::Test {
 public:
  struct Case {
    const char* text;
    bool direct;
  };

 protected:
  DirectCompile() {
    // NOW is compared by its value.
    platform::SetClockForTesting([] { return 40000.5; });
    customer.add("NAME", TFieldType::ftString, "Smith", 12);
    customer.add("QTY", TFieldType::ftInteger, 7);
    customer.add("PRICE", TFieldType::ftFloat, 2.5);
    customer.add("NOW", TFieldType::ftInteger, 3);
    customer.add("TRUEISH", TFieldType::ftBoolean, true);
    orders.add("ID", TFieldType::ftInteger, 11);
    orders.add("NAME", TFieldType::ftString);  // Null
    analizer.tables["CUSTOMER"] = &customer;
    analizer.tables["C"] = &customer;
    analizer.tables["ORDERS"] = &orders;
    analizer.query.udf = true;  // unqualified names may be host functions
  }
  ~DirectCompile() override { platform::SetClockForTesting(nullptr); }

  // Compiles each text both ways with the same analyzer and default
  // dataset, each on a fresh parser and all in turn on one parser (a parser
  // keeps the ids of every compilation), and checks the direct way was
  // taken exactly for the texts marked so.
  void check(const std::vector<Case>& cases, ExprAnalizer* with, ExprDataSet* default_dataset) {
    TExprParser direct_all(with, default_dataset), parsed_all(with, default_dataset);
    parsed_all.SetDirectCompile(false);
    TReferencedDatasetList direct_all_refs, parsed_all_refs;
    direct_all.SetReferencedDataSets(&direct_all_refs);
    parsed_all.SetReferencedDataSets(&parsed_all_refs);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      TExprParser direct(with, default_dataset), parsed(with, default_dataset);
      parsed.SetDirectCompile(false);
      TReferencedDatasetList direct_refs, parsed_refs;
      direct.SetReferencedDataSets(&direct_refs);
      parsed.SetReferencedDataSets(&parsed_refs);
      const std::string expected = compile(parsed, parsed_refs, c.text);
      EXPECT_EQ(compile(direct, direct_refs, c.text), expected);
      EXPECT_EQ(direct.CompiledDirectly(), c.direct);
      EXPECT_FALSE(parsed.CompiledDirectly());
      EXPECT_EQ(compile(direct_all, direct_all_refs, c.text), compile(parsed_all, parsed_all_refs, c.text));
    }
  }

  FakeDataSet customer, orders;
  GeneratedNames analizer;
};

// Literals read the same with or without an analyzer.
const std::vector<DirectCompile::Case> kLiterals = {
    {"0", true},
    {"42", true},
    {"007", true},
    {"-5", true},
    {"+5", true},
    {"2147483647", true},
    {"2147483648", true},  // beyond 32 bits: a real number, as the parse makes it
    {"-2147483649", true},
    {"99999999999999999999999999", true},
    {"1.", true},
    {"1.25", true},
    {"0.5", true},
    {"-1.5", true},
    {".5", false},
    {"1.5E+3", false},
    {"1e3", false},
    {"1 ", true},
    {" 1", true},
    {"-", false},
    {"+", false},
    {"1..2", false},
    {"'abc'", true},
    {"''", true},
    {"'it''s'", true},
    {"''''", true},
    {"'a\"b'", true},
    {"\"say \"\"hi\"\"\"", true},
    {"\"\"", true},
    {"'\tx'", true},
    {"'a''", false},
    {"'abc", false},
    {"'", false},
    // Well-formed UTF-8 of two, three and four bytes (U+FFFD written as
    // such too); malformed bytes, which the scanner reads as U+FFFD, are the
    // parse's: cut short, a bad second byte, overlong, a surrogate, beyond
    // U+10FFFF, a byte no character begins with.
    {"'caf\xc3\xa9'", true},
    {"'\xc2\x80\xe2\x82\xac\xf0\x9f\x98\x80'", true},
    {"\"\xef\xbf\xbd\"", true},
    {"'\xc3'", false},
    {"'a\xc3'", false},
    {"'\xc3('", false},
    {"'\xe0\x80\x80'", false},
    {"'\xc0\xaf'", false},
    {"'\xed\xa0\x80'", false},
    {"'\xf4\x90\x80\x80'", false},
    {"'\xff'", false},
    {"'\x80'", false},
    {"'\x7f'", false},
    {"'a\nb'", false},
    {"TRUE", true},
    {"false", true},
    {"NOT", false},
    {"AND", false},
};

TEST_F(DirectCompile, LiteralsWithAndWithoutAnAnalyzer) {
  check(kLiterals, nullptr, nullptr);
  check(kLiterals, nullptr, &customer);
  check(kLiterals, &analizer, &customer);
}

TEST_F(DirectCompile, NamesOfTheDefaultDatasetWithoutAnAnalyzer) {
  check(
      {
          {"NAME", true},
          {"qty", true},
          {"Price", true},
          {"TRUEISH", true},
          {"NOW", false},  // the clock, though the dataset has a field of that name
          {"PI", false},   // no field: a function
          {"nope", false},
          {"customer.name", false},  // without an analyzer the qualifier is not read
          {"NAME2", false},
          {"NA ME", false},
          {"caf\xc3\xa9", false},
      },
      nullptr, &customer);
  check({{"NAME", false}, {"PI", false}}, nullptr, nullptr);
}

TEST_F(DirectCompile, QualifiedFieldsOfTheStatementsTables) {
  const std::vector<Case> cases = {
      {"customer.NAME", true},
      {"C.qty", true},
      {"c.price", true},
      {"ORDERS.ID", true},
      {"orders.name", true},
      {"customer.name", true},  // again: once in the ids
      {"c.now", true},
      {"x.NAME", true},        // DataSet X doesn't exists
      {"customer.nope", true},  // Field Name NOPE not found
      {"customer.TRUE", false},
      {"AND.NAME", false},
      {"customer.", false},
      {"customer.name.x", false},
      {"customer.name(1)", false},
      {"customer .name", false},
      {"customer.1", false},
      {"NAME", false},  // unqualified with an analyzer: functions and host functions first
      {"DOUBLE", false},
  };
  check(cases, &analizer, &customer);
  check(cases, &analizer, &orders);
  check(cases, &analizer, nullptr);
}

TEST_F(DirectCompile, QualifiedNamesReadTheJoinsResultSetFirst) {
  TMemResultSet result;
  TqdField* total = result.AddField("C.QTY", "", TExprType::ttInteger, 4, nullptr, false, 0, 0, false);
  result.Insert();
  total->SetAsInteger(41);
  analizer.result_set = &result;
  check({{"c.qty", true}, {"c.name", true}, {"r.x", true}}, &analizer, &customer);
}

TEST_F(DirectCompile, TheExecutorsGeneratedCalls) {
  check(
      {
          {"__AGGREGATE(0, 0)", true},
          {"__AGGREGATE(2, 13)", true},
          {"__AGGREGATE(007, 000000001)", true},
          {"__AGGREGATE(123456789, 0)", true},
          {"__SCALARSUBQUERY(1, 0)", true},
          {"__AGGREGATE(9, 0)", true},  // Aggregate 0 does not exist
          {"__SCALARSUBQUERY(9, 4)", true},
          {"__AGGREGATE(0,0)", true},
          {"__AGGREGATE(0, 0) ", true},
          {"__AGGREGATE(0)", false},
          {"__AGGREGATE(0, 0, 0)", false},
          {"__aggregate(0, 0)", true},
          {"__AGGREGATE(1234567890, 0)", false},
          {"__SUBQUERY(0)", true},
          {"__AGGREGATE", false},
          {"ROUND(1, 2)", true},  // a built-in function
      },
      &analizer, &customer);
  // Without an analyzer the names are unknown.
  check({{"__AGGREGATE(0, 0)", false}}, nullptr, &customer);
}

TEST_F(DirectCompile, AnAggregatesValueWithoutItsTextIsWhatItsTextGives) {
  const std::pair<int, int> calls[] = {{0, 0},         {2, 13},  {123456789, 0}, {999999999, 999999999},
                                       {1000000000, 0}, {9, 0},   {-1, 0},        {0, -1}};
  for (ExprAnalizer* with : {static_cast<ExprAnalizer*>(&analizer), static_cast<ExprAnalizer*>(nullptr)}) {
    // Fresh parsers, and one of each kind in turn after a field's compile.
    TExprParser direct_all(with, &customer), parsed_all(with, &customer);
    parsed_all.SetDirectCompile(false);
    TReferencedDatasetList direct_all_refs, parsed_all_refs;
    direct_all.SetReferencedDataSets(&direct_all_refs);
    parsed_all.SetReferencedDataSets(&parsed_all_refs);
    for (const auto& [column, index] : calls) {
      const std::string text = "__AGGREGATE(" + std::to_string(column) + ", " + std::to_string(index) + ")";
      SCOPED_TRACE(text + (with ? " with an analyzer" : " without"));
      TExprParser direct(with, &customer), parsed(with, &customer);
      parsed.SetDirectCompile(false);
      TReferencedDatasetList direct_refs, parsed_refs;
      direct.SetReferencedDataSets(&direct_refs);
      parsed.SetReferencedDataSets(&parsed_refs);
      EXPECT_EQ(compiled(direct, direct_refs, [&] { direct.ParseAggregateValue(column, index); }),
                compile(parsed, parsed_refs, text));
      EXPECT_EQ(direct.CompiledDirectly(), with != nullptr && column >= 0 && index >= 0 && column <= 999999999);
      EXPECT_EQ(compile(direct_all, direct_all_refs, "c.qty"), compile(parsed_all, parsed_all_refs, "c.qty"));
      EXPECT_EQ(compiled(direct_all, direct_all_refs, [&] { direct_all.ParseAggregateValue(column, index); }),
                compile(parsed_all, parsed_all_refs, text));
    }
  }
}

// Conditions: comparisons of fields and literals joined by AND, OR and XOR,
// with NOT, brackets, ISNULL and subqueries, as binding writes them and
// otherwise; and texts that look alike but are the parse's (a syntax error,
// other operators, tokens the scanner reads otherwise).
TEST_F(DirectCompile, Conditions) {
  const std::vector<Case> cases = {
      // Each operator at its boundary (QTY is 7).
      {"customer.QTY < 7", true},
      {"customer.QTY <= 7", true},
      {"customer.QTY > 7", true},
      {"customer.QTY >= 7", true},
      {"customer.QTY = 7", true},
      {"customer.QTY <> 7", true},
      {"7 > customer.QTY", true},
      {"7 >= customer.QTY", true},
      {"(customer.QTY)", true},  // brackets make the text complex
      {"((1))", true},
      {"customer.QTY < 3", true},
      {"customer.QTY<3", true},
      {"  customer.QTY   >=   -3  ", true},
      {"customer.QTY>-3", true},
      {"customer.QTY <> +3", true},
      {"customer.QTY <= 2.5", true},
      {"customer.QTY = 1.", true},
      {"customer.QTY > -2.5", true},
      {"customer.NAME = 'O''Brien'", true},
      {"customer.NAME = \"x\"", true},
      {"customer.NAME='Smith' OR customer.QTY=7", true},
      {"3 < customer.QTY", true},
      {"customer.QTY = orders.ID", true},
      {"c.QTY = orders.ID AND orders.ID > 3 AND c.NAME = 'Oslo'", true},
      {"customer.QTY = 1 OR customer.QTY = 2 AND customer.QTY = 3", true},  // one level, left to right
      {"customer.QTY = 1 XOR customer.QTY = 7", true},
      {"customer.QTY = 7 = TRUE", true},
      {"TRUE = customer.TRUEISH", true},
      {"customer.TRUEISH AND TRUE", true},
      {"(customer.QTY = orders.ID) AND (customer.NAME = orders.NAME)", true},
      {"((customer.QTY >= 3) AND (customer.QTY <= 45)) OR orders.ID = 5", true},
      {"( (c.QTY = 1) OR (c.QTY = 3) OR (c.QTY = 9) ) OR c.NAME = 'Dora'", true},
      {" NOT ((customer.QTY = 1 OR customer.QTY = 2)) AND NOT ((customer.QTY = 6))", true},
      {"NOT customer.TRUEISH", true},
      {"NOT NOT customer.TRUEISH = FALSE", true},  // NOT takes its operand alone
      {"NOT customer.QTY = 1", true},               // (NOT QTY) = 1: fails as the parse fails
      {"ISNULL(customer.QTY,TRUE) OR ISNULL(orders.NAME,TRUE)", true},
      {"ISNULL(customer.QTY, FALSE) AND isnull(orders.NAME,FALSE)", true},
      {"ISNULL(customer.QTY = 1, TRUE)", true},
      {"customer.QTY = __SUBQUERY(0)", true},
      {"__SUBQUERY(0) < customer.QTY", true},
      {"customer.QTY <> __SUBQUERY(0) AND customer.QTY > 3", true},
      {"customer.QTY = __SUBQUERY(1)", true},  // Subquery 1 does not exist
      {"__AGGREGATE(2, 0) >= 41 AND __AGGREGATE(2, 1) > 0", true},
      {"__AGGREGATE(9, 0) > 1", true},
      {"customer.NAME = 3", true},  // a comparison the nodes refuse, as in the parse
      {"x.QTY = 1", true},
      {"customer.QTY = 1 AND customer.nope = 2", true},
      // Left to the parse.
      {"customer.QTY = 1 AND", false},
      {"customer.QTY = ", false},
      {"= 1", false},
      {"(customer.QTY = 1", false},
      {"customer.QTY = 1)", false},
      {"customer.QTY == 1", false},
      {"customer.QTY =< 1", false},
      {"customer.QTY <>= 1", false},
      {"customer.QTY-1 = 2", false},
      {"customer.QTY = 3-1", false},
      {"customer.QTY = 3 -1", false},
      {"customer.QTY = - 1", false},
      {"customer.QTY = -1.", false},
      {"customer.QTY = 1.5.3", false},
      {"customer.QTY = 1e3", false},
      {"customer.QTY = .5", false},
      {"customer.QTY = $10", false},
      {"customer.QTY IN (1, 2)", false},
      {"customer.NAME LIKE 'S%'", false},
      {"customer.QTY BETWEEN 1 AND 2", false},
      {"customer.NAME = 'Troms\xc3\xb8' OR c.NAME = '\xe2\x82\xac'", true},
      {"customer.NAME = 'Troms\xf8'", false},  // Latin-1, not UTF-8
      {"customer.NAME = 'a'b", false},
      {"customer.NAME = 'a", false},
      {"customer.NAME = 'a\nb'", false},
      {"customer.QTY = 1 /* one */", false},
      {"customer.QTY\t= 1", false},
      {"customer .QTY = 1", false},
      {"customer.QTY.x = 1", false},
      {"customer.5 = 1", false},
      {"customer.QTY(1) = 1", false},
      {"ISNULL(customer.QTY) OR TRUE", false},
      {"ISNULL(customer.QTY, TRUE, 1)", false},
      {"ISNULL() = TRUE", false},
      {"__SUBQUERY(0, 1) = 1", false},
      {"__AGGREGATE(customer.QTY, 0) > 1", false},
      {"customer.QTY = NULL", false},
      {"customer.QTY = 1 AND IF(TRUE, 1, 2) = 1", false},
      {"customer.QTY = 1, 2", false},
      {"customer.TRUE = 1", false},
      {"NOT", false},
      {"()", false},
  };
  check(cases, &analizer, &customer);
  check(cases, &analizer, nullptr);
  // They read as conditions read.
  TExprParser parser(&analizer, &customer);
  parser.ParseExpression("customer.QTY < 8 AND (customer.NAME = 'Smith' OR orders.ID <> 11)");
  EXPECT_TRUE(parser.CompiledDirectly());
  EXPECT_TRUE(parser.Expression()->AsBoolean());
  parser.ParseExpression("NOT (customer.QTY > 6) XOR orders.ID >= 11.5");
  EXPECT_TRUE(parser.CompiledDirectly());
  EXPECT_FALSE(parser.Expression()->AsBoolean());
  // Without an analyzer: names of the default dataset, no qualifiers, no
  // generated names.
  check(
      {
          {"QTY < 3 AND NAME = 'Smith'", true},
          {"NOT (qty = 7) OR ISNULL(NAME,TRUE)", true},
          {"QTY < 3 AND nope = 1", false},
          {"NOW > 1", false},
          {"PI > 3", false},
          {"customer.QTY = 1", false},
          {"QTY = __SUBQUERY(0)", false},
      },
      nullptr, &customer);
  // Nesting beyond what is read directly goes to the parse.
  std::string deep = "customer.TRUEISH";
  for (int i = 0; i < 40; ++i) deep = "(" + deep + ")";
  check({{deep.c_str(), false}}, &analizer, &customer);
  std::string nots = "customer.TRUEISH";
  for (int i = 0; i < 40; ++i) nots = "NOT " + nots;
  check({{nots.c_str(), false}}, &analizer, &customer);
  std::string chain = "customer.QTY = 0";
  for (int i = 1; i < 40; ++i) chain += " OR customer.QTY = " + std::to_string(i);
  check({{chain.c_str(), true}}, &analizer, &customer);
}

// Sums and products of fields, literals and the executor's values (select
// columns such as "__AGGREGATE(0, 0) + 1" and "people.AGE - people.ID"),
// alone and inside conditions: each operator at its level, left to right,
// under NOT and in brackets; and the signs, carets and comments the scanner
// reads otherwise, left to the parse.
TEST_F(DirectCompile, Arithmetic) {
  const std::vector<Case> cases = {
      {"customer.QTY + 1", true},
      {"customer.QTY - 1", true},
      {"customer.QTY * 2", true},
      {"customer.QTY / 2", true},
      {"customer.QTY DIV 2", true},
      {"customer.QTY mod 4", true},
      {"customer.QTY SHL 2", true},
      {"customer.QTY shr 1", true},
      {"customer.QTY+customer.PRICE", true},
      {"customer.QTY*2.5", true},
      {"customer.PRICE/customer.QTY", true},
      {"customer.QTY - orders.ID", true},
      {"customer.QTY - 1 - 2", true},       // (7 - 1) - 2
      {"customer.QTY / 7 / 2", true},       // (7 / 7) / 2
      {"1 + customer.QTY * 2", true},       // 1 + (7 * 2)
      {"customer.QTY * 2 + 1", true},
      {"1 - customer.QTY MOD 4 * 3", true},  // 1 - ((7 MOD 4) * 3)
      {"(1 + customer.QTY) * 2", true},
      {"customer.QTY * (2 - 5)", true},
      {"customer.QTY - -1", true},  // a signed number after an operator
      {"customer.QTY*-2", true},
      {"customer.QTY-+2.5 * 2", true},  // QTY - ((+2.5) * 2)
      {"__AGGREGATE(0, 0) + 1", true},
      {"__AGGREGATE(1, 0) * 2", true},
      {"__AGGREGATE(2, 0) / __AGGREGATE(2, 1) - 0.5", true},
      {"__SCALARSUBQUERY(1, 0) * customer.QTY", true},
      {"__AGGREGATE(9, 0) + 1", true},  // Aggregate 0 does not exist
      {"customer.QTY + 1 > 2", true},
      {"customer.QTY * 2 = 14 AND customer.PRICE - 0.5 <= 2", true},
      {"1 + 2 < 3 * 4 = TRUE", true},
      {"NOT customer.TRUEISH + 1", true},  // (NOT TRUEISH) + 1
      {"NOT customer.QTY * 2 > 1", true},
      {"customer.QTY * NOT customer.TRUEISH", true},
      {"ISNULL(customer.QTY + 1, 0) * 2", true},
      {"customer.NAME + 'x'", true},
      {"customer.NAME * 2", true},  // as the nodes take it, either way
      {"customer.NAME - customer.TRUEISH", true},
      {"customer.QTY = __SUBQUERY(0) + 1", true},
      {"x.QTY + 1", true},
      {"customer.QTY + customer.nope", true},
      // Left to the parse.
      {"customer.QTY + ", false},
      {"* customer.QTY", false},
      {"customer.QTY * * 2", false},
      {"customer.QTY +1", false},  // a name and a signed number
      {"customer.QTY-1", false},
      {"1+2", false},
      {"customer.QTY - - 1", false},  // unary minus
      {"-customer.QTY", false},
      {"+ customer.QTY", false},
      {"- (1)", false},
      {"customer.QTY ^ 2", false},
      {"customer.QTY^2", false},
      {"customer.QTY /* half */ / 2", false},
      {"customer.QTY /*/ 2", false},
      {"customer.QTY DIV", false},
      {"customer.QTY MOD MOD 2", false},
      {"UPPER(customer.NAME) + 'x'", true},
      {"customer.QTY + 1 IN (8, 9)", false},
  };
  check(cases, &analizer, &customer);
  check(cases, &analizer, nullptr);
  check(
      {
          {"QTY * 2 + PRICE", true},
          {"(QTY - 1) / 3", true},
          {"QTY + nope", false},
          {"QTY + customer.QTY", false},
      },
      nullptr, &customer);
  // They read as the parse reads them.
  TExprParser parser(&analizer, &customer);
  parser.ParseExpression("1 - customer.QTY MOD 4 * 3 - 2");
  EXPECT_TRUE(parser.CompiledDirectly());
  EXPECT_EQ(parser.Expression()->AsInteger(), -10);
  parser.ParseExpression("(customer.QTY - 1) / 4 * customer.PRICE");
  EXPECT_TRUE(parser.CompiledDirectly());
  EXPECT_DOUBLE_EQ(parser.Expression()->AsFloat(), 3.75);
  // A long sum nests its nodes deep: read directly all the same.
  std::string sum = "customer.QTY";
  for (int i = 0; i < 100; ++i) sum += " + 1";
  check({{sum.c_str(), true}}, &analizer, &customer);
}

// Calls of the built-in functions (columns such as UPPER(people.NAME), the
// binder's SQLLIKE for LIKE) read directly whatever their arguments: the
// node is made by name resolution in either way, with the same errors for a
// wrong count or type. Other names, and calls the grammar reads otherwise,
// are left to the parse.
TEST_F(DirectCompile, CallsOfBuiltInFunctions) {
  const std::vector<Case> cases = {
      {"UPPER(customer.NAME)", true},
      {"lower(c.NAME)", true},
      {"Upper (customer.NAME)", true},
      {"UPPER(customer.NAME) = 'SMITH'", true},
      {"SQLLIKE(customer.NAME, 'S%', '') OR SQLLIKE(customer.NAME, '%r%', '')", true},
      {"SQLNOTLIKE(orders.NAME, 'x%', '')", true},
      {"ROUND(customer.PRICE * 3, 1) + 1", true},
      {"COPY(UPPER(customer.NAME), 2, customer.QTY - 4)", true},
      {"LENGTH(LTRIM(RTRIM(customer.NAME))) > 3 AND NOT ISNULL(orders.NAME, TRUE)", true},
      {"LEFT(customer.NAME, 2)", true},
      {"MAXOF(customer.QTY, orders.ID, 3)", true},
      {"ABS(-3)", true},
      {"NULL(customer.QTY)", true},
      {"ISNULL(UPPER(orders.NAME), 'none')", true},
      {"UPPER(__AGGREGATE(2, 0))", true},
      {"UPPER(customer.NAME, 1)", true},   // the node's own error, either way
      {"ROUND('x', 1)", true},
      {"LENGTH(customer.nope)", true},      // Field Name NOPE not found
      {"UPPER(x.NAME) = 'A'", true},
      // Left to the parse.
      {"PI()", false},
      {"UPPER()", false},
      {"UPPER(customer.NAME", false},
      {"UPPER(customer.NAME,)", false},
      {"UPPER customer.NAME", false},
      {"DOUBLE(customer.QTY)", false},  // a host function
      {"NOTHING(1) + 1", false},
      {"FOO(1)", false},  // Unknown Identifier FOO
      {"NOW(1)", false},
      {"SQLTRIM(' ', customer.NAME, 1)", false},
      {"ROUNDDEC(customer.PRICE, 1)", false},
      {"ISNULL(customer.QTY)", false},
      {"customer.UPPER(customer.NAME)", false},
      {"IF(TRUE, 1, 2)", false},
      {"CAST(customer.QTY AS STRING)", false},
      {"UPPER(CASE WHEN TRUE THEN 'a' END)", false},
  };
  check(cases, &analizer, &customer);
  check(cases, &analizer, nullptr);
  check({{"UPPER(NAME) = 'SMITH'", true}, {"LENGTH(nope)", false}, {"UPPER('a')", true}}, nullptr, &customer);
  check({{"UPPER('a')", true}, {"UPPER(NAME)", false}}, nullptr, nullptr);
  // A host function named as a built-in one is the host's; ISNULL of two
  // arguments is settled before the host is asked.
  analizer.query.strings = {"LEFT", "ISNULL"};
  check({{"left(customer.NAME, 2) = 'Sm'", true},
         {"ISNULL(orders.NAME, 'x') AND LEFT(orders.NAME, 1) = 'x'", true},
         {"ISNULL(orders.NAME)", false}},
        &analizer, &customer);
}

// Texts drawn at random from the pieces conditions are made of (names,
// literals, operators, brackets, NOT, ISNULL, the executor's names, and
// pieces the direct way must leave to the parse), well formed or with a
// piece dropped, doubled or swapped: whatever way a text takes, it gives
// what the parse gives. The seed is fixed, so a failure repeats.
TEST_F(DirectCompile, RandomConditionsGiveWhatTheParseGives) {
  const std::vector<std::string> operands = {
      "customer.QTY", "c.NAME", "orders.ID", "orders.NAME", "customer.TRUEISH", "C.price", "x.QTY",
      "customer.nope", "QTY", "NAME", "7", "-3", "+2", "2.5", "1.", "0", "2147483648", "'Smith'",
      "'O''Brien'", "\"x\"", "''", "TRUE", "false", "__SUBQUERY(0)", "__SUBQUERY(1)", "__AGGREGATE(2, 0)",
      "__AGGREGATE(9, 1)", "__SCALARSUBQUERY(1, 0)", "NOW", "PI", "NULL", "'Troms\xc3\xb8'",
      "UPPER(c.NAME)", "LENGTH(orders.NAME)", "ROUND(C.price, 1)", "PI()", "FOO(1)", "DOUBLE(2)"};
  const std::vector<std::string> comparisons = {"=", "<>", "<", "<=", ">", ">=", "==", "=<", "+", "-",
                                                "*", "/", "DIV", "mod", "^", "/*", "LIKE"};
  const std::vector<std::string> connectives = {"AND", "OR", "XOR", "and", "Or", ","};
  std::mt19937 random(20261213);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::function<std::vector<std::string>(int)> condition = [&](int depth) {
    std::vector<std::string> tokens;
    const unsigned shape = random() % 10;
    if (depth > 0 && shape < 2) {
      tokens = condition(depth - 1);
      tokens.insert(tokens.begin(), "(");
      tokens.push_back(")");
    } else if (depth > 0 && shape < 3) {
      tokens = condition(depth - 1);
      tokens.insert(tokens.begin(), "NOT");
    } else if (depth > 0 && shape < 6) {
      tokens = condition(depth - 1);
      tokens.push_back(pick(connectives));
      for (const std::string& t : condition(depth - 1)) tokens.push_back(t);
    } else if (shape < 7) {
      tokens = {"ISNULL(", pick(operands), ",", random() % 2 ? "TRUE" : "FALSE", ")"};
    } else if (shape < 8) {
      tokens = {pick(operands)};
    } else {
      tokens = {pick(operands), pick(comparisons), pick(operands)};
      // Longer chains try the levels of the operators against each other.
      while (random() % 3 == 0) {
        tokens.push_back(pick(comparisons));
        tokens.push_back(pick(operands));
      }
    }
    return tokens;
  };
  int direct_count = 0;
  const int texts = 8000;
  for (int i = 0; i < texts; ++i) {
    std::vector<std::string> tokens = condition(3);
    const unsigned mutation = random() % 8;
    const size_t at = random() % tokens.size();
    if (mutation == 0) tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at));
    if (mutation == 1) tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens[at]);
    if (mutation == 2) std::swap(tokens[at], tokens[random() % tokens.size()]);
    std::string text;
    for (const std::string& t : tokens) text += (text.empty() || random() % 4 ? " " : "") + t;
    // With the statement's tables, with the default dataset alone (names
    // unqualified), and with no default dataset.
    const unsigned host = random() % 3;
    ExprAnalizer* const with = host == 1 ? nullptr : &analizer;
    ExprDataSet* const default_dataset = host == 2 ? nullptr : &customer;
    SCOPED_TRACE(text + " | host " + std::to_string(host));
    TExprParser direct(with, default_dataset), parsed(with, default_dataset);
    parsed.SetDirectCompile(false);
    TReferencedDatasetList direct_refs, parsed_refs;
    direct.SetReferencedDataSets(&direct_refs);
    parsed.SetReferencedDataSets(&parsed_refs);
    ASSERT_EQ(compile(direct, direct_refs, text), compile(parsed, parsed_refs, text));
    direct_count += direct.CompiledDirectly();
  }
  // The draw reaches both ways.
  EXPECT_GT(direct_count, texts / 8);
  EXPECT_LT(direct_count, texts * 4 / 5);
}

}  // namespace
}  // namespace sql
