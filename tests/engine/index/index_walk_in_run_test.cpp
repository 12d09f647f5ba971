// A walk within one run of a statement (KeyReadInRun): the keys of a leaf
// are taken as one read of it, and the file is asked again as the walk
// enters another leaf, so that another process's change there is read as
// the file holds it now.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/index/shared_users_test_support.h"

using namespace engine;
using namespace shared_users_test;
using testing_support::TempDir;

namespace {

std::string format_name(const testing::TestParamInfo<Format>& info) { return info.param.name; }

class WalkInRun : public testing::TestWithParam<Format> {};

// (ID, record) of the entry the tag stands on: the ID each record was given
// (the keys' stored form differs by format).
std::pair<int, int32_t> entry_of(const GSobjIndexTag& tag) {
  const int32_t r = tag.CurKeyInfo.Tag;
  const int id = r <= 400 ? 999 + r : r == 401 ? 1006 : r <= 441 ? 1300 : 5000;
  return {id, r};
}

}  // namespace

// IDs 1000..1399 in records 1..400. The walk stands on its sixth key when
// the other process appends a key equal to the walk's next one (in the
// walk's own leaf), 40 keys of one value further on (splitting a leaf the
// walk has kept from an earlier walk) and one past the last. The walk goes
// on in order, each entry once: without the key next to it (its leaf was
// read before the change), with every key of the leaves it enters after
// the change. A walk begun afresh sees them all.
TEST_P(WalkInRun, ALeafIsOneReadAndTheNextLeavesAreReadAsTheyAreNow) {
  const Format& format = GetParam();
  TempDir dir;
  std::vector<int> ids;
  for (int id = 1000; id < 1400; ++id) ids.push_back(id);
  create_table(dir, format, ids);
  User a(dir, format, GSsetLokProtocol::Default);
  GSobjIndexTag& tag = *a.t->IndexMaster;
  // Every leaf read once (kept where the format keeps pages).
  int keys = 0;
  for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyReadInRun(kReadNext)) ++keys;
  ASSERT_EQ(keys, 400);

  std::vector<std::pair<int, int32_t>> walked;
  tag.KeyRead(kReadFirst);
  walked.push_back(entry_of(tag));
  for (int step = 0; step < 5; ++step) {
    ASSERT_NE(tag.KeyReadInRun(kReadNext), 0);
    walked.push_back(entry_of(tag));
  }
  ASSERT_EQ(walked.back(), std::make_pair(1005, 6));
  ASSERT_EQ(run_forked([&] {
              User b(dir, format, GSsetLokProtocol::Default);
              b.append(1006);  // record 401
              for (int k = 0; k < 40; ++k) b.append(1300);
              b.append(5000);  // record 442
            }),
            0);
  while (tag.KeyReadInRun(kReadNext) != 0) walked.push_back(entry_of(tag));

  for (std::size_t i = 1; i < walked.size(); ++i) ASSERT_LT(walked[i - 1], walked[i]) << i;
  const auto walked_entry = [&](int id, int32_t record) {
    return std::find(walked.begin(), walked.end(), std::make_pair(id, record)) != walked.end();
  };
  EXPECT_FALSE(walked_entry(1006, 401));
  for (int32_t record = 402; record <= 441; ++record) EXPECT_TRUE(walked_entry(1300, record)) << record;
  EXPECT_EQ(walked.back(), std::make_pair(5000, 442));
  EXPECT_EQ(walked.size(), 400u + 40 + 1);

  int afresh = 0;
  bool near_key = false;
  for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyReadInRun(kReadNext)) {
    ++afresh;
    near_key = near_key || entry_of(tag) == std::make_pair(1006, 401);
  }
  EXPECT_EQ(afresh, 442);
  EXPECT_TRUE(near_key);
}

INSTANTIATE_TEST_SUITE_P(Formats, WalkInRun, testing::ValuesIn(formats()), format_name);
