/*
 * Checks comparison, case folding, translation between two character sets, Soundex codes, wildcard
 * matching and thin file calls, with accented letters written as single bytes in hex escapes.
 * Several tests walk a table of inputs and expected results. The Str comparison uses case as a
 * last tie-break where the Text comparison ignores it, and both are expected to answer -1, 0 or 1.
 */
#include "engine/base/gs_locale.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using namespace engine;

TEST(GsLocale, ComparisonsAreThreeWayAndConsistent) {
  EXPECT_EQ(gsCompareText("abc", "ABC"), 0);
  EXPECT_NE(gsCompareStr("abc", "ABC"), 0);
  EXPECT_EQ(gsCompareStr("abc", "ABC"), -1) << "small letters first";
  EXPECT_EQ(gsCompareStr("ABC", "abd"), -1) << "letters decide before case";
  EXPECT_EQ(gsCompareStr("\xE9", "\xC9"), -1) << "accented letters fold too";
  EXPECT_EQ(gsCompareText("\xE9t\xE9", "\xC9T\xC9"), 0);
  // The explicit lengths carry the zero byte into the views; built from the plain literals, both
  // would end after the a.
  EXPECT_EQ(gsCompareStr(std::string_view("a\0b", 3), std::string_view("a\0c", 3)), -1)
      << "zero bytes count";
  // This variant stops at the first zero byte, so x and y are not compared.
  EXPECT_EQ(gsCompareTextZ(std::string_view("ab\0x", 4), std::string_view("AB\0y", 4)), 0);
  EXPECT_EQ(gsCompareText("ab", "abc"), -1);
  EXPECT_EQ(gsCompareText("b", "A"), 1);
}

TEST(GsLocale, CaseAndOemTranslation) {
  EXPECT_EQ(gsUpperCase("m\xFCller \x9A"), "M\xDCLLER \x8A");
  EXPECT_EQ(gsLowerCase("\xC0Z"), "\xE0z");
  // The literal is split because a hex escape takes in every hex digit that follows, and the e
  // would become part of it.
  std::string text =
      "Gr\xFC\xDF"
      "e";
  std::string oem(text.size(), '\0'), back(text.size(), '\0');
  gsAnsiToOem(text.data(), oem.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(oem,
            "Gr\x81\xE1"
            "e");
  gsOemToAnsi(oem.data(), back.data(), static_cast<int32_t>(oem.size()));
  EXPECT_EQ(back, text);
  // Positions are one-based and the sought text comes first, which leaves 0 for not found.
  EXPECT_EQ(gsAnsiPos("CD", "ABCDEF"), 3);
  EXPECT_EQ(gsAnsiPos("X", "ABC"), 0);
}

TEST(GsLocale, Soundex) {
  struct Case {
    const char* text;
    const char* code;
  } cases[] = {{"ROBERT", "R163"},  {"PFISTER", "P236"}, {"EULER", "E460"},
               {"TYMCZAK", "T522"}, {"A", "A000"},       {"", ""},
               {"   ", ""},         {"1ABC", "1120"},    {" robert ", "R163"},
               {"R-O-B", "R100"},   {"BOB", "B100"},     {"ASHCROFT", "A226"}};
  // ASHCROFT gives A226 because the H separates S and C, so both count as 2 before R adds 6; in
  // TYMCZAK the adjacent C and Z count once.
  for (const Case& c : cases) EXPECT_EQ(gsSoundex(c.text), c.code) << c.text;
}

// The pattern is a glob anchored at both ends: not a prefix test, and a
// leading "*" is a wildcard like any other, not "contains".
TEST(GsLocale, MatchWildIsAnAnchoredGlob) {
  struct Case {
    const char* pattern;
    const char* text;
    int expected;
  } cases[] = {
      {"AB?D", "ABCD", 1},
      {"AB?D", "ABCDEF", 0},
      {"AB?D", "XABCD", 0},
      {"*CD", "ABCD", 1},
      {"*CD", "ABCDEF", 0},
      {"AB*", "ABC", 1},
      {"AB*", "AB", 1},
      {"*A*", "A", 1},
      {"*A*", "BAB", 1},
      {"*", "", 1},
      {"", "", 0},
      {"", "A", 0},
      {"A*B*C", "AXXBYYC", 1},
      {"A*B*C", "AXXBYY", 0},
      {"a*", "ABC", 0},
      {"??", "A", 0},
      {"*?", "", 0},
      {"*X*Y*Z", "XYXYXYZ", 1},
      {"A**B", "AB", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gsMatchWild(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
  // Backtracking stays linear on hostile input.
  EXPECT_EQ(gsMatchWild(std::string(200, '*') + "B", std::string(100000, 'A')), 0);
}

TEST(GsLocale, SystemWrappers) {
  testing_support::TempDir dir;
  platform::File file;
  ASSERT_TRUE(file.create(dir.file("f"), platform::FileShare::DenyNone));
  EXPECT_EQ(gsSysWrite(file, "hello", 5, 0), 5);
  char buf[8];
  EXPECT_EQ(gsSysRead(file, buf, 8, 100), 0) << "beyond the end";
  // A read past the end returns 0, while this position, too large for a signed 64-bit offset,
  // returns -2.
  EXPECT_EQ(gsSysRead(file, buf, 8, 0x8000000000000000ull), -2) << "unusable position";
  EXPECT_EQ(gsSysFileSize(file), 5);
  EXPECT_TRUE(gsSysLock(file, 1, 0xEFFFFFFF));
  EXPECT_TRUE(gsSysUnlock(file, 1, 0xEFFFFFFF));
  EXPECT_EQ(gsSysTruncate(file, 2), 0);
  EXPECT_EQ(gsSysFileSize(file), 2);
  EXPECT_TRUE(gsSysFlush(file));
  EXPECT_FALSE(gsSysWinDir().empty());
}

TEST(GsLocale, AccentedLettersSortWithTheirBaseLetter) {
  struct Case {
    const char* a;
    const char* b;
    int str, text;
  } cases[] = {
      {"\xC4rger", "Bach", -1, -1},  // Ä before B
      {"cote", "c\xF4te", -1, -1},   // plain before accented
      {"c\xF4te", "cote", 1, 1},
      {"\xE9t\xE9", "\xC9T\xC9", -1, 0},
      {"a", "B", -1, -1},
      {"9", "a", -1, -1},  // digits before letters
      {"Stra\xDF"
       "e",
       "Strasse", -1, -1},
      {"\x8A"
       "a",
       "Sb", -1, -1},  // Š with S
      {"ab", "AB", -1, 0},
      {"abc", "ABD", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(gsCompareStr(c.a, c.b), c.str);
    EXPECT_EQ(gsCompareStr(c.b, c.a), -c.str);
    // The Text order is tested in one direction only, so the table holds cote and its accented
    // form both ways round.
    EXPECT_EQ(gsCompareText(c.a, c.b), c.text);
  }
}
