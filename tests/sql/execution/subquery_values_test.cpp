// IN and NOT IN over a subquery's values: the outcomes by SQL's rules (NULL
// on the left passes neither, a NULL among the values fails every NOT IN),
// from one read of a field on the left.
#include "sql/execution/subquery_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant.h"
#include "sql/base/qd_errors.h"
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

// More distinct values than are compared in turn, each given by several rows
// in no order, a NULL among them: IN and NOT IN for every left from below
// the least value to above the greatest, and each value held once.
TEST(SubqueryValues, ManyRepeatedValuesAreEachFoundOnce) {
  struct Typed {
    FT field_type;
    TExprType values_type;
  };
  for (const Typed typed : {Typed{FT::ftInteger, TExprType::ttInteger}, Typed{FT::ftFloat, TExprType::ttFloat},
                            Typed{FT::ftString, TExprType::ttString}}) {
    // 2, 4, ..., 24 (12 values) three times each, descending then ascending.
    const auto value_of = [&](int n) {
      return typed.values_type == TExprType::ttString ? Variant("k" + std::to_string(n + 10))
             : typed.values_type == TExprType::ttFloat ? Variant(n + 0.5)
                                                      : Variant(n);
    };
    std::vector<Variant> values;
    for (int n = 24; n >= 2; n -= 2) values.push_back(value_of(n));
    values.push_back(Variant());
    for (int round = 0; round < 2; ++round) {
      for (int n = 2; n <= 24; n += 2) values.push_back(value_of(n));
    }
    auto rows = rows_of(typed.values_type, values);
    const TSubqueryValues subquery(*rows);
    EXPECT_EQ(subquery.Count(), 13);  // the NULL too
    for (int n = 0; n <= 26; ++n) {
      FakeDataSet t;
      t.add("X", typed.field_type, value_of(n), 20);
      FakeAnalizer analizer;
      analizer.tables["T"] = &t;
      TExprParser parser(&analizer, &t);
      parser.ParseExpression("T.X");
      const TQuantifiedCompare in(TOperator::opEq, parser.TakeExpression(), subquery, false);
      const bool held = n >= 2 && n <= 24 && n % 2 == 0;
      EXPECT_EQ(in.AsBoolean(), held) << value_of(n).AsString();
      EXPECT_EQ(subquery.Contains(*in.Left()), held) << value_of(n).AsString();
    }
  }
}

// ANY and ALL compare with each distinct value: repeats and a NULL among
// them give the outcomes of every row.
TEST(SubqueryValues, AnyAndAllOverRepeatedValues) {
  struct Quantified {
    TOperator op;
    bool all;
    std::vector<Variant> values;
    int left;
    bool expected;
  };
  const std::vector<Quantified> cases = {
      {TOperator::opGT, true, {3, 1, 3, 1, 2}, 4, true},
      {TOperator::opGT, true, {3, 1, 3, 1, 2}, 3, false},
      {TOperator::opGT, true, {3, Variant(), 3}, 4, false},  // NULL fails ALL
      {TOperator::opLT, false, {3, 1, 3, Variant()}, 2, true},
      {TOperator::opLT, false, {3, 1, 3, Variant()}, 3, false},
      {TOperator::opNEQ, false, {5, 5, 5}, 5, false},
      {TOperator::opEq, true, {5, 5, 5}, 5, true},
      {TOperator::opEq, true, {5, 5, 6}, 5, false},
  };
  for (const Quantified& c : cases) {
    FakeDataSet t;
    t.add("X", FT::ftInteger, c.left, 20);
    FakeAnalizer analizer;
    analizer.tables["T"] = &t;
    auto rows = rows_of(TExprType::ttInteger, c.values);
    const TSubqueryValues values(*rows);
    TExprParser parser(&analizer, &t);
    parser.ParseExpression("T.X");
    const TQuantifiedCompare node(c.op, parser.TakeExpression(), values, c.all);
    EXPECT_EQ(node.AsBoolean(), c.expected) << c.left << (c.all ? " ALL " : " ANY ") << c.values.size();
  }
}

// An analyzer whose WHERE subquery 0 gave `rows`.
class SubqueryAnalizer : public FakeAnalizer {
 public:
  explicit SubqueryAnalizer(TResultSet& rows) : values_(rows) {}
  ExprPtr SubqueryComparison(TOperator op, ExprPtr left, int index) override {
    if (index != 0) return nullptr;
    return std::make_unique<TQuantifiedCompare>(op, std::move(left), values_, op == TOperator::opNEQ);
  }

 private:
  TSubqueryValues values_;
};

// AND and OR beside IN or NOT IN over no rows are compiled to the side that
// gives their value: the field is read once a row where the rest compares it
// with literals (a bare `x OR FALSE` reads it per comparison), or not at all
// where the subquery decides alone; a side read before the decided one still
// runs and raises. Over rows, nothing is left out.
TEST(SubqueryValues, ConditionsBesideAnEmptySubqueryReadOnlyWhatDecides) {
  struct Where {
    const char* text;
    bool (*passes)(int x);
    int reads;  // of X a row, over no rows
  };
  const std::vector<Where> cases = {
      {"T.X = 2 OR T.X = __SUBQUERY(0) OR T.X = 4", [](int x) { return x == 2 || x == 4; }, 1},
      {"T.X = __SUBQUERY(0) OR T.X = 2 OR T.X = 4", [](int x) { return x == 2 || x == 4; }, 1},
      {"T.X <> __SUBQUERY(0) AND T.X < 3", [](int x) { return x < 3; }, 1},
      {"T.X > 1 AND T.X <> __SUBQUERY(0) AND T.X < 3", [](int x) { return x == 2; }, 1},
      {"T.X = __SUBQUERY(0) AND T.X = 3", [](int) { return false; }, 0},
      {"T.X <> __SUBQUERY(0) OR T.X = 3", [](int) { return true; }, 0},
      {"NOT (T.X = 2 OR T.X = __SUBQUERY(0))", [](int x) { return x != 2; }, 1},
  };
  auto none = rows_of(TExprType::ttInteger, {});
  auto some = rows_of(TExprType::ttInteger, {3});
  for (const Where& c : cases) {
    for (const int x : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::string(c.text) + " with X = " + std::to_string(x));
      FakeDataSet t;
      FakeField& field = t.add("X", FT::ftInteger, x, 20);
      SubqueryAnalizer empty(*none);
      empty.tables["T"] = &t;
      TExprParser parser(&empty, &t);
      parser.ParseExpression(c.text);
      field.reads = 0;
      EXPECT_EQ(parser.Expression()->AsBoolean(), c.passes(x));
      EXPECT_EQ(field.reads, c.reads);
      // Over a row holding 3, IN and NOT IN are read as written.
      SubqueryAnalizer three(*some);
      three.tables["T"] = &t;
      TExprParser over_rows(&three, &t);
      over_rows.ParseExpression(c.text);
      std::string with_three = c.text;
      for (std::size_t at; (at = with_three.find("__SUBQUERY(0)")) != std::string::npos;) {
        with_three.replace(at, 13, "3");
      }
      TExprParser literal(&three, &t);
      literal.ParseExpression(with_three);
      EXPECT_EQ(over_rows.Expression()->AsBoolean(), literal.Expression()->AsBoolean());
    }
  }
  // The side read first raises as before; one never read is left out.
  const struct {
    const char* text;
    bool raises;
  } sides[] = {{"T.X DIV 0 = 1 AND T.X = __SUBQUERY(0)", true}, {"T.X DIV 0 = 1 OR T.X <> __SUBQUERY(0)", true},
               {"T.X DIV 0 = 1 AND T.X <> __SUBQUERY(0)", true}, {"T.X = __SUBQUERY(0) OR T.X DIV 0 = 1", true},
               {"T.X = __SUBQUERY(0) AND T.X DIV 0 = 1", false}, {"T.X <> __SUBQUERY(0) OR T.X DIV 0 = 1", false}};
  for (const auto& side : sides) {
    SCOPED_TRACE(side.text);
    FakeDataSet t;
    t.add("X", FT::ftInteger, 1, 20);
    SubqueryAnalizer empty(*none);
    empty.tables["T"] = &t;
    TExprParser parser(&empty, &t);
    parser.ParseExpression(side.text);
    if (side.raises) {
      EXPECT_THROW(parser.Expression()->AsBoolean(), EExpression);
    } else {
      EXPECT_NO_THROW(parser.Expression()->AsBoolean());
    }
  }
}

}  // namespace
}  // namespace sql
