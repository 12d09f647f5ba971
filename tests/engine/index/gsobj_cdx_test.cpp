// Compound index files over a table of plain rows, what is their own: the
// directory, the general collation, compressed leaves split with long and
// short keys, corruption and refusals, the change counter between two
// openers, enciphered pages, key lengths, names and the lock region. What
// every index does is in index_model_test.cpp.
#include "engine/index/cdx/gsobj_cdx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "engine/base/gs_errors.h"
#include "tests/engine/index/single_index_test_support.h"

using namespace engine;
using index_test::check_tree;
using index_test::Row;
using index_test::RowTable;
using single_index_test::expected;
using single_index_test::Keys;
using testing_support::TempDir;

TEST(CdxIndex, NewFileLayoutAndDirectory) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.CreateOK);
  EXPECT_EQ(file.DiskFile->gsFileSize(), 1536);  // directory header, empty root leaf
  ASSERT_TRUE(file.AddTag("name", "NAME", "", true, false));
  EXPECT_EQ(file.TagByName("NAME")->TagBlock, 1536);
  EXPECT_FALSE(file.AddTag("ELEVENCHARS", "NAME", "", true, false));
  EXPECT_FALSE(file.AddTag("BAD", "NOSUCHFIELD", "", true, false));
  EXPECT_FALSE(file.AddTag("LONG", "LONGNAME", "", true, false));
  EXPECT_FALSE(file.AddTag("BIGFOR", "NAME", std::string(600, 'x'), true, false));
  const int64_t size = file.DiskFile->gsFileSize();
  EXPECT_FALSE(file.AddTag("ELEVENCHARS", "NAME", "", true, false));
  EXPECT_EQ(file.DiskFile->gsFileSize(), size);  // refused before writing
  ASSERT_TRUE(file.AddTag("DAY", "DAY", "", true, false));
  EXPECT_TRUE(file.DeleteTag("name"));
  EXPECT_FALSE(file.DeleteTag("name"));
  ASSERT_EQ(file.TagCount(), 1);
  EXPECT_TRUE(file.DeleteTag("DAY"));
  EXPECT_EQ(file.TagCount(), 0);
  EXPECT_EQ(file.DiskFile->gsFileSize(), 1536);  // rebuilt: an empty directory
}

TEST(CdxIndex, GeneralCollationFindsSharpS) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"Grossstra\xDF", "strasse", "Ab", "AB",
                           "\xC4"
                           "b",
                           "Stra\xDF"})
    table.rows.push_back({name});
  TgsVariant key;
  table.exact = true;
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    gsCDXDefaultCollate = GSsetCDXCollateType::General;
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
    gsCDXDefaultCollate = GSsetCDXCollateType::Machine;
    GSobjIndexTag& tag = *file.TagByName("NAME");
    EXPECT_EQ(tag.KeyLength, 20);
    key.PutString("Grossstra\xDF");
    EXPECT_EQ(tag.KeyFind(key), 1);
    key.PutString("Stra\xDF");
    EXPECT_EQ(tag.KeyFind(key), 6);
    key.PutString("ab");
    EXPECT_EQ(tag.KeyFind(key), 3);  // case does not count: the first of Ab, AB
  }
  GSobjCDXFile again(&table, dir.file("t.cdx"), true, false, false, false);
  key.PutString("Grossstra\xDF");
  EXPECT_EQ(again.TagByName("NAME")->KeyFind(key), 1);
}

TEST(CdxIndex, LeafSplitsNeverOverflowWithLongAndShortKeys) {
  TempDir dir;
  std::mt19937 rng(9);
  RowTable table(dir.file("t.dbf"));
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  GSobjIndexTag& tag = *file.TagByName("NAME");
  for (int i = 0; i < 3000; ++i) {
    Row r;
    r.name = std::string(rng() % 2 ? 10 : 1, static_cast<char>('A' + rng() % 26));
    r.name[r.name.size() - 1] = static_cast<char>('A' + rng() % 26);
    table.append(file, r);
  }
  Keys got;
  EXPECT_EQ(check_tree(tag, &got), "");
  EXPECT_EQ(got, expected(tag, table.rows));
}

TEST(CdxIndex, CorruptOrImpossibleFilesAreRefused) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  testing_support::write_file(dir.file("small.cdx"), std::string(700, '\0'));
  try {
    GSobjCDXFile file(&table, dir.file("small.cdx"), true, false, false, false);
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Index file small.cdx is corrupted");
  }
  EXPECT_EQ(std::filesystem::file_size(dir.file("small.cdx")), 700u);  // not re-initialised
  testing_support::write_file(dir.file("empty.cdx"), "");
  EXPECT_THROW(GSobjCDXFile(&table, dir.file("empty.cdx"), true, false, false, false),
               ECorvaneError);
  EXPECT_EQ(std::filesystem::file_size(dir.file("empty.cdx")), 0u);
  testing_support::write_file(dir.file("zero.cdx"), std::string(2048, '\0'));
  EXPECT_THROW(GSobjCDXFile(&table, dir.file("zero.cdx"), true, false, false, false),
               ECorvaneError);
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  }
  // A root page that is not marked root.
  std::string bytes = testing_support::read_file(dir.file("t.cdx"));
  const std::string good = bytes;
  const auto root = static_cast<size_t>(static_cast<unsigned char>(bytes[1536])) |
                    static_cast<size_t>(static_cast<unsigned char>(bytes[1537])) << 8;
  bytes[root] = static_cast<char>(bytes[root] & ~1);
  testing_support::write_file(dir.file("t.cdx"), bytes);
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false);
    try {
      file.TagByName("NAME")->KeyRead(kReadFirst);
      FAIL();
    } catch (const ECorvaneError& e) {
      EXPECT_STREQ(e.what(), "Index file t.cdx->NAME is corrupted");
    }
  }
  // A tag header pointing outside the file: the file opens as corrupted.
  bytes = good;
  bytes[1536] = 0;
  bytes[1537] = 0x7F;
  testing_support::write_file(dir.file("t.cdx"), bytes);
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false);
  EXPECT_TRUE(file.Corrupted);
  EXPECT_FALSE(file.CreateOK);
}

TEST(CdxIndex, OpeningSetsTheIndexFlagOnlyOnAWritableTable) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  { GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true); }
  table.flag = false;
  table.read_only = true;
  { GSobjCDXFile file(&table, dir.file("t.cdx"), false, false, false, false); }
  EXPECT_FALSE(table.flag);
  table.read_only = false;
  { GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false); }
  EXPECT_TRUE(table.flag);
}

TEST(CdxIndex, SecondOpenerSeesChangesThroughTheChangeCounter) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 400; ++i)
    table.rows.push_back({std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i)});
  {
    GSobjCDXFile make(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(make.AddTag("NAME", "NAME", "", true, false));
  }
  GSobjCDXFile a(&table, dir.file("t.cdx"), true, true, false, false);
  GSobjCDXFile b(&table, dir.file("t.cdx"), true, true, false, false);
  GSobjIndexTag& ta = *a.TagByName("NAME");
  GSobjIndexTag& tb = *b.TagByName("NAME");
  ASSERT_NE(tb.KeyRead(kReadFirst), 0);
  const uint32_t before = a.CompoundTag->ChgIndicator;
  for (int i = 0; i < 300; ++i) table.append(a, {"Z" + std::to_string(i)});
  EXPECT_EQ(a.CompoundTag->ChgIndicator, before + 300);
  // b's path is stale; its next change notices the counter and re-reads.
  table.append(b, {"ZZZ"});
  EXPECT_EQ(b.CompoundTag->ChgIndicator, before + 301);
  Keys got;
  EXPECT_EQ(check_tree(tb, &got), "");
  EXPECT_EQ(got, expected(tb, table.rows));
  EXPECT_TRUE(a.ExternalChange());
  EXPECT_EQ(check_tree(ta), "");
  EXPECT_EQ(ta.all_keys().size(), 701u);
}

TEST(CdxIndex, EncipheredPagesReadBack) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  table.password = "secret";
  for (int i = 0; i < 300; ++i) table.rows.push_back({"N" + std::to_string(i)});
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  }
  const std::string raw = testing_support::read_file(dir.file("t.cdx"));
  EXPECT_EQ(raw.find("N10"), std::string::npos);
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false);
  ASSERT_TRUE(file.CreateOK);
  EXPECT_EQ(check_tree(*file.TagByName("NAME")), "");
  EXPECT_EQ(file.TagByName("NAME")->all_keys().size(), 300u);
}

TEST(CdxIndex, TagsByKeyAndFileNamesAndRename) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"C", "A", "B"}) table.rows.push_back({name});
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("ACT", "NAME", "ACTIVE", true, false));
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  EXPECT_EQ(file.KeyByName("name", false), file.TagByName("ACT"));
  EXPECT_EQ(file.KeyByName("NAME", true), file.TagByName("NAME"));  // conditional tags skipped
  EXPECT_EQ(file.KeyByName("AMOUNT", false), nullptr);
  EXPECT_TRUE(file.IsFileName("/x/T.CDX"));
  ASSERT_TRUE(file.Rename(dir.file("renamed")));
  EXPECT_EQ(file.IndexName, "renamed.cdx");
  EXPECT_TRUE(std::filesystem::exists(dir.file("renamed.cdx")));
  EXPECT_EQ(file.TagByName("NAME")->KeyRead(kReadFirst), 2);
}

TEST(CdxIndex, KeysAreCutOrPaddedToTheTagsKeyLength) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"AB", "ABD", "ABC", "A", "B"}) table.rows.push_back({name});
  table.current = 1;  // the key length comes from the current record: 2
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("T", "TRIMNAME", "", true, false));
  GSobjIndexTag& tag = *file.TagByName("T");
  EXPECT_EQ(tag.KeyLength, 2);
  table.append(file, {"ABZZZ"});
  Keys got;
  EXPECT_EQ(check_tree(tag, &got), "");
  EXPECT_EQ(got, (Keys{{"A ", 4}, {"AB", 1}, {"AB", 2}, {"AB", 3}, {"AB", 6}, {"B ", 5}}));
  table.current = 0;  // a blank record: an empty key cannot size a tag
  EXPECT_FALSE(file.AddTag("EMPTY", "TRIMNAME", "", true, false));
}

TEST(CdxIndex, RekeyingAndTheIndexLockRegion) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 200; ++i) table.rows.push_back({"K" + std::to_string(i)});
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
    table.rekey = true;
    table.new_password = "pw";
    file.ixEncrypt();
  }
  EXPECT_EQ(testing_support::read_file(dir.file("t.cdx")).find("K19"), std::string::npos);
  table.rekey = false;
  table.password = "pw";
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, true, false, false);
    ASSERT_TRUE(file.CreateOK);
    EXPECT_EQ(file.TagByName("NAME")->all_keys().size(), 200u);
    struct Case {
      GSsetLokProtocol protocol;
      uint64_t position, length;
    };
    for (const Case& c : {Case{GSsetLokProtocol::Default, 0x7FFFFFFE, 1},
                          Case{GSsetLokProtocol::DB4Lock, 0xEFFFFFFE, 2},
                          Case{GSsetLokProtocol::ClipLock, 1000000000, 1}}) {
      file.ixSetLockProtocol(c.protocol);
      ASSERT_TRUE(file.IndexLock());
      EXPECT_EQ(file.DiskFile->dfLockPos, c.position);
      EXPECT_EQ(file.DiskFile->dfLockLth, c.length);
      file.IndexUnlock();
    }
  }
}
