// A walk over a tag's keys from a value (GSobjIndexTag::records_from, the
// records a WHERE's value names): the records of the entries it takes, in
// stored order, ended by the visit or the tag's end, and cut off once more
// entries than its limit were looked at, wherever the leaves part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/engine/index/shared_users_test_support.h"

using namespace engine;
using namespace shared_users_test;
using testing_support::TempDir;

namespace {

std::string format_name(const testing::TestParamInfo<Format>& info) { return info.param.name; }

class KeyWalk : public testing::TestWithParam<Format> {};

std::string trimmed(std::string_view key) {
  while (!key.empty() && (key.back() == ' ' || key.back() == '\0')) key.remove_suffix(1);
  return std::string(key);
}

}  // namespace

// Record r is named "N<r>": from "N" every entry up to the first name from
// "N5" on (the stop, looked at too) is looked at, those ending in an odd
// digit taken; from "N5" the walk runs to the tag's end. Every limit from 0
// to one past the entries looked at: within it the whole walk, past it
// `limit + 1` entries looked at and the takes among the first `limit`.
TEST_P(KeyWalk, TakesSkipsAndStopsAndCountsAcrossLeaves) {
  const Format& format = GetParam();
  TempDir dir;
  std::vector<int> ids;
  for (int id = 1; id <= 600; ++id) ids.push_back(id);
  create_table(dir, format, ids);
  User a(dir, format, GSsetLokProtocol::Default);
  GSobjIndexTag* tag = nullptr;
  for (int n = 1; n <= GSO_dBHandler::kMaxIndexFiles && tag == nullptr; ++n)
    if (GSobjIndexFile* ix = a.t->index_file(n)) tag = ix->TagByName("NAME");
  ASSERT_NE(tag, nullptr);
  // The names in the tag's order (a blank sorts before every digit: the
  // order of the trimmed names), as record numbers.
  std::vector<std::string> names;
  for (const int id : ids) names.push_back("N" + std::to_string(id));
  std::sort(names.begin(), names.end());
  const auto record_of = [](const std::string& name) { return std::stoi(name.substr(1)); };
  const auto odd = [](const std::string& name) { return (name.back() - '0') % 2 == 1; };

  struct Case {
    const char* start;
    bool stops;  // at the first name from "N5" on
  };
  for (const Case& c : {Case{"N", true}, Case{"N5", false}}) {
    SCOPED_TRACE(c.start);
    // The entries the whole walk looks at, and what it takes of them.
    std::vector<std::string> walked;
    for (const std::string& name : names)
      if (name >= c.start) walked.push_back(name);
    if (c.stops) {
      const auto stop = std::find_if(walked.begin(), walked.end(),
                                     [](const std::string& name) { return name >= "N5"; });
      ASSERT_NE(stop, walked.end());
      walked.erase(stop + 1, walked.end());
    }
    TgsVariant start;
    start.PutBinary(c.start, static_cast<int32_t>(std::string_view(c.start).size()));
    for (std::size_t limit = 0; limit <= walked.size() + 1; ++limit) {
      SCOPED_TRACE(limit);
      std::vector<int32_t> records;
      std::size_t looked = 0;
      const bool within = tag->records_from(
          start, limit,
          [&](std::string_view key) {
            const std::string name = trimmed(key);
            if (c.stops && name >= "N5") return GSobjIndexTag::KeyVisit::Stop;
            return odd(name) ? GSobjIndexTag::KeyVisit::Take : GSobjIndexTag::KeyVisit::Skip;
          },
          records, looked);
      const bool whole = limit >= walked.size();
      EXPECT_EQ(within, whole);
      EXPECT_EQ(looked, whole ? walked.size() : limit + 1);
      std::vector<int32_t> want;
      for (std::size_t i = 0; i < std::min(limit, walked.size()); ++i)
        if (odd(walked[i]) && !(c.stops && walked[i] >= "N5")) want.push_back(record_of(walked[i]));
      ASSERT_EQ(records, want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, KeyWalk, testing::ValuesIn(formats()), format_name);
