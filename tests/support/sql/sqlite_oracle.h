// SQLite as the oracle of SQL test cases: the case file's tables loaded into
// an in-memory database by Python's sqlite3 module, the changes made there,
// the query run, and its rows written as row_text writes the engine's.
#pragma once

#include <string>
#include <vector>

#include "tests/support/sql/sql_case_file.h"

namespace sql_test {

// SQLite's rows of `sql` over `tables` after the INSERT statements of
// `changes`; one row "sqlite failed: <why>" when the script fails.
std::vector<std::string> sqlite_rows(const std::vector<CaseTable>& tables, const std::vector<std::string>& changes,
                                     const std::string& sql);

}  // namespace sql_test
