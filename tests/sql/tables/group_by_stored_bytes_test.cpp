// GROUP BY (and DISTINCT) over a table's fields tells most rows' groups by the bytes their
// key fields are stored in: the groups must be those of the values read,
// whatever forms the bytes take (blanks or zeros after a text, signs,
// leading zeros and fractions in numbers, -0), however far apart two texts
// differ, over one word of the record or many, in its first bytes or
// later, past the forms it keeps (and after them), and never across an
// outer join's NULLs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/sql/table_query_rows.h"
#include "tests/support/temp_dir.h"

namespace {

using sql::TOptimizeMethod;

constexpr int kRecords = 600;

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class GroupByStoredBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string cities[] = {"Oslo", std::string("Oslo\0\0\0\0", 8), "oslo", "", "Troms\xF8", "OSLO", "Bergen"};
    const std::string names[] = {"aaaaaaaaaaaaaaaaaaa1", "aaaaaaaaaaaaaaaaaaa2", "aaaaaaaaa1aaaaaaaaaa",
                                 "aaaaaaaaa2aaaaaaaaaa", "aaaa"};
    const std::string ks[] = {"    7", "   +7", "  007", "  1.4", "    1", "     "};
    const std::string xs[] = {"    1.50", "     1.5", "   1.500", "   -0.00", "    0.00", "        "};
    std::vector<std::string> records;
    std::vector<bool> deleted;
    for (int i = 1; i <= kRecords; ++i) {
      char numbers[24];
      std::snprintf(numbers, sizeof numbers, "%6d%6d%6d", (i * 7) % kRecords, i, i % 300);
      records.push_back(padded(cities[i % 7], 8) + padded(names[i % 5], 20) + ks[i % 6] + xs[(i / 6) % 6] +
                        numbers);
      deleted.push_back(i % 13 == 0);
    }
    testing_support::write_file(
        dir_.file("t.dbf"),
        table_testing::table_bytes(
            0x03, {{"CITY", 'C', 8}, {"NAME", 'C', 20}, {"K", 'N', 5}, {"X", 'N', 8, 2}, {"R", 'N', 6}, {"ID", 'N', 6},
             {"Q", 'N', 6}},
            records, "", deleted));
    table_testing::write_table(dir_.file("u.dbf"), 0x03, {{"CITY", 'C', 8}, {"V", 'N', 3}},
                               {"Oslo      1", "Bergen    2", "oslo      3"});
    // Keys in the record's first bytes, before a word could end them.
    const std::string shorts[] = {"ab ", std::string("ab\0", 3), "abc", "   ", "Ab "};
    const std::string ns[] = {"   7", "  +7", "  12", "    "};
    std::vector<std::string> short_records;
    for (int i = 1; i <= 200; ++i) {
      char id[8];
      std::snprintf(id, sizeof id, "%6d", i);
      short_records.push_back(shorts[i % 5] + ns[i % 4] + id);
    }
    table_testing::write_table(dir_.file("v.dbf"), 0x03,
                               {{"C", 'C', 3}, {"N", 'N', 4}, {"ID", 'N', 6}}, short_records);
    const platform::TStringList none;
    list_.Add(dir_.file("t.dbf"), "", none);
    list_.Add(dir_.file("u.dbf"), "", none);
    list_.Add(dir_.file("v.dbf"), "", none);
    list_.OpenDataSets();
  }

  std::vector<std::string> rows(const std::string& text, TOptimizeMethod method, bool use_deleted) {
    return sql_test::table_query_rows(list_, text, {method, use_deleted, nullptr});
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

// Each query beside the same with its SUM worked out (ID + 0), whose rows
// are all made and grouped by their values; and the groups counted.
TEST_F(GroupByStoredBytes, GroupsAreThoseOfTheValues) {
  struct Case {
    std::string select, from;
    std::size_t groups;  // with deleted records hidden
  };
  const std::vector<Case> cases = {
      // Oslo padded with blanks or zeros is one; the letter cases are not;
      // blank is NULL.
      {"SELECT CITY, COUNT(*), SUM(ID)", "FROM t GROUP BY CITY", 6},
      // Texts alike but in their 10th or their last byte.
      {"SELECT NAME, COUNT(*), SUM(ID)", "FROM t GROUP BY NAME", 5},
      // Fields that meet, read as one place of 4 words, and of 5 (the
      // last one byte: K's last).
      {"SELECT CITY, NAME, COUNT(*), SUM(ID)", "FROM t GROUP BY CITY, NAME", 30},
      {"SELECT NAME, K, CITY, COUNT(*), SUM(ID)", "FROM t GROUP BY NAME, K, CITY", 90},
      // The first bytes of the record, read byte by byte, and with the
      // field after them as a word.
      {"SELECT C, COUNT(*), SUM(ID)", "FROM v GROUP BY C", 4},
      {"SELECT C, N, COUNT(*), SUM(ID)", "FROM v GROUP BY C, N", 12},
      // 7, +7 and 007; 1.4 read as 1 with 1; blanks as 0.
      {"SELECT K, COUNT(*), SUM(ID)", "FROM t GROUP BY K", 3},
      // 1.50, 1.5 and 1.500; -0.00, 0.00 and blanks.
      {"SELECT X, COUNT(*), SUM(ID)", "FROM t GROUP BY X", 2},
      {"SELECT CITY, K, X, COUNT(*), SUM(ID)", "FROM t GROUP BY CITY, K, X", 36},
      {"SELECT K, CITY, MIN(NAME), SUM(ID)",
       "FROM t WHERE ID > 100 GROUP BY K, CITY HAVING COUNT(*) > 1", 18},
      // More forms than are kept: R takes every value once.
      {"SELECT R, COUNT(*), SUM(ID)", "FROM t GROUP BY R", 554},
      {"SELECT X, R, COUNT(*), SUM(ID)", "FROM t GROUP BY X, R", 554},
      // More forms than are kept, each group twice: the groups of the
      // later rows, whose bytes were kept or not, are found by values.
      {"SELECT Q, COUNT(*), SUM(ID)", "FROM t GROUP BY Q", 300},
      // A record of t without a match reads u's fields as NULL, whatever
      // bytes u's record holds.
      {"SELECT u.CITY, COUNT(*), SUM(t.ID)",
       "FROM t LEFT JOIN u ON t.CITY = u.CITY GROUP BY u.CITY", 4},
  };
  for (const TOptimizeMethod method : {TOptimizeMethod::omSetFilter, TOptimizeMethod::omSetRange}) {
    for (const bool use_deleted : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.select + " " + c.from + (use_deleted ? " with deleted records" : ""));
        const std::vector<std::string> by_bytes = rows(c.select + " " + c.from, method, use_deleted);
        std::string worked_out = c.select;
        const std::size_t sum = worked_out.find("SUM(ID)") != std::string::npos ? worked_out.find("SUM(ID)")
                                                                                 : worked_out.find("SUM(t.ID)");
        ASSERT_NE(sum, std::string::npos);
        worked_out.insert(worked_out.find(')', sum), " + 0");
        EXPECT_EQ(by_bytes, rows(worked_out + " " + c.from, method, use_deleted));
        if (!use_deleted) {
          EXPECT_EQ(by_bytes.size(), c.groups);
        }
      }
    }
  }
}

// DISTINCT (and each SELECT of a UNION) drops a row whose columns' stored
// bytes were seen before: the rows kept must be those kept by the values,
// as beside a literal column (which reads no stored bytes).
TEST_F(GroupByStoredBytes, DistinctRowsAreThoseOfTheValues) {
  const std::vector<std::string> selects = {
      "SELECT DISTINCT CITY, K FROM t",
      "SELECT DISTINCT NAME, CITY FROM t",
      "SELECT DISTINCT K, X FROM t",
      "SELECT DISTINCT R, CITY FROM t",
      "SELECT DISTINCT Q, K FROM t",
      "SELECT DISTINCT C, N FROM v",
      "SELECT DISTINCT N, C FROM v WHERE ID > 20",
  };
  const auto with_literal = [](std::string text) {
    return text.insert(text.find(" FROM"), ", 'L'");
  };
  for (const TOptimizeMethod method : {TOptimizeMethod::omSetFilter, TOptimizeMethod::omSetRange}) {
    for (const bool use_deleted : {false, true}) {
      for (const std::string& select : selects) {
        SCOPED_TRACE(select + (use_deleted ? " with deleted records" : ""));
        std::vector<std::string> by_values = rows(with_literal(select), method, use_deleted);
        for (std::string& row : by_values) row.erase(row.rfind('/'));
        EXPECT_EQ(rows(select, method, use_deleted), by_values);
      }
      const std::string text = "SELECT CITY, K FROM t UNION SELECT CITY, V FROM u";
      std::vector<std::string> by_values =
          rows("SELECT CITY, K, 'L' FROM t UNION SELECT CITY, V, 'L' FROM u", method, use_deleted);
      for (std::string& row : by_values) row.erase(row.rfind('/'));
      EXPECT_EQ(rows(text, method, use_deleted), by_values) << text;
    }
  }
}

}  // namespace
