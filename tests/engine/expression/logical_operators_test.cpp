// .AND. and .OR. of one compiled expression evaluated record after record:
// once a side has shown itself logical, a right side that decides the
// result spares the left one, and every record still gets the truth
// table's answer, whichever record came before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/table/gso_dbasefld.h"
#include "tests/engine/expression/expression_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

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

namespace {

// The logical value of the expression on the current record (or the
// error), by the logical path where it answers, else by the general one.
std::string outcome(engine::TgsExpHandler& handler, bool logical_path, bool& answered) {
  try {
    answered = false;
    if (logical_path) {
      const int truth = handler.ExpressionTruth();
      answered = truth >= 0;
      if (answered) return std::to_string(handler.ResultType()) + (truth ? ":True" : ":False");
    }
    platform::Variant value;
    handler.ExpressionResult(value);
    return std::to_string(handler.ResultType()) + ":" +
           (value.IsNull() ? "null" : value.AsString());
  } catch (const platform::Exception& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace

TEST(LogicalOperators, TheLogicalPathAnswersAsTheGeneralPath) {
  testing_support::TempDir dir;
  // Not "t.dbf": the alias T would be taken out of ".T.".
  const std::string path = dir.file("people.dbf");
  // AMOUNT N 8 2, CITY C 10, PAID L 1. The first record's AMOUNT is no
  // number: a left side not yet known to be logical is evaluated there even
  // where the right side would decide, and fails.
  std::vector<std::string> records = {"    1x00Paris     T"};
  const std::vector<Row> rows = {
      {150, "Berlin", true}, {50, "Berlin", false},  {150, "Paris", true},
      {50, "Paris", false},  {150, "Berlin", false}, {50, "Paris", true},
      {50, "Berlin", true},  {150, "Paris", false},  {150, "Berlin ", true}};
  for (const Row& r : rows) {
    std::string amount = std::to_string(static_cast<int>(r.amount)) + ".00";
    std::string city = r.city;
    city.resize(10, ' ');
    records.push_back(std::string(8 - amount.size(), ' ') + amount + city + (r.paid ? "T" : "F"));
  }
  table_testing::write_table(path, 0x03,
                             {{"AMOUNT", 'N', 8, 2}, {"CITY", 'C', 10}, {"PAID", 'L', 1}}, records);
  engine::GSO_dBaseFld table(path, "", false, false);
  const struct {
    const char* expression;
    bool logical;  // the logical path answers every record
  } cases[] = {
      {"AMOUNT > 100 .AND. CITY = \"Berlin\"", true},
      {"CITY = \"Berlin\" .OR. AMOUNT <= 100", true},
      {".NOT. (AMOUNT > 100 .OR. CITY <> \"Berlin\")", true},
      {"(AMOUNT > 100) .AND. .T. .OR. .F.", true},
      {"CITY = \"Ber\" .OR. CITY == \"Paris\" .AND. AMOUNT >= 150", true},
      {"CITY $ \"Paris Rome\" .AND. CITY > \"C\"", true},
      {"PAID .AND. AMOUNT > 100", true},
      {".NOT. PAID .OR. (PAID)", true},
      {"AMOUNT > 100 .AND. UPPER(CITY) = \"BERLIN\"", false},
      {"AMOUNT .AND. CITY = \"Berlin\"", false},
      {"PAID .AND. CITY", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    // One compiled tree each, evaluated record after record as a filter is.
    engine::TgsExpHandler logical(table.DBFExpLink.get(), c.expression, table.dAlias);
    engine::TgsExpHandler general(table.DBFExpLink.get(), c.expression, table.dAlias);
    for (int32_t record = 1; record <= table.NumRecs; ++record) {
      SCOPED_TRACE("record " + std::to_string(record));
      table.gsGetRec(record);
      bool answered = false, unused = false;
      EXPECT_EQ(outcome(logical, true, answered), outcome(general, false, unused));
      if (record > 1) {
        EXPECT_EQ(answered, c.logical);
      }
    }
  }
  table.gsCloseDiskFile();
}
