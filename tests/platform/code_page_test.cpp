// The code page and case tables against Python's codecs, byte by byte.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "tests/support/run_tool.h"

using platform::CodePage;

namespace {

// For each page and byte: code point (-1 when Python leaves it undefined),
// upper byte, lower byte, and the byte in the other page ('?' when absent).
const char* kScript = R"(
import sys
pages = {'ansi': 'cp1252', 'oem': 'cp437'}
other = {'ansi': 'cp437', 'oem': 'cp1252'}
def byte_of(ch, cp, fallback):
    try:
        b = ch.encode(cp)
        return b[0] if len(b) == 1 else fallback
    except UnicodeEncodeError:
        return fallback
for name, cp in pages.items():
    for b in range(256):
        try:
            ch = bytes([b]).decode(cp)
        except UnicodeDecodeError:
            print(name, b, -1, b, b, ord('?'))
            continue
        up, lo = ch.upper(), ch.lower()
        u = byte_of(up, cp, b) if len(up) == 1 else b
        l = byte_of(lo, cp, b) if len(lo) == 1 else b
        print(name, b, ord(ch), u, l, byte_of(ch, other[name], ord('?')))
)";

}  // namespace

// Python supplies the expected values, one line of six columns per page and byte, so no second
// copy of the tables is kept here. The test needs a Python that the helper can run.
TEST(CodePage, MatchesPythonCodecsForAll256Bytes) {
  const auto result = testing_support::run_python(kScript);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::istringstream lines(result.out);
  std::string page;
  int checked = 0;
  long byte, code, upper, lower, other;
  // Extraction stops at the end of the output and equally at a malformed line; the count after the
  // loop tells the two apart.
  while (lines >> page >> byte >> code >> upper >> lower >> other) {
    const CodePage cp = page == "ansi" ? CodePage::Ansi1252 : CodePage::Oem437;
    const auto b = static_cast<unsigned char>(byte);
    SCOPED_TRACE(page + " byte " + std::to_string(byte));
    // A defined byte must convert both ways. An undefined one, such as 0x81 in cp1252, has only
    // the forward direction checked and must give 0x81 itself.
    if (code >= 0) {
      EXPECT_EQ(static_cast<long>(platform::to_unicode(cp, b)), code);
      EXPECT_EQ(platform::from_unicode(cp, static_cast<char32_t>(code)), b);
      char in = static_cast<char>(b), out = 0;
      (page == "ansi" ? platform::ansi_to_oem : platform::oem_to_ansi)(&in, &out, 1);
      // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
      // negative numbers.
      EXPECT_EQ(static_cast<unsigned char>(out), other);
    } else {
      EXPECT_EQ(static_cast<long>(platform::to_unicode(cp, b)), byte)
          << "undefined byte stands for itself";
    }
    // This also covers undefined bytes, for which the script prints the byte itself as both cases.
    // The same holds when the other case is longer than one character or absent from the page.
    EXPECT_EQ(platform::upper_byte(cp, b), upper);
    EXPECT_EQ(platform::lower_byte(cp, b), lower);
    ++checked;
  }
  // Two pages of 256 bytes; a lower count means the output ended early.
  EXPECT_EQ(checked, 512);
}

TEST(CodePage, SharedCharactersSurviveTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    char oem, back;
    platform::ansi_to_oem(&in, &oem, 1);
    // '?' marks a character without a counterpart, so it is skipped unless the input was '?'
    // itself, which must survive.
    if (oem == '?' && in != '?') continue;  // not in 437
    platform::oem_to_ansi(&oem, &back, 1);
    EXPECT_EQ(back, in) << b;
  }
}

TEST(CodePage, Utf8Conversions) {
  EXPECT_EQ(platform::decode_to_utf8(CodePage::Oem437, "\x81\xE1"), "\xC3\xBC\xC3\x9F");  // üß
  // The euro sign has byte 0x80 in this page. The second character has none, and its three UTF-8
  // bytes together become a single '?'.
  EXPECT_EQ(platform::encode_from_utf8(CodePage::Ansi1252, "\xE2\x82\xAC\xE4\xB8\xAD"),
            "\x80?");  // €中
  // 0xFF cannot occur in UTF-8, and 0xC3 is a lead byte with nothing after it; each costs one '?'
  // and the letters around them stay. The literal is split because "\xFFb" would be read as one
  // longer hex escape.
  EXPECT_EQ(platform::encode_from_utf8(CodePage::Ansi1252,
                                       "a\xFF"
                                       "b\xC3"),
            "a?b?")
      << "malformed";
  // 0xDF stays because its uppercase form is not a single character, while 0xFF becomes 0x9F, so
  // the case pairs are not a fixed distance apart.
  EXPECT_EQ(platform::to_upper(CodePage::Ansi1252,
                               "stra\xDF"
                               "e \xE9\xFF"),
            "STRA\xDF"
            "E \xC9\x9F");
}

TEST(NumberText, ParsesAndPrintsWithoutTheLocale) {
  EXPECT_EQ(platform::text_to_int("-42"), -42);
  EXPECT_EQ(platform::text_to_int("+7"), 7);
  // The whole text must be a number: blanks and trailing characters are refused, and so is a value
  // too large for 64 bits.
  for (const char* bad : {"", " 1", "1x", "0x10", "99999999999999999999", "-"})
    EXPECT_FALSE(platform::text_to_int(bad)) << bad;
  EXPECT_EQ(platform::text_to_double("1.5e3"), 1500.0);
  EXPECT_EQ(platform::text_to_double(".5"), 0.5);
  EXPECT_EQ(platform::text_to_double("-2."), -2.0);
  // A point needs a digit on at least one side: ".5" and "-2." pass, "." and "-." do not. Names
  // such as "inf" are refused too.
  for (const char* bad : {"", "inf", "nan", "1,5", "1.5 ", "-", "e5", ".", "-.", "1.2.3", "1-"})
    EXPECT_FALSE(platform::text_to_double(bad)) << bad;
  // Comparing with == would not do, since -0.0 equals 0.0.
  EXPECT_TRUE(std::signbit(*platform::text_to_double("-0.00")));
  // 2.5 is exact in binary, so the tie goes to the even digit. 1.005 is stored slightly below its
  // decimal text and therefore gives "1.00".
  EXPECT_EQ(platform::double_to_fixed(2.5, 0), "2");  // decimal text of the binary value
  EXPECT_EQ(platform::double_to_fixed(1.005, 2), "1.00");
  EXPECT_EQ(platform::double_to_fixed(-0.0001, 2), "0.00") << "no negative zero";
  EXPECT_EQ(platform::double_to_fixed(-12.345, 1), "-12.3");
  EXPECT_EQ(platform::double_to_text(0.1), "0.1");
}

// Plain decimals take a shortcut past from_chars: it must give the same
// double for every text, at the edges of its reach too (2^53, 22 decimals,
// 19 characters) and beyond them.
TEST(NumberText, PlainDecimalsReadAsFromChars) {
  // 9007199254740993 is 2^53 + 1, which no double holds; it has to round to the even neighbour,
  // 9007199254740992.
  std::vector<std::string> texts = {"9007199254740992",     "9007199254740993",  "0.1",
                                    "0.3",                  "123456.789",        "-98765.4321",
                                    "0.0000000000000000000001", "1.00000000000000000000001",
                                    "000000000000000000001", "18446744073709551615", "7.",
                                    "-0.5",                 "99999999999999999.9"};
  // The fixed seed yields the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(53);
  for (int i = 0; i < 20000; ++i) {
    std::string t = random() % 4 == 0 ? "-" : "";
    const int width = 1 + static_cast<int>(random() % 19);
    // The point may fall before any digit or nowhere: with width 3, 0 gives ".ddd", 1 and 2 split
    // the digits, and 3 and 4 are never reached by the loop, leaving an integer.
    const int point = static_cast<int>(random() % (width + 2));
    for (int d = 0; d < width; ++d) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double expected = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
    // Without the check that all characters were consumed, the expected value could be that of a
    // mere prefix.
    ASSERT_TRUE(r.ec == std::errc() && r.ptr == t.data() + t.size()) << t;
    const auto got = platform::text_to_double(t);
    ASSERT_TRUE(got) << t;
    // Comparing bits also tells -0.0 from 0.0, which a text such as "-0" can produce.
    EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(expected)) << t;
  }
}
