// Compound index files over real table files with field access and the
// expression engine: the fixture rooms.cdx and tags we build with the same
// expressions order rooms.dbf alike, and every tag of the fixture walks,
// seeks and takes changes through the table dataset; a read-only table is
// never written.
// Record writes through the table: index_table_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/dbf_format.h"
#include "engine/index/gs_index_dbf_link.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/fixtures.h"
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
  SKIP_WITHOUT_FIXTURES("xbase-perl/rooms.cdx");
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

namespace {

struct Room {
  std::string name, facility;  // padded to the field width, as keyed
};

// The records of each rooms.cdx tag, in the order its key and FOR
// condition give them (equal keys by record).
std::map<std::string, std::vector<int32_t>> rooms_orders(const std::vector<Room>& rooms) {
  auto facility_is = [](const Room& r, const std::string& name) {
    std::string f = r.facility;
    while (!f.empty() && f.back() == ' ') f.pop_back();
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return std::toupper(c); });
    return f == name;
  };
  std::map<std::string, std::vector<int32_t>> orders;
  for (const std::string tag : {"ROOMNAME", "FACILITY", "AUDIO", "FILM", "MAIN"}) {
    std::vector<int32_t>& order = orders[tag];
    for (size_t i = 0; i < rooms.size(); ++i) {
      const Room& r = rooms[i];
      const bool passes = tag == "ROOMNAME" || tag == "FACILITY" || facility_is(r, tag);
      if (passes) order.push_back(static_cast<int32_t>(i + 1));
    }
    auto key = [&](int32_t n) {
      const Room& r = rooms[static_cast<size_t>(n - 1)];
      return tag == "FACILITY" ? r.facility : r.name;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return key(a) < key(b); });
  }
  return orders;
}

}  // namespace

// Every tag of the other program's compound index, opened with the table as
// a user opens it: walked in its order, every key sought, and kept through
// edits and appends that move records in and out of its FOR conditions.
TEST(CdxTable, EveryTagOfTheFixtureWalksSeeksAndTakesChangesThroughTheDataset) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/rooms.cdx");
  TempDir dir;
  for (const char* name : {"rooms.cdx", "rooms.dbf"})
    std::filesystem::copy_file(testing_support::fixture(std::string("xbase-perl/") + name),
                               dir.file(name));
  TCorvaneDataSet ds;
  ds.SetDatabaseName(dir.path().string());
  ds.SetTableName("rooms");
  ds.Open();

  std::vector<Room> rooms;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    rooms.push_back({ds.FieldByName("ROOMNAME").AsString(), ds.FieldByName("FACILITY").AsString()});
    rooms.back().name.resize(10, ' ');
    rooms.back().facility.resize(10, ' ');
  }
  ASSERT_EQ(rooms.size(), 42u);
  ds.Index("rooms.cdx", "ROOMNAME");
  ASSERT_EQ(ds.IndexCount(), 5);

  auto check_every_tag = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto expected = rooms_orders(rooms);
    for (int n = 1; n <= ds.IndexCount(); ++n) {
      const std::string name = ds.IndexTagName(n);
      SCOPED_TRACE("tag " + name + " FOR " + ds.IndexFilter(n));
      ASSERT_TRUE(expected.count(name));
      ds.SetIndexName(name);
      GSobjIndexTag* tag = ds.DBFHandle()->IndexMaster;
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(index_test::check_tree(*tag), "");
      std::vector<int32_t> walked;
      for (ds.First(); !ds.Eof(); ds.Next()) walked.push_back(ds.RecNo());
      EXPECT_EQ(walked, expected.at(name));
      // Every key is found, on the first record of its equals.
      for (size_t i = 0; i < walked.size(); ++i) {
        const Room& r = rooms[static_cast<size_t>(walked[i] - 1)];
        const std::string key = name == "FACILITY" ? r.facility : r.name;
        ASSERT_TRUE(ds.FindKey(platform::Variant(key))) << key;
        const Room& found = rooms[static_cast<size_t>(ds.RecNo() - 1)];
        EXPECT_EQ(name == "FACILITY" ? found.facility : found.name, key);
        EXPECT_LE(std::find(walked.begin(), walked.end(), ds.RecNo()) - walked.begin(),
                  static_cast<ptrdiff_t>(i));
      }
    }
  };
  check_every_tag("as written by the other program");

  ds.SetIndexName("ROOMNAME");
  const std::pair<int32_t, Room> edits[] = {{2, {"Aaa 1", "Film"}},
                                            {5, {"Bay  5", "Audio"}},
                                            {9, {"Zz top", "main"}}};
  for (const auto& [recno, room] : edits) {
    ds.SetRecNo(recno);
    ds.Edit();
    ds.FieldByName("ROOMNAME").SetAsString(room.name);
    ds.FieldByName("FACILITY").SetAsString(room.facility);
    ds.Post();
    rooms[static_cast<size_t>(recno - 1)] = room;
  }
  for (const Room& room : {Room{"Bay 99", "Audio"}, Room{"A", "Film"}, Room{"Bay  1", "Main"}}) {
    ds.Append();
    ds.FieldByName("ROOMNAME").SetAsString(room.name);
    ds.FieldByName("FACILITY").SetAsString(room.facility);
    ds.Post();
    rooms.push_back(room);
  }
  for (Room& r : rooms) r.name.resize(10, ' '), r.facility.resize(10, ' ');
  check_every_tag("after edits and appends");
  ds.Close();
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
