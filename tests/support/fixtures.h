// The sample files other programs wrote (see the README): found in the folder
// named by the environment variable TABULON_FIXTURES_DIR, else in
// ../shared/fixtures beside the source tree. A clone on its own has none, so
// every test reading them starts with SKIP_WITHOUT_FIXTURES.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// The folder of the sample files (it may not exist).
std::string fixtures_dir();

// A file or folder inside it, e.g. fixture("xbase-perl/rooms.cdx").
std::string fixture(const std::string& relative);

// Why a test needing these files (paths inside the folder) cannot run: the
// first one that is absent, in one line; nothing when all are there.
std::optional<std::string> fixtures_missing(std::initializer_list<std::string> relatives);

}  // namespace testing_support

// Skips the test, with the reason, unless every named sample file is present.
#define SKIP_WITHOUT_FIXTURES(...)                                                    \
  if (const auto tabulon_fixture_reason = ::testing_support::fixtures_missing({__VA_ARGS__})) \
  GTEST_SKIP() << *tabulon_fixture_reason
