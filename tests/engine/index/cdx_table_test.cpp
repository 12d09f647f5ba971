// Compound index files over real table files with field access and the
// expression engine: the fixture rooms.cdx and tags we build with the same
// expressions order rooms.dbf alike; a read-only table is never written.
// Record writes through the table: index_table_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/table/dbf_format.h"
#include "engine/index/gs_index_dbf_link.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

std::vector<int32_t> walk(GSobjIndexTag& tag) {
  std::vector<int32_t> out;
  for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyRead(kReadNext)) out.push_back(r);
  return out;
}

}  // namespace

TEST(CdxTable, ForeignTagsAndOurBuildsOrderTheFixtureAlike) {
  TempDir dir;
  std::filesystem::copy_file(testing_support::fixture("xbase-perl/rooms.cdx"),
                             dir.file("rooms.cdx"));
  std::filesystem::copy_file(testing_support::fixture("xbase-perl/rooms.dbf"),
                             dir.file("rooms.dbf"));
  GSO_dBaseFld table(dir.file("rooms.dbf"), "", true, false);
  GSindexDBFLink link(&table);
  GSobjCDXFile theirs(&link, dir.file("rooms.cdx"), false, false, false, false);
  ASSERT_TRUE(theirs.CreateOK);
  ASSERT_GE(theirs.TagCount(), 2);
  GSobjCDXFile ours(&link, dir.file("ours.cdx"), true, false, true, true);
  for (int i = 0; i < theirs.TagCount(); ++i) {
    GSobjIndexTag& t = *theirs.TagByNumber(i);
    SCOPED_TRACE(t.TagName + " " + t.KeyExpr + " FOR " + t.ForExpr);
    EXPECT_EQ(index_test::check_tree(t), "");
    ASSERT_TRUE(ours.AddTag(t.TagName, t.KeyExpr, t.ForExpr, t.AscendKey, t.UniqueKey));
    GSobjIndexTag& o = *ours.TagByName(t.TagName);
    EXPECT_EQ(o.KeyLength, t.KeyLength);
    EXPECT_EQ(o.KeyType, t.KeyType);
    EXPECT_EQ(walk(o), walk(t));
    EXPECT_FALSE(walk(t).empty());
  }
}

TEST(CdxTable, ProductionIndexFlagNeverWrittenToAReadOnlyTable) {
  TempDir dir;
  table_testing::write_table(dir.file("t.dbf"), kVersionDBase3, {{"NAME", 'C', 8}}, {"A", "B"});
  {
    GSO_dBaseFld table(dir.file("t.dbf"), "", true, false);
    GSindexDBFLink link(&table);
    GSobjCDXFile file(&link, dir.file("other.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  }
  std::filesystem::copy_file(dir.file("other.cdx"), dir.file("t.cdx"));
  const std::string before = testing_support::read_file(dir.file("t.dbf"));
  {
    GSO_dBaseFld table(dir.file("t.dbf"), "", false, false);
    GSindexDBFLink link(&table);
    GSobjCDXFile file(&link, dir.file("t.cdx"), false, false, false, false);
    EXPECT_EQ(walk(*file.TagByName("NAME")), (std::vector<int32_t>{1, 2}));
  }
  EXPECT_EQ(testing_support::read_file(dir.file("t.dbf")), before);
  {
    GSO_dBaseFld table(dir.file("t.dbf"), "", true, false);
    GSindexDBFLink link(&table);
    GSobjCDXFile file(&link, dir.file("t.cdx"), true, false, false, false);
  }
  GSO_dBaseFld table(dir.file("t.dbf"), "", false, false);
  EXPECT_EQ(table.IndexFlag, kFlagProductionIndex);
}
