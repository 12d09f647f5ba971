// Single index files (.ntx) over a table of plain rows, what is their own:
// the new file, numeric keys sized by their field, keys moving down from
// interior pages as leaves empty, an empty root, the update counter seen by
// a second opener, Zap and Reindex, damaged files and the fixture file of
// another program. What every index does is in index_model_test.cpp.
#include "engine/index/ntx/gsobj_ntx.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "tests/engine/index/single_index_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tool.h"

using namespace engine;
using namespace single_index_test;
using testing_support::TempDir;

namespace {

// Adapts walk_ntx_file to the two-string form check_file calls; the second string has no use here.
testing_support::IndexWalk walk_ntx(const std::string& bytes, const std::string&) {
  return testing_support::walk_ntx_file(bytes);
}

// Reads the 16-bit update counter at byte 2 of the header from the file itself, past any open
// index object. It therefore shows only what a writer has already put into the file.
uint16_t counter_of(const std::string& path) {
  const std::string bytes = testing_support::read_file(path);
  return coding::get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 2);
}

}  // namespace

TEST(NtxIndex, NewFileLayoutAndKeyWidths) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  // Set before AddTag, which takes the width of a numeric key from the field.
  table.amount_width = 6;  // an N(6,2) field
  table.amount_decimals = 2;
  {
    GSobjNTXFile file(&table, dir.file("t.ntx"), true, false, true, true);
    ASSERT_TRUE(file.CreateOK);
    ASSERT_TRUE(file.AddTag("", "NAME", "", true, false));
    EXPECT_EQ(file.DiskFile->gsFileSize(), 2048);
    GSobjIndexTag& tag = *file.TagByNumber(0);
    EXPECT_EQ(tag.TagName, "t");
    EXPECT_EQ(tag.MaxKeys, 50);
    // An entry is the 10-byte key plus 8 bytes.
    EXPECT_EQ(tag.EntryLength, 18);
    file.DiskFile->gsFlush();
    const std::string bytes = testing_support::read_file(dir.file("t.ntx"));
    // The first entry follows the 2-byte key count and 51 offsets of 2 bytes, one more than
    // MaxKeys: 2 + 51 * 2 = 104. The 51 entries of 18 bytes then end at 104 + 918 = 1022, inside
    // the 1024-byte page.
    EXPECT_EQ(coding::get_u16(reinterpret_cast<const uint8_t*>(bytes.data()) + 1024 + 2), 104);
  }
  table.rows = {Row{"", 3.5}, Row{"", -3.5}};
  GSobjNTXFile file(&table, dir.file("a.ntx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("", "AMOUNT", "", true, false));
  GSobjIndexTag& tag = *file.TagByNumber(0);
  EXPECT_EQ(tag.KeyLength, 6);
  const auto keys = tag.all_keys();
  ASSERT_EQ(keys.size(), 2u);
  // This is -3.50: the digits of 003.50 are mirrored, each character c becoming 92 - c, so '0'
  // turns into ',' and '3' into ')'. All mirrored digits lie below '0', and a larger digit gives a
  // smaller character, so negative numbers sort before positive ones and in the right order among
  // themselves.
  EXPECT_EQ(keys[0].bytes(), ",,).',");
  EXPECT_EQ(keys[1].bytes(), "003.50");
  RowTable plain(dir.file("p.dbf"));
  plain.rows = table.rows;
  GSobjNTXFile wide(&plain, dir.file("w.ntx"), true, false, true, true);
  ASSERT_TRUE(wide.AddTag("", "AMOUNT", "", true, false));
  // With no field width set, the same 3.5 gets a wider key with four decimals.
  EXPECT_EQ(wide.TagByNumber(0)->all_keys()[1].bytes(), "0000000000003.5000");

  const std::string before = testing_support::read_file(dir.file("a.ntx"));
  EXPECT_NE(error_of([&] { file.AddTag("", std::string(256, 'N'), "", true, false); }), "");
  EXPECT_EQ(error_of([&] { file.AddTag("", "LONGNAME", "", true, false); }),
            "Sort key length must be 1-194 bytes, is 241");
  EXPECT_FALSE(file.AddTag("", "NOSUCHFIELD", "", true, false));
  file.DiskFile->gsFlush();
  EXPECT_EQ(testing_support::read_file(dir.file("a.ntx")), before);
}

TEST(NtxIndex, MovingTheHighestKeysDownKeepsEveryKey) {
  // Each rewrite takes the highest key away, so the rightmost leaves empty
  // one after another and the keys above them must come down.
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 600; ++i) {
    // All keys start with '1' and have six digits, so their text order is their number order.
    std::string name = std::to_string(100000 + i);
    table.rows.push_back({name});
  }
  GSobjNTXFile file(&table, dir.file("t.ntx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("", "NAME", "", true, false));
  GSobjIndexTag& tag = *file.TagByNumber(0);
  for (int i = 599; i >= 300; --i) {
    // Record numbers start at 1, hence i + 1. The new key starts with '0' and sorts before all
    // keys not yet rewritten; "0598" also sorts before "0599", so each rewrite moves the highest
    // key to the very front.
    table.rewrite(file, i + 1, {"0" + std::to_string(i)});
    ASSERT_EQ(compare_with_model(tag, expected(tag, table.rows)), "") << "record " << i + 1;
    if (i % 50 == 0) {
      ASSERT_EQ(check_file(tag, dir.file("t.ntx"), walk_ntx), "");
    }
  }
}

TEST(NtxIndex, NoRecordPassingTheForConditionLeavesAnEmptyRoot) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  // The last value is the ACTIVE flag. It is false in all three rows, so the FOR condition lets
  // none of them in, yet AddTag must still succeed.
  for (const char* name : {"AB", "ABC", "B"}) table.rows.push_back({name, 0, 0, false});
  GSobjNTXFile none(&table, dir.file("none.ntx"), true, false, true, true);
  ASSERT_TRUE(none.AddTag("", "NAME", "ACTIVE", true, false));
  EXPECT_EQ(none.DiskFile->gsFileSize(), 2048);  // the header and one empty page
  EXPECT_EQ(none.TagByNumber(0)->KeyRead(kReadFirst), 0);
}

TEST(NtxIndex, SecondOpenerSeesChangesThroughTheUpdateCounter) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 400; ++i) table.rows.push_back({"K" + std::to_string(i)});
  {
    GSobjNTXFile make(&table, dir.file("t.ntx"), true, false, true, true);
    ASSERT_TRUE(make.AddTag("", "NAME", "", true, false));
  }
  // Taken after the build, so that only the appends below are counted. The sums further down hold
  // as long as the 16-bit counter does not pass 65535.
  const uint16_t start = counter_of(dir.file("t.ntx"));
  GSobjNTXFile a(&table, dir.file("t.ntx"), true, true, false, false);
  GSobjNTXFile b(&table, dir.file("t.ntx"), true, true, false, false);
  GSobjIndexTag& tb = *b.TagByNumber(0);
  // b reads before a changes anything, so it has already seen pages that the appends make out of
  // date.
  ASSERT_NE(tb.KeyRead(kReadFirst), 0);
  for (int i = 0; i < 300; ++i) table.append(a, {"Z" + std::to_string(i)});
  EXPECT_EQ(counter_of(dir.file("t.ntx")), start + 300);  // read, raised, written each time
  EXPECT_TRUE(b.ExternalChange());
  EXPECT_FALSE(b.ExternalChange());  // the counter seen is taken up
  // b appends after taking up a's 300 changes, so it must raise the counter from a's last value
  // and not from the one it saw when opened.
  table.append(b, {"ZZZ"});
  EXPECT_EQ(counter_of(dir.file("t.ntx")), start + 301);
  EXPECT_EQ(compare_with_model(tb, expected(tb, table.rows)), "");
  GSobjIndexTag& ta = *a.TagByNumber(0);
  // The change now goes the other way: a must notice b's append before its keys match all 701
  // rows.
  EXPECT_TRUE(a.ExternalChange());
  EXPECT_EQ(compare_with_model(ta, expected(ta, table.rows)), "");
  EXPECT_EQ(check_file(ta, dir.file("t.ntx"), walk_ntx), "");
}

TEST(NtxIndex, ZapReindexAndDamagedFiles) {
  TempDir dir;
  std::mt19937 rng(4);
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 600; ++i) table.rows.push_back(random_row(rng));
  {
    GSobjNTXFile file(&table, dir.file("t.ntx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("", "NAME", "", true, false));
    file.Zap();
    EXPECT_EQ(file.DiskFile->gsFileSize(), 2048);
    GSobjIndexTag& tag = *file.TagByNumber(0);
    // The root is a byte offset, here the page right after the 1024-byte header, and not a block
    // number as in NDX files.
    EXPECT_EQ(tag.RootBlock, 1024);
    EXPECT_EQ(tag.KeyRead(kReadFirst), 0);
    table.append(file, Row{"NEW"});  // the next page is a fresh one, not the root
    // The table has 601 rows by now, but Zap emptied the index and the append added only its own
    // key. Reindex then brings in the rest, and tag must stay valid across it.
    EXPECT_EQ(tag.all_keys().size(), 1u);
    file.Reindex();
    EXPECT_EQ(compare_with_model(tag, expected(tag, table.rows)), "");
    EXPECT_EQ(check_file(tag, dir.file("t.ntx"), walk_ntx), "");
  }
  const std::string good = testing_support::read_file(dir.file("t.ntx"));
  // The root case sets the low byte of the offset to 7, which cannot give a multiple of 1024
  // whatever the other bytes are. 200 keys of 18 bytes would need 3600 bytes, more than a page
  // has.
  struct Damage {
    size_t at;
    uint8_t value;
  };
  // Signature, entry length, MaxKeys, root not a page offset.
  for (const Damage& d : {Damage{0, 9}, Damage{12, 3}, Damage{18, 200}, Damage{4, 7}}) {
    SCOPED_TRACE(d.at);
    std::string bytes = good;
    bytes[d.at] = static_cast<char>(d.value);
    testing_support::write_file(dir.file("bad.ntx"), bytes);
    EXPECT_EQ(
        error_of([&] { GSobjNTXFile(&table, dir.file("bad.ntx"), true, false, false, false); }),
        "Index file bad.ntx is corrupted");
  }
  std::string bytes = good;
  const int32_t root = coding::get_i32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
  // Both bytes of the offset are set, to make it exactly 2; in a sound page the entries start only
  // after the offset table.
  bytes[static_cast<size_t>(root) + 2] = 0x02;  // first entry offset inside the offset table
  bytes[static_cast<size_t>(root) + 3] = 0;
  testing_support::write_file(dir.file("bad.ntx"), bytes);
  // Opening passes because the header is unchanged; the page is checked when it is read.
  GSobjNTXFile file(&table, dir.file("bad.ntx"), true, false, false, false);
  EXPECT_EQ(error_of([&] { file.TagByNumber(0)->KeyRead(kReadFirst); }),
            "Index file bad.ntx is corrupted");
}

TEST(NtxIndex, FixtureFileWalksInOrderAndSeeksFindEveryKey) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/ntx-char.ntx");
  TempDir dir;
  const std::string dbf =
      testing_support::read_file(testing_support::fixture("xbase-perl/ntx-char.dbf"));
  std::filesystem::copy_file(testing_support::fixture("xbase-perl/ntx-char.ntx"),
                             dir.file("f.ntx"));
  RowTable table(dir.file("f.dbf"));
  GSobjNTXFile file(&table, dir.file("f.ntx"), false, false, false, false);
  ASSERT_TRUE(file.CreateOK);
  GSobjIndexTag& tag = *file.TagByNumber(0);
  const auto keys = tag.all_keys();
  const auto layout = gsDecodeTablePrefix(dbf, "", "ntx-char.dbf");
  ASSERT_EQ(static_cast<int32_t>(keys.size()), layout.header.RecordCount);
  for (size_t i = 1; i < keys.size(); ++i) ASSERT_LE(keys[i - 1].bytes(), keys[i].bytes());
  const auto& field = layout.fields.at(0);
  for (int32_t r = 1; r <= layout.header.RecordCount; ++r) {
    const std::string text = dbf.substr(gsRecordPosition(layout.header, r) + field.offset,
                                        static_cast<size_t>(field.length));
    TgsVariant key;
    // The field text is used with its padding, as it stands in the record.
    key.PutString(text);
    const int32_t found = tag.KeyFind(key);
    ASSERT_NE(found, 0) << "record " << r;
    // Several records may share a value, so the record found has to match in text, not in number.
    EXPECT_EQ(dbf.substr(gsRecordPosition(layout.header, found) + field.offset,
                         static_cast<size_t>(field.length)),
              text);
  }
}
