// The table list: entries, aliases, and the list file, saved and loaded.
#include <gtest/gtest.h>

#include "engine/dataset/corvane_dataset.h"
#include "platform/ini_file.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace {

// The record's four characters fill the single four-wide field exactly, and this one record is
// what the count after Open finds.
void write_table(const std::string& path) {
  table_testing::write_table(path, 0x03, {{"ID", 'N', 4}}, {"   1"});
}

TEST(DataList, AddNamesTheTableAndItsAliasAndFindsItWhateverTheCase) {
  testing_support::TempDir dir;
  write_table(dir.file("orders.dbf"));
  sql::TDataList list;
  platform::TStringList indexes;
  indexes.Add(dir.file("orders.cdx"));
  // The reference is used again after a second Add, so the list must not move its earlier items as
  // it grows. With the alias left empty, the file name without its extension serves.
  sql::TDataItem& item = list.Add(dir.file("orders.dbf"), "", indexes);
  EXPECT_EQ(item.Alias, "orders");
  EXPECT_EQ(item.DataSet().DatabaseName(), dir.path().string());
  EXPECT_EQ(item.DataSet().TableName(), "orders.dbf");
  EXPECT_FALSE(item.DataSet().Active());
  ASSERT_EQ(item.DataSet().IndexFiles().Count(), 1);
  EXPECT_EQ(item.DataSet().IndexFiles()[0], "orders.cdx");
  // The item keeps the full path, while its data set holds the bare name beside the directory in
  // DatabaseName.
  EXPECT_EQ(item.IndexFiles[0], dir.file("orders.cdx"));
  EXPECT_EQ(list.Add(dir.file("orders.dbf"), "o2", {}).Alias, "o2");

  // The file is in the list twice by now, and the first entry's index is the answer.
  EXPECT_EQ(list.IndexOf(dir.path().string() + "/ORDERS.DBF"), 0);
  EXPECT_EQ(list.IndexOf(dir.file("missing.dbf")), -1);

  // No orders.cdx was ever written, so the name is dropped before Open could need the file.
  item.IndexFiles.Clear();
  item.Open();
  EXPECT_TRUE(item.DataSet().Active());
  EXPECT_EQ(item.DataSet().RecordCount(), 1);
}

TEST(DataList, LoadsWhatItSavedSkippingVanishedTablesAndRenumbering) {
  testing_support::TempDir dir;
  for (const char* name : {"a.dbf", "b.dbf", "c.dbf"}) write_table(dir.file(name));
  const std::string config = dir.file("tables.ini");
  {
    sql::TDataList list;
    // These settings differ from the defaults checked in the last test, so a load that ignored
    // them would fail below.
    list.UseDeleted = true;
    list.MapFileSize = 123;
    list.DateFormat = "d.m.yyyy";
    list.Add(dir.file("a.dbf"), "first", {});
    list.Add(dir.file("b.dbf"), "", {});
    platform::TStringList indexes;
    indexes.Add(dir.file("c1.ntx"));
    indexes.Add(dir.file("c2.ntx"));
    list.Add(dir.file("c.dbf"), "", indexes);
    list.SaveToFile(config);
    EXPECT_TRUE(list.ConfigFileName.empty());
  }
  // Gone between save and load: the file still lists three tables, and c moves from third place to
  // index 1.
  std::filesystem::remove(dir.file("b.dbf"));

  sql::TDataList loaded;
  loaded.LoadFromFile(config);
  EXPECT_EQ(loaded.ConfigFileName, config);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Items(0).Alias, "first");
  EXPECT_EQ(loaded.Items(1).Alias, "c");
  EXPECT_EQ(loaded.Items(1).IndexFiles.Count(), 2);
  EXPECT_TRUE(loaded.UseDeleted);
  EXPECT_EQ(loaded.MapFileSize, 123);
  EXPECT_EQ(loaded.DateFormat, "d.m.yyyy");

  // Two tables saved over three: the count says 2, the third's keys stay.
  loaded.SaveToFile(config);
  const platform::TIniFile ini(config);
  EXPECT_EQ(ini.ReadInteger("General", "NumFiles", 0), 2);
  EXPECT_EQ(ini.ReadString("General", "File2", ""), dir.file("c.dbf"));
  // Section File2 was b's, without indexes; renumbering gives it c's, saved without their
  // directory.
  EXPECT_EQ(ini.ReadString("File2", "Index2", ""), "c2.ntx");
  // Left from the first save, so a reader must stop at NumFiles or it would load c twice.
  EXPECT_EQ(ini.ReadString("General", "File3", ""), dir.file("c.dbf"));
}

TEST(DataList, AFileWithoutSettingsGivesTheDefaults) {
  testing_support::TempDir dir;
  // The section has no NumFiles key, which must read as no tables.
  testing_support::write_file(dir.file("empty.ini"), "[General]\n");
  sql::TDataList list;
  list.LoadFromFile(dir.file("empty.ini"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.UseDeleted);
  EXPECT_TRUE(list.InMemResultSet);
  EXPECT_EQ(list.MapFileSize, 2000000);
  EXPECT_EQ(list.DateFormat, "m/d/yyyy");
}

}  // namespace
