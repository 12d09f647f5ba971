// TgsVariant: the comparison rules that index keys and searches rely on,
// the readers across kinds, and the buffer rules.
#include "engine/base/gs_variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/gs_errors.h"
#include "platform/convert_error.h"

using namespace engine;

namespace {

TgsVariant text(std::string_view s) {
  TgsVariant v;
  v.PutString(s);
  return v;
}
TgsVariant binary(std::string_view s) {
  TgsVariant v;
  v.PutBinary(s.data(), static_cast<int32_t>(s.size()));
  return v;
}
TgsVariant number(double d) {
  TgsVariant v;
  v.PutFloat(d);
  return v;
}
TgsVariant date(int32_t d) {
  TgsVariant v;
  v.PutDate(d);
  return v;
}

}  // namespace

TEST(TgsVariant, CompareCases) {
  struct Case {
    TgsVariant self, target;
    int if_partial;
    int want;
    int32_t end_pos;
  };
  const Case cases[] = {
      {text("AB"), text("ABC"), -7, -1, 3},  // proper prefix: IfPartial, reduced to its sign
      {text("AB"), text("ABC"), 0, 0, 3},
      {text("ABC"), text("AB"), 0, 1, 3},  // C against a blank
      {text("AB "), text("AB"), 0, 0, 4},
      {text("AA"), text("AB"), 0, -1, 2},
      {text(""), text(""), 0, 0, 0},
      {text(""), text("A"), 0, -1, 0},
      {text("A"), text(""), 0, 1, 0},
      {TgsVariant(), text("A"), 0, -1, 0},
      {TgsVariant(), text(""), 0, 0, 0},
      {binary("AB"), binary("ABC"), 5, -1, 3},  // binary: shorter is smaller, no IfPartial
      {binary("AC"), binary("AB"), 0, 1, 2},
      {binary("\xFF"), binary("\x01"), 0, 1, 1},  // unsigned bytes
      {number(2.5), number(-1), 0, 1, 0},
      {number(-3), number(-1), 0, -1, 0},
      {date(2451545), date(2451546), 0, -1, 0},
      {binary(std::string("\0\0\0\0\0\0\xF8\x3F", 8)), number(1.0), 0, 1, 0},  // as floats: 1.5 > 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.self.GetHex() + "vs " + c.target.GetHex());
    int32_t end_pos = -99;
    EXPECT_EQ(c.self.Compare(&c.target, end_pos, c.if_partial, nullptr), c.want);
    EXPECT_EQ(end_pos, c.end_pos);
  }
  int32_t end_pos = 0;
  EXPECT_EQ(text("a").Compare(nullptr, end_pos, 0, nullptr), 1);
}

TEST(TgsVariant, CompareThroughCollateTableAndMismatchedKinds) {
  uint8_t fold[256];
  for (int i = 0; i < 256; ++i) fold[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  int32_t end_pos = 0;
  TgsVariant lower = text("abc"), upper = text("ABC");
  EXPECT_EQ(lower.Compare(&upper, end_pos, 0, fold), 0);
  EXPECT_EQ(lower.Compare(&upper, end_pos, 0, nullptr), 1);

  TgsVariant d = date(5);
  try {
    upper.Compare(&d, end_pos, 0, nullptr);
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Variant types mismatch for compare");
  }
}

TEST(TgsVariant, CompareBinOrdersFloatKeysByTheirBytes) {
  // Bytes of transformed sort keys: 0x80.. sorts above 0x3F.. although the
  // doubles they spell compare the other way.
  TgsVariant a = number(0), b = number(0);
  const unsigned char hi[8] = {0, 0, 0, 0, 0, 0, 0, 0x80};
  const unsigned char lo[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  a.PutBinary(hi, 8);
  a.TypeVar = gsvtFloat;
  b.PutBinary(lo, 8);
  b.TypeVar = gsvtFloat;
  int32_t end_pos = 0;
  EXPECT_EQ(a.Compare(&b, end_pos, 0, nullptr), -1);     // -0.0 < 1.0
  EXPECT_EQ(a.CompareBin(&b, end_pos, 0, nullptr), -1);  // 0x00 < 0xF0 at byte 7
  EXPECT_EQ(end_pos, 7);
  EXPECT_EQ(a.TypeVar, gsvtFloat);
}

TEST(TgsVariant, ReadersAcrossKinds) {
  TgsVariant t = text("yes");
  EXPECT_TRUE(t.GetBoolean());
  EXPECT_FALSE(text("no").GetBoolean());
  TgsVariant b;
  b.PutBoolean(true);
  EXPECT_EQ(b.GetString(), "T");
  EXPECT_EQ(b.GetFloat(), 1.0);
  EXPECT_EQ(number(2.75).GetString(), "2.75");
  EXPECT_EQ(number(2.75).GetDate(), 2);
  EXPECT_EQ(number(-2).GetDate(), 0);
  EXPECT_TRUE(number(1.5).GetBoolean());
  EXPECT_FALSE(number(0.5).GetBoolean());
  EXPECT_EQ(text(" 12.5 ").GetFloat(), 12.5);
  EXPECT_THROW(text("x1").GetFloat(), platform::EConvertError);
  EXPECT_EQ(text("20240131").GetDate(), 2460341);
  EXPECT_EQ(date(2460341).GetFloat(), 2460341.0);
  EXPECT_EQ(TgsVariant().GetString(), "");
  EXPECT_EQ(TgsVariant().GetFloat(), 0.0);
  EXPECT_EQ(text("AB").GetHex(), "41 42 ");

  // Short binary values read as zero-padded, never past their end.
  EXPECT_EQ(binary("\x05").GetDate(), 5);
  EXPECT_EQ(binary(std::string("\0\0", 2)).GetFloat(), 0.0);

  char small[3];
  text("ABCDE").GetPChar(small, sizeof small);
  EXPECT_STREQ(small, "AB");
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(binary("ABCDEF").GetBinary(out, 4), out);
  EXPECT_EQ(std::string(out, 4), "ABCD");
  EXPECT_EQ(TgsVariant().GetBinary(out, 4), nullptr);
}

TEST(TgsVariant, AppendPadTrimAndBufferRules) {
  TgsVariant v(16);
  EXPECT_EQ(v.SizeBuf, 16);
  EXPECT_THROW(v.AppendString("x"), ECorvaneError);  // a fresh unknown value
  v.PutBinary("ab", 2);
  v.AppendString("cd");
  EXPECT_EQ(v.TypeVar, gsvtText);
  EXPECT_EQ(v.bytes(), "abcd");
  v.AppendString("");
  EXPECT_EQ(v.bytes(), "abcd");
  v.PutString("A");
  EXPECT_EQ(v.SizeBuf, 16);  // the buffer only grows
  EXPECT_EQ(v.SizeVar, 1);

  TgsVariant d = date(3);
  try {
    d.AppendString("x");
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Variant type is not valid for append");
  }
  EXPECT_EQ(d.GetDate(), 3);
  d.AppendBinary("\x01", 1);
  EXPECT_EQ(d.TypeVar, gsvtBinary);
  EXPECT_EQ(d.SizeVar, 5);

  TgsVariant p = text("AB");
  p.PadR(5);
  EXPECT_EQ(p.bytes(), "AB   ");
  p.PadR(1);
  EXPECT_EQ(p.bytes(), "AB   ");
  p.TrimR();
  EXPECT_EQ(p.bytes(), "AB");
  p.PadL(4);
  EXPECT_EQ(p.bytes(), "  AB");
  TgsVariant blanks = text("  ");
  blanks.TrimR();
  EXPECT_TRUE(blanks.empty());
  TgsVariant upper = text("\xE4" "bc");  // ANSI text
  upper.UpperCase();
  EXPECT_EQ(upper.GetString(),
            "\xC4"
            "BC");

  TgsVariant copy;
  EXPECT_TRUE(copy.Assign(&v));
  EXPECT_EQ(copy.SizeBuf, 16);
  EXPECT_EQ(copy.bytes(), "A");
  EXPECT_FALSE(copy.Assign(nullptr));
  EXPECT_EQ(copy.TypeVar, gsvtUnknown);
  EXPECT_EQ(copy.SizeBuf, 0);
}

// Values short enough to be held inside the variant and longer ones on the
// heap, across the limit: copies, moves and growth keep every byte, a copy
// is a value of its own, a moved-from value is empty, and values moved
// around a growing vector keep their bytes.
TEST(TgsVariant, ShortAndLongValuesCopyMoveAndGrowAlike) {
  const int32_t limit = TgsVariantBytes::kInline;
  for (const int32_t size : {1, 8, limit - 1, limit, limit + 1, 3 * limit}) {
    SCOPED_TRACE(size);
    std::string bytes;
    for (int32_t i = 0; i < size; ++i) bytes += static_cast<char>('a' + i % 26);
    const TgsVariant original = binary(bytes);

    TgsVariant copy = original;
    ASSERT_EQ(copy.bytes(), bytes);
    EXPECT_NE(copy.VarBuf.get(), original.VarBuf.get());
    copy.VarBuf[0] = 'Z';
    EXPECT_EQ(original.bytes(), bytes);

    TgsVariant moved = std::move(copy);
    EXPECT_EQ(moved.bytes(), "Z" + bytes.substr(1));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.SizeBuf, 0);
    EXPECT_EQ(copy.VarBuf.get(), nullptr);
    copy.PutString("again");  // a moved-from value takes a new one
    EXPECT_EQ(copy.bytes(), "again");

    TgsVariant assigned = text("some earlier value longer than the inline room");
    assigned = original;
    EXPECT_EQ(assigned.bytes(), bytes);
    EXPECT_EQ(assigned.SizeBuf, original.SizeBuf);
    assigned = text("x");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.bytes(), "Z" + bytes.substr(1));

    // Growth past the inline room and back to a shorter value.
    TgsVariant grown = binary(bytes);
    grown.AppendBinary(bytes.data(), size);
    grown.AppendBinary(bytes.data(), size);
    EXPECT_EQ(grown.bytes(), bytes + bytes + bytes);
    grown.PutBinary("ab", 2);
    EXPECT_EQ(grown.bytes(), "ab");
    EXPECT_EQ(grown.SizeBuf, 3 * size);  // the room only grows

    // Room made ahead reads zeros, and keeps the bytes already there.
    TgsVariant room(size);
    for (int32_t i = 0; i < size; ++i) EXPECT_EQ(room.VarBuf[static_cast<size_t>(i)], 0);
    room.PutString(bytes);
    room.PadR(size + limit);
    EXPECT_EQ(room.bytes(), bytes + std::string(static_cast<size_t>(limit), ' '));

    std::vector<TgsVariant> many;
    for (int i = 0; i < 40; ++i) many.push_back(binary(bytes + std::to_string(i)));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(many[static_cast<size_t>(i)].bytes(), bytes + std::to_string(i));
  }
}
