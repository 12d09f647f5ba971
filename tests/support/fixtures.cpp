/*
 * Resolves sample-file paths against one folder, looked up afresh on each call, and names the
 * first path that is absent.
 */
#include "tests/support/fixtures.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support {

std::string fixtures_dir() {
  const char* chosen = std::getenv("TABULON_FIXTURES_DIR");
  // A variable set to an empty string counts as unset.
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return TABULON_DEFAULT_FIXTURES_DIR;
}

std::string fixture(const std::string& relative) { return fixtures_dir() + "/" + relative; }

std::optional<std::string> fixtures_missing(std::initializer_list<std::string> relatives) {
  for (const std::string& relative : relatives) {
    // With the error_code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ignored;
    if (!std::filesystem::exists(fixture(relative), ignored))
      return "sample file " + relative + " not found in " + fixtures_dir() +
             " (set TABULON_FIXTURES_DIR to the sample files' folder)";
  }
  return std::nullopt;
}

}  // namespace testing_support
