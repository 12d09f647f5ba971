/*
 * Checks the lookups between code page names, font charset numbers and code pages, and two
 * decoders that turn bytes into UTF-8, one chosen by charset number and one by encoding name. Each
 * test walks a local table of inputs and expected results, and SCOPED_TRACE names the failing row.
 * The decoders treat bad input differently: by charset an undecodable byte becomes U+FFFD, by name
 * it is dropped.
 */
#include "foundation/charsets.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(CharsetsTest, TableLookups) {
  EXPECT_EQ(CharsetTable().size(), 14u);
  struct ByName {
    const char* name;
    int charset;
  } names[] = {
      {"WINDOWS-1251", 204}, {"windows-1252", 0}, {"Windows-950", 136}, {"windows-874", 222},
      {"", 1},               {"koi8-r", 1},       {"windows-1258", 1},   {"windows-1251 ", 1},
  };
  // Names match in either case but otherwise exactly: the trailing space in "windows-1251 " is
  // enough to miss. A miss gives 1, the default charset, and not an error.
  for (const ByName& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharsetByName(c.name), c.charset);
  }
  struct ByCharset {
    int charset;
    int code_page;
  } pages[] = {{0, 1252}, {1, 0}, {204, 1251}, {130, 1361}, {128, 932}, {136, 950}, {255, 0}};
  // Code page 0 means that no fixed page belongs to the charset, as for 1 and 255 here.
  for (const ByCharset& c : pages) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(CodePageByCharset(static_cast<TFontCharset>(c.charset)), c.code_page);
  }
}

TEST(CharsetsTest, AnsiToWideByCharset) {
  struct Case {
    const char* bytes;
    int charset;
    const char* utf8;
  } cases[] = {
      {"\xC0\xE1\xE2", 204, "Абв"},
      {"caf\xE9 \x80", 0, "café €"},
      {"caf\xE9", 1, "café"},  // the default charset is the ANSI code page
      {"\xE1\xE2", 161, "αβ"},
      {"\xF9", 177, "ש"},
      {"\x82\xA0", 128, "あ"},                // Shift-JIS
      {"\xC4\xE3", 134, "你"},                // GBK
      {"\xB0\xA1", 129, "가"},                // Unified Hangul
      {"\xA4\x40", 136, "一"},                // Big5
      {"\x88\x61", 130, "가"},                // Johab
      {"a\x98z", 204, "a\xEF\xBF\xBDz"},      // 0x98 is undefined in 1251
      {"\x82", 128, "\xEF\xBF\xBD"},          // a lead byte without its trail
      {"", 204, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(AnsiToWideByCharset(c.bytes, static_cast<TFontCharset>(c.charset)), c.utf8);
  }
}

TEST(CharsetsTest, CharsetToWide) {
  struct Case {
    // A std::string because the UTF-16 rows hold NUL bytes: made from the bare literal, "A\0B\0"
    // would end after the A, hence the explicit lengths 4 and 3.
    std::string bytes;
    const char* name;
    const char* utf8;
  } cases[] = {
      {"caf\xC3\xA9", "", "caf\xC3\xA9"},       // no name: unchanged
      {"caf\xE9", "x-unknown", "caf\xE9"},      // no decoder: unchanged
      {"caf\xE9", "cp853", "caf\xE9"},
      {"a\xFF" "b", "utf-8", "ab"},             // rejected input skipped
      {std::string("A\0B\0", 4), "UTF-16", "AB"},
      {std::string("A\0B", 3), "utf-16", "A"},  // a lone last byte skipped
      {"+AOk-", "utf-7", "é"},
      {"\xE9", "ISO-8859-1", "é"},
      {"\xB1", "iso-8859-2", "ą"},
      {"\xA4", "iso-8859-15", "€"},
      {"\xC1", "koi8-r", "а"},
      {"\xA4", "koi8-u", "є"},
      {"\xAE", "koi8-ru", "ў"},
      {"\x80", "windows-1252", "€"},
      {"\xC0", "windows-1251", "А"},
      {"\xD2", "windows-1258", "\xCC\x89"},
      {"\x82", "windows-850", "é"},
      {"\x80", "windows-866", "А"},
      {"\x1B$B$\"\x1B(B", "iso-2022-jp", "あ"},
      {"\x1B$B$\"\x1B(B", "iso-2022-jp1", "あ"},
      {"\x1B$B$\"\x1B(B", "iso-2022-jp2", "あ"},
      {"\x1B$)C\x0E\x30\x21\x0F", "iso2022_kr", "가"},
      {"\xB0\xA1", "cp949", "가"},
      {"\x88\x61", "johab", "가"},
      {"\x82", "cp437", "é"},
      {"\x98", "cp737", "α"},
      {"\x80", "cp1125", "А"},
  };
  // In the utf-7 row, AOk is base64 for the 16 bits 0x00E9, which is é.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CharsetToWide(c.bytes, c.name), c.utf8);
  }
}

}  // namespace
}  // namespace foundation
