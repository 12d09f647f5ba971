// Texts compiled without the parse (one literal, one name, a qualified field,
// the executor's generated calls) give exactly what the parse gives: the
// same node tree, the same errors and the same record of what was read.
#include <gtest/gtest.h>

#include <sstream>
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

// An analyzer that also has aggregates and scalar subqueries: column c's
// aggregate k reads as the integer 100 * c + k, its subquery k as 1000 * c
// + k; columns 9 and up have none.
class GeneratedNames : public FakeAnalizer {
 public:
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
  out << typeid(node).name() << " type " << static_cast<int>(node.ExprType());
  try {
    out << " null " << node.IsNull() << " text '" << node.AsString() << "' maxlen " << node.MaxLen();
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
std::string compile(TExprParser& parser, TReferencedDatasetList& referenced, const std::string& text) {
  std::ostringstream out;
  try {
    parser.ParseExpression(text);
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
    {"-1.5", false},
    {".5", false},
    {"1.5E+3", false},
    {"1e3", false},
    {"1 ", false},
    {" 1", false},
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
    {"'caf\xc3\xa9'", false},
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
          {"__AGGREGATE(0,0)", false},
          {"__AGGREGATE(0, 0) ", false},
          {"__AGGREGATE(0)", false},
          {"__AGGREGATE(0, 0, 0)", false},
          {"__aggregate(0, 0)", false},
          {"__AGGREGATE(1234567890, 0)", false},
          {"__SUBQUERY(0)", false},
          {"__AGGREGATE", false},
          {"ROUND(1, 2)", false},
      },
      &analizer, &customer);
  // Without an analyzer the names are unknown.
  check({{"__AGGREGATE(0, 0)", false}}, nullptr, &customer);
}

}  // namespace
}  // namespace sql
