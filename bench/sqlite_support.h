// SQLite beside our engines in the benchmark programs: a statement run to its
// last row, as a reader of the result would.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace bench_support {

// Steps `text` over every row, reading the first column; returns the rows.
inline std::int64_t sqlite_rows(sqlite3* db, const std::string& text) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr);
  std::int64_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    (void)sqlite3_column_int(stmt, 0);
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

}  // namespace bench_support
