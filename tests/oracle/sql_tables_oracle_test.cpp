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

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "sql/results/qdresultset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/support/sql/sql_case_file.h"
#include "tests/support/sql/sqlite_oracle.h"
#include "tests/support/sql/test_qandor.h"
#include "tests/support/temp_dir.h"

namespace {

using sql_test::CaseBlock;
using sql_test::CaseTable;

// "ID:I" -> "ID;N;11;0", "NAME:S20" -> "NAME;C;20;0", "P:F" -> "P;N;20;6".
std::string field_entry(const std::string& column) {
  const std::size_t colon = column.find(':');
  const std::string name = column.substr(0, colon);
  const std::string kind = column.substr(colon + 1);
  switch (kind[0]) {
    case 'I': return name + ";N;11;0";
    case 'F': return name + ";N;20;6";
    case 'S': return name + ";C;" + kind.substr(1) + ";0";
    default: throw std::runtime_error("no DBF field for column " + column);
  }
}

void write_table(const std::filesystem::path& folder, const CaseTable& table, sql::TDataList& list) {
  std::vector<std::string> entries;
  for (const std::string& column : table.columns) entries.push_back(field_entry(column));
  const std::string file = (folder / (table.name + ".dbf")).string();
  engine::CreateDBFFromList(file, "", engine::gsDBFTypes::FoxPro2, entries);
  const std::string cdx = (folder / (table.name + ".cdx")).string();
  {
    engine::TCorvaneDataSet ds;
    ds.SetDatabaseName(folder.string());
    ds.SetTableName(table.name + ".dbf");
    ds.SetTranslateASCII(false);
    ds.Open();
    for (const auto& row : table.rows) {
      ds.Append();
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (row[c] != "NULL") ds.Fields()[static_cast<int>(c)].SetAsString(row[c]);
      }
      ds.Post();
    }
    for (int f = 0; f < ds.FieldCount(); ++f) {
      const std::string name = ds.Fields()[f].FieldName();
      ds.IndexOn(cdx, name, name, "", engine::TgsIndexUnique::Duplicates, engine::TgsSortStatus::Ascending);
    }
  }
  platform::TStringList indexes;
  indexes.Add(cdx);
  list.Add(file, table.name, indexes).DataSet().SetTranslateASCII(false);
}

// The table as the file keeps it: a number without value is 0.
CaseTable as_stored(CaseTable table) {
  for (auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string& column = table.columns.at(c);
      if (row[c] == "NULL" && column[column.find(':') + 1] != 'S') row[c] = "0";
    }
  }
  return table;
}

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
      write_table(dir.path(), b.table, list);
      tables.push_back(as_stored(b.table));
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

std::string case_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The files of queries whose tables a table file can hold. The data changes
// of dml.test write NULL numbers, which a table file keeps as 0 (their
// table-file side is the end-to-end test of the table query); ordering.test
// sorts floats up to 1e300, beyond any number field.
std::vector<std::string> query_files() {
  std::vector<std::string> files = sql_test::case_files(std::string(TABULON_SOURCE_DIR) + "/tests/oracle/sql");
  std::erase_if(files, [](const std::string& f) { const auto name = std::filesystem::path(f).filename();
    return name == "dml.test" || name == "ordering.test";
  });
  return files;
}

INSTANTIATE_TEST_SUITE_P(, sql_tables, testing::ValuesIn(query_files()), case_name);

}  // namespace
