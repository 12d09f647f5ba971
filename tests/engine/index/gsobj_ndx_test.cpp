// Single index files (.ndx) over a table of plain rows, what is their own:
// new files, refusals made before anything is written, Zap and Reindex,
// damaged files, and the fixture files of another program read and
// searched. What every index does is in index_model_test.cpp.
#include "engine/index/ndx/gsobj_ndx.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "tests/engine/index/single_index_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tool.h"

using namespace engine;
using namespace single_index_test;
using testing_support::TempDir;

namespace {

// The second string is ignored because an NDX file is walked whole; the parameter gives the
// function the shape in which check_file takes its walker.
testing_support::IndexWalk walk_ndx(const std::string& bytes, const std::string&) {
  return testing_support::walk_ndx_file(bytes);
}

}  // namespace

// Each pass recreates the same t.ndx, so the DAY index of the last pass is the one the refusals
// below run against.
TEST(NdxIndex, NewFileLayoutAndRefusals) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  struct Case {
    const char* expr;
    // A page has 512 bytes. 25 entries of 20 take 500 of them and 31 entries of 16 take 496; a
    // 32nd would fill the page and leave no room for its key count. AMOUNT and DAY share key
    // length and type but not entry length, so neither value can be worked out from the other two.
    int64_t key_length, max_keys, entry_length, type;
  } cases[] = {{"NAME", 10, 25, 20, 0}, {"AMOUNT", 8, 25, 20, 1}, {"DAY", 8, 31, 16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    GSobjNDXFile file(&table, dir.file("t.ndx"), true, false, true, true);
    ASSERT_TRUE(file.CreateOK);
    ASSERT_TRUE(file.AddTag("T", c.expr, "", true, false));
    EXPECT_EQ(file.DiskFile->gsFileSize(), 1024);  // header and an empty root
    // The "T" given to AddTag is not kept as it stands: the tag is called t, like the file.
    EXPECT_EQ(file.TagByNumber(0)->TagName, "t");
    file.DiskFile->gsFlush();
    const std::string bytes = testing_support::read_file(dir.file("t.ndx"));
    // The root is stored as a block number: block 1 starts at byte 512, right after the header.
    // The 2 that follows matches a file of two blocks.
    EXPECT_EQ(coding::get_i32(reinterpret_cast<const uint8_t*>(bytes.data())), 1);
    EXPECT_EQ(coding::get_i32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), 2);
    EXPECT_EQ(coding::get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 12), c.key_length);
    EXPECT_EQ(coding::get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 14), c.max_keys);
    EXPECT_EQ(coding::get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 16), c.type);
    EXPECT_EQ(coding::get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 18), c.entry_length);
  }

  GSobjNDXFile file(&table, dir.file("t.ndx"), true, false, false, false);
  const std::string before = testing_support::read_file(dir.file("t.ndx"));
  EXPECT_EQ(error_of([&] { file.AddTag("T", "NAME", "ACTIVE", true, false); }),
            "Index file t.ndx cannot hold a FOR condition");
  EXPECT_EQ(error_of([&] { file.AddTag("T", "NAME", "", false, false); }),
            "Index file t.ndx cannot hold a descending order");
  // An unknown field only makes AddTag return false, as the last case here shows, so an error text
  // means that the overlong expression is refused as such.
  EXPECT_NE(error_of([&] { file.AddTag("T", std::string(600, 'N'), "", true, false); }), "");
  EXPECT_EQ(error_of([&] { file.AddTag("T", "LONGNAME", "", true, false); }),
            "Sort key length must be 1-100 bytes, is 241");
  EXPECT_FALSE(file.AddTag("T", "NOSUCHFIELD", "", true, false));
  // Flushing first brings any buffered write into the file, where the comparison would catch it.
  file.DiskFile->gsFlush();
  EXPECT_EQ(testing_support::read_file(dir.file("t.ndx")), before);  // nothing written
}

TEST(NdxIndex, ZapReindexAndDamagedFiles) {
  TempDir dir;
  std::mt19937 rng(3);
  RowTable table(dir.file("t.dbf"));
  // The fixed seed gives the same 500 rows on every run.
  for (int i = 0; i < 500; ++i) table.rows.push_back(random_row(rng));
  {
    GSobjNDXFile file(&table, dir.file("t.ndx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("", "NAME", "", true, false));
    file.Zap();
    EXPECT_EQ(file.DiskFile->gsFileSize(), 1024);
    EXPECT_EQ(file.TagByNumber(0)->KeyRead(kReadFirst), 0);
    // Zap emptied the index only. The table still has its 500 rows, and Reindex must bring them
    // all back.
    file.Reindex();
    GSobjIndexTag& tag = *file.TagByNumber(0);
    EXPECT_EQ(compare_with_model(tag, expected(tag, table.rows)), "");
    // The comparison before this goes through the tag's own reads; this check walks the bytes of
    // the file.
    EXPECT_EQ(check_file(tag, dir.file("t.ndx"), walk_ndx), "");
  }
  const std::string good = testing_support::read_file(dir.file("t.ndx"));
  // One byte to overwrite in a good file. Numbers are little-endian, so 0x7F at byte 1 makes the
  // root at least block 0x7F00 = 32512, over 16 million bytes into the file.
  struct Damage {
    size_t at;
    uint8_t value;
  };
  // Root beyond the file, key length 0, 200 keys a page, 2 keys a page (no
  // tree can be built of such pages).
  for (const Damage& d : {Damage{1, 0x7F}, Damage{12, 0}, Damage{14, 200}, Damage{14, 2}}) {
    SCOPED_TRACE(d.at);
    // Each case starts from the good bytes, so damages do not add up.
    std::string bytes = good;
    bytes[d.at] = static_cast<char>(d.value);
    testing_support::write_file(dir.file("bad.ndx"), bytes);
    EXPECT_EQ(
        error_of([&] { GSobjNDXFile(&table, dir.file("bad.ndx"), true, false, false, false); }),
        "Index file bad.ndx is corrupted");
  }
  // A page claiming more keys than it holds.
  std::string bytes = good;
  const int32_t root = coding::get_i32(reinterpret_cast<const uint8_t*>(bytes.data()));
  bytes[static_cast<size_t>(root) * 512] = static_cast<char>(200);
  testing_support::write_file(dir.file("bad.ndx"), bytes);
  // The header is intact here, so opening succeeds and the error comes only when the root page is
  // read.
  GSobjNDXFile file(&table, dir.file("bad.ndx"), true, false, false, false);
  EXPECT_EQ(error_of([&] { file.TagByNumber(0)->KeyRead(kReadFirst); }),
            "Index file bad.ndx is corrupted");
}

TEST(NdxIndex, FixtureFilesWalkInOrderAndSeeksFindEveryKey) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/ndx-char.ndx", "xbase-perl/ndx-date.ndx",
                        "xbase-perl/ndx-num.ndx");
  for (const char* name : {"ndx-char", "ndx-date", "ndx-num"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string dbf = testing_support::read_file(
        testing_support::fixture(std::string("xbase-perl/") + name + ".dbf"));
    std::filesystem::copy_file(testing_support::fixture(std::string("xbase-perl/") + name + ".ndx"),
                               dir.file("f.ndx"));
    RowTable table(dir.file("f.dbf"));  // knows none of their expressions
    GSobjNDXFile file(&table, dir.file("f.ndx"), false, false, false, false);
    ASSERT_TRUE(file.CreateOK);
    GSobjIndexTag& tag = *file.TagByNumber(0);
    const auto layout = gsDecodeTablePrefix(dbf, "", name);
    const auto keys = tag.all_keys();
    // The fixtures hold one key for each record, with none left out.
    ASSERT_EQ(static_cast<int32_t>(keys.size()), layout.header.RecordCount);
    for (size_t i = 1; i < keys.size(); ++i) ASSERT_LE(keys[i - 1].bytes(), keys[i].bytes());
    // Every record's own value is found, on a record holding that value.
    const auto& field = layout.fields.at(0);
    for (int32_t r = 1; r <= layout.header.RecordCount; ++r) {
      const std::string text = dbf.substr(gsRecordPosition(layout.header, r) + field.offset,
                                          static_cast<size_t>(field.length));
      TgsVariant key;
      // The key must have the type of the field it is compared with. std::stod skips leading
      // blanks but throws on an entirely blank number, so each numeric record needs a value.
      if (field.type == 'C') key.PutString(text);
      if (field.type == 'D') key.PutDate(gsDateGlobal().CTOD(text));
      if (field.type == 'N') key.PutFloat(std::stod(text));
      const int32_t found = tag.KeyFind(key);
      ASSERT_NE(found, 0) << "record " << r;
      // With repeated values KeyFind may stop at another record than r, so the field texts are
      // compared and not the record numbers.
      const std::string other = dbf.substr(gsRecordPosition(layout.header, found) + field.offset,
                                           static_cast<size_t>(field.length));
      ASSERT_EQ(other, text) << "record " << r;
    }
  }
}
