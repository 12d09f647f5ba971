// Bulk builds of MDX, NDX and NTX trees: for every key count, from none to
// several levels deep, the tree checker finds a sound tree holding exactly
// the keys given, in their order. Long keys keep pages small so that few
// keys make deep trees; the NTX counts 1250 and 2499 with 50 keys a page are
// those where a naive build leaves the last leaf empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/index_build.h"
#include "tests/support/index_walk.h"

using testing_support::IndexWalk;
using testing_support::WalkedKey;

namespace {

// n keys with repeats, blank-padded to key_length, sorted by key then record
// (descending: both reversed).
std::vector<WalkedKey> sorted_keys(int n, int32_t key_length, bool descending = false) {
  std::mt19937 rng(static_cast<uint32_t>(n) * 7919u + 1);
  std::vector<WalkedKey> keys;
  for (int i = 0; i < n; ++i) {
    std::string key = std::to_string(rng() % static_cast<uint32_t>(n / 2 + 1));
    key.insert(0, 6 - key.size(), '0');
    key.resize(static_cast<size_t>(key_length), ' ');
    keys.push_back({key, i + 1});
  }
  std::sort(keys.begin(), keys.end(), [&](const WalkedKey& a, const WalkedKey& b) {
    const bool less = a.key != b.key ? a.key < b.key : a.record < b.record;
    return descending ? !less && (a.key != b.key || a.record != b.record) : less;
  });
  return keys;
}

void expect_same(const IndexWalk& walk, const std::vector<WalkedKey>& keys) {
  ASSERT_TRUE(walk.problems.empty()) << testing_support::describe(walk);
  ASSERT_EQ(walk.keys.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(walk.keys[i].key, keys[i].key) << "key " << i;
    ASSERT_EQ(walk.keys[i].record, keys[i].record) << "key " << i;
  }
}

std::vector<int> counts_up_to(int last) {
  std::vector<int> counts;
  for (int n = 0; n <= last; ++n) counts.push_back(n);
  return counts;
}

}  // namespace

TEST(IndexBulk, NdxTreesHoldEveryKeyInOrder) {
  for (int32_t key_length : {100, 10}) {
    for (int n : counts_up_to(key_length == 100 ? 300 : 120)) {
      SCOPED_TRACE(testing::Message() << "key length " << key_length << ", keys " << n);
      const auto keys = sorted_keys(n, key_length);
      const auto walk =
          testing_support::walk_ndx_file(testing_support::build_ndx('C', key_length, "K", keys));
      expect_same(walk, keys);
    }
  }
  const auto deep = sorted_keys(5000, 100);  // 4 keys a page
  const auto walk = testing_support::walk_ndx_file(testing_support::build_ndx('C', 100, "K", deep));
  expect_same(walk, deep);
  EXPECT_GE(walk.depth, 6);
}

TEST(IndexBulk, MdxTreesHoldEveryKeyInOrder) {
  for (bool descending : {false, true}) {
    for (int n : counts_up_to(250)) {
      SCOPED_TRACE(testing::Message() << "keys " << n << (descending ? " descending" : ""));
      const auto keys = sorted_keys(n, 239, descending);  // 3 keys a page
      const auto walk = testing_support::walk_mdx_tag(
          testing_support::build_mdx("TAG", 'C', 239, "K", descending, keys), "TAG");
      expect_same(walk, keys);
    }
  }
}

TEST(IndexBulk, NtxTreesHoldEveryKeyInOrder) {
  for (int32_t key_length : {194, 10}) {
    std::vector<int> counts = counts_up_to(key_length == 194 ? 300 : 160);
    if (key_length == 10) counts.insert(counts.end(), {1250, 2499, 2550, 10000});
    for (int n : counts) {
      SCOPED_TRACE(testing::Message() << "key length " << key_length << ", keys " << n);
      const auto keys = sorted_keys(n, key_length);
      const auto walk = testing_support::walk_ntx_file(
          testing_support::build_ntx(key_length, 0, "K", false, keys));
      expect_same(walk, keys);
    }
  }
}

TEST(IndexBulk, NtxFillTargetSpreadsKeysEvenly) {
  // 120 keys, 50 a page: three leaves of 40 less the two separators.
  const auto keys = sorted_keys(120, 10);
  const std::string bytes = testing_support::build_ntx(10, 0, "K", false, keys);
  const auto walk = testing_support::walk_ntx_file(bytes);
  expect_same(walk, keys);
  EXPECT_EQ(walk.depth, 2);
  EXPECT_EQ(walk.pages, 4);
}
