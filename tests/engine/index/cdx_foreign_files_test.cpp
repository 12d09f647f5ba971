// Compound index files laid out byte by byte as other programs write them:
// page attributes with bits we do not use, leaf entries of every width, and
// trees of several levels open, walk, seek and take updates through the
// table dataset.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "platform/variant.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/cdx_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
namespace cdx = testing_support::cdx_bytes;
using testing_support::TempDir;

// Twelve three-letter names, stored in this record order.
const std::vector<std::string> kNames = {"KIT", "ABE", "ABC", "LEO", "ZOE", "MAX",
                                         "AB",  "BOB", "KAY", "EVA", "ABD", "MO"};

std::vector<cdx::Key> sorted_keys(const std::vector<std::string>& names, int key_length) {
  std::vector<cdx::Key> keys;
  for (size_t i = 0; i < names.size(); ++i)
    keys.push_back({cdx::text_key(names[i], key_length), static_cast<uint32_t>(i + 1)});
  std::stable_sort(keys.begin(), keys.end(),
                   [](const cdx::Key& a, const cdx::Key& b) { return a.bytes < b.bytes; });
  return keys;
}

// The keys cut into leaves of `per_leaf`.
std::vector<std::vector<cdx::Key>> in_leaves(const std::vector<cdx::Key>& keys, size_t per_leaf) {
  std::vector<std::vector<cdx::Key>> leaves;
  for (size_t i = 0; i < keys.size(); i += per_leaf)
    leaves.emplace_back(keys.begin() + static_cast<std::ptrdiff_t>(i),
                        keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), i + per_leaf)));
  return leaves;
}

std::string walk(TCorvaneDataSet& ds) {
  std::string seen;
  for (ds.First(); !ds.Eof(); ds.Next()) seen += ds.FieldByName("NAME").AsString() + ";";
  return seen;
}

struct Case {
  int short_bytes;
  uint16_t extra_attr;  // bits beside root and leaf
  size_t per_leaf;      // 12: one root leaf; 2: a tree of four levels
};

TEST(CdxForeignFiles, PagesOfEveryAttributeAndEntryWidthReadSeekAndUpdate) {
  // Attributes 0 to 7: trees of four levels give interior pages (0, 4), an
  // interior root (1, 5) and leaves (2, 6); a single leaf is a root leaf (3, 7).
  const Case cases[] = {{1, 0, 2}, {1, 4, 12}, {2, 4, 2}, {2, 0, 12},
                        {3, 0, 2}, {3, 4, 12}, {4, 4, 2}, {4, 0, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE("entry bytes " + std::to_string(c.short_bytes) + ", attribute bits " +
                 std::to_string(c.extra_attr) + ", keys a leaf " + std::to_string(c.per_leaf));
    TempDir dir;
    std::vector<std::string> records(kNames.begin(), kNames.end());
    table_testing::write_table(dir.file("people.dbf"), 0x03, {{"NAME", 'C', 3}}, records);
    cdx::TagSpec tag;
    tag.name = "NAME";
    tag.key_expr = "NAME";
    tag.key_length = 3;
    tag.layout = cdx::layout_for(3, c.short_bytes);
    tag.leaves = in_leaves(sorted_keys(kNames, 3), c.per_leaf);
    tag.extra_attr = c.extra_attr;
    testing_support::write_file(dir.file("people.cdx"), cdx::compound_file({tag}));

    auto ds = std::make_unique<TCorvaneDataSet>();
    ds->SetDatabaseName(dir.path().string());
    ds->SetTableName("people");
    ds->Open();
    ds->Index("people.cdx", "NAME");
    EXPECT_EQ(walk(*ds), "AB;ABC;ABD;ABE;BOB;EVA;KAY;KIT;LEO;MAX;MO;ZOE;");
    EXPECT_TRUE(ds->FindKey(platform::Variant("LEO")));
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_TRUE(ds->FindKey(platform::Variant("AB")));  // the shortest key, the first
    EXPECT_EQ(ds->RecNo(), 7);
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("NED");
    ds->Post();
    ds->Append();
    ds->FieldByName("NAME").SetAsString("ABA");
    ds->Post();
    EXPECT_EQ(walk(*ds), "ABA;ABC;ABD;ABE;BOB;EVA;KAY;KIT;LEO;MAX;MO;NED;ZOE;");
    ds->Close();
  }
}

}  // namespace
