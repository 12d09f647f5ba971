// Compound index files over real table files with field access and the
// expression engine: the fixture rooms.cdx and tags we build with the same
// expressions order rooms.dbf alike; record writes routed from the table's
// post-write event keep tags current; a read-only table is never written.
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

// A table that tells its index file of every record write, as the table
// handler does.
class IndexedTable : public GSO_dBaseFld {
 public:
  using GSO_dBaseFld::GSO_dBaseFld;
  bool gsDBFEvent(dbFileEvent Event, int32_t Action) override {
    if (Event == dbPostWrite && index) index->TagUpdate(RecNumber, Action == 0);
    return GSO_dBaseFld::gsDBFEvent(Event, Action);
  }
  GSobjIndexFile* index = nullptr;
};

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

TEST(CdxTable, RecordWritesKeepTagsCurrent) {
  TempDir dir;
  table_testing::write_table(dir.file("t.dbf"), kVersionDBase3,
                             {{"NAME", 'C', 8}, {"AMOUNT", 'N', 8, 2}, {"DAY", 'D', 8}}, {});
  IndexedTable table(dir.file("t.dbf"), "", true, false);
  GSindexDBFLink link(&table);
  GSobjCDXFile file(&link, dir.file("t.cdx"), true, false, true, true);
  table.index = &file;
  ASSERT_TRUE(file.AddTag("NAME", "UPPER(NAME)", "", true, false));
  ASSERT_TRUE(file.AddTag("AMOUNT", "AMOUNT", "AMOUNT < 50", false, false));
  ASSERT_TRUE(file.AddTag("DAY", "DAY", "", true, true));
  EXPECT_EQ(file.TagByName("NAME")->KeyLength, 8);
  EXPECT_EQ(file.TagByName("AMOUNT")->KeyType, 'N');
  EXPECT_EQ(file.TagByName("DAY")->KeyType, 'D');
  std::mt19937 rng(77);
  struct Values {
    std::string name;
    double amount;
    int32_t day;
  };
  std::vector<Values> model;
  const auto random_values = [&rng] {
    Values v;
    v.name = std::string(1 + rng() % 8, 'a');
    for (char& c : v.name) c = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 5);
    v.amount = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 10;
    v.day = 2450000 + static_cast<int32_t>(rng() % 300);
    return v;
  };
  for (int step = 0; step < 1200; ++step) {
    const Values v = random_values();
    if (model.empty() || rng() % 3 == 0) {
      table.gsBlank();
      table.gsStringPut("NAME", v.name);
      table.gsNumberPut("AMOUNT", v.amount);
      table.gsDatePut("DAY", v.day);
      table.gsAppend();
      model.push_back(v);
    } else {
      const auto n = static_cast<int32_t>(1 + rng() % model.size());
      table.gsGetRec(n);
      table.gsStringPut("NAME", v.name);
      if (rng() % 2) table.gsNumberPut("AMOUNT", v.amount);
      table.gsPutRec(n);
      model[static_cast<size_t>(n - 1)].name = v.name;
      model[static_cast<size_t>(n - 1)].amount = table.gsNumberGet("AMOUNT");
    }
  }
  // Plain sorts of the values.
  std::vector<std::pair<std::string, int32_t>> names;
  std::vector<std::pair<double, int32_t>> amounts;
  for (size_t i = 0; i < model.size(); ++i) {
    std::string upper = model[i].name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.emplace_back(upper, static_cast<int32_t>(i + 1));
    if (model[i].amount < 50) amounts.emplace_back(model[i].amount, static_cast<int32_t>(i + 1));
  }
  std::sort(names.begin(), names.end());
  std::sort(amounts.begin(), amounts.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  std::vector<int32_t> want;
  for (const auto& p : names) want.push_back(p.second);
  EXPECT_EQ(walk(*file.TagByName("NAME")), want);
  want.clear();
  for (const auto& p : amounts) want.push_back(p.second);
  EXPECT_EQ(walk(*file.TagByName("AMOUNT")), want);
  for (const char* name : {"NAME", "AMOUNT", "DAY"})
    EXPECT_EQ(index_test::check_tree(*file.TagByName(name)), "") << name;
  // The unique day tag holds each day once, on its first record.
  std::vector<int32_t> days;
  for (const Values& v : model) days.push_back(v.day);
  std::vector<int32_t> first_of_day;
  for (int32_t r : walk(*file.TagByName("DAY"))) {
    const int32_t day = days[static_cast<size_t>(r - 1)];
    EXPECT_EQ(std::find(days.begin(), days.end(), day) - days.begin() + 1, r);
    first_of_day.push_back(day);
  }
  std::vector<int32_t> distinct = days;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(first_of_day, distinct);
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
