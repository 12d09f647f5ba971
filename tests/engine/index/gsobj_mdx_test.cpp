// Multiple index files (.mdx) over a table of plain rows, what is their own:
// the new file's layout, tag order, refusals made before anything is written
// (long names and expressions, a 48th tag), numeric keys of 15 digits in
// both orders as the file stores them, damaged files and renaming. What
// every index does is in index_model_test.cpp.
#include "engine/index/mdx/gsobj_mdx.h"

#include <gtest/gtest.h>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "engine/index/mdx/mdx_number.h"
#include "tests/engine/index/single_index_test_support.h"

using namespace engine;
using namespace single_index_test;
using testing_support::TempDir;

namespace {

// t.mdx with one tag NAME over 300 names, two levels deep.
void write_names_file(RowTable& table, const std::string& path) {
  for (int i = 0; i < 300; ++i) table.rows.push_back(Row{"N" + std::to_string(i)});
  GSobjMDXFile file(&table, path, true, false, true, true);
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
}

}  // namespace

TEST(MdxIndex, NewFileLayoutTagOrderAndRefusals) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  table.flag = false;
  GSobjMDXFile file(&table, dir.file("t.mdx"), true, false, true, true);
  ASSERT_TRUE(file.CreateOK);
  EXPECT_EQ(file.DiskFile->gsFileSize(), 2048);
  EXPECT_TRUE(table.flag);  // the file is named after the table
  ASSERT_TRUE(file.AddTag("b", "NAME", "", true, false));
  EXPECT_EQ(file.TagByName("B")->TagBlock, 4);
  EXPECT_EQ(file.TagByName("B")->RootBlock, 6);
  ASSERT_TRUE(file.AddTag("A", "AMOUNT", "", true, false));
  ASSERT_TRUE(file.AddTag("C", "DAY", "", true, false));
  std::vector<std::string> names;
  for (int i = 0; i < file.TagCount(); ++i) names.push_back(file.TagByNumber(i)->TagName);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));

  file.DiskFile->gsFlush();
  const std::string before = testing_support::read_file(dir.file("t.mdx"));
  EXPECT_EQ(error_of([&] { file.AddTag("ELEVENCHARS", "NAME", "", true, false); }),
            "Tag name ELEVENCHARS is longer than 10 characters");
  EXPECT_NE(error_of([&] { file.AddTag("X", std::string(221, 'N'), "", true, false); }), "");
  EXPECT_NE(error_of([&] { file.AddTag("X", "NAME", std::string(262, 'A'), true, false); }), "");
  EXPECT_EQ(error_of([&] { file.AddTag("X", "LONGNAME", "", true, false); }),
            "Sort key length must be 1-239 bytes, is 241");
  EXPECT_FALSE(file.AddTag("X", "NOSUCHFIELD", "", true, false));
  file.DiskFile->gsFlush();
  EXPECT_EQ(testing_support::read_file(dir.file("t.mdx")), before);

  for (int i = 3; i < 47; ++i)
    ASSERT_TRUE(file.AddTag("T" + std::to_string(i), "NAME", "", true, false));
  file.DiskFile->gsFlush();
  const std::string full = testing_support::read_file(dir.file("t.mdx"));
  EXPECT_EQ(error_of([&] { file.AddTag("ONEMORE", "NAME", "", true, false); }),
            "Index file t.mdx cannot hold more than 47 tags");
  EXPECT_TRUE(file.AddTag("T3", "AMOUNT", "", true, false));  // a replacement still fits
  file.DiskFile->gsFlush();
  EXPECT_EQ(coding::get_u16(reinterpret_cast<const uint8_t*>(full.data()) + 28), 47);
  EXPECT_TRUE(file.DeleteTag("t3"));
  EXPECT_FALSE(file.DeleteTag("t3"));
  EXPECT_EQ(file.TagCount(), 46);
}

TEST(MdxIndex, NumbersDatesAndDescendingOrder) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  const double values[] = {1e20, -3e40, 0.1 + 0.2, 1e15, 1.5e15, 0.3, -1e-20, 2e16};
  for (double v : values) table.rows.push_back(Row{"", v, 2450000, true});
  table.rows[1].day = 0;  // empty
  table.rows[2].day = 2449000;
  GSobjMDXFile file(&table, dir.file("t.mdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("AMOUNT", "AMOUNT", "", true, false));
  ASSERT_TRUE(file.AddTag("DESC", "AMOUNT", "", false, false));
  ASSERT_TRUE(file.AddTag("DAY", "DAY", "", true, false));
  std::vector<int32_t> order;
  GSobjIndexTag& amount = *file.TagByName("AMOUNT");
  for (int32_t r = amount.KeyRead(kReadFirst); r; r = amount.KeyRead(kReadNext)) order.push_back(r);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 7, 3, 6, 4, 5, 8, 1}));
  TgsVariant key;
  key.PutFloat(0.3);
  EXPECT_EQ(amount.KeyFind(key), 3);  // 0.1 + 0.2 is 0.3 once stored
  key.PutFloat(1.5e15);
  EXPECT_EQ(amount.KeyFind(key), 5);

  GSobjIndexTag& desc = *file.TagByName("DESC");
  order.clear();
  for (int32_t r = desc.KeyRead(kReadFirst); r; r = desc.KeyRead(kReadNext)) order.push_back(r);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 8, 5, 4, 3, 6, 7, 2}));
  key.PutFloat(1e15);
  EXPECT_EQ(desc.KeyFind(key), 4);
  file.DiskFile->gsFlush();
  const auto walked =
      testing_support::walk_mdx_tag(testing_support::read_file(dir.file("t.mdx")), "DESC");
  ASSERT_TRUE(walked.problems.empty()) << testing_support::describe(walked);
  ASSERT_EQ(walked.keys.size(), 8u);
  EXPECT_EQ(walked.keys[0].record, 1);  // the highest value is stored first
  EXPECT_EQ(*mdx::decode_number(reinterpret_cast<const uint8_t*>(walked.keys[0].key.data())), 1e20);

  GSobjIndexTag& day = *file.TagByName("DAY");
  EXPECT_EQ(day.KeyRead(kReadFirst), 3);
  EXPECT_EQ(day.KeyRead(kReadLast), 2);  // the empty date sorts last
}

TEST(MdxIndex, DamagedFilesAreRefused) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  write_names_file(table, dir.file("t.mdx"));
  const std::string good = testing_support::read_file(dir.file("t.mdx"));
  struct Damage {
    size_t at;
    uint8_t value;
  };
  // Page size, tag count, tag header block, key type, root beyond the file,
  // two keys a page (no tree can be built of such pages).
  for (const Damage& d : {Damage{22, 0x10}, Damage{28, 60}, Damage{544, 1}, Damage{2048 + 9, 'X'},
                          Damage{2048 + 2, 0x7F}, Damage{2048 + 14, 2}}) {
    SCOPED_TRACE(d.at);
    std::string bytes = good;
    bytes[d.at] = static_cast<char>(d.value);
    testing_support::write_file(dir.file("bad.mdx"), bytes);
    EXPECT_EQ(
        error_of([&] { GSobjMDXFile(&table, dir.file("bad.mdx"), true, false, false, false); }),
        "Index file bad.mdx is corrupted");
  }
  testing_support::write_file(dir.file("short.mdx"), good.substr(0, 1000));
  EXPECT_EQ(
      error_of([&] { GSobjMDXFile(&table, dir.file("short.mdx"), true, false, false, false); }),
      "Index file short.mdx is corrupted");
  // A page whose key count leaves no room for its entries.
  std::string bytes = good;
  const int32_t root = coding::get_i32(reinterpret_cast<const uint8_t*>(bytes.data()) + 2048);
  bytes[static_cast<size_t>(root) * 512] = static_cast<char>(0xF0);
  testing_support::write_file(dir.file("bad.mdx"), bytes);
  GSobjMDXFile file(&table, dir.file("bad.mdx"), true, false, false, false);
  EXPECT_EQ(error_of([&] { file.TagByNumber(0)->KeyRead(kReadFirst); }),
            "Index file bad.mdx is corrupted");
}

// A tag header announcing fewer keys a page than its pages hold: reads and
// edits refuse those pages, and an edit writes nothing.
TEST(MdxIndex, PagesFullerThanTheirTagHeaderAllowsAreCorrupted) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  write_names_file(table, dir.file("t.mdx"));
  std::string bytes = testing_support::read_file(dir.file("t.mdx"));
  bytes[2048 + 14] = 3;  // MaxKeys of the tag at block 4
  bytes[2048 + 15] = 0;
  testing_support::write_file(dir.file("t.mdx"), bytes);
  GSobjMDXFile file(&table, dir.file("t.mdx"), true, false, false, false);
  GSobjIndexTag& tag = *file.TagByNumber(0);
  EXPECT_EQ(error_of([&] { tag.KeyRead(kReadFirst); }), "Index file t.mdx is corrupted");
  EXPECT_EQ(error_of([&] { table.append(file, Row{"N0"}); }), "Index file t.mdx is corrupted");
  file.DiskFile->gsFlush();
  EXPECT_EQ(testing_support::read_file(dir.file("t.mdx")), bytes);
}

// An empty file is a damaged one unless the caller asked to create it.
TEST(MdxIndex, AnEmptyFileIsRefusedUnlessCreated) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  testing_support::write_file(dir.file("t.mdx"), "");
  for (const bool read_write : {false, true}) {
    EXPECT_EQ(
        error_of([&] { GSobjMDXFile(&table, dir.file("t.mdx"), read_write, false, false, false); }),
        "Index file t.mdx is corrupted");
    EXPECT_EQ(testing_support::read_file(dir.file("t.mdx")), "");
  }
  GSobjMDXFile created(&table, dir.file("t.mdx"), true, false, true, false);
  EXPECT_TRUE(created.CreateOK);
  EXPECT_EQ(created.DiskFile->gsFileSize(), 2048);
}

TEST(MdxIndex, RenameWritesTheNewBaseName) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  table.rows = {{"B"}, {"A"}};
  GSobjMDXFile file(&table, dir.file("t.mdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  testing_support::write_file(dir.file("taken.mdx"), "x");
  EXPECT_EQ(error_of([&] { file.Rename("taken"); }),
            "Error on Rename of file " + dir.file("t.mdx"));
  file.Rename("customers_2026");
  EXPECT_EQ(file.IndexName, "customers_2026.mdx");
  EXPECT_EQ(file.TagByName("NAME")->KeyRead(kReadFirst), 2);
  file.DiskFile->gsFlush();
  const std::string bytes = testing_support::read_file(dir.file("customers_2026.mdx"));
  EXPECT_EQ(std::string(bytes.data() + 4, 9), std::string("CUSTOMER\0", 9));
}
