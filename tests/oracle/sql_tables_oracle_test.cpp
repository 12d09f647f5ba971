// The SQL oracle corpus run over DBF files: each case file's tables written
// as FoxPro tables with a compound index tag on every column, the "query
// oracle" blocks run by the table query (with the tags lending ranges and
// orders, and without) and by SQLite over the same rows; the result multisets
// must be equal. A NULL is a blank field, as the table files keep it: a
// blank text reads as NULL, a blank number as 0 (SQLite is given the 0).
// Texts are kept in the ANSI code page, which holds every letter of the
// corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sql/results/qdresultset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/support/sql/dbf_case_tables.h"
#include "tests/support/sql/sql_case_file.h"
#include "tests/support/sql/sqlite_oracle.h"
#include "tests/support/sql/test_qandor.h"
#include "tests/support/temp_dir.h"

namespace {

using sql_test::CaseBlock;
using sql_test::CaseTable;

std::vector<std::string> table_query_rows(sql::TDataList& list, const std::string& text,
                                          sql::TOptimizeMethod method) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list);
  q.Loaded();
  q.SetDateFormat("m/d/yyyy");
  q.WhereOptimizeMethod = method;
  q.SetSQL(text);
  q.Open();
  std::vector<std::string> rows;
  sql::TResultSet& result = *q.ResultSet();
  for (std::int64_t r = 1; r <= result.RecordCount(); ++r) {
    result.SetRecno(r);
    rows.push_back(sql_test::row_text(result));
  }
  q.Close();
  return rows;
}

class sql_tables : public testing::TestWithParam<std::string> {};

TEST_P(sql_tables, Corpus) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 for SQLite";
  testing_support::TempDir dir;
  sql::TDataList list;
  std::vector<CaseTable> tables;
  for (const CaseBlock& b : sql_test::read_case_file(GetParam())) {
    const std::string where = GetParam() + ":" + std::to_string(b.line) + ": ";
    if (b.kind == CaseBlock::Kind::kTable) {
      sql_test::write_dbf_table(dir.path(), b.table, list);
      tables.push_back(sql_test::as_stored(b.table));
      continue;
    }
    const bool ordered = b.kind == CaseBlock::Kind::kQueryOracleOrdered;
    if (b.kind != CaseBlock::Kind::kQueryOracle && !ordered) continue;
    std::vector<std::string> expected = sql_test::sqlite_rows(tables, {}, b.oracle_sql.empty() ? b.sql : b.oracle_sql);
    if (!ordered) std::sort(expected.begin(), expected.end());
    for (sql::TOptimizeMethod method : {sql::TOptimizeMethod::omSetFilter, sql::TOptimizeMethod::omSetRange}) {
      try {
        std::vector<std::string> rows = table_query_rows(list, b.sql, method);
        if (!ordered) std::sort(rows.begin(), rows.end());
        EXPECT_TRUE(sql_test::rows_match(rows, expected))
            << where << b.sql << (method == sql::TOptimizeMethod::omSetRange ? " (ranges)" : " (filters)")
            << "\n got:\n" << testing::PrintToString(rows) << "\n expected:\n" << testing::PrintToString(expected);
      } catch (const std::exception& e) {
        ADD_FAILURE() << where << "unexpected error \"" << e.what() << "\" from " << b.sql;
      }
    }
  }
}

// The plans the tags make possible (TOP along a tag, DISTINCT from the first
// record of each key, IS NULL decided without reading) serve tables of some
// size: over the corpus's tables with every row repeated, each query gives
// exactly the rows, in the order, of the scan that uses no index. The joins
// are left out (their results grow with the square of the rows), as are the
// TRANSFORMs, which no plan serves.
class plans_over_tags : public testing::TestWithParam<std::string> {};

std::vector<std::string> files_of_one_table_plans() {
  std::vector<std::string> files = sql_test::dbf_query_files();
  std::erase_if(files, [](const std::string& f) {
    const std::string stem = std::filesystem::path(f).stem().string();
    return stem == "joins" || stem == "transform";
  });
  return files;
}

TEST_P(plans_over_tags, GiveTheRowsOfTheScan) {
  constexpr int kCopies = 350;  // 1,750 to 2,800 records a table
  testing_support::TempDir dir;
  sql::TDataList list;
  for (const CaseBlock& b : sql_test::read_case_file(GetParam())) {
    if (b.kind == CaseBlock::Kind::kTable) {
      CaseTable table = b.table;
      table.rows.clear();
      for (int k = 0; k < kCopies; ++k) table.rows.insert(table.rows.end(), b.table.rows.begin(), b.table.rows.end());
      sql_test::write_dbf_table(dir.path(), table, list);
      continue;
    }
    if (b.kind != CaseBlock::Kind::kQueryOracle && b.kind != CaseBlock::Kind::kQueryOracleOrdered) continue;
    const auto run = [&](sql::TOptimizeMethod method) {
      try {
        return table_query_rows(list, b.sql, method);
      } catch (const std::exception& e) {
        return std::vector<std::string>{std::string("error: ") + e.what()};
      }
    };
    EXPECT_EQ(run(sql::TOptimizeMethod::omSetFilter), run(sql::TOptimizeMethod::omNone))
        << GetParam() << ":" << b.line << ": " << b.sql;
  }
}

std::string case_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(, sql_tables, testing::ValuesIn(sql_test::dbf_query_files()), case_name);
INSTANTIATE_TEST_SUITE_P(, plans_over_tags, testing::ValuesIn(files_of_one_table_plans()), case_name);

}  // namespace
