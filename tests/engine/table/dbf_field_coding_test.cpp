/*
 * Checks how field values turn into record bytes and back. One test maps a type letter and table
 * version to a coding; the others encode into a small buffer, compare its raw bytes and decode
 * them again. The buffer is reused within a test, so a decode depends on the encode just before
 * it.
 */
#include "engine/table/dbf_field_coding.h"

#include <gtest/gtest.h>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "platform/convert_error.h"

using namespace engine;

TEST(DbfFieldCoding, CodingByTypeAndVersion) {
  // The version decides as much as the letter: 'B' is a text memo at 0x8B but a double at 0x30,
  // and 'I' is an integer at 0x30 but falls back to Text at 0x03.
  struct Case {
    char type;
    uint8_t version;
    TgsFieldCoding coding;
  } cases[] = {
      {'C', 0x03, TgsFieldCoding::Text},       {'D', 0x8B, TgsFieldCoding::Date},
      {'L', 0x30, TgsFieldCoding::Logical},    {'F', 0xF5, TgsFieldCoding::Number},
      {'M', 0x83, TgsFieldCoding::MemoText},   {'M', 0x30, TgsFieldCoding::MemoBinary},
      {'G', 0x30, TgsFieldCoding::MemoBinary}, {'B', 0x8B, TgsFieldCoding::MemoText},
      {'B', 0x30, TgsFieldCoding::Double},     {'I', 0x03, TgsFieldCoding::Text},
      {'I', 0x30, TgsFieldCoding::Integer},    {'T', 0x30, TgsFieldCoding::DateTime},
      {'Y', 0x30, TgsFieldCoding::Currency},   {'Y', 0xF5, TgsFieldCoding::Text},
      {'V', 0x30, TgsFieldCoding::Text},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gsFieldCoding(c.type, c.version), c.coding) << c.type << int(c.version);
}

TEST(DbfFieldCoding, TextNumbersAndLogicals) {
  char buf[12];
  gsPutText("Alice", buf, 8);
  EXPECT_EQ(std::string(buf, 8), "Alice   ");
  gsPutText("truncated text", buf, 4);
  EXPECT_EQ(std::string(buf, 4), "trun");

  gsEncodeNumber(-3.14159, 2, buf, 8, "AMOUNT");
  EXPECT_EQ(std::string(buf, 8), "   -3.14");
  EXPECT_EQ(gsDecodeNumber(std::string_view(buf, 8), "AMOUNT"), -3.14);
  EXPECT_EQ(gsDecodeNumber("        ", "AMOUNT"), std::nullopt);
  // 123456.00 needs nine characters and the field has eight. A number that does not fit is
  // refused, where text is cut to the width.
  EXPECT_THROW(gsEncodeNumber(123456.0, 2, buf, 8, "AMOUNT"), ECorvaneError);
  try {
    gsEncodeNumber(1e9, 0, buf, 5, "AMOUNT");
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "numeric value too big in field AMOUNT");
  }
  // Blanks decode to no value, but these must throw; ADD_FAILURE reports one that is quietly
  // accepted.
  for (const char* bad : {" 1.2.3", "  12abc", "*****", "  1,5", " inf"}) {
    try {
      gsDecodeNumber(bad, "AMOUNT");
      ADD_FAILURE() << bad;
    } catch (const ECorvaneError& e) {
      EXPECT_STREQ(e.what(), "Invalid numeric value in field AMOUNT");
    }
  }
  for (char c : std::string("TtYyJj")) EXPECT_TRUE(gsLogicalValue(c)) << c;
  // The length 7 keeps the final NUL in the string; without it the constructor would stop there
  // and NUL would go untested.
  for (char c : std::string("FfNn ?\0", 7)) EXPECT_FALSE(gsLogicalValue(c)) << int(c);
  EXPECT_EQ(gsLogicalChar(true), 'T');
}

TEST(DbfFieldCoding, DatesAndMemoBlocks) {
  char buf[10];
  gsEncodeDate(2444240, buf);
  EXPECT_EQ(std::string(buf, 8), "19800101");
  EXPECT_EQ(gsDecodeDate("19800101"), 2444240);
  gsEncodeDate(0, buf);
  EXPECT_EQ(gsDecodeDate(std::string_view(buf, 8)), 0);
  EXPECT_THROW(gsDecodeDate("19801301"), platform::EConvertError);

  ASSERT_TRUE(gsEncodeMemoBlock(42, buf, 10, false));
  EXPECT_EQ(std::string(buf, 10), "        42");
  EXPECT_EQ(gsDecodeMemoBlock(std::string_view(buf, 10), false), 42u);
  // Block 0 is written as blanks, and a written 0 reads back as 0 too. Text that is no number
  // gives nullopt, not an exception.
  ASSERT_TRUE(gsEncodeMemoBlock(0, buf, 10, false));
  EXPECT_EQ(std::string(buf, 10), "          ");
  EXPECT_EQ(gsDecodeMemoBlock("         0", false), 0u);
  EXPECT_EQ(gsDecodeMemoBlock("   abc    ", false), std::nullopt);
  EXPECT_FALSE(gsEncodeMemoBlock(123456, buf, 4, false));
  ASSERT_TRUE(gsEncodeMemoBlock(0x01020304, buf, 4, true));
  EXPECT_EQ(std::string(buf, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(gsDecodeMemoBlock(std::string_view(buf, 4), true), 0x01020304u);
  // Four spaces in the binary form read as 0, not as 0x20202020.
  EXPECT_EQ(gsDecodeMemoBlock("    ", true), 0u);
}

TEST(DbfFieldCoding, BinaryFieldsOfFoxTables) {
  char buf[8];
  gsEncodeInteger(-2, buf);
  EXPECT_EQ(std::string(buf, 4), "\xFE\xFF\xFF\xFF");
  EXPECT_EQ(gsDecodeInteger(buf), -2);
  gsEncodeCurrency(-123456789, buf);
  EXPECT_EQ(gsDecodeCurrency(buf), -123456789);
  gsEncodeDouble(0.1, buf);
  EXPECT_EQ(gsDecodeDouble(buf), 0.1);
  gsEncodeDateTime({2444240, 3600000}, buf);
  // 2444240 is 0x254BD0 and 3600000 is 0x36EE80, each stored in four bytes, low byte first. The
  // explicit length keeps the zero bytes in the comparison.
  EXPECT_EQ(std::string(buf, 8), std::string("\xD0\x4B\x25\x00\x80\xEE\x36\x00", 8));
  const TgsDateTimeValue v = gsDecodeDateTime(buf);
  EXPECT_EQ(v.jul, 2444240);
  EXPECT_EQ(v.msec, 3600000);
  EXPECT_TRUE(gsDecodeDateTime(std::string(8, '\0').data()).empty());
}
