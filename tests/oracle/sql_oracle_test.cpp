// The same SELECT statements over the same small tables, changed by the
// same INSERT, UPDATE and DELETE statements, run by the engine over
// in-memory datasets and by SQLite (Python's sqlite3 module): the result
// multisets must be equal. Cases are the "query oracle" blocks of
// tests/oracle/sql/*.test; where the dialects differ on purpose the file
// gives the engine's rows instead, with the reason.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sql/sql_case_file.h"
#include "tests/support/sql/sqlite_oracle.h"
#include "tests/support/sql/test_qandor.h"

namespace {

class sql : public testing::TestWithParam<std::string> {};

TEST_P(sql, Corpus) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 for SQLite";
  for (const std::string& failure : sql_test::run_case_file(GetParam(), sql_test::sqlite_rows)) ADD_FAILURE() << failure;
}

std::string case_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(, sql,
                         testing::ValuesIn(sql_test::case_files(std::string(TABULON_SOURCE_DIR) +
                                                                "/tests/oracle/sql")),
                         case_name);

}  // namespace
