// The tables of SQL case files written as DBF files for the table query: a
// FoxPro table per case table with a compound index tag on every column,
// registered in a table list, and the rows as the file keeps them, for the
// peer that runs the same queries over the same rows. Texts are kept in the
// ANSI code page, which holds every letter of the corpus.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sql/tables/data_list.h"
#include "tests/support/sql/sql_case_file.h"

namespace sql_test {

// Writes `table` into <folder>/<name>.dbf with a tag on every column in
// <name>.cdx, and adds it to `list` under its name. Columns "ID:I" become
// N 11, "P:F" N 20.6, "NAME:S20" C 20; other kinds raise. A NULL is a
// blank field.
void write_dbf_table(const std::filesystem::path& folder, const CaseTable& table, sql::TDataList& list);

// The table as the file keeps it: a number without value is 0 (a blank
// text still reads as NULL).
CaseTable as_stored(CaseTable table);

// The oracle case files (tests/oracle/sql) whose tables a table file can
// hold. The data changes of dml.test write NULL numbers, which a table file
// keeps as 0 (their table-file side is the end-to-end test of the table
// query); ordering.test sorts floats up to 1e300, beyond any number field.
std::vector<std::string> dbf_query_files();

}  // namespace sql_test
