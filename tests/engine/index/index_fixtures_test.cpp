// Index files written by other programs: every key is reached by walking
// the tree through our layouts, in order, with no fault of shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_date.h"
#include "tests/support/fixtures.h"
#include "tests/support/index_walk.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using testing_support::IndexWalk;

namespace {

std::string fixture_bytes(const std::string& name) {
  return testing_support::read_file(testing_support::fixture("xbase-perl/" + name));
}

// Copies the bytes because a string's buffer need not be aligned for a double. The key must hold
// at least eight bytes, in the host's byte order.
double as_double(const std::string& key) {
  double v;
  std::memcpy(&v, key.data(), sizeof v);
  return v;
}

// (record, stored key) of every record of a one-field table, as an NDX or
// NTX file stores the field's key.
std::vector<testing_support::WalkedKey> table_keys(const std::string& dbf, char index_kind) {
  const std::string bytes = fixture_bytes(dbf);
  const auto layout = engine::gsDecodeTablePrefix(bytes, "", dbf);
  const auto& field = layout.fields.at(0);
  std::vector<testing_support::WalkedKey> keys;
  // Record numbers start at 1, so the keys come out in ascending record order, the order by_record
  // gives the walked ones.
  for (int32_t r = 1; r <= layout.header.RecordCount; ++r) {
    const std::string text =
        bytes.substr(engine::gsRecordPosition(layout.header, r) + field.offset, field.length);
    std::string key = text;
    // A character field keeps its full width, trailing blanks included. For 'N', dates and numbers
    // both become doubles; any other kind leaves the field's text as it is.
    if (index_kind == 'N' && field.type != 'C') {
      double v = 0;
      if (field.type == 'D') {
        v = engine::gsDateGlobal().CTOD(text);
      } else {
        // from_chars accepts no leading blanks, so parsing starts at the first other character:
        // for "   12.5" that is offset 3.
        const size_t first = text.find_first_not_of(' ');
        std::from_chars(text.data() + first, text.data() + text.size(), v);
      }
      key.assign(reinterpret_cast<const char*>(&v), sizeof v);
    }
    keys.push_back({key, r});
  }
  return keys;
}

// Takes a copy, so the caller's walk stays in key order for the order checks that follow.
std::vector<testing_support::WalkedKey> by_record(std::vector<testing_support::WalkedKey> keys) {
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.record < b.record; });
  return keys;
}

void expect_same_entries(const IndexWalk& walk,
                         const std::vector<testing_support::WalkedKey>& table) {
  const auto walked = by_record(walk.keys);
  // Equal sizes keep the indexing below in bounds. They don't rule out a record met twice in place
  // of another: walked records 1, 2, 2 against 1, 2, 3 pass here and fail at i = 2.
  ASSERT_EQ(walked.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    ASSERT_EQ(walked[i].record, table[i].record);
    ASSERT_EQ(walked[i].key, table[i].key) << "record " << table[i].record;
  }
}

}  // namespace

TEST(IndexFixtures, NdxFilesWalkAllTheirKeysInOrder) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/ndx-char.ndx", "xbase-perl/ndx-date.ndx",
                        "xbase-perl/ndx-num.ndx");
  // The key counts are the tables' record counts (and what Perl's reader counts).
  for (const char* name : {"ndx-char", "ndx-date", "ndx-num"}) {
    SCOPED_TRACE(name);
    const IndexWalk walk =
        testing_support::walk_ndx_file(fixture_bytes(name + std::string(".ndx")));
    ASSERT_TRUE(walk.problems.empty()) << testing_support::describe(walk);
    const bool numeric = std::strcmp(name, "ndx-char") != 0;
    expect_same_entries(walk, table_keys(name + std::string(".dbf"), numeric ? 'N' : 'C'));
    for (size_t i = 1; i < walk.keys.size(); ++i) {
      if (numeric) {
        // Compared as numbers, since the raw bytes of little-endian doubles don't sort by value:
        // 1.0 ends in F0 3F and 2.0 in 00 40, so as strings 1.0 would come after 2.0. Equal
        // neighbours are allowed, as records may share a key.
        ASSERT_LE(as_double(walk.keys[i - 1].key), as_double(walk.keys[i].key)) << i;
      } else {
        ASSERT_LE(walk.keys[i - 1].key, walk.keys[i].key) << i;
      }
    }
  }
}

TEST(IndexFixtures, NtxFileWalksAllItsKeysInOrder) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/ntx-char.ntx");
  const IndexWalk walk = testing_support::walk_ntx_file(fixture_bytes("ntx-char.ntx"));
  ASSERT_TRUE(walk.problems.empty()) << testing_support::describe(walk);
  // A fixed count, so the walk and the table can't agree on a wrong number of records.
  EXPECT_EQ(walk.keys.size(), 68u);
  expect_same_entries(walk, table_keys("ntx-char.dbf", 'C'));
  for (size_t i = 1; i < walk.keys.size(); ++i) {
    ASSERT_LE(walk.keys[i - 1].key, walk.keys[i].key) << i;
  }
}
