// A join on keys tells most rows' keys by the bytes their key fields are
// stored in, on the hashed table's side and on the earlier table's: the
// rows joined must be those the condition itself joins, whatever forms the
// bytes take (blanks or zeros after a text, signs, leading zeros and
// fractions in numbers, -0, blanks as NULL), in fields of other widths on
// the two sides, past the forms kept, and never through a table an outer
// join left out (it reads NULL whatever record it stands on).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/sql/table_query_rows.h"
#include "tests/support/temp_dir.h"

namespace {

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string number(int value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*d", width, value);
  return text;
}

class JoinByStoredBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    // t: 300 records (every 13th deleted); u: 120 with fields of other
    // widths; v: 30, joined to u.
    const std::string cities[] = {
        "Oslo", std::string("Oslo\0\0\0\0", 8), "oslo", "", "Troms\xF8", "OSLO", "Bergen"};
    const std::string ks[] = {"    7", "   +7", "  007", "  1.4", "    1", "     "};
    const std::string xs[] = {"    1.50", "     1.5", "   1.500",
                              "   -0.00", "    0.00", "        "};
    std::vector<std::string> records;
    std::vector<bool> deleted;
    for (int i = 1; i <= 300; ++i) {
      records.push_back(padded(cities[i % 7], 8) + ks[i % 6] + xs[(i / 6) % 6] +
                        number((i * 7) % 300, 6) + number(i, 6) + number(i % 150, 6));
      deleted.push_back(i % 13 == 0);
    }
    testing_support::write_file(dir_.file("t.dbf"),
                                table_testing::table_bytes(0x03,
                                                           {{"CITY", 'C', 8},
                                                            {"K", 'N', 5},
                                                            {"X", 'N', 8, 2},
                                                            {"R", 'N', 6},
                                                            {"ID", 'N', 6},
                                                            {"Q", 'N', 6}},
                                                           records, "", deleted));
    const std::string u_cities[] = {"Oslo", "Bergen", "oslo", "", "OSLO\0", "Troms\xF8"};
    const std::string u_ks[] = {"  7", " +7", "007", "1.4", "  1", "   ", " 07", "  2"};
    const std::string u_xs[] = {"   1.5", "  -0.0", "   0.0", "      ", "  1.50", "   2.5"};
    records.clear();
    for (int i = 1; i <= 120; ++i) {
      records.push_back(padded(u_cities[i % 6], 10) + number(i, 6) + u_ks[i % 8] +
                        u_xs[(i / 8) % 6] + number((i * 11) % 400, 6) + number(i % 150, 4));
    }
    table_testing::write_table(dir_.file("u.dbf"), 0x03,
                               {{"CITY", 'C', 10},
                                {"ID", 'N', 6},
                                {"K", 'N', 3},
                                {"X", 'N', 6, 1},
                                {"R", 'N', 6},
                                {"Q", 'N', 4}},
                               records);
    records.clear();
    for (int i = 1; i <= 30; ++i) records.push_back(number(i, 4) + number(i % 9, 4));
    table_testing::write_table(dir_.file("v.dbf"), 0x03, {{"ID", 'N', 4}, {"K", 'N', 4}}, records);
    const platform::TStringList none;
    for (const char* name : {"t.dbf", "u.dbf", "v.dbf"}) list_.Add(dir_.file(name), "", none);
    list_.OpenDataSets();
  }

  std::vector<std::string> rows(const std::string& text, bool use_deleted) {
    std::vector<std::string> lines = sql_test::table_query_rows(
        list_, text, {sql::TOptimizeMethod::omSetFilter, use_deleted, nullptr});
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

// Each join beside the same condition with "OR t.ID <> t.ID" (true of no
// record), which gives the step no key: every pair is tested by the
// condition itself.
TEST_F(JoinByStoredBytes, RowsJoinedAreThoseTheConditionJoins) {
  struct Case {
    std::string select, keyed, tested;
  };
  const std::string pairs = "SELECT t.ID, u.ID FROM t ";
  const std::vector<Case> cases = {
      // Texts padded with blanks or zeros, of two widths.
      {pairs, "JOIN u ON t.CITY = u.CITY", "JOIN u ON t.CITY = u.CITY OR t.ID <> t.ID"},
      // 7, +7, 007 and 07; 1.4 read as 1 with 1; blanks.
      {pairs, "JOIN u ON t.K = u.K", "JOIN u ON t.K = u.K OR t.ID <> t.ID"},
      // Keys of numbers only, and of a text and a number.
      {pairs, "JOIN u ON t.K = u.K AND u.X = t.X",
       "JOIN u ON (t.K = u.K AND u.X = t.X) OR t.ID <> t.ID"},
      {pairs, "JOIN u ON t.CITY = u.CITY AND t.X = u.X",
       "JOIN u ON (t.CITY = u.CITY AND t.X = u.X) OR t.ID <> t.ID"},
      // More forms than are kept on either side, then each value twice.
      {pairs, "JOIN u ON t.R = u.R", "JOIN u ON t.R = u.R OR t.ID <> t.ID"},
      {pairs, "JOIN u ON t.Q = u.Q", "JOIN u ON t.Q = u.Q OR t.ID <> t.ID"},
      // A join the WHERE holds, and a LEFT join's rows without a match.
      {pairs, ", u WHERE u.K = t.K AND t.X = u.X",
       "JOIN u ON (t.K = u.K AND u.X = t.X) OR t.ID <> t.ID"},
      {"SELECT t.ID, u.ID FROM t ", "LEFT JOIN u ON t.K = u.K AND t.X = u.X",
       "LEFT JOIN u ON (t.K = u.K AND t.X = u.X) OR t.ID <> t.ID"},
      // v's key read from u where u is left out (NULL) and where it is not.
      {"SELECT t.ID, u.ID, v.ID FROM t ",
       "LEFT JOIN u ON t.X = u.X AND t.CITY = u.CITY LEFT JOIN v ON v.K = u.K",
       "LEFT JOIN u ON t.X = u.X AND t.CITY = u.CITY LEFT JOIN v ON v.K = u.K OR v.ID <> v.ID"},
      {"SELECT t.ID, u.ID, v.ID FROM t ",
       "LEFT JOIN u ON t.X = u.X AND t.CITY = u.CITY JOIN v ON u.K = v.K",
       "LEFT JOIN u ON t.X = u.X AND t.CITY = u.CITY JOIN v ON u.K = v.K OR v.ID <> v.ID"},
  };
  for (const bool use_deleted : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.select + c.keyed + (use_deleted ? " with deleted records" : ""));
      const std::vector<std::string> keyed = rows(c.select + c.keyed, use_deleted);
      EXPECT_FALSE(keyed.empty());
      EXPECT_EQ(keyed, rows(c.select + c.tested, use_deleted));
    }
  }
}

}  // namespace
