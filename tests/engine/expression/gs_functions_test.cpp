// The function library, with the edge cases of each function.
#include "engine/expression/gs_functions.h"

#include <gtest/gtest.h>

#include "engine/base/gs_number_round.h"
#include "platform/format_settings.h"
#include "tests/engine/expression/expression_test_support.h"

using expr_test::eval;
using expr_test::run_cases;

// The third argument of AT picks an occurrence, not a starting position: the third 'a' of banana
// is at 6. LEFT pads a short text to the requested size, but RIGHT returns it as it is. SPACE(1E9)
// fails as syntax because the exponent form is not a number literal, while 2000000000 parses and
// meets the size limit.
TEST(Functions, Text) {
  // Padding never cuts: PADR('abc  ', 2) drops the blanks but keeps all of abc. PADC puts the odd
  // fill character on the right, so three stars split into one and two. STRTRAN with 2, 1 starts
  // at the second match and replaces one. It does not scan its own output, so 'aaa' becomes 'ba'.
  run_cases({
      {"ALLTRIM('  ab  ')", "C:ab"},
      {"LTRIM('  ab ')", "C:ab "},
      {"TRIM(' ab  ')", "C: ab"},
      {"RTRIM(' ab  ')", "C: ab"},
      {"ASC('A')", "N:65"},
      {"ASC('')", "N:0"},
      {"CHR(65)", "C:A"},
      {"CHR(256)", "error: A Byte value is required but invalid"},
      {"CHR(-1)", "error: A Byte value is required but invalid"},
      {"AT('a', 'banana')", "N:2"},
      {"AT('a', 'banana', 3)", "N:6"},
      {"AT('a', 'banana', 4)", "N:0"},  // fewer than 4 occurrences
      {"AT('x', 'banana')", "N:0"},
      {"AT('ana', 'banana', 2)", "N:4"},  // occurrences overlap
      {"AT('', 'banana')", "N:0"},
      {"AT('a', 'banana', 0)", "N:0"},
      {"AT('a', 'banana', 'x')", "N:2"},  // k only from a number
      {"ATC('A', 'banana', 2)", "N:4"},
      {"LEFT('ab', 4)", "C:ab  "},
      {"LEFT('abc', 2)", "C:ab"},
      {"LEFT('abc', 0.01)", "C:"},
      {"LEFT('abc', -5)", "C:"},
      {"RIGHT('abc', 0)", "C:"},
      {"RIGHT('abc', 5)", "C:abc"},
      {"RIGHT('abc', 2)", "C:bc"},
      {"SUBSTR('abcdef', 3, 2)", "C:cd"},
      {"SUBSTR('abcdef', 3)", "C:cdef"},
      {"SUBSTR('abc', 4)", "C:"},
      {"SUBSTR('abc', 0)", "C:"},
      {"SUBSTR('abc', 2, 99)", "C:bc"},
      {"SUBSTR('abc', 2, -1)", "C:"},
      {"LEN('abc  ')", "N:5"},
      {"UPPER('abc\xE9')", "C:ABC\xC9"},  // Windows-1252 bytes
      {"LOWER('ABC')", "C:abc"},
      {"PROPER('hello wORLD-x')", "C:Hello World-X"},
      {"PROPER(\"o'neil\")", "C:O'neil"},
      {"SOUNDEX('Robert')", "C:R163"},
      {"SPACE(3)", "C:   "},
      {"SPACE(-3)", "C:"},
      {"PADL('ab', 5)", "C:   ab"},
      {"PADC('ab', 5, '*')", "C:*ab**"},
      {"PADR('abc  ', 2)", "C:abc"},
      {"PADR('ab', 5, 'xy')", "C:abxyx"},
      {"PADL('ab', 5, 'xy')", "C:xyxab"},
      {"PADL(12, 4)", "C:  12"},
      {"PADL('ab', 5, 1)", "error: A Char value is required but invalid"},
      {"PADL('ab', 5, '')", "error: A Char value is required but invalid"},
      {"PADL()", "error: Value needed for Argument 1 of Pad"},
      {"STRTRAN('aXbXcX', 'X', '-', 2, 1)", "C:aXb-cX"},
      {"STRTRAN('aXbXcX', 'X')", "C:abc"},
      {"STRTRAN('aXbXcX', 'X', '--')", "C:a--b--c--"},
      {"STRTRAN('aaa', 'aa', 'b')", "C:ba"},
      {"STRTRAN('', 'X', 'y')", "C:"},
      {"STRTRAN('abc', '', 'y')", "C:abc"},
      // absurd sizes are refused instead of exhausting memory
      {"SPACE(1E9)", "error: Syntax Error in expression \"SPACE(1E9)\""},
      {"SPACE(2000000000)", "error: Argument for SPACE must be 0 to 1000000"},
      {"LEFT('a', 2000000000)", "error: Argument for LEFT must be 0 to 1000000"},
      {"PADL('a', 2000000000)", "error: Argument for PADL must be 0 to 1000000"},
      {"STR(1, 2000000000)", "error: Argument for STR must be 0 to 1000000"},
  });
}

// MOD cuts both operands to whole numbers and takes the sign of the dividend: 7.9 and 3.9 become 7
// and 3, leaving 1, and MOD(-7, 3) is -1. STR and STRZERO fill the width with asterisks when the
// number does not fit, rather than dropping digits.
TEST(Functions, Numbers) {
  // FV of two payments of 100 at 10% is 100 * 1.1 + 100 = 210. Paying at the start of each period
  // with 1000 already there gives 210 * 1.1 + 1000 * 1.21 = 1441. A zero rate needs the plain sum,
  // 3 * 100 + 50 = 350, since the usual formula divides by the rate. For PV, 2 ^ 2000 is too large
  // for a double, yet the answer must still be 100.
  run_cases({
      {"ABS(-2.5)", "N:2.5"},
      {"INT(-2.7)", "N:-2"},
      {"CEILING(2.1)", "N:3"},
      {"FLOOR(-2.1)", "N:-3"},
      {"MOD(7, -3)", "N:1"},
      {"MOD(-7, 3)", "N:-1"},
      {"MOD(7.9, 3.9)", "N:1"},
      {"MOD(1, 0)", "error: Division by zero"},
      {"ACOS(2)", "error: Argument for ACOS must be -1 to +1"},
      {"ASIN(-1.5)", "error: Argument for ASIN must be -1 to +1"},
      {"ACOS(1)", "N:0"},
      {"LOG(0)", "error: Argument for LOG must be > 0"},
      {"LOG10(-1)", "error: Argument for LOG10 must be > 0"},
      {"LOG10(1000)", "N:3"},
      {"ROUND(RTOD(PI), 6)", "N:180"},
      {"ROUND(DTOR(180), 6)", "N:3.141593"},
      {"ROUND(ATN2(1, -1) * 4 / PI(), 6)", "N:3"},
      {"ROUND(SIN(0) + COS(0) + TAN(0) + ATAN(0), 6)", "N:1"},
      {"PI()", "N:3.141592653589793"},
      {"ROUND(2.675, 2)", "N:2.68"},
      {"ROUND(-2.5)", "N:-3"},
      {"ROUND(2.5, 0)", "N:3"},
      {"ROUND(1234.5, -2)", "N:1200"},
      {"ROUND(1250, -2)", "N:1300"},
      {"ROUND(1.005, 2)", "N:1.01"},
      {"ROUND(7, 'x')", "N:7"},
      {"STR(3.14159, 6, 2)", "C:  3.14"},
      {"STR(123456, 3)", "C:***"},
      {"STR(2.675, 5, 2)", "C: 2.68"},
      {"STR(-2.5, 4)", "C:  -3"},
      {"STR(42)", "C:        42"},
      {"STR(1.5, 3, 5)", "C:***"},
      {"STRZERO(42, 5)", "C:00042"},
      {"STRZERO(-42, 5)", "C:-0042"},
      {"STRZERO(-4.5, 6, 1)", "C:-004.5"},
      {"STRZERO(123456, 3)", "C:***"},
      {"VAL('12.5')", "N:12.5"},
      {"VAL('  -3 ')", "N:-3"},
      {"VAL('abc')", "N:0"},
      {"VAL('')", "N:0"},
      {"ROUND(FV(100, 0.1, 2), 6)", "N:210"},
      {"ROUND(FV(100, 0.1, 2, 1000, 1), 6)", "N:1441"},
      {"FV(100, 0, 3, 50)", "N:350"},
      {"FV(100, -1, 3)", "error: Argument for FV must be > -1"},
      {"FV(100, 0.1, 2, 0, 2)", "error: Argument for FV PaymentTime must be 0 or 1"},
      {"FV(1, 10, 100)", "error: Argument for FV must be (1 + rate) ^ periods <= 1E16"},
      {"ROUND(PV(100, 0.1, 2), 6)", "N:173.553719"},
      {"PV(100, 0, 3, 50)", "N:350"},
      {"ROUND(PV(100, 1, 2000), 6)", "N:100"},
      {"PV(100, 0.1, 2, 0, -2)", "error: Argument for PV PaymentTime must be 0 or 1"},
  });
}

// DESCEND turns a value round so that ascending order becomes descending. A date is taken from
// 5231808, so 2451544 gives 2780264, but an empty date stays empty. A character is taken from 256,
// so 'A' (65) gives 191.
TEST(Functions, DatesLogicalsAndLists) {
  // DOW counts from Sunday as 1, so Tuesday, 1 January 1980, is 3, and 0 is left for an empty
  // date. An empty date still fills its normal width as text: eight blanks from DTOS, ten from
  // DTOC. IIF has no fixed result type, as it takes that of the chosen argument.
  run_cases({
      {"DTOS(CTOD(''))", "C:        "},
      {"EMPTY(CTOD(''))", "L:T"},
      {"DOW(CTOD('19800101'))", "N:3"},
      {"DOW(CTOD(''))", "N:0"},
      {"DTOS({19991231})", "C:19991231"},
      {"DTOC({19991231}, 1)", "C:19991231"},
      {"DTOC({19991231})", "C:12/31/1999"},
      {"DTOC(CTOD(''))", "C:          "},
      {"CTOD('12/31/1999')", "D:2451544"},
      {"DESCEND({19991231})", "D:2780264"},
      {"DESCEND(CTOD('')) = CTOD('')", "L:T"},
      {"DESCEND(5)", "N:-5"},
      {"DESCEND(.T.)", "L:F"},
      {"ASC(DESCEND('A'))", "N:191"},
      {"DATE() > {20200101}", "L:T"},
      {"EMPTY('   ')", "L:T"},
      {"EMPTY(0)", "L:T"},
      {"EMPTY(.F.)", "L:T"},
      {"EMPTY(' a')", "L:F"},
      {"EMPTY({})", "L:T"},
      {"IIF(.T., 'yes', 1)", "C:yes"},
      {"IIF(.F., 'yes', 1)", "N:1"},
      {"IIF(.F., 1/0, 2)", "N:2"},  // only the chosen argument is evaluated
      {"IIF(1, 2, 3)", "error: Boolean needed for Argument 1 of IIF"},
      {"INLIST('b  ', 'a', 'b')", "L:T"},
      {"INLIST(3, 1, 2)", "L:F"},
      {"INLIST(2, 1, 2)", "L:T"},
      {"INLIST()", "L:F"},
      {"BETWEEN(5, 1, 10)", "L:T"},
      {"BETWEEN('b', 'a', 'c')", "L:T"},
      {"BETWEEN(11, 1, 10)", "L:F"},
      {"BETWEEN(5, 'a', 10)", "error: Number needed for Argument 2 of BETWEEN"},
      {"MAX(1, 3, 2)", "N:3"},
      {"MIN('b', 'a', 'c')", "C:a"},
      {"MAX({19991231}, {20000101})", "D:2451545"},
      {"MAX(1, 'a')", "error: All arguments for Max() must be of the same type"},
      {"MAX()", "error: A value is required for Max()"},
      {"MIN()", "error: A value is required for Min()"},
  });
}

TEST(Functions, DefaultStrSizeComesFromTheLink) {
  expr_test::TestLink link;
  // AMOUNT is registered with length 10, so 150.5 is rounded to 151 and gets seven blanks in
  // front.
  link.SetDefaultStrSize(-1);  // the argument's own width
  EXPECT_EQ(eval("STR(AMOUNT)", &link), "C:       151");
  // A positive setting is the width itself: 4 leaves one blank.
  link.SetDefaultStrSize(4);
  EXPECT_EQ(eval("STR(AMOUNT)", &link), "C: 151");
}

TEST(Functions, LocaleDecimalSeparatorInVal) {
  // Declared before the separator changes, so that the comma does not leak into other tests.
  platform::ScopedFormatSettings keep;
  platform::FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(eval("VAL('12,5')"), "N:12.5");
  // The point is no longer part of a number, and VAL gives 0 for the whole text instead of
  // stopping at 12.
  EXPECT_EQ(eval("VAL('12.5')"), "N:0");
}

// The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
// 2.67. Rounding the shortest decimal digits, 2.675, gives 2.68. A negative value that rounds to
// nothing loses its sign, and 999.995 carries into a new digit as 1000.00.
TEST(NumberRounding, ShortestDigitsThenHalfAwayFromZero) {
  struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.675, 2, "2.68"},
      {1.005, 2, "1.01"},
      {-2.675, 2, "-2.68"},
      {0.5, 0, "1"},
      {-0.5, 0, "-1"},
      {0.004, 2, "0.00"},
      {-0.004, 2, "0.00"},
      {999.995, 2, "1000.00"},
      {123.456, 2, "123.46"},
      {1e20, 1, "100000000000000000000.0"},
      {0.0001234, 6, "0.000123"},
      {0, 3, "0.000"},
      {12.5, 0, "13"},
      {1e-300, 2, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(engine::gsFormatFixed(c.value, c.decimals), c.text);
  }
  // The numeric version must agree with the text one. Negative decimals round to the left of the
  // point: -1250 to hundreds is -1300, away from zero, and 0.4 to tens is 0.
  EXPECT_EQ(engine::gsRoundDecimals(2.675, 2), 2.68);
  EXPECT_EQ(engine::gsRoundDecimals(-1250, -2), -1300);
  EXPECT_EQ(engine::gsRoundDecimals(0.4, -1), 0);
}
