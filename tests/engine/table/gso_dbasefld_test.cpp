// Field access: lookup, typed get and put, blanking, buffers, passwords,
// and expressions over the fields of an open table.
#include "engine/table/gso_dbasefld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_variant.h"
#include "engine/table/gso_dbfbuild.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using table_testing::FieldSpec;
using testing_support::TempDir;

namespace {

// Runs the action and returns the text of the platform::Exception it throws. Any other exception
// type passes through and fails the test. "no error" marks a call that returned normally, so a
// missing throw shows up as a readable text mismatch.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Exception& e) {
    return e.what();
  }
  return "no error";
}

// A dBASE III table SHOP with memo and one blank record.
struct ShopTable {
  // Must stay the first member: path's initializer uses it, and members are destroyed in reverse
  // order, so the directory outlives the table object.
  TempDir dir;
  std::string path = dir.file("shop.dbf");
  std::unique_ptr<GSO_dBaseFld> table;

  ShopTable() {
    // The order of this list matters, because tests address fields by 1-based number: NAME is 1,
    // AMT 2, N5 3, BORN 4, PAID 5, NOTE 6, BIG 7 and SMALL 8. EXPECT is used since a fatal
    // assertion cannot return from a constructor.
    EXPECT_TRUE(CreateDBFFromList(path, "", gsDBFTypes::DBaseIII,
                                  {"NAME;C;5;0", "AMT;N;7;2", "N5;N;5;0", "BORN;D;8;0",
                                   "PAID;L;1;0", "NOTE;M;10;0", "BIG;C;300;0", "SMALL;N;6;2"}));
    table = std::make_unique<GSO_dBaseFld>(path, "", true, false);
    // The buffer is blanked first, so the append stores an empty record 1, which the tests then
    // load with gsGetRec(1).
    table->gsBlank();
    table->gsAppend();
  }
  ~ShopTable() { table->gsCloseDiskFile(); }
};

}  // namespace

TEST(FieldAccess, LookupAndDescriptors) {
  ShopTable shop;
  GSO_dBaseFld& t = *shop.table;
  // Lookup ignores case and trailing blanks. An unknown name gives 0 here, whereas the typed and
  // raw getters below throw for it.
  EXPECT_EQ(t.gsFieldNo("amt "), 2);
  EXPECT_EQ(t.gsFieldNo("NONAME"), 0);
  EXPECT_EQ(message_of([&] { t.gsFieldGet("NONAME"); }),
            "There is no field name " + t.dfFileName + "->NONAME");
  EXPECT_EQ(message_of([&] { t.gsDateGet("NAME"); }), "Field NAME is the incorrect type");
  // A text length above 255 is split over the two one-byte descriptor values: 300 = 1 * 256 + 44.
  // The raw fields show 44 and 1, while gsFieldLength joins them and gsFieldDecimals reports 0.
  EXPECT_EQ(t.gsFieldLength(7), 300);
  EXPECT_EQ(t.gsFieldDecimals(7), 0);
  EXPECT_EQ(t.Fields[6].dbFieldLgth, 44);
  EXPECT_EQ(t.Fields[6].dbFieldDec, 1);
  const TgsDBFFields& big = *t.field_list()[6].second;
  EXPECT_EQ(big.FieldLen(), 44);
  EXPECT_EQ(big.FieldDec(), 1);
  EXPECT_EQ(big.FieldDescriptor(), "BIG;C;300;0");
  EXPECT_EQ(t.field_list()[1].second->FieldDescriptor(), "AMT;N;7;2");
  // Offsets count the deletion flag at byte 0: NAME takes bytes 1 to 5, so AMT starts at 6.
  EXPECT_EQ(t.gsFieldOffset(2), 6);
  EXPECT_EQ(t.Fields[1].dbFieldOffset, 6u);
  EXPECT_EQ(t.Fields[1].dbFieldNum, 2);
  // Field numbers outside the table do not throw; they give an empty name, zero or false.
  EXPECT_EQ(t.gsFieldName(9), "");
  EXPECT_EQ(t.gsNumberGetN(0), 0);
  EXPECT_FALSE(t.gsFieldPutN(99, "x"));
  EXPECT_TRUE(t.WithMemo);
}

TEST(FieldAccess, TextNumbersDatesLogicals) {
  ShopTable shop;
  GSO_dBaseFld& t = *shop.table;
  t.gsGetRec(1);
  // A blank record: numbers read as zeros with their decimals.
  EXPECT_EQ(t.gsFieldGet("SMALL"), "  0.00");
  EXPECT_EQ(t.gsStringGet("SMALL"), "0.00");
  EXPECT_EQ(t.gsNumberGet("SMALL"), 0);
  EXPECT_EQ(t.gsStringGet("BORN"), "");

  t.gsFieldPut("NAME", "ABC");
  EXPECT_EQ(t.gsFieldGet("NAME"), "ABC  ");
  // The raw put does not check for digits. It aligns by field type, right for N and left for C,
  // and cuts text that is too long at its end for both.
  t.gsFieldPut("N5", "ABC");
  EXPECT_EQ(t.gsFieldGet("N5"), "  ABC");
  t.gsFieldPut("NAME", "1234567");
  EXPECT_EQ(t.gsFieldGet("NAME"), "12345");
  t.gsFieldPut("N5", "1234567");
  EXPECT_EQ(t.gsFieldGet("N5"), "12345");
  // N5 is field number 3, and its change flag is found at that same index.
  EXPECT_EQ(t.CurRecChg[3], 1);

  t.gsNumberPut("AMT", 123.456);
  EXPECT_EQ(t.gsFieldGet("AMT"), " 123.46");
  // The nearest double to 2.675 lies slightly below it, so plain binary rounding to two decimals
  // would give 2.67.
  t.gsNumberPut("AMT", 2.675);  // the same rounding as STR and ROUND
  EXPECT_EQ(t.gsFieldGet("AMT"), "   2.68");
  // Unlike the raw put, which cuts, a number that does not fit is refused: 123456 needs six
  // characters and N5 has five.
  EXPECT_EQ(message_of([&] { t.gsNumberPut("N5", 123456); }),
            "numeric value too big in field N5 - 123456");
  EXPECT_EQ(message_of([&] { t.gsNumberPut("N5", std::numeric_limits<double>::infinity()); }),
            "numeric value too big in field N5 - inf");
  EXPECT_EQ(message_of([&] { t.gsNumberPut("N5", std::nan("")); }),
            "Invalid Number value for field N5");
  EXPECT_EQ(message_of([&] { t.gsNumberPutN(1, 5); }), "Field NAME is the incorrect type");
  // The raw put stores the bad text without complaint; the error appears only when the field is
  // read as a number.
  t.gsFieldPut("N5", "12x");
  EXPECT_EQ(message_of([&] { t.gsNumberGet("N5"); }),
            "Invalid numeric value in field shop->N5 (12x)");

  EXPECT_TRUE(t.gsStringPut("AMT", " -4.5 "));
  EXPECT_EQ(t.gsNumberGet("AMT"), -4.5);
  EXPECT_EQ(message_of([&] { t.gsStringPut("AMT", "abc"); }), "Invalid Number value for field AMT");

  // Both yyyymmdd and mm/dd/yyyy are accepted as input, and the record holds yyyymmdd. Day numbers
  // are Julian: 2451544 is 31 December 1999.
  t.gsStringPut("BORN", "19991231");
  EXPECT_EQ(t.gsDateGet("BORN"), 2451544);
  EXPECT_EQ(t.gsStringGet("BORN"), "12/31/1999");
  t.gsStringPut("BORN", "01/02/2003");
  EXPECT_EQ(t.gsFieldGet("BORN"), "20030102");
  EXPECT_EQ(message_of([&] { t.gsDatePut("BORN", -1); }), "Invalid Date value for field BORN");
  // A field of the wrong type gives false here, while a negative day in a date field throws.
  EXPECT_FALSE(t.gsDatePutN(1, 2451544));
  t.gsFieldPut("BORN", "2003x102");
  EXPECT_EQ(message_of([&] { t.gsDateGet("BORN"); }),
            "Invalid date in field shop->BORN (2003x102)");

  // Letters are taken in either case, any number other than zero tried here counts as true, and
  // empty text is stored as F rather than left blank.
  struct {
    const char* text;
    const char* stored;
  } logicals[] = {{"y", "T"}, {"J", "T"}, {"n", "F"}, {"", "F"}, {"0", "F"}, {"2", "T"}};
  for (const auto& l : logicals) {
    SCOPED_TRACE(l.text);
    t.gsStringPut("PAID", l.text);
    EXPECT_EQ(t.gsFieldGet("PAID"), l.stored);
  }
  EXPECT_EQ(message_of([&] { t.gsStringPut("PAID", "maybe"); }),
            "Invalid Logical value for field PAID");
  EXPECT_EQ(message_of([&] { t.gsLogicPutN(1, true); }), "Invalid Logical value for field NAME");
}

TEST(FieldAccess, MemosDeletionAndRecordsReadBack) {
  ShopTable shop;
  GSO_dBaseFld& t = *shop.table;
  t.gsGetRec(1);
  t.gsStringPut("NAME", "Smith");
  t.gsStringPut("NOTE", "a memo\r\nof two lines");
  // The text itself goes to the memo file; the ten bytes in the record only refer to it, so they
  // stop being blank.
  EXPECT_NE(t.gsFieldGet("NOTE"), "          ");
  t.gsPutRec(1);
  // Without this the second record would start with the contents of the first, including its memo
  // reference.
  t.gsBlank();
  t.gsStringPut("NAME", "Jones");
  t.gsAppend();

  t.gsGetRec(1);
  EXPECT_EQ(t.gsStringGet("NOTE"), "a memo\r\nof two lines");
  // The size counts the line break as two bytes: 6 + 2 + 12 = 20.
  EXPECT_EQ(t.gsMemoSize("NOTE"), 20);
  // Loading a record clears the change flags left by earlier puts.
  EXPECT_EQ(t.CurRecChg, std::vector<uint8_t>(t.CurRecChg.size(), 0));
  t.gsDeleteRec();
  // Moving to another record and back makes the deletion flag come from the file and not from the
  // buffer.
  t.gsGetRec(2);
  EXPECT_EQ(t.gsStringGet("NOTE"), "");
  t.gsGetRec(1);
  EXPECT_TRUE(t.gsDelFlag());
  t.gsUndelete();
  t.gsGetRec(1);
  EXPECT_FALSE(t.gsDelFlag());
  EXPECT_EQ(t.gsStringGet("NAME"), "Smith");
}

TEST(FieldAccess, StuffABufferRestoresTheRecordPointerEvenOnFailure) {
  ShopTable shop;
  GSO_dBaseFld& t = *shop.table;
  std::vector<char> buffer(static_cast<size_t>(t.RecLen) + 1);
  t.gsStuffABuffer(
      buffer.data(), "name; amt",
      platform::Variant::FromArray({platform::Variant("Ann"), platform::Variant(7.5)}));
  // Byte 0 is the deletion flag, so the fields start at 1: five bytes of NAME, then seven of AMT
  // with 7.5 right-aligned as "   7.50".
  EXPECT_EQ(std::string(buffer.data() + 1, 12), "Ann     7.50");
  // The record pointer must be back on the table's own buffer, even after a throw, or later puts
  // would write into the caller's memory.
  EXPECT_EQ(t.CurRecord, t.CurRecHold.data());
  EXPECT_THROW(t.gsStuffABuffer(buffer.data(), "AMT", platform::Variant("abc")), ECorvaneError);
  EXPECT_EQ(t.CurRecord, t.CurRecHold.data());

  // The position is 1-based and advanced by each call. It must end beyond the list length or this
  // loop would not stop, and the final semicolon must not yield an empty item.
  int position = 1;
  std::vector<std::string> items;
  const std::string list = " A ;B;";
  while (position <= static_cast<int>(list.size()))
    items.push_back(GSO_dBaseFld::gsNextListItem(list, position));
  EXPECT_EQ(items, (std::vector<std::string>{"A", "B"}));
}

TEST(FieldAccess, ExpressionsOverTheTable) {
  ShopTable shop;
  GSO_dBaseFld& t = *shop.table;
  t.gsGetRec(1);
  t.gsStringPut("NAME", "smith");
  t.gsNumberPut("AMT", 150);
  t.gsStringPut("BORN", "19800101");
  t.gsPutRec(1);
  struct {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"UPPER(NAME) = \"SMITH\" .AND. AMT > 100", "T"},
      {"SHOP.NAME + SHOP->NAME", "smithsmith"},
      {"RECNO()", "1"},
      {"DELETED()", "F"},
      {"BOF() .OR. EOF()", "F"},
      {"TYPE('amt') + TYPE('NOTE')", "NM"},
      {"FIELDNO('BORN')", "4"},
      {"DTOS(BORN)", "19800101"},
      {"EMPTY(BORN)", "F"},
      {"STR(AMT)", "       150"},
      {"PAID", "F"},
      {"LEN(NAME)", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    TgsExpHandler h(t.DBFExpLink.get(), c.expression);
    TgsVariant v;
    h.ExpressionAsVariant(v);
    // Logical results are compared as T or F, all others through their text form.
    EXPECT_EQ(h.ResultType() == rtBoolean ? (v.GetBoolean() ? "T" : "F") : v.GetString(),
              c.expected);
  }
  // STR(AMT) gave ten characters in the cases above; with -1 it takes AMT's width of seven. The
  // setting belongs to the link, so it must come after those cases.
  t.DBFExpLink->SetDefaultStrSize(-1);
  TgsExpHandler str(t.DBFExpLink.get(), "STR(AMT)");
  platform::Variant v;
  str.ExpressionResult(v);
  EXPECT_EQ(v.AsString(), "    150");  // the field's width, 0 decimals
  // The names come back in order of appearance, each followed by a semicolon, with the DTOS call
  // itself left out.
  TgsExpHandler fields(t.DBFExpLink.get(), "NAME + DTOS(BORN) + NOTE");
  EXPECT_EQ(fields.EnumerateType(17), "NAME;BORN;NOTE;");
  EXPECT_EQ(message_of([&] {
              TgsExpHandler h(t.DBFExpLink.get(), "TYPE('X')");
              h.ExpressionResult(v);
            }),
            "There is no field name " + t.dfFileName + "->X");
}

TEST(FieldAccess, BinaryFieldsOfFoxTables) {
  TempDir dir;
  const std::string path = dir.file("fox.dbf");
  // The row holds 32 bytes, the sum of the widths 4 + 8 + 8 + 8 + 4, without a deletion flag.
  table_testing::write_table(
      path, kVersionFoxBinary,
      {{"I", 'I', 4}, {"Y", 'Y', 8}, {"T", 'T', 8}, {"B", 'B', 8}, {"M", 'M', 4}},
      {std::string(32, '\0')});
  GSO_dBaseFld t(path, "", true, false);
  t.gsGetRec(1);
  t.gsNumberPut("Y", 12.3456);
  // Y keeps four decimals as a little-endian integer scaled by 10000: 12.3456 becomes 123456, or
  // 0x01E240.
  EXPECT_EQ(t.gsFieldGet("Y"), std::string("\x40\xE2\x01\0\0\0\0\0", 8));  // 123456
  EXPECT_EQ(t.gsNumberGet("Y"), 12.3456);
  // The value is in milliseconds: whole days times 86400000, plus 43200000 for noon.
  const double stamp = (2455197.0 - 1721425) * 86400000 + 43200000;
  t.gsNumberPut("T", stamp);
  EXPECT_EQ(t.gsNumberGet("T"), stamp);
  EXPECT_EQ(t.gsStringGet("T"), "12/31/2009 12:00:00");
  // Fractions are dropped toward zero, not rounded.
  t.gsNumberPut("I", -7.9);
  EXPECT_EQ(t.gsNumberGet("I"), -7);
  t.gsStringPut("I", "42");
  EXPECT_EQ(t.gsStringGet("I"), "42");
  t.gsNumberPut("B", 0.1);
  EXPECT_EQ(t.gsNumberGet("B"), 0.1);

  const double inf = std::numeric_limits<double>::infinity();
  // 3e9 exceeds the signed 32-bit maximum of 2147483647. For Y below, 1e16 scaled by 10000 is
  // 1e20, beyond 64 bits.
  EXPECT_EQ(message_of([&] { t.gsNumberPut("I", 3e9); }),
            "numeric value too big in field I - 3000000000.0000");
  EXPECT_EQ(message_of([&] { t.gsNumberPut("I", std::nan("")); }),
            "Invalid Number value for field I");
  EXPECT_EQ(message_of([&] { t.gsNumberPut("Y", 1e16); }),
            "numeric value too big in field Y - 10000000000000000.0000");
  EXPECT_EQ(message_of([&] { t.gsNumberPut("Y", -inf); }),
            "numeric value too big in field Y - inf");
  EXPECT_EQ(t.gsNumberGet("I"), 42);  // refused values change nothing

  t.gsBlank();
  // Binary fields are blanked with zero bytes, not spaces; a zero T then reads as empty text.
  EXPECT_EQ(t.gsFieldGet("I"), std::string(4, '\0'));
  EXPECT_EQ(t.gsNumberGet("T"), 0);
  EXPECT_EQ(t.gsStringGet("T"), "");
}

TEST(FieldAccess, BlankingNeverFails) {
  TempDir dir;
  const std::string path = dir.file("narrow.dbf");
  // N 1 with 2 decimals cannot hold "0.00": the field stays blank.
  table_testing::write_table(path, kVersionDBase3, {{"X", 'N', 1, 2}, {"C", 'C', 2}}, {"1ab"});
  GSO_dBaseFld t(path, "", true, false);
  t.gsGetRec(1);
  EXPECT_NO_THROW(t.gsBlank());
  EXPECT_EQ(t.gsFieldGet("X"), " ");
  EXPECT_EQ(t.gsNumberGet("X"), 0);
  t.gsCloseDiskFile();
}

TEST(FieldAccess, WrongPasswordsAreAlwaysDetected) {
  TempDir dir;
  const std::string path = dir.file("secret.dbf");
  // Lengths that a deciphered noise area easily sums to: many one-byte fields.
  std::vector<FieldSpec> specs;
  for (int i = 0; i < 3; ++i) specs.push_back({"F" + std::to_string(i), 'C', 1});
  table_testing::write_table(path, kVersionDBase3, specs, {"abc"}, "right");
  {
    // The inner scope ends this table's lifetime before the wrong passwords are tried on the same
    // file.
    GSO_dBaseFld ok(path, "right", false, false);
    ok.gsGetRec(1);
    EXPECT_EQ(ok.gsFieldGet("F1"), "b");
  }
  for (int i = 0; i < 300; ++i) {
    const std::string wrong = "pw" + std::to_string(i);
    SCOPED_TRACE(wrong);
    // The constructor throws, so no table exists to ask for its name; a plain GSO_DiskFile
    // supplies the same form of it.
    EXPECT_EQ(message_of([&] { GSO_dBaseFld t(path, wrong, false, false); }),
              "Invalid Password for encrypted file " + GSO_DiskFile(path, false, false).dfFileName);
  }
}
