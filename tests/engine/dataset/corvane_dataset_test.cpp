#include "engine/dataset/corvane_dataset.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <memory>

#include "engine/dataset/corvane_blob_stream.h"
#include "engine/dataset/field_text_words.h"
#include "engine/table/gso_dbasefld.h"
#include "engine/table/gso_dbfbuild.h"
#include "platform/database_error.h"
#include "platform/datetime.h"
#include "platform/fault_seam.h"
#include "platform/number_text.h"
#include "tests/engine/handler/dbhandler_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using platform::TBlobStreamMode;
using platform::TFieldType;
using table_testing::FieldSpec;
using testing_support::TempDir;

std::unique_ptr<TCorvaneDataSet> open_table(const TempDir& dir, const std::string& table,
                                            bool exclusive = false) {
  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetDatabaseName(dir.path().string());
  ds->SetTableName(table);
  ds->SetExclusive(exclusive);
  ds->Open();
  return ds;
}

// Closes the dataset before it goes (closing may do I/O; destroying never).
struct Closer {
  std::unique_ptr<TCorvaneDataSet>& ds;
  ~Closer() {
    if (ds && ds->Active()) ds->Close();
  }
};

std::string expect_database_error(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Raw field bytes of record `recno` as the table file holds them.
std::string stored_field(const std::string& path, int32_t recno, const std::string& name) {
  GSO_dBaseFld table(path, "", false, true);
  table.gsGetRec(recno);
  std::string value = table.gsFieldGet(name);
  table.gsCloseDiskFile();
  return value;
}

std::string stored_memo(const std::string& path, int32_t recno, int field_no) {
  GSO_dBaseFld table(path, "", false, true);
  table.gsGetRec(recno);
  std::string value = table.memo_text(field_no);
  table.gsCloseDiskFile();
  return value;
}

// ---- field definitions ----

struct DefCase {
  char letter;
  int length;
  int decimals;
  uint8_t version;
  TgsIntFields large;
  TFieldType expected;  // ftUnknown: no definition
  int size;
};

TEST(CorvaneDataSetFields, DefinitionsFromEveryTypeLetterAndSize) {
  using TI = TgsIntFields;
  const DefCase cases[] = {
      {'C', 12, 0, 0x03, TI::asInteger, TFieldType::ftString, 12},
      {'C', 300 & 0xFF, 0, 0x03, TI::asInteger, TFieldType::ftString, 300 & 0xFF},
      {'D', 8, 0, 0x03, TI::asInteger, TFieldType::ftDate, 0},
      {'L', 1, 0, 0x03, TI::asInteger, TFieldType::ftBoolean, 0},
      {'M', 10, 0, 0x83, TI::asInteger, TFieldType::ftMemo, 0},
      {'B', 10, 0, 0x8B, TI::asInteger, TFieldType::ftBlob, 0},
      {'G', 10, 0, 0x8B, TI::asInteger, TFieldType::ftBlob, 0},
      {'N', 4, 0, 0x03, TI::asInteger, TFieldType::ftSmallint, 0},
      {'N', 5, 0, 0x03, TI::asInteger, TFieldType::ftInteger, 0},
      {'F', 9, 0, 0x03, TI::asInteger, TFieldType::ftInteger, 0},
      {'N', 8, 2, 0x03, TI::asInteger, TFieldType::ftFloat, 0},
      {'N', 10, 0, 0x03, TI::asInteger, TFieldType::ftLargeint, 0},
      {'N', 12, 0, 0x03, TI::asInteger, TFieldType::ftLargeint, 0},
      {'N', 12, 0, 0x03, TI::asLargeInt, TFieldType::ftLargeint, 0},
      {'N', 12, 0, 0x03, TI::asFloat, TFieldType::ftFloat, 0},
      {'N', 18, 0, 0x03, TI::asLargeInt, TFieldType::ftLargeint, 0},
      {'N', 20, 0, 0x03, TI::asLargeInt, TFieldType::ftFloat, 0},
      {'I', 4, 0, 0x30, TI::asInteger, TFieldType::ftInteger, 0},
      {'T', 8, 0, 0x30, TI::asInteger, TFieldType::ftDateTime, 0},
      {'Y', 8, 4, 0x30, TI::asInteger, TFieldType::ftCurrency, 0},
      {'B', 8, 0, 0x30, TI::asInteger, TFieldType::ftFloat, 0},
      {'0', 1, 0, 0x30, TI::asInteger, TFieldType::ftUnknown, 0},
  };
  for (const DefCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.length) + "," +
                 std::to_string(c.decimals) + " version " + std::to_string(c.version));
    TempDir dir;
    table_testing::write_table(dir.file("t.dbf"), c.version,
                               {{"F1", c.letter, c.length, c.decimals}, {"LAST", 'C', 3}}, {});
    TCorvaneDataSet ds;
    ds.SetDatabaseName(dir.path().string());
    ds.SetTableName("t");
    ds.SetLargeIntegerAs(c.large);
    ds.FieldDefs().Update();  // while closed: the table is opened just for this
    const int expected_count = c.expected == TFieldType::ftUnknown ? 1 : 2;
    ASSERT_EQ(ds.FieldDefs().Count(), expected_count);
    if (expected_count == 2) {
      EXPECT_EQ(ds.FieldDefs()[0].DataType, c.expected);
      EXPECT_EQ(ds.FieldDefs()[0].Size, c.size);
      EXPECT_FALSE(ds.FieldDefs()[0].Required);
    }
    EXPECT_EQ(ds.FieldDefs()[expected_count - 1].Name, "LAST");
  }
}

// Tables in the wild repeat field names and use bytes above 0x7F in them.
TEST(CorvaneDataSetFields, RepeatedNamesBindByPositionAndNamesUseTheCodePage) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  table_testing::write_table(
      path, 0x03,
      {{"NAME", 'C', 4}, {"name", 'C', 4}, {"NAME_1", 'C', 4}, {"\x8E" "RT", 'C', 4}},
      {"Ann Bob Cy  D\x94n ", "Eve Fay Gus Hal "});
  for (const bool translate : {true, false}) {
    SCOPED_TRACE(translate);
    TCorvaneDataSet ds;
    ds.SetTranslateASCII(translate);
    ds.SetTableName(path);
    ds.FieldDefs().Update();
    const std::string art = translate ? "ÄRT" : "\xC5\xBDRT";  // 0x8E: OEM Ä, ANSI Ž
    std::vector<std::string> names;
    for (int i = 0; i < ds.FieldDefs().Count(); ++i) names.push_back(ds.FieldDefs()[i].Name);
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "name_1", "NAME_1_1", art}));
  }

  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetTableName(path);
  ds->Open();
  Closer closer{ds};
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Ann");
  EXPECT_EQ(ds->FieldByName("NAME_1").AsString(), "Bob");
  EXPECT_EQ(ds->FieldByName("NAME_1_1").AsString(), "Cy");
  EXPECT_EQ(ds->FieldByName("ÄRT").AsString(), "Dön");
  EXPECT_TRUE(ds->Locate("ÄRT", platform::Variant("Hal"), {}));
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Edit();
  ds->FieldByName("NAME_1").SetAsString("Flo");
  ds->FieldByName("ÄRT").SetAsString("Ötz");
  ds->Post();
  ds->Close();
  EXPECT_EQ(stored_field(path, 2, "NAME"), "Eve ");
  EXPECT_EQ(stored_field(path, 2, "NAME_1"), "Gus ");
  GSO_dBaseFld table(path, "", false, true);
  table.gsGetRec(2);
  EXPECT_EQ(table.gsFieldGetN(2), "Flo ");
  EXPECT_EQ(table.gsFieldGetN(4), "\x99tz ");
  table.gsCloseDiskFile();
}

// A record of the people table: text left-aligned, numbers right-aligned.
std::string record(const std::string& name, const std::string& qty, const std::string& big,
                   const std::string& huge, const std::string& price, const std::string& born,
                   const std::string& ok) {
  auto right = [](const std::string& v, size_t n) { return std::string(n - v.size(), ' ') + v; };
  std::string left = name + std::string(10 - name.size(), ' ');
  return left + right(qty, 4) + right(big, 18) + right(huge, 20) + right(price, 8) + born +
         std::string(8 - born.size(), ' ') + ok;
}

class CorvaneTable : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("people.dbf");
    table_testing::write_table(
        path_, 0x03,
        {{"NAME", 'C', 10},
         {"QTY", 'N', 4},
         {"BIG", 'N', 18},
         {"HUGE", 'N', 20},
         {"PRICE", 'N', 8, 2},
         {"BORN", 'D', 8},
         {"OK", 'L', 1}},
        {record("Ann", "1234", "999999999999999999", "12345678901234567890", "12.50", "20240131",
                "T"),
         record("", "", "-5", "", "", "", "F"), record("Cy", "-7", "", "", "", "00000000", " ")});
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(CorvaneTable, ValuesOfEveryKindAndBlankFields) {
  auto ds = open_table(dir_, "PEOPLE");
  Closer closer{ds};
  EXPECT_EQ(ds->TableName(), "PEOPLE.DBF");
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Ann");
  EXPECT_EQ(ds->FieldByName("QTY").AsInteger(), 1234);
  EXPECT_EQ(ds->FieldByName("QTY").DataType(), TFieldType::ftSmallint);
  EXPECT_EQ(ds->FieldByName("BIG").AsInteger(), 999999999999999999);  // no digit lost
  EXPECT_DOUBLE_EQ(ds->FieldByName("HUGE").AsFloat(), 12345678901234567890.0);
  EXPECT_DOUBLE_EQ(ds->FieldByName("PRICE").AsFloat(), 12.5);
  EXPECT_EQ(ds->FieldByName("BORN").AsDateTime(), platform::EncodeDate(2024, 1, 31));
  EXPECT_TRUE(ds->FieldByName("OK").AsBoolean());
  ds->Next();
  EXPECT_TRUE(ds->FieldByName("NAME").IsNull());  // blanks: no value
  EXPECT_FALSE(ds->FieldByName("QTY").IsNull());  // a number: 0 with a value
  EXPECT_EQ(ds->FieldByName("BIG").AsInteger(), -5);
  EXPECT_FALSE(ds->FieldByName("HUGE").IsNull());
  EXPECT_EQ(ds->FieldByName("HUGE").AsFloat(), 0);
  EXPECT_TRUE(ds->FieldByName("BORN").IsNull());
  ds->Next();
  EXPECT_EQ(ds->FieldByName("QTY").AsInteger(), -7);
  EXPECT_TRUE(ds->FieldByName("BORN").IsNull());  // "00000000"
}

TEST_F(CorvaneTable, WritesKeepEveryDigitAndBlankDates) {
  {
    auto ds = open_table(dir_, "people.dbf");
    Closer closer{ds};
    ds->Edit();
    ds->FieldByName("BIG").SetAsInteger(-99999999999999999);
    ds->FieldByName("QTY").SetAsInteger(-999);
    ds->FieldByName("BORN").Clear();
    ds->FieldByName("PRICE").SetAsFloat(2.675);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("BIG").AsInteger(), -99999999999999999);
    ds->Edit();
    EXPECT_THROW(ds->FieldByName("BIG").SetAsInteger(INT64_MAX), platform::Exception);
    ds->Cancel();
  }
  EXPECT_EQ(stored_field(path_, 1, "BIG"), "-99999999999999999");
  EXPECT_EQ(stored_field(path_, 1, "QTY"), "-999");
  EXPECT_EQ(stored_field(path_, 1, "BORN"), "        ");
  EXPECT_EQ(stored_field(path_, 1, "PRICE"), "    2.68");
}

TEST(CorvaneDataSetText, NonAsciiTextRoundTripsInEitherCodePage) {
  struct Case {
    bool translate;
    std::string stored;  // what the table holds for "Größe€"
  };
  const Case cases[] = {{true,
                         "Gr\x94\xE1"
                         "e?"},
                        {false,
                         "Gr\xF6\xDF"
                         "e\x80"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translate);
    TempDir dir;
    table_testing::write_table(dir.file("t.dbf"), 0x03, {{"TXT", 'C', 8}}, {""});
    {
      auto ds = std::make_unique<TCorvaneDataSet>();
      ds->SetTranslateASCII(c.translate);
      ds->SetTableName(dir.file("t.dbf"));
      ds->Open();
      Closer closer{ds};
      ds->Edit();
      ds->FieldByName("TXT").SetAsString("Größe€");
      ds->Post();
      EXPECT_EQ(ds->FieldByName("TXT").AsString(), c.translate ? "Größe?" : "Größe€");
    }
    EXPECT_EQ(stored_field(dir.file("t.dbf"), 1, "TXT"), c.stored + std::string(2, ' '));
  }
}

// Texts are trimmed and copied several bytes at a time: padding of blanks
// and zeros in any mix is cut, inner blanks stay, and a byte past the first
// ASCII stretch is still decoded.
TEST(CorvaneDataSetText, LongTextsLoseOnlyTheirTrailingPadding) {
  struct Case {
    std::string stored;  // 20 bytes
    const char* read;    // nullptr: no value
  };
  auto bytes = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"ABCDEFGHIJ\xE9KL       ", "ABCDEFGHIJ\xC3\xA9KL"},
      {bytes("ABCDEFGH  X\0 \0     \0"), "ABCDEFGH  X"},
      {bytes("ABCDEFGH \0\0    \0 \0  "), "ABCDEFGH"},
      {bytes(" \0  \0   \0        \0  "), nullptr},
  };
  std::vector<std::string> records;
  for (const Case& c : cases) {
    ASSERT_EQ(c.stored.size(), 20u);
    records.push_back(c.stored);
  }
  TempDir dir;
  table_testing::write_table(dir.file("t.dbf"), 0x03, {{"TXT", 'C', 20}}, records);
  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetTranslateASCII(false);
  ds->SetTableName(dir.file("t.dbf"));
  ds->Open();
  Closer closer{ds};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.read == nullptr)
      EXPECT_TRUE(ds->FieldByName("TXT").IsNull());
    else
      EXPECT_EQ(ds->FieldByName("TXT").AsString(), c.read);
    ds->Next();
  }
  EXPECT_TRUE(ds->Eof());
}

TEST(CorvaneDataSetText, TranslateConvertsBetweenThePagesOnlyWhenAsked) {
  TCorvaneDataSet ds;
  char out[8];
  EXPECT_EQ(ds.Translate("\xE4x", out, true), 2);  // ANSI a-umlaut
  EXPECT_EQ(std::string(out), "\x84x");            // OEM a-umlaut
  EXPECT_EQ(ds.Translate(out, out, false), 2);
  EXPECT_EQ(std::string(out), "\xE4x");
  EXPECT_EQ(ds.Translate(nullptr, out, false), 0);
  EXPECT_EQ(std::string(out), "");
  ds.SetTranslateASCII(false);
  ds.Translate("\xE4x", out, true);
  EXPECT_EQ(std::string(out), "\xE4x");
}

TEST(CorvaneDataSetTime, DateTimeCurrencyAndIntegerFieldsOfBinaryTables) {
  TempDir dir;
  table_testing::write_table(dir.file("v.dbf"), 0x30,
                             {{"WHEN", 'T', 8}, {"COST", 'Y', 8, 4}, {"N", 'I', 4}},
                             {std::string(20, '\0')});
  const platform::TDateTime when = platform::EncodeDate(2024, 3, 5) + 0.5;
  {
    auto ds = open_table(dir, "V");
    Closer closer{ds};
    EXPECT_TRUE(ds->FieldByName("WHEN").IsNull());
    ds->Edit();
    ds->FieldByName("WHEN").SetAsDateTime(when);
    ds->FieldByName("COST").SetAsFloat(12.3456);
    ds->FieldByName("N").SetAsInteger(-123456);
    ds->Post();
  }
  auto ds = open_table(dir, "V");
  Closer closer{ds};
  EXPECT_DOUBLE_EQ(ds->FieldByName("WHEN").AsDateTime(), when);
  EXPECT_DOUBLE_EQ(ds->FieldByName("COST").AsFloat(), 12.3456);
  EXPECT_EQ(ds->FieldByName("N").AsInteger(), -123456);
}

// Numbers stored as text are read from their digits without the table's
// own number reading; what that shortcut cannot take (exponents, binary
// integers whose bytes look like digits, text that is no number) must read
// as the table reads it.
TEST(CorvaneDataSetFields, NumbersReadFromTheirDigitsAsTheTableReadsThem) {
  TempDir dir;
  table_testing::write_table(dir.file("v.dbf"), 0x30,
                             {{"I", 'I', 4}, {"Q", 'N', 7, 2}, {"W", 'N', 5}, {"S", 'N', 3}},
                             {"1234  -0.50   +7 -0", std::string("\x01\0\0\0", 4) + "  1.5e1  1e3   ",
                              "0000  12x.5 1e12   "});
  auto ds = open_table(dir, "V");
  Closer closer{ds};
  EXPECT_EQ(ds->FieldByName("I").AsInteger(), 0x34333231);  // binary, though it reads "1234"
  EXPECT_EQ(ds->FieldByName("Q").AsFloat(), -0.5);
  EXPECT_EQ(ds->FieldByName("W").AsInteger(), 7);
  EXPECT_EQ(ds->FieldByName("S").AsInteger(), 0);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("I").AsInteger(), 1);
  EXPECT_EQ(ds->FieldByName("Q").AsFloat(), 15);
  EXPECT_EQ(ds->FieldByName("W").AsInteger(), 1000);
  EXPECT_FALSE(ds->FieldByName("S").IsNull());
  EXPECT_EQ(ds->FieldByName("S").AsInteger(), 0);
  ds->Next();
  EXPECT_FALSE(ds->FieldByName("Q").IsNull());
  EXPECT_EQ(expect_database_error([&] { ds->FieldByName("Q").AsFloat(); }),
            "Invalid numeric value in field v->Q (12x.5)");
  EXPECT_EQ(expect_database_error([&] { ds->FieldByName("W").AsInteger(); }),
            "Invalid numeric value in field v->W");
}

// Whole numbers are read from a field's last eight bytes when they end it:
// the bytes of the field before (another field's digits) must not count,
// blanks ahead of those eight must be blanks, and any other form (digits
// with blanks after them or inside, eight digits and more) is read byte by
// byte. A blank field is 0.
TEST(CorvaneDataSetFields, WholeNumbersReadFromTheEndOfTheirFieldAsAWhole) {
  struct Case {
    const char* stored;  // "99999" (C 5), then N 3, then N 10
    int64_t small, wide;
  };
  const Case cases[] = {
      {"99999  5         7", 5, 7},
      {"99999 -5   -123456", -5, -123456},
      {"99999 +9   +987654", 9, 987654},
      {"99999999  1234567 ", 999, 1234567},
      {"99999  0 123456789", 0, 123456789},
      {"99999-12  -0000000", -12, 0},
      {"99999   9876543210", 0, 9876543210},
      // Blanks alone are 0, whatever the bytes before the field; digits
      // with blanks after them are no blank field.
      {"99999             ", 0, 0},
      {"999991  5         ", 1, 5},
      {"99999 1     5     ", 1, 5},
  };
  std::vector<std::string> records;
  for (const Case& c : cases) records.push_back(c.stored);
  TempDir dir;
  table_testing::write_table(dir.file("w.dbf"), 0x03,
                             {{"C", 'C', 5}, {"S", 'N', 3}, {"W", 'N', 10}}, records);
  auto ds = open_table(dir, "W");
  Closer closer{ds};
  EXPECT_EQ(ds->FieldByName("W").DataType(), TFieldType::ftLargeint);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ds->FieldByName("S").AsInteger(), c.small);
    EXPECT_EQ(ds->FieldByName("W").AsInteger(), c.wide);
    ds->Next();
  }
}

// Decimals that end their field are read from its last bytes the same way:
// the value is the one the digits' text gives, sign and all, and any other
// form still reads as before.
TEST(CorvaneDataSetFields, DecimalsReadFromTheEndOfTheirFieldAsTheirText) {
  struct Case {
    const char* stored;  // "99999" (C 5), then N 12 2
    double value;
  };
  const Case cases[] = {
      {"99999    15789.49", 15789.49},    {"99999   -15789.49", -15789.49},
      {"99999      +12.30", 12.30},       {"99999       -0.00", -0.0},
      {"99999123456789.12", 123456789.12}, {"99999  1234.5    ", 1234.5},
      {"99999         .50", 0.5},         {"99999          7.", 7},
      {"99999   0.1234567", 0.1234567},   {"99999  9999999.99", 9999999.99},
  };
  std::vector<std::string> records;
  for (const Case& c : cases) records.push_back(c.stored);
  TempDir dir;
  table_testing::write_table(dir.file("d.dbf"), 0x03, {{"C", 'C', 5}, {"A", 'N', 12, 2}},
                             records);
  auto ds = open_table(dir, "D");
  Closer closer{ds};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const double read = ds->FieldByName("A").AsFloat();
    EXPECT_EQ(read, c.value);
    EXPECT_EQ(std::signbit(read), std::signbit(c.value));
    ds->Next();
  }
}

// The quick read of a decimal from its field's last bytes against the
// general read of the trimmed text: wherever the quick one takes a text, the
// double must be the general one's to the bit (a rounding of its own, such
// as multiplying by a power of 0.1, fails here), and the stored forms of
// numbers must be taken. Each text stands right-aligned in fields of every
// width from its own to 24, after bytes of the record that are digits and
// points (read as part of the field they would make another number).
TEST(CorvaneDataSetFields, DecimalsReadQuicklyAreTheDoublesOfTheirText) {
  auto general = [](std::string_view text, double& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) {  // a blank field
      out = 0;
      return true;
    }
    const std::optional<double> read = platform::text_to_double(text);
    if (read) out = *read;
    return read.has_value();
  };
  auto check = [&](const std::string& text, bool stored_form) {
    for (size_t length = std::max<size_t>(text.size(), 1); length <= 24; ++length) {
      char record[40];
      for (size_t i = 0; i < sizeof record; ++i) record[i] = i % 2 == 0 ? '9' : '.';
      const size_t room = sizeof record;
      char* const end = record + room;
      std::memset(end - length, ' ', length - text.size());
      std::memcpy(end - text.size(), text.data(), text.size());
      const std::string field(end - length, length);
      SCOPED_TRACE("\"" + field + "\"");
      double quick = 12345;
      double expected = 0;
      const bool taken = field_text::decimal_from_end(end, length, room, quick);
      if (taken) {
        ASSERT_TRUE(general(field, expected));
        ASSERT_EQ(std::bit_cast<uint64_t>(quick), std::bit_cast<uint64_t>(expected));
      } else {
        EXPECT_EQ(quick, 12345);  // untouched
      }
      if (stored_form && length >= 2) {
        EXPECT_TRUE(taken);
      }
    }
  };
  // Stored forms: blanks, an optional sign, digits, a point, 0 to 7 digits;
  // 15 digits in all at most; blanks alone.
  const char* stored[] = {"5.500000",
                          "-5.500000",
                          "+12.30",
                          "-0.00",
                          "0.1",
                          ".5",
                          "-.5",
                          "7.",
                          "0.1234567",
                          "9999999.99",
                          "123456789.12",
                          "99999999.9999999",
                          "-9999999.9999999",
                          "0.0000001",
                          "900719925.474099",
                          "1.7976931",
                          "4.9406564",
                          "0.3",
                          "2.675",
                          "1.005",
                          ""};
  for (const char* text : stored) check(text, true);
  // Forms left to the general read, or taken only as it reads them.
  const char* odd[] = {".",
                       "-.",
                       "+.",
                       "-",
                       "+",
                       "5",
                       "-5",
                       "5.5 ",
                       " 5.5  ",
                       "5 .5",
                       "5. 5",
                       "5        ",
                       "5.5             ",
                       "5                ",
                       ".        ",
                       "- 5.5",
                       "+-5.5",
                       "-+5.5",
                       "--5.5",
                       "5.5.5",
                       "5..5",
                       "1.2e3",
                       "1e3",
                       "0x1.8",
                       "inf",
                       "nan",
                       "5.5-",
                       "12345678.12345678",
                       "1234567890123456.5",
                       "0.12345678",
                       "9007199254740993.",
                       "1e0.5",
                       "5,5",
                       "a.5",
                       "5.a"};
  for (const char* text : odd) check(text, false);
  check(std::string("5\0.5", 4), false);
  check(std::string("5.\0", 3), false);
  check(std::string("\0" "5.5", 4), false);
  // Random texts: digits around a point with a sign, some with one byte
  // changed to something odd.
  std::mt19937_64 random(26);
  const char odd_bytes[] = {' ', '.', '-', '+', '0', '9', 'e', '\0'};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int sign = static_cast<int>(random() % 4);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    const int whole = static_cast<int>(random() % 12);
    const int decimals = static_cast<int>(random() % 9);
    for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + random() % 10);
    if (decimals > 0 || random() % 2 == 0) text += '.';
    for (int i = 0; i < decimals; ++i) text += static_cast<char>('0' + random() % 10);
    if (random() % 4 == 0 && !text.empty())
      text[random() % text.size()] = odd_bytes[random() % std::size(odd_bytes)];
    check(text, false);
  }
}

// ---- opening ----

// A row's plain fields read at once, or each alone, give what each field's
// own read gives, value or error, in either code page, for the record of the
// state read (a filter's test reads the record tested, not the one shown).
TEST(CorvaneDataSetFields, PlainValuesReadAtOnceAreTheFieldsOwnReads) {
  // T C 6, S N 4 (ftSmallint), I N 5 (ftInteger), W N 10 (ftLargeint),
  // A N 8 2 (ftFloat).
  const std::vector<std::string> records = {
      "Anna  " "   1" "   12" "        34" "   15.25",
      "      " "    " "     " "          " "        ",
      "Tr\x9Bms " "-999" "-9999" "-123456789" "  -12.50",
      "abc   " "  1x" " 12 3" "9999999999" "1.2.3.4 ",
      "abc2  " "  1 " "   1x" "    123abc" "  7.5abc",
      "  lead" "  +3" "   +7" "       +12" "   +0.50",
      "xxxxxx" "   7" "    8" "1234567891" "12345.67",
  };
  for (const std::string& record : records) ASSERT_EQ(record.size(), 33u) << record;
  TempDir dir;
  table_testing::write_table(dir.file("p.dbf"), 0x03,
                             {{"T", 'C', 6}, {"S", 'N', 4}, {"I", 'N', 5}, {"W", 'N', 10}, {"A", 'N', 8, 2}},
                             records);
  // A value or the error its read raised, as text.
  auto own_read = [](const platform::TField& field) -> std::string {
    try {
      std::string text;
      int64_t whole = 0;
      double number = 0;
      switch (field.DataType()) {
        case TFieldType::ftString: return field.ReadAsString(text) ? "'" + text + "'" : "null";
        case TFieldType::ftFloat: return field.ReadAsFloat(number) ? std::to_string(number) : "null";
        default: return field.ReadAsInteger(whole) ? std::to_string(whole) : "null";
      }
    } catch (const platform::Exception& e) {
      return std::string("error: ") + e.what();
    }
  };
  // All five in one call, or each in a call of its own (the read a scan's
  // expression makes).
  auto at_once = [](TCorvaneDataSet& ds, bool one_a_call = false) {
    std::vector<const platform::TField*> fields;
    for (const char* name : {"T", "S", "I", "W", "A"}) fields.push_back(&ds.FieldByName(name));
    std::vector<platform::TPlainValue> values(fields.size());
    std::vector<std::string> seen;
    try {
      if (one_a_call) {
        for (size_t i = 0; i < fields.size(); ++i) ds.ReadPlainValues(&fields[i], 1, &values[i]);
      } else {
        ds.ReadPlainValues(fields.data(), fields.size(), values.data());
      }
    } catch (const platform::Exception& e) {
      return std::vector<std::string>{std::string("error: ") + e.what()};
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      const platform::TPlainValue& v = values[i];
      switch (fields[i]->DataType()) {
        case TFieldType::ftString:
          seen.push_back(v.has ? "'" + std::string(v.text) + "'" : "null");
          break;
        case TFieldType::ftFloat:
          seen.push_back(v.has ? std::to_string(v.number) : "null");
          break;
        default:
          seen.push_back(v.has ? std::to_string(v.whole) : "null");
          break;
      }
    }
    return seen;
  };
  auto one_by_one = [&](TCorvaneDataSet& ds) {
    std::vector<std::string> seen;
    for (const char* name : {"T", "S", "I", "W", "A"}) {
      seen.push_back(own_read(ds.FieldByName(name)));
      if (seen.back().starts_with("error")) return std::vector<std::string>{seen.back()};
    }
    return seen;
  };
  for (const bool translate : {true, false}) {
    SCOPED_TRACE(translate ? "OEM" : "ANSI");
    TCorvaneDataSet ds;
    ds.SetDatabaseName(dir.path().string());
    ds.SetTableName("p");
    ds.SetTranslateASCII(translate);
    // The filter's test reads the record tested and hides the blank one.
    int tested = 0;
    ds.SetOnFilterRecord([&](platform::TDataSet&, bool& accept) {
      ++tested;
      EXPECT_EQ(at_once(ds, true), one_by_one(ds));
      EXPECT_EQ(at_once(ds), one_by_one(ds));
      accept = ds.FieldByName("T").AsString() != "";
    });
    ds.SetFiltered(true);
    ds.Open();
    int shown = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++shown) {
      SCOPED_TRACE(ds.RecNo());
      const std::vector<std::string> expected = one_by_one(ds);
      EXPECT_EQ(at_once(ds, true), expected);
      EXPECT_EQ(at_once(ds), expected);
      if (ds.RecNo() == 3) {
        EXPECT_EQ(expected[0], translate ? "'Tr\xC2\xA2ms'" : "'Tr\xE2\x80\xBAms'");
      }
    }
    EXPECT_EQ(shown, 6);
    EXPECT_GE(tested, 7);
    ds.Close();
  }
}

// Texts read at once are viewed in the record where every byte is ASCII:
// a text shorter than a word in a field of a word or more is tested in one
// word, the bytes past it masked off. A byte above 0x7F at any place of a
// text of any length, in fields narrower and wider than a word, is decoded
// as the field's own read decodes it; blanks and NULs after a text are none
// of it, a NUL inside one is.
TEST(CorvaneDataSetFields, PlainTextsAreTheFieldsOwnAtEveryLengthAndPlace) {
  std::vector<std::string> records;
  for (std::size_t length = 0; length <= 10; ++length) {
    for (std::size_t high = 0; high <= length; ++high) {
      std::string text(length, 'a');
      if (high < length) text[high] = '\x9B';
      std::string wide = text + std::string(10 - length, high % 2 ? '\0' : ' ');
      std::string narrow = (text + "      ").substr(0, 6);
      records.push_back(wide + narrow + std::string("\x9Bx\0z", 4));
    }
  }
  for (const std::string& record : records) ASSERT_EQ(record.size(), 20u);
  TempDir dir;
  table_testing::write_table(dir.file("t.dbf"), 0x03, {{"W", 'C', 10}, {"N", 'C', 6}, {"Z", 'C', 4}}, records);
  for (const bool translate : {true, false}) {
    SCOPED_TRACE(translate ? "OEM" : "ANSI");
    TCorvaneDataSet ds;
    ds.SetDatabaseName(dir.path().string());
    ds.SetTableName("t");
    ds.SetTranslateASCII(translate);
    ds.Open();
    const std::vector<const platform::TField*> fields = {&ds.FieldByName("W"), &ds.FieldByName("N"),
                                                         &ds.FieldByName("Z")};
    std::vector<platform::TPlainValue> values(fields.size());
    int rows = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++rows) {
      SCOPED_TRACE(ds.RecNo());
      ds.ReadPlainValues(fields.data(), fields.size(), values.data());
      for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string own;
        const bool has = fields[i]->ReadAsString(own);
        ASSERT_EQ(values[i].has, has) << i;
        platform::TPlainValue alone;  // read in a call of its own
        ds.ReadPlainValues(&fields[i], 1, &alone);
        ASSERT_EQ(alone.has, has) << i;
        if (has) {
          EXPECT_EQ(values[i].text, own) << i;
          EXPECT_EQ(alone.text, own) << i;
        }
      }
    }
    EXPECT_EQ(rows, static_cast<int>(records.size()));
  }
}

// A field's place in the record is decided at its first read and kept with
// the field: fields kept across a close read the next table by its own
// layout, and a field whose kind has no reading of its own still reads.
TEST_F(CorvaneTable, PlainReadsFollowTheLayoutOfTheTableOpenNow) {
  TempDir dir;
  table_testing::write_table(dir.file("a.dbf"), 0x03, {{"X", 'N', 5}, {"T", 'C', 4}, {"F", 'N', 6}},
                             {"   12abcd  1.50", "  -7 xy  -2.25"});
  table_testing::write_table(dir.file("b.dbf"), 0x03, {{"T", 'C', 6}, {"F", 'N', 4}, {"X", 'C', 3}},
                             {"lomond 0.5 42", "      -1.0-9 "});
  TCorvaneDataSet ds;
  ds.SetDatabaseName(dir.path().string());
  for (const char* name : {"X", "T", "F"}) {
    const TFieldType type = name[0] == 'X' ? TFieldType::ftInteger
                            : name[0] == 'T' ? TFieldType::ftString
                                             : TFieldType::ftFloat;
    ds.Fields().Add(std::make_unique<platform::TField>(ds, name, type, name[0] == 'T' ? 10 : 0, 0));
  }
  const std::vector<const platform::TField*> fields = {&ds.FieldByName("X"), &ds.FieldByName("T"),
                                                       &ds.FieldByName("F")};
  const auto rows = [&](const char* table) {
    ds.SetTableName(table);
    ds.Open();
    std::vector<std::string> seen;
    std::vector<platform::TPlainValue> values(fields.size());
    for (ds.First(); !ds.Eof(); ds.Next()) {
      ds.ReadPlainValues(fields.data(), fields.size(), values.data());
      const std::string text = values[1].has ? std::string(values[1].text) : "null";
      seen.push_back(std::to_string(values[0].whole) + "/" + text + "/" + std::to_string(values[2].number));
      EXPECT_EQ(values[0].whole, fields[0]->AsInteger());
      EXPECT_EQ(values[1].has ? text : "", fields[1]->AsString());
      EXPECT_EQ(values[2].number, fields[2]->AsFloat());
    }
    ds.Close();
    return seen;
  };
  EXPECT_EQ(rows("a"), (std::vector<std::string>{"12/abcd/1.500000", "-7/xy/-2.250000"}));
  EXPECT_EQ(rows("b"), (std::vector<std::string>{"42/lomond/0.500000", "-9/null/-1.000000"}));
  EXPECT_EQ(rows("a"), (std::vector<std::string>{"12/abcd/1.500000", "-7/xy/-2.250000"}));
}

TEST_F(CorvaneTable, OpeningErrorsAndFolders) {
  TCorvaneDataSet ds;
  EXPECT_EQ(expect_database_error([&] { ds.Open(); }), "Table name missing");
  ds.SetDatabaseName(dir_.path().string() + "/");
  EXPECT_EQ(ds.DatabaseName(), dir_.path().string());
  ds.SetTableName("nothere");
  EXPECT_EQ(expect_database_error([&] { ds.Open(); }),
            "Cannot find file " + dir_.path().string() + "/nothere.DBF");
  EXPECT_FALSE(ds.Active());
  table_testing::write_table(dir_.file("Other.DBF"), 0x03, {{"A", 'C', 1}}, {});
  testing_support::write_file(dir_.file("notes.txt"), "x");
  platform::TStringList names;
  ds.GetTableNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Other.DBF");
  EXPECT_EQ(names[1], "people.dbf");
  // An alias names the folder.
  TCorvaneDataSet::AddAlias("corvane_test_people", dir_.path().string());
  TCorvaneDataSet by_alias;
  by_alias.SetDatabaseName("Corvane_Test_People");
  by_alias.SetTableName("PEOPLE");
  by_alias.Open();
  EXPECT_EQ(by_alias.RecordCount(), 3);
  EXPECT_THROW(by_alias.SetTableName("x"), platform::EDatabaseError);
  by_alias.Close();
}

TEST(CorvaneDataSetOpen, EncipheredTablesNeedTheirKeyAndStatusReachesOnStatus) {
  TempDir dir;
  table_testing::write_table(dir.file("safe.dbf"), 0x03, {{"NAME", 'C', 6}}, {"secret"},
                             "pass1234");
  TCorvaneDataSet ds;
  ds.SetDatabaseName(dir.path().string());
  ds.SetTableName("safe");
  EXPECT_EQ(expect_database_error([&] { ds.Open(); }),
            "No Password for encrypted file " + dir.file("safe.dbf"));
  ds.SetEncryptionKey("pass1234");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "secret");
  EXPECT_THROW(ds.SetEncryptionKey("other"), platform::EDatabaseError);
  std::vector<int32_t> reported;
  ds.OnStatus = [&](int32_t a, int32_t b, int32_t c) { reported = {a, b, c}; };
  ds.DBFHandle()->gsStatusUpdate(-1, 1, 7);
  EXPECT_EQ(reported, (std::vector<int32_t>{-1, 1, 7}));
  ds.Close();
}

// ---- navigation and bookmarks ----

TEST_F(CorvaneTable, NavigationBookmarksAndRecordNumbers) {
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  std::vector<int> seen;
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(ds->RecNo());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  ds->Last();
  EXPECT_EQ(ds->RecNo(), 3);
  ds->Prior();
  EXPECT_EQ(ds->RecNo(), 2);
  const platform::TBookmark second = ds->GetBookmark();
  ds->SetRecNo(3);
  const platform::TBookmark third = ds->GetBookmark();
  EXPECT_EQ(ds->CompareBookmarks(second, third), -1);
  EXPECT_EQ(ds->CompareBookmarks(third, ds->GetBookmark()), 0);
  EXPECT_EQ(ds->CompareBookmarks({}, third), -1);
  EXPECT_TRUE(ds->BookmarkValid(second));
  EXPECT_FALSE(ds->BookmarkValid({0, 0, 0, 0}));
  EXPECT_FALSE(ds->BookmarkValid({4, 0, 0, 0}));
  ds->GotoBookmark(second);
  EXPECT_EQ(ds->RecNo(), 2);
  {
    // The record gone to is read once: a second read would fail.
    ds->SetDBFCache(false);
    platform::fault_seam::Guard guard;
    platform::fault_seam::fail_nth(platform::fault_seam::Op::Read, 2, true);
    ds->GotoBookmark(third);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Cy");
  }
  EXPECT_EQ(expect_database_error([&] {
              ds->GotoBookmark({9, 0, 0, 0});
            }),
            "Bookmark is invalid for table people.DBF");
  EXPECT_TRUE(ds->IsSequenced());
}

// A query takes each row's bookmark as a view of the record buffer: it is
// GetBookmark's in every state (none while a new record is edited, though an
// inserted record's buffer holds the bookmark of the record it stands
// before), and follows the buffer's layout when the dataset opens a table of
// another record length.
TEST_F(CorvaneTable, BookmarksViewedInTheBufferAreGetBookmarks) {
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  const auto number = [](int recno) {
    return std::string{static_cast<char>(recno), '\0', '\0', '\0'};
  };
  const auto check = [&](const std::string& expected, const char* when) {
    SCOPED_TRACE(when);
    std::string_view view = "untouched";
    ASSERT_TRUE(ds->ViewBookmark(view));
    EXPECT_EQ(view, expected);
    const platform::TBookmark bookmark = ds->GetBookmark();
    EXPECT_EQ(std::string(bookmark.begin(), bookmark.end()), expected);
  };
  for (ds->First(); !ds->Eof(); ds->Next()) check(number(ds->RecNo()), "browsing");
  ds->SetRecNo(2);
  ds->Edit();
  check(number(2), "editing record 2");
  ds->Cancel();
  ds->Insert();
  check("", "inserting before record 2");
  ds->Cancel();
  check(number(2), "back on record 2");
  ds->Append();
  check("", "appending");
  ds->Post();
  check(number(4), "on the record appended");
  const platform::TRecordBuffer kept = ds->CurrentRecordBuffer();
  ds->First();
  ds->ShowRecordBuffer(kept.data(), kept.size());
  check(number(4), "record 4 shown from its buffer");
  ds->Close();
  check("", "closed");

  table_testing::write_table(dir_.file("wide.dbf"), 0x03, {{"TEXT", 'C', 300}},
                             {std::string(300, 'a'), std::string(300, 'b')});
  table_testing::write_table(dir_.file("empty.dbf"), 0x03, {{"N", 'N', 3}}, {});
  ds->SetTableName("wide");
  ds->Open();
  ds->Last();
  check(number(2), "the last record of a wider table");
  ds->Close();
  ds->SetTableName("empty");
  ds->Open();
  check("", "an empty table");
}

TEST_F(CorvaneTable, DeletingTheLastVisibleRecordEndsOnThePreviousOne) {
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  ds->Last();
  ds->Delete();
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->SetExactCount(true);
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->First();
  ds->Delete();  // the cursor moves on to the next visible record
  EXPECT_EQ(ds->RecNo(), 2);
  ds->Close();

  ds->SetUseDeleted(true);
  ds->Open();
  EXPECT_TRUE(ds->IsDeleted());
  ds->Recall();
  EXPECT_FALSE(ds->IsDeleted());
  ds->Close();
  EXPECT_EQ(stored_field(path_, 1, "NAME"), "Ann       ");
  GSO_dBaseFld table(path_, "", false, true);
  table.gsGetRec(1);
  EXPECT_FALSE(table.gsDelFlag());
  table.gsGetRec(3);
  EXPECT_TRUE(table.gsDelFlag());
  table.gsCloseDiskFile();
}

TEST_F(CorvaneTable, OpeningFilteredAppliesTheFilterAndTheRecordEvent) {
  auto names = [](TCorvaneDataSet& ds) {
    std::string seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen += ds.FieldByName("NAME").AsString() + ";";
    return seen;
  };
  TCorvaneDataSet ds;
  ds.SetDatabaseName(dir_.path().string());
  ds.SetTableName("people");
  ds.SetFilter("QTY < 1000");
  ds.SetFiltered(true);
  ds.Open();
  EXPECT_FALSE(ds.IsSequenced());
  EXPECT_EQ(names(ds), ";Cy;");
  ds.Close();
  ds.SetFilter("");
  ds.SetOnFilterRecord([](platform::TDataSet& d, bool& accept) {
    accept = d.FieldByName("NAME").AsString() != "Cy";
  });
  ds.Open();
  EXPECT_EQ(names(ds), "Ann;;");
  ds.Close();
  // Both, the filter given to the open dataset: its set is made of the
  // records the event lets show at the time, so one it hid then stays out
  // of the set when it would let it show later.
  bool hide_cy = true;
  ds.SetOnFilterRecord([&](platform::TDataSet& d, bool& accept) {
    accept = !hide_cy || d.FieldByName("NAME").AsString() != "Cy";
  });
  ds.Open();
  ds.SetFilter("QTY < 1000");
  EXPECT_EQ(names(ds), ";");
  hide_cy = false;
  EXPECT_EQ(names(ds), ";");
  ds.Close();
}

// A scan reads each next record in turn without asking whether the
// dataset's record event decides too: it must still ask it of every record
// while the dataset is filtered (hiding the first, a middle or the last
// record, or all of them), also along the set of a filter text (made when
// the dataset opens, before the event hides anything), and never while the
// dataset is not filtered.
TEST_F(CorvaneTable, AScanInTurnAsksTheRecordEventOnlyWhileFiltered) {
  struct Case {
    const char* filter;
    const char* hidden;  // ";" and the names the event hides, each followed by ';'
    bool filtered;
    const char* seen;
  };
  const Case cases[] = {
      {"", ";Ann;", true, ";Cy;"},
      {"", ";;", true, "Ann;Cy;"},
      {"", ";Cy;", true, "Ann;;"},
      {"", ";Ann;;Cy;", true, ""},
      {"", "", true, "Ann;;Cy;"},
      {"", ";Ann;;Cy;", false, "Ann;;Cy;"},
      {"QTY < 1000", ";Cy;", true, ";"},
      {"QTY < 1000", ";;", true, "Cy;"},
      {"QTY < 1000", "", true, ";Cy;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + c.hidden + (c.filtered ? " filtered" : " not filtered"));
    TCorvaneDataSet ds;
    ds.SetDatabaseName(dir_.path().string());
    ds.SetTableName("people");
    int asked = 0;
    std::string hidden;
    ds.SetOnFilterRecord([&](platform::TDataSet& d, bool& accept) {
      ++asked;
      accept = hidden.find(";" + d.FieldByName("NAME").AsString() + ";") == std::string::npos;
    });
    ds.SetFilter(c.filter);
    ds.SetFiltered(c.filtered);
    ds.Open();
    hidden = c.hidden;
    asked = 0;
    std::string seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen += ds.FieldByName("NAME").AsString() + ";";
    EXPECT_EQ(seen, c.seen);
    if (!c.filtered) {
      EXPECT_EQ(asked, 0);
    }
    ds.Close();
  }
}

// NextRecord only reads the next record where the move's other steps would
// do nothing, and moves as Next does where they act (an edit to post,
// scroll events, a table busy): both walks see the same records and events
// and end alike, and leave the same file.
TEST_F(CorvaneTable, NextRecordWalksAsNextDoes) {
  const std::string table_before = testing_support::read_file(path_);
  const struct {
    const char* name;
    bool exclusive;
    // Run on the opened dataset on its first record; `events` counts.
    std::function<void(TCorvaneDataSet&, int& events)> prepare;
  } setups[] = {
      {"plain", false, [](TCorvaneDataSet&, int&) {}},
      {"exclusive", true, [](TCorvaneDataSet&, int&) {}},
      {"a deleted record hidden", false,
       [](TCorvaneDataSet& ds, int&) {
         ds.SetRecNo(2);
         ds.Delete();
         ds.SetUseDeleted(false);
         ds.First();
       }},
      {"the record event hides one", false,
       [](TCorvaneDataSet& ds, int& events) {
         ds.SetOnFilterRecord([&events](platform::TDataSet& d, bool& accept) {
           ++events;
           accept = d.FieldByName("NAME").AsString() != "Cy";
         });
         ds.SetFiltered(true);
         ds.First();
       }},
      {"scroll events", false,
       [](TCorvaneDataSet& ds, int& events) {
         ds.BeforeScroll = [&events](platform::TDataSet&) { events += 100; };
         ds.AfterScroll = [&events](platform::TDataSet&) { ++events; };
       }},
      {"an edit to post", false,
       [](TCorvaneDataSet& ds, int&) {
         ds.Edit();
         ds.FieldByName("NAME").SetAsString("Al");
       }},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.name);
    std::string walks[2], files[2];
    for (const bool next_record : {false, true}) {
      testing_support::write_file(path_, table_before);
      auto ds = open_table(dir_, "people", setup.exclusive);
      Closer closer{ds};
      ds->First();
      int events = 0;
      setup.prepare(*ds, events);
      std::string& seen = walks[next_record ? 1 : 0];
      for (bool more = !ds->Eof(); more;) {
        seen += std::to_string(ds->RecNo()) + ":" + ds->FieldByName("NAME").AsString() + ";";
        if (next_record) {
          more = ds->NextRecord();
          EXPECT_EQ(more, !ds->Eof());
        } else {
          ds->Next();
          more = !ds->Eof();
        }
      }
      // Past the end, a move stays there.
      EXPECT_FALSE(next_record ? ds->NextRecord() : (ds->Next(), !ds->Eof()));
      seen += " events " + std::to_string(events) + (ds->Bof() ? " bof" : "") +
              (ds->State() == platform::TDataSetState::dsBrowse ? "" : " editing");
      ds->Close();
      // The header's count and the records; its stamp of the write's time
      // (from byte 12) may differ.
      const std::string file = testing_support::read_file(path_);
      files[next_record ? 1 : 0] = file.substr(0, 12) + file.substr(32);
    }
    EXPECT_EQ(walks[1], walks[0]);
    EXPECT_TRUE(files[1] == files[0]);
  }
  // A table busy building an index refuses the move either way.
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  ds->First();
  std::string refused[2];
  int step = 0;
  ds->OnStatus = [&](int32_t, int32_t, int32_t) {
    if (step > 0) return;
    ++step;
    refused[0] = expect_database_error([&] { ds->Next(); });
    refused[1] = expect_database_error([&] { ds->NextRecord(); });
  };
  ds->IndexOn("people.cdx", "NAME", "NAME", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
  EXPECT_EQ(refused[0], "Table is busy building an index");
  EXPECT_EQ(refused[1], refused[0]);
}

TEST_F(CorvaneTable, AFilterCancelledInPlaceKeepsTheRecordShown) {
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  ds->SetFilter("QTY < 1000");
  ds->SetFiltered(true);
  ds->Last();
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Cy");
  ds->CancelFilterInPlace();
  EXPECT_FALSE(ds->Filtered());
  // Still on Cy, not back at the first record; Ann, whom the filter hid,
  // is there again before it.
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Cy");
  ds->Prior();
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Ann");
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->CancelFilterInPlace();  // no filter: nothing to do
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Ann");
}

// ---- editing ----

TEST_F(CorvaneTable, TwoDatasetsOnOneTableBehaveAsTwoUsers) {
  auto a = open_table(dir_, "people");
  Closer ca{a};
  auto b = open_table(dir_, "people");
  Closer cb{b};
  a->Edit();
  a->FieldByName("NAME").SetAsString("Anna");
  EXPECT_EQ(expect_database_error([&] { b->Edit(); }), "Record is locked by another user");
  EXPECT_EQ(b->State(), platform::TDataSetState::dsBrowse);
  EXPECT_EQ(expect_database_error([&] { b->Delete(); }), "Record is locked by another user");
  a->Post();
  b->Edit();  // the lock is free again, and the record is read anew
  EXPECT_EQ(b->FieldByName("NAME").AsString(), "Anna");
  b->FieldByName("QTY").SetAsInteger(7);
  b->Post();
  ASSERT_TRUE(a->DBFHandle()->CacheRead);  // the natural order reads in blocks
  a->Edit();
  EXPECT_EQ(a->FieldByName("QTY").AsInteger(), 7);
  EXPECT_EQ(a->FieldByName("NAME").AsString(), "Anna");
  a->Cancel();
  // The record read under the lock is what the block in hand holds now too.
  EXPECT_EQ(a->FieldByName("QTY").AsInteger(), 7);
  EXPECT_EQ(stored_field(path_, 1, "NAME"), "Anna      ");
}

TEST_F(CorvaneTable, PostWritesTheEditedRecordWhereverTheHandlerStands) {
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("Bo");
  ds->DBFHandle()->gsGetRec(3);  // the handler moves elsewhere
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(stored_field(path_, 2, "NAME"), "Bo        ");
  EXPECT_EQ(stored_field(path_, 3, "NAME"), "Cy        ");
}

TEST_F(CorvaneTable, AFailedPostKeepsTheEditAndACancelLosesNothing) {
  auto a = open_table(dir_, "people");
  Closer ca{a};
  a->Edit();
  a->FieldByName("NAME").SetAsString("Lost");
  {
    platform::fault_seam::Guard guard;
    platform::fault_seam::fail_nth(platform::fault_seam::Op::Write, 1, true);
    EXPECT_THROW(a->Post(), platform::Exception);
  }
  EXPECT_EQ(a->State(), platform::TDataSetState::dsEdit);
  EXPECT_EQ(a->FieldByName("NAME").AsString(), "Lost");
  a->Cancel();
  EXPECT_EQ(a->FieldByName("NAME").AsString(), "Ann");
  EXPECT_EQ(stored_field(path_, 1, "NAME"), "Ann       ");
  auto b = open_table(dir_, "people");
  Closer cb{b};
  b->Edit();  // the lock went with the cancel
  b->Cancel();
}

TEST_F(CorvaneTable, AppendAndReadOnly) {
  {
    auto ds = open_table(dir_, "people");
    Closer closer{ds};
    ds->Append();
    ds->FieldByName("NAME").SetAsString("Di");
    ds->FieldByName("BIG").SetAsInteger(123456789012);
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->RecordCount(), 4);
    ds->Append();
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 4);
  }
  EXPECT_EQ(stored_field(path_, 4, "BIG"), "      123456789012");
  TCorvaneDataSet ro;
  ro.SetDatabaseName(dir_.path().string());
  ro.SetTableName("people");
  ro.SetReadOnly(true);
  ro.Open();
  EXPECT_FALSE(ro.CanModify());
  EXPECT_THROW(ro.Edit(), platform::EDatabaseError);
  ro.Close();
}

TEST_F(CorvaneTable, HandlerErrorsKeepTheirOwnMessage) {
  testing_support::write_file(path_, table_testing::table_bytes(0x03, {{"QTY", 'N', 4}}, {"12x4"}));
  auto ds = open_table(dir_, "people");
  Closer closer{ds};
  EXPECT_EQ(expect_database_error([&] { ds->FieldByName("QTY").AsInteger(); }),
            "Invalid numeric value in field people->QTY (12x4)");
}

// ---- memo streams ----

class CorvaneMemo : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("notes.dbf");
    CreateDBFFromList(path_, "", gsDBFTypes::DBaseIII, {"ID;N;3;0", "NOTE;M;10;0"});
    auto ds = open_table(dir_, "notes");
    Closer closer{ds};
    ds->Append();
    ds->FieldByName("ID").SetAsInteger(1);
    ds->FieldByName("NOTE").SetAsString("0123456789");
    ds->Post();
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(CorvaneMemo, ReadsStopAtTheEnd) {
  auto ds = open_table(dir_, "notes");
  Closer closer{ds};
  auto stream = ds->CreateBlobStream(ds->FieldByName("NOTE"), TBlobStreamMode::bmRead);
  char buffer[100];
  EXPECT_EQ(stream->Read(buffer, 100), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(stream->Read(buffer, 100), 0u);
  EXPECT_EQ(stream->Seek(-5, platform::TSeekOrigin::soBeginning), 0);  // never before the start
}

TEST_F(CorvaneMemo, WritesArePendingUntilPostAndCancelDropsThem) {
  auto ds = open_table(dir_, "notes");
  Closer closer{ds};
  platform::TField& note = ds->FieldByName("NOTE");
  ds->Edit();
  {
    auto stream = ds->CreateBlobStream(note, TBlobStreamMode::bmReadWrite);
    stream->Seek(2, platform::TSeekOrigin::soBeginning);
    stream->Write("abc", 3);
    stream->Flush();
  }
  EXPECT_EQ(note.AsString(), "01abc");  // the dataset shows the pending memo
  EXPECT_EQ(stored_memo(path_, 1, 2), "0123456789");
  ds->Cancel();
  EXPECT_EQ(note.AsString(), "0123456789");
  EXPECT_EQ(stored_memo(path_, 1, 2), "0123456789");

  ds->Edit();
  {
    auto stream = ds->CreateBlobStream(note, TBlobStreamMode::bmReadWrite);
    stream->Seek(2, platform::TSeekOrigin::soBeginning);
    stream->Write("abc", 3);
    stream->Seek(3, platform::TSeekOrigin::soEnd);
    stream->Write("z", 1);  // past the end: the gap is zeros
    stream->Flush();
  }
  ds->Post();
  EXPECT_EQ(stored_memo(path_, 1, 2), std::string("01abc\0\0\0z", 9));

  ds->Edit();
  ds->CreateBlobStream(note, TBlobStreamMode::bmWrite)->Flush();  // released without writing
  EXPECT_TRUE(note.IsNull());
  ds->Post();
  EXPECT_TRUE(note.IsNull());
  EXPECT_EQ(stored_memo(path_, 1, 2), "");
  EXPECT_EQ(stored_field(path_, 1, "NOTE"), "          ");
}

TEST_F(CorvaneMemo, WritingStreamsRequireEditingAndMemoTextUsesTheCodePage) {
  auto ds = open_table(dir_, "notes");
  Closer closer{ds};
  platform::TField& note = ds->FieldByName("NOTE");
  EXPECT_EQ(expect_database_error([&] { ds->CreateBlobStream(note, TBlobStreamMode::bmWrite); }),
            "Dataset not in edit or insert mode");
  ds->Edit();
  note.SetAsString("Ärger");
  ds->Post();
  EXPECT_EQ(note.AsString(), "Ärger");
  EXPECT_EQ(stored_memo(path_, 1, 2), "\x8Erger");  // OEM 437
}

}  // namespace

namespace {

TEST(CorvaneDataSetBuffers, RecordsNearTheLargestLengthNeverWrap) {
  TempDir dir;
  // 1 + 65000 + 530 bytes: the buffer with its record info and bookmark
  // passes 65535.
  table_testing::write_table(dir.file("wide.dbf"), 0x03, {{"TEXT", 'C', 65000}, {"TAIL", 'C', 530}},
                             {std::string(64999, 'a') + "z" + "end"});
  auto ds = open_table(dir, "wide");
  Closer closer{ds};
  EXPECT_GT(ds->RecordBufferSize(), 65535u);
  EXPECT_EQ(ds->FieldByName("TEXT").AsString().size(), 65000u);
  EXPECT_EQ(ds->FieldByName("TAIL").AsString(), "end");
  ds->Append();
  ds->FieldByName("TAIL").SetAsString("tail");
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_EQ(ds->FieldByName("TAIL").AsString(), "tail");
  EXPECT_EQ(ds->CompareBookmarks(ds->GetBookmark(), {2, 0, 0, 0}), 0);
}

// A plan's candidate record is shown as a scan shows its next record: read
// as it is now, tested by the view (deleted records, the record filter on
// the candidate's own values), shown with both scroll events, or refused
// with the record shown before kept and the cursor put back there for the
// next move; an edit goes to the record shown, a record another user
// appended is found, and a number past the table is an error.
TEST(CorvaneDataSetRecords, ACandidateIsShownAsAScanShowsIt) {
  TempDir dir;
  handler_test::write_people(dir.file("p.dbf"), {"A", "B", "C", "D", "E", "F", "G"}, {3});
  auto ds = std::make_unique<TCorvaneDataSet>();
  Closer closer{ds};
  ds->SetDatabaseName(dir.path().string());
  ds->SetTableName("p");
  std::string tested, events;
  ds->SetOnFilterRecord([&](platform::TDataSet& d, bool& accept) {
    tested += d.FieldByName("NAME").AsString() + ";";
    accept = d.FieldByName("NAME").AsString() != "E";
  });
  ds->SetFiltered(true);
  ds->SetAutoFlush(true);
  ds->Open();
  ds->BeforeScroll = [&](platform::TDataSet&) { events += "b"; };
  ds->AfterScroll = [&](platform::TDataSet& d) { events += "a" + std::to_string(d.RecNo()); };
  auto name = [&] { return ds->FieldByName("NAME").AsString(); };
  struct Case {
    int record;
    bool shown;
    std::string name, tested, events;
  };
  // Each refused candidate leaves B shown.
  for (const Case& c : std::vector<Case>{{2, true, "B", "B;", "ba2"},
                                         {3, false, "B", "", "b"},
                                         {5, false, "B", "E;", "b"},
                                         {4, true, "D", "D;", "ba4"},
                                         {2, true, "B", "B;", "ba2"}}) {
    SCOPED_TRACE(c.record);
    tested.clear();
    events.clear();
    EXPECT_EQ(ds->SetRecNoIfShown(c.record), c.shown);
    EXPECT_EQ(name(), c.name);
    EXPECT_EQ(ds->RecNo(), c.name == "B" ? 2 : c.record);
    EXPECT_EQ(tested, c.tested);
    EXPECT_EQ(events, c.events);
  }
  // From B after a refused one: the scan goes on from B.
  ASSERT_FALSE(ds->SetRecNoIfShown(5));
  ds->Next();
  EXPECT_EQ(name(), "D");
  ds->Next();
  EXPECT_EQ(name(), "F");
  ASSERT_FALSE(ds->SetRecNoIfShown(3));
  ds->Prior();
  EXPECT_EQ(name(), "D");
  // An edit of a candidate changes that record alone.
  ASSERT_TRUE(ds->SetRecNoIfShown(6));
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("FX");
  ds->Post();
  auto other = open_table(dir, "p");
  Closer other_closer{other};
  other->SetAutoFlush(true);
  std::string names;
  for (other->First(); !other->Eof(); other->Next()) names += other->FieldByName("NAME").AsString() + ";";
  EXPECT_EQ(names, "A;B;D;E;FX;G;");
  other->Append();
  other->FieldByName("NAME").SetAsString("H");
  other->Post();
  EXPECT_TRUE(ds->SetRecNoIfShown(8));
  EXPECT_EQ(name(), "H");
  for (const int beyond : {0, 9}) {
    EXPECT_EQ(expect_database_error([&] { ds->SetRecNoIfShown(beyond); }),
              "Record request beyond range of table");
    EXPECT_EQ(name(), "H");
  }
}

}  // namespace
