// Runs every text case file of tests/sql/cases/<area>/ (see
// tests/support/sql/sql_case_file.h): one test per file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sql/sql_case_file.h"

namespace {

// Collects the case files of each directory under the root and turns each file into one
// parameterized test, which reports every failure its run returns. The list is read while
// GoogleTest registers the tests, before the first one runs.
std::vector<std::string> all_case_files() {
  std::vector<std::string> files;
  const std::filesystem::path root = std::filesystem::path(TABULON_SOURCE_DIR) / "tests/sql/cases";
  std::error_code ec;
  for (const auto& area : std::filesystem::directory_iterator(root, ec)) {
    if (!area.is_directory()) continue;
    for (const std::string& f : sql_test::case_files(area.path().string())) files.push_back(f);
  }
  // Directory iteration has no specified order; sorting keeps the order of the tests the same on
  // each machine.
  std::sort(files.begin(), files.end());
  return files;
}

class SqlCases : public testing::TestWithParam<std::string> {};

TEST_P(SqlCases, AllBlocksPass) {
  for (const std::string& failure : sql_test::run_case_file(GetParam())) ADD_FAILURE() << failure;
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique: a
// file "left-join" in area "joins" becomes "joins_left_join", and would clash with a "left_join"
// beside it.
std::string case_name(const testing::TestParamInfo<std::string>& info) {
  const std::filesystem::path p(info.param);
  std::string name = p.parent_path().filename().string() + "_" + p.stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, SqlCases, testing::ValuesIn(all_case_files()), case_name);

}  // namespace
