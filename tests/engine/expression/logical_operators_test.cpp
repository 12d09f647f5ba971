// .AND. and .OR. of one compiled expression evaluated record after record:
// once a side has shown itself logical, a right side that decides the
// result spares the left one, and every record still gets the truth
// table's answer, whichever record came before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/expression/expression_test_support.h"

namespace {

struct Row {
  double amount;
  const char* city;
  bool paid;
};

}  // namespace

TEST(LogicalOperators, EveryRecordGetsTheTruthTablesAnswer) {
  // AMOUNT > 100 and CITY = "Berlin" take every pair of values, in an order
  // that follows each outcome by every other one.
  const std::vector<Row> rows = {{150, "Berlin", true}, {50, "Berlin", false}, {150, "Paris", true},
                                 {50, "Paris", false},  {150, "Berlin", false}, {50, "Paris", true},
                                 {50, "Berlin", true},  {150, "Paris", false}, {150, "Berlin", true}};
  struct Case {
    const char* expression;
    bool (*expected)(bool amount, bool city, bool paid);
  };
  const std::vector<Case> cases = {
      {"AMOUNT > 100 .AND. CITY = \"Berlin\"", [](bool a, bool c, bool) { return a && c; }},
      {"AMOUNT > 100 .OR. CITY = \"Berlin\"", [](bool a, bool c, bool) { return a || c; }},
      {"CITY = \"Berlin\" .AND. AMOUNT > 100", [](bool a, bool c, bool) { return c && a; }},
      {".NOT. AMOUNT > 100 .OR. CITY <> \"Berlin\"", [](bool a, bool c, bool) { return !a || !c; }},
      {"AMOUNT > 100 .AND. CITY = \"Berlin\" .OR. PAID",
       [](bool a, bool c, bool p) { return (a && c) || p; }},
      {"PAID .AND. (AMOUNT > 100 .OR. CITY = \"Berlin\")",
       [](bool a, bool c, bool p) { return p && (a || c); }},
      {"(PAID .OR. AMOUNT > 100) .AND. .NOT. CITY = \"Berlin\"",
       [](bool a, bool c, bool p) { return (p || a) && !c; }},
  };
  expr_test::TestLink link;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    engine::TgsExpHandler handler(&link, c.expression);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("record " + std::to_string(i + 1));
      link.row.values["AMOUNT"] = rows[i].amount;
      link.row.values["CITY"] = std::string(rows[i].city);
      link.row.values["PAID"] = rows[i].paid;
      platform::Variant value;
      handler.ExpressionResult(value);
      ASSERT_EQ(handler.ResultType(), engine::rtBoolean);
      EXPECT_EQ(value.AsBoolean(), c.expected(rows[i].amount > 100,
                                               std::string(rows[i].city) == "Berlin", rows[i].paid));
    }
  }
}

TEST(LogicalOperators, ASideThatIsNotLogicalIsStillRefused) {
  expr_test::TestLink link;
  link.row.values["PAID"] = false;
  // The left side is evaluated while its type is unknown, even when the
  // right side alone would decide.
  EXPECT_NE(expr_test::eval("AMOUNT .AND. PAID", &link).find("error"), std::string::npos);
  EXPECT_NE(expr_test::eval("CITY .OR. .T.", &link).find("error"), std::string::npos);
}
