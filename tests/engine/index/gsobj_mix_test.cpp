// Memory indexes, what is their own: page buffers and the place of a tag's
// pages, the second tag on buffers after the first one's. What every index
// does (record changes on several tags side by side included) is in
// index_model_test.cpp.
#include "engine/index/gsobj_mix.h"

#include <gtest/gtest.h>

#include "engine/index/cdx/gsobj_cdx.h"
#include "tests/engine/index/single_index_test_support.h"

using namespace engine;
using index_test::check_tree;
using namespace single_index_test;
using testing_support::TempDir;

TEST(MemoryIndex, BuffersReadOnlyWhatWasWritten) {
  RowTable table("t.dbf");
  GSobjMIXFile file(&table, "temp");
  EXPECT_EQ(file.IndexName, "TEMP");
  EXPECT_TRUE(file.CreateOK);
  EXPECT_FALSE(file.IndexLock());
  uint8_t page[1024] = {};
  EXPECT_FALSE(file.PageRead(0, page, 512));  // no buffer yet
  EXPECT_EQ(file.GetAvailPage(), 0);
  EXPECT_FALSE(file.PageRead(0, page, 512));  // a buffer never written
  uint8_t data[512];
  for (int i = 0; i < 512; ++i) data[i] = static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(file.PageWrite(0, data, 512));
  EXPECT_TRUE(file.PageRead(0, page, 512));
  EXPECT_EQ(std::memcmp(page, data, 512), 0);
  EXPECT_FALSE(file.PageRead(0, page, 1024));
  EXPECT_FALSE(file.PageWrite(512, data, 512));  // no such buffer
}

TEST(MemoryIndex, TagsTakeBuffersOfTheirOwn) {
  std::mt19937 rng(8);
  RowTable table("t.dbf");
  for (int i = 0; i < 800; ++i) table.rows.push_back(random_row(rng));
  GSobjMIXFile file(&table, "temp");
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  GSobjIndexTag& name = *file.TagByName("NAME");
  EXPECT_EQ(name.TagBlock, 0);  // header: buffers 0 and 1
  ASSERT_TRUE(file.AddTag("AMOUNT", "AMOUNT", "", false, false));
  GSobjIndexTag& amount = *file.TagByName("AMOUNT");
  EXPECT_GT(amount.TagBlock, name.RootBlock);
  for (GSobjIndexTag* tag : {&name, &amount}) {
    Keys got;
    EXPECT_EQ(check_tree(*tag, &got), "") << tag->TagName;
    EXPECT_EQ(compare_with_model(*tag, expected(*tag, table.rows)), "") << tag->TagName;
  }
}

TEST(MemoryIndex, FirstNodePageFollowsTheHeader) {
  RowTable table("t.dbf");
  table.rows = {{"B"}, {"A"}};
  GSobjMIXFile file(&table, "temp");
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  GSobjIndexTag& tag = *file.TagByName("NAME");
  EXPECT_EQ(tag.RootBlock, 2 * 512);  // buffer 2
  EXPECT_EQ(tag.KeyRead(kReadFirst), 2);
  EXPECT_EQ(tag.KeyRead(kReadNext), 1);
}
