// Compound index files laid out byte by byte as other programs write them:
// page attributes with bits we do not use, leaf entries of every width, and
// trees of several levels open, walk, seek and take updates through the
// table dataset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/index/gsobj_index.h"
#include "platform/variant.h"
#include "tests/engine/dataset/corvane_people_table.h"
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

// Blank-padded text keys of the names, record numbers in list order.
std::vector<cdx::Key> text_keys(const std::vector<std::string>& names, int key_length) {
  std::vector<cdx::Key> keys;
  for (size_t i = 0; i < names.size(); ++i)
    keys.push_back({cdx::text_key(names[i], key_length), static_cast<uint32_t>(i + 1)});
  return keys;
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
    cdx::TagSpec tag =
        cdx::field_tag("NAME", 3, ' ', c.short_bytes, text_keys(kNames, 3), c.per_leaf);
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

namespace {

// Little-endian bytes of the binary field types.
std::string le32(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return out;
}

std::unique_ptr<TCorvaneDataSet> open_dataset(const TempDir& dir, const std::string& table) {
  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetDatabaseName(dir.path().string());
  ds->SetTableName(table);
  ds->Open();
  return ds;
}

std::string walk_field(TCorvaneDataSet& ds, const std::string& field) {
  std::string seen;
  for (ds.First(); !ds.Eof(); ds.Next()) seen += ds.FieldByName(field).AsString() + ";";
  return seen;
}

// Every entry of the controlling tag holds its record's ID in the tag's form:
// 4 bytes (the integer form) or 8 (the double form).
void expect_integer_keys(TCorvaneDataSet& ds, int key_length) {
  GSobjIndexTag* tag = ds.DBFHandle()->IndexMaster;
  ASSERT_NE(tag, nullptr);
  for (const GSobjIndexKeyData& entry : tag->all_keys()) {
    ds.SetRecNo(entry.Tag);
    const auto id = static_cast<int32_t>(ds.FieldByName("ID").AsInteger());
    EXPECT_EQ(std::string(entry.bytes()), key_length == 4 ? cdx::int_key(id) : cdx::double_key(id))
        << "record " << entry.Tag;
  }
}

}  // namespace

// The program that writes tables with integer fields keys them in 4 bytes;
// other writers key them as any number, a double in 8. Either form is read,
// sought and kept in its own form.
TEST(CdxForeignFiles, IntegerFieldsKeyInTheFormTheirTagUses) {
  for (const int key_length : {4, 8}) {
    SCOPED_TRACE("key length " + std::to_string(key_length));
    TempDir dir;
    const std::vector<int32_t> ids = {5, -3, 1000000, 0, -2147483647, 2147483647, 7, 5};
    std::vector<std::string> records;
    std::vector<cdx::Key> keys;
    for (size_t i = 0; i < ids.size(); ++i) {
      records.push_back(le32(ids[i]) + "R" + std::to_string(i + 1) + "  ");
      keys.push_back({key_length == 4 ? cdx::int_key(ids[i]) : cdx::double_key(ids[i]),
                      static_cast<uint32_t>(i + 1)});
    }
    table_testing::write_table(dir.file("ints.dbf"), 0x30, {{"ID", 'I', 4}, {"NAME", 'C', 4}},
                               records);
    cdx::TagSpec tag = cdx::field_tag("ID", key_length, '\0', 2, keys, 3);
    tag.extra_attr = 4;
    testing_support::write_file(dir.file("ints.cdx"), cdx::compound_file({tag}));

    auto ds = open_dataset(dir, "ints");
    ds->Index("ints.cdx", "ID");
    EXPECT_EQ(ds->IndexKeyLength(1), key_length);
    EXPECT_EQ(walk_field(*ds, "ID"), "-2147483647;-3;0;5;5;7;1000000;2147483647;");
    EXPECT_TRUE(ds->FindKey(platform::Variant(int64_t{7})));
    EXPECT_EQ(ds->RecNo(), 7);
    EXPECT_TRUE(ds->FindKey(platform::Variant(int64_t{-3})));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_FALSE(ds->FindKey(platform::Variant(int64_t{6})));
    ds->SetRecNo(7);
    ds->Edit();
    ds->FieldByName("ID").SetAsInteger(-4);
    ds->Post();
    ds->Append();
    ds->FieldByName("ID").SetAsInteger(6);
    ds->Post();
    EXPECT_EQ(walk_field(*ds, "ID"), "-2147483647;-4;-3;0;5;5;6;1000000;2147483647;");
    expect_integer_keys(*ds, key_length);

    // A tag we build on the field keys it in the integer form.
    ds->IndexOn("ints.cdx", "ID2", "ID", "", TgsIndexUnique::Duplicates,
                TgsSortStatus::Ascending);
    ds->Index("ints.cdx", "ID2");
    EXPECT_EQ(ds->IndexKeyLength(2), 4);
    EXPECT_EQ(walk_field(*ds, "ID"), "-2147483647;-4;-3;0;5;5;6;1000000;2147483647;");
    expect_integer_keys(*ds, 4);
    ds->Close();
  }
}

TEST(CdxForeignFiles, CandidateTagsAreUniqueAndRefuseASecondRecordWithTheirKey) {
  TempDir dir;
  table_testing::write_table(dir.file("people.dbf"), 0x03, {{"NAME", 'C', 3}},
                             {"KIT", "ABE", "LEO"});
  cdx::TagSpec tag = cdx::field_tag("NAME", 3, ' ', 2, text_keys({"KIT", "ABE", "LEO"}, 3), 3);
  tag.options = 0x64;  // a candidate key
  testing_support::write_file(dir.file("people.cdx"), cdx::compound_file({tag}));
  // The records as stored (the header takes the production-index flag).
  auto records = [&] { return testing_support::read_file(dir.file("people.dbf")).substr(65); };
  const std::string before = records();

  auto ds = open_dataset(dir, "people");
  ds->Index("people.cdx", "NAME");
  EXPECT_TRUE(ds->IndexUnique(1));
  ds->SetRecNo(1);
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("LEO");
  EXPECT_EQ(corvane_testing::error_of([&] { ds->Post(); }),
            "Duplicate key in unique index tag people.cdx->NAME");
  ds->Cancel();
  ds->Append();
  ds->FieldByName("NAME").SetAsString("ABE");
  EXPECT_EQ(corvane_testing::error_of([&] { ds->Post(); }),
            "Duplicate key in unique index tag people.cdx->NAME");
  ds->Cancel();
  EXPECT_EQ(records(), before);

  ds->SetRecNo(1);  // the record's own key is no duplicate
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("KIT");
  ds->Post();
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("MAX");
  ds->Post();
  ds->Append();
  ds->FieldByName("NAME").SetAsString("KIT");  // free again
  ds->Post();
  EXPECT_EQ(walk(*ds), "ABE;KIT;LEO;MAX;");
  ds->Close();
  // The header still says candidate, and no more than that.
  EXPECT_EQ(testing_support::read_file(dir.file("people.cdx"))[1536 + 14], '\x64');
}

// Double (B) and currency (Y) fields key as any number: the byte-sortable
// double of the value, the currency's amount rather than its stored
// ten-thousandths. Such tags of another writer are read, sought and kept in
// that form.
TEST(CdxForeignFiles, DoubleAndCurrencyFieldsKeyTheirValueAsADouble) {
  TempDir dir;
  const double values[] = {12.5, -0.75, 3, 0, -1e6, 3};
  std::vector<std::string> records;
  std::vector<cdx::Key> keys;
  for (size_t i = 0; i < std::size(values); ++i) {
    std::string b(8, '\0'), y(8, '\0');
    uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    const auto amount = static_cast<uint64_t>(static_cast<int64_t>(values[i] * 10000));
    for (int k = 0; k < 8; ++k) {
      b[static_cast<size_t>(k)] = static_cast<char>(bits >> (8 * k));
      y[static_cast<size_t>(k)] = static_cast<char>(amount >> (8 * k));
    }
    records.push_back("R" + std::to_string(i + 1) + "  " + b + y);
    keys.push_back({cdx::double_key(values[i]), static_cast<uint32_t>(i + 1)});
  }
  table_testing::write_table(dir.file("nums.dbf"), 0x30,
                             {{"NAME", 'C', 4}, {"B", 'B', 8, 2}, {"Y", 'Y', 8, 4}}, records);
  testing_support::write_file(dir.file("nums.cdx"),
                              cdx::compound_file({cdx::field_tag("B", 8, '\0', 3, keys, 2),
                                                  cdx::field_tag("Y", 8, '\0', 3, keys, 2)}));

  auto ds = open_dataset(dir, "nums");
  for (const char* field : {"B", "Y"}) {
    SCOPED_TRACE(field);
    ds->Index("nums.cdx", field);
    EXPECT_EQ(ds->IndexKeyLength(ds->IndexCurrentOrder()), 8);
    EXPECT_EQ(walk_field(*ds, "NAME"), "R5;R2;R4;R3;R6;R1;");
    EXPECT_TRUE(ds->FindKey(platform::Variant(-0.75)));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_TRUE(ds->FindKey(platform::Variant(3.0)));
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(ds->FindKey(platform::Variant(2.5)));
  }
  ds->SetRecNo(4);
  ds->Edit();
  ds->FieldByName("B").SetAsFloat(-2.25);
  ds->FieldByName("Y").SetAsFloat(99.5);
  ds->Post();
  ds->Append();
  ds->FieldByName("NAME").SetAsString("R7");
  ds->FieldByName("B").SetAsFloat(1.5);
  ds->FieldByName("Y").SetAsFloat(-3.125);
  ds->Post();
  for (const char* field : {"B", "Y"}) {
    SCOPED_TRACE(field);
    ds->Index("nums.cdx", field);
    GSobjIndexTag* tag = ds->DBFHandle()->IndexMaster;
    ASSERT_NE(tag, nullptr);
    std::string walked;
    for (const GSobjIndexKeyData& entry : tag->all_keys()) {
      ds->SetRecNo(entry.Tag);
      const double value = ds->FieldByName(field).AsFloat();
      EXPECT_EQ(std::string(entry.bytes()), cdx::double_key(value)) << "record " << entry.Tag;
      walked += ds->FieldByName("NAME").AsString() + ";";
    }
    EXPECT_EQ(walked, std::string(field) == "B" ? "R5;R4;R2;R7;R3;R6;R1;"
                                                 : "R5;R7;R2;R3;R6;R1;R4;");
  }
  ds->Close();
}

// A tag on a currency field keyed as the 8-byte amount in ten-thousandths,
// big-endian with the sign bit flipped: a form this system does not write
// (it keys the amount as a double).
TEST(CdxForeignFiles, TagsInAKeyFormWeCannotWriteAreReadOnly) {
  TempDir dir;
  const int64_t amounts[] = {125000, -5000, 30000};  // 12.5, -0.5, 3
  std::vector<std::string> records;
  std::vector<cdx::Key> keys;
  for (size_t i = 0; i < 3; ++i) {
    std::string stored(8, '\0'), key(8, '\0');
    const auto bits = static_cast<uint64_t>(amounts[i]);
    for (int b = 0; b < 8; ++b) {
      stored[static_cast<size_t>(b)] = static_cast<char>(bits >> (8 * b));
      key[static_cast<size_t>(b)] = static_cast<char>((bits ^ (uint64_t{1} << 63)) >> (8 * (7 - b)));
    }
    records.push_back("N" + std::to_string(i + 1) + "  " + stored);
    keys.push_back({key, static_cast<uint32_t>(i + 1)});
  }
  table_testing::write_table(dir.file("money.dbf"), 0x30, {{"NAME", 'C', 4}, {"Y", 'Y', 8, 4}},
                             records);
  testing_support::write_file(dir.file("money.cdx"),
                              cdx::compound_file({cdx::field_tag("Y", 8, '\0', 3, keys, 3)}));
  auto records_now = [&] { return testing_support::read_file(dir.file("money.dbf")).substr(32); };
  const std::string table_before = records_now();
  const std::string index_before = testing_support::read_file(dir.file("money.cdx"));

  auto ds = open_dataset(dir, "money");
  ds->Index("money.cdx", "Y");
  EXPECT_EQ(walk_field(*ds, "NAME"), "N2;N3;N1;");  // read in the order stored
  const std::string refused =
      "Index tag money.cdx->Y holds keys that do not match its expression; it is open for "
      "reading only";
  using corvane_testing::error_of;
  EXPECT_EQ(error_of([&] { ds->FindKey(platform::Variant(3.0)); }), refused);
  EXPECT_EQ(error_of([&] { ds->SetRange("1", "2"); }), refused);
  EXPECT_TRUE(ds->Locate("Y", platform::Variant(3.0), {}));  // by a scan
  EXPECT_EQ(ds->RecNo(), 3);
  ds->SetRecNo(1);
  ds->Edit();
  ds->FieldByName("Y").SetAsFloat(7.25);
  EXPECT_EQ(error_of([&] { ds->Post(); }), refused);
  ds->Cancel();
  ds->Append();
  ds->FieldByName("NAME").SetAsString("NEW");
  EXPECT_EQ(error_of([&] { ds->Post(); }), refused);
  ds->Cancel();
  EXPECT_EQ(error_of([&] { ds->DBFHandle()->gsReIndex(); }), refused);
  EXPECT_TRUE(records_now() == table_before);
  EXPECT_TRUE(testing_support::read_file(dir.file("money.cdx")) == index_before);

  // A change that leaves the tag's keys alone goes through.
  ds->SetRecNo(2);
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("TWO");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Delete();
  ds->Close();
  EXPECT_TRUE(testing_support::read_file(dir.file("money.cdx")) == index_before);
  auto plain = open_dataset(dir, "money");
  EXPECT_EQ(walk_field(*plain, "NAME"), "N1;N3;");  // TWO is deleted
  plain->Close();

  // So does one after records read in turn in a read scope, which keep no
  // image of their own: the write reads the image it replaces first.
  GSO_dBHandler t(dir.file("money.dbf"), "", true, false);
  ASSERT_EQ(t.gsIndexRoute("money.cdx"), 0);
  t.begin_read_scope();
  t.gsGetRec(recFirst);
  while (t.RecNumber < 3) ASSERT_TRUE(t.gsGetNextInTurn(false));
  t.gsFieldPut("NAME", "N3X");
  EXPECT_NO_THROW(t.gsPutRec(3));
  t.end_read_scope();
  t.gsCloseDiskFile();
  GSO_dBHandler reread(dir.file("money.dbf"), "", false, true);
  reread.gsGetRec(3);
  EXPECT_EQ(reread.gsFieldGet("NAME"), "N3X ");
  EXPECT_TRUE(testing_support::read_file(dir.file("money.cdx")) == index_before);
}
