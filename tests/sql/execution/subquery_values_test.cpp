// IN and NOT IN over a subquery's values: the outcomes by SQL's rules (NULL
// on the left passes neither, a NULL among the values fails every NOT IN),
// from one read of a field on the left.
#include "sql/execution/subquery_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"
#include "tests/sql/expression/expr_host_fakes.h"

namespace sql {
namespace {

using expr_test::FakeAnalizer;
using expr_test::FakeDataSet;
using expr_test::FakeField;
using platform::Variant;
using FT = TFieldType;

// The subquery's rows: one column of `type` holding `values` (an empty
// variant a NULL).
std::unique_ptr<TMemResultSet> rows_of(TExprType type, const std::vector<Variant>& values) {
  auto rows = std::make_unique<TMemResultSet>();
  TqdField* column = rows->AddField("S.V", "", type, 20, nullptr, false, 0, 0, false);
  for (const Variant& v : values) {
    rows->Insert();
    if (v.IsNull()) continue;
    switch (type) {
      case TExprType::ttString: column->SetAsstring(v.AsString()); break;
      case TExprType::ttFloat: column->SetAsFloat(v.AsDouble()); break;
      default: column->SetAsInteger(v.AsInt64()); break;
    }
  }
  return rows;
}

struct Case {
  FT field_type;
  TExprType values_type;
  std::vector<Variant> values;
  Variant left;
  bool in, not_in;
  int reads = 1;  // of X: values converted one by one test NULL apart
};

TEST(SubqueryValues, InAndNotInFromOneRead) {
  const std::vector<Case> cases = {
      {FT::ftInteger, TExprType::ttInteger, {1, 3, 9}, 3, true, false},
      {FT::ftInteger, TExprType::ttInteger, {1, 3, 9}, 4, false, true},
      {FT::ftInteger, TExprType::ttInteger, {1, 3, 9}, Variant(), false, false},
      {FT::ftInteger, TExprType::ttInteger, {1, Variant(), 9}, 4, false, false},
      {FT::ftInteger, TExprType::ttInteger, {1, Variant(), 9}, 9, true, false},
      {FT::ftInteger, TExprType::ttFloat, {1.5, 3.0}, 3, true, false},  // compared as floats
      {FT::ftInteger, TExprType::ttFloat, {1.5, 3.0}, 1, false, true},
      {FT::ftFloat, TExprType::ttFloat, {-0.0, 2.25}, 0.0, true, false},
      {FT::ftFloat, TExprType::ttInteger, {2}, 2.5, false, true, 2},    // converted one by one
      {FT::ftString, TExprType::ttString, {"Oslo", "Tromsø", ""}, "Tromsø", true, false},
      {FT::ftString, TExprType::ttString, {"Oslo", "Tromsø", ""}, "oslo", false, true},
      {FT::ftString, TExprType::ttString, {"Oslo"}, Variant(), false, false},
      {FT::ftInteger, TExprType::ttString, {"7", "x"}, 7, true, false},  // compared as texts
  };
  for (const Case& c : cases) {
    FakeDataSet t;
    FakeField& x = t.add("X", c.field_type, c.left, 20);
    FakeAnalizer analizer;
    analizer.tables["T"] = &t;
    auto rows = rows_of(c.values_type, c.values);
    const TSubqueryValues values(*rows);
    for (const bool all : {false, true}) {
      TExprParser parser(&analizer, &t);
      parser.ParseExpression("T.X");
      const TQuantifiedCompare node(all ? TOperator::opNEQ : TOperator::opEq, parser.TakeExpression(), values, all);
      x.reads = 0;
      const std::string which = std::string(all ? "NOT IN" : "IN") + " with " +
                                (c.left.IsNull() ? std::string("NULL") : c.left.AsString()) + ", " +
                                std::to_string(c.values.size()) + " values";
      EXPECT_EQ(node.AsBoolean(), all ? c.not_in : c.in) << which;
      EXPECT_EQ(x.reads, c.reads) << which;
    }
  }
}

}  // namespace
}  // namespace sql
