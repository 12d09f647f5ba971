/*
 * Pins down the exact text that numbers, dates and format strings turn into, what is read back
 * from text, and the wording of the errors. Most tests walk a table of cases and name the running
 * case in a trace, so one failure does not hide the others. The expected texts rest on shared
 * format settings: dot as decimal separator, comma between thousands, month first in dates. Tests
 * that change those settings hold a guard object while they do. The test of dates read from text
 * also pins the clock, because short years and missing years depend on today.
 */
#include "platform/delphi_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/format_settings.h"
#include "tests/support/error_of.h"

using namespace platform;

namespace {

// Bound to EConvertError here so that each check passes just a lambda and compares the error text
// it gets back.
const auto error_of = &testing_support::error_of<EConvertError>;

}  // namespace

// General form keeps 15 significant digits, so 0.1 + 0.2, stored as 0.30000000000000004, prints as
// 0.3. The exponent form starts at 1E15, where a number needs 16 digits before the point, and
// below 0.0001: 0.00001 prints as 1E-5.
TEST(DelphiFormat, FloatToStrGeneral) {
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {0, "0"},
      {3.5, "3.5"},
      {-3.5, "-3.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-10, "-1.5E-10"},
      {36525, "36525"},
      {0.1 + 0.2, "0.3"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FloatToStr(c.value), c.text);
  }
}

// Rounding works on the decimal value, halves away from zero: 1.005 gives 1.01 although the stored
// double lies slightly below it. Precision on %d is a minimum digit count that leaves out the
// sign, so -7 with %.3d is -007.
TEST(DelphiFormat, FormatDirectives) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* text;
  };
  // An explicit index also moves the position for what follows: after %0:s a plain %s takes
  // argument 1, giving "b a b". A star takes its width or precision from the arguments ahead of
  // the value, so 6, 2, 3.14159 print as "3.14" padded to six. String widths and precisions count
  // characters, not UTF-8 bytes. The lowest 64-bit integer is written as a subtraction because its
  // positive literal does not fit the type.
  const Case cases[] = {
      {"%s-%d", {std::string("a"), std::int64_t{5}}, "a-5"},
      {"%5d|%-5d|%.3d", {std::int64_t{42}, std::int64_t{42}, std::int64_t{-7}}, "   42|42   |-007"},
      {"%u %x %.4x", {std::int64_t{7}, std::int64_t{255}, std::int64_t{10}}, "7 FF 000A"},
      {"%f|%.1f|%.0f", {1.005, 2.25, 2.5}, "1.01|2.3|3"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%m|%m", {1234.5, -2.0}, "$1,234.50|($2.00)"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.000123}, "-1.23E-004"},
      {"%g|%g", {0.5, 1e20}, "0.5|1E20"},
      {"%1:s %0:s %s", {std::string("a"), std::string("b")}, "b a b"},
      {"%*d|%-*.*f",
       {std::int64_t{4}, std::int64_t{1}, std::int64_t{6}, std::int64_t{2}, 3.14159},
       "   1|3.14  "},
      {"%.2s|%4s", {std::string("h\xC3\xA9llo"), std::string("\xC3\xA9")}, "h\xC3\xA9|   \xC3\xA9"},
      {"100%% %s", {std::string("x")}, "100% x"},
      {"%d", {std::int64_t{-9223372036854775807 - 1}}, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(Format(c.format, c.args), c.text);
  }
}

TEST(DelphiFormat, StarWidthsAreBounded) {
  // The width comes from data, so it is capped: asking for 10^12 columns yields 100000 characters
  // instead of exhausting memory.
  EXPECT_EQ(Format("%*d", {std::int64_t{1000000000000}, std::int64_t{1}}).size(), 100000u);
  // A negative width from an argument means no padding here; it does not switch to left alignment
  // as a minus sign in the format does.
  EXPECT_EQ(Format("%*d|", {std::int64_t{-5}, std::int64_t{1}}), "1|");
}

// Argument kinds are not converted: %d refuses a floating value and %f refuses an integer, so
// callers must pass the exact type. A missing argument has its own message, apart from the one for
// a bad directive or a wrong kind.
TEST(DelphiFormat, FormatErrors) {
  EXPECT_EQ(error_of([] { Format("%d", {}); }), "No argument for format '%d'");
  EXPECT_EQ(error_of([] { Format("%d", {1.5}); }),
            "Format '%d' invalid or incompatible with argument");
  EXPECT_EQ(error_of([] { Format("%f", {std::int64_t{1}}); }),
            "Format '%f' invalid or incompatible with argument");
  EXPECT_EQ(error_of([] { Format("%s", {true}); }),
            "Format '%s' invalid or incompatible with argument");
  EXPECT_EQ(error_of([] { Format("%k", {std::int64_t{1}}); }),
            "Format '%k' invalid or incompatible with argument");
  EXPECT_EQ(error_of([] { Format("abc %", {}); }),
            "Format 'abc %' invalid or incompatible with argument");
  // The first %s is served and the second finds nothing. The call then fails as a whole, and the
  // message quotes the full format, not the directive that failed.
  EXPECT_EQ(error_of([] { Format("%s %s", {std::string("a")}); }),
            "No argument for format '%s %s'");
}

// Sections apply to positive, negative and zero values in that order. The section is settled after
// rounding: 0.01 under 0.0 becomes zero and takes the third section, and -0.001 under 0.00 loses
// its minus sign. A negative section gets the absolute value, so -5 shows as ($5.00) without a
// second sign.
TEST(DelphiFormat, FormatFloatPictures) {
  // Digits beyond the placeholders go in front of the first one, so 1234567 under 000-00 is
  // 12345-67. In exponent pictures rounding can carry: 9.96 becomes 10.0 and is scaled again to
  // 1.0E+01. The count of integer placeholders sets the scale, hence 12.3E+2 for 1234.5 under
  // 00.0E+0.
  struct Case {
    const char* format;
    double value;
    const char* text;
  } const cases[] = {
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0.00", 0, "0.00"},
      {"0.00", 1.005, "1.01"},
      {"0.00", -0.001, "0.00"},
      {"#.##", 0.5, ".5"},
      {"0.##", 1, "1"},
      {"0.0#", 1.25, "1.25"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"000-00", 12345, "123-45"},
      {"000-00", 1234567, "12345-67"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E-00", 0.00012345, "1.23E-04"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"00.0E+0", 1234.5, "12.3E+2"},
      {"0.0E+00", 9.96, "1.0E+01"},
      {"$#,##0.00;($#,##0.00)", -5, "($5.00)"},
      {"$#,##0.00;($#,##0.00)", 5, "$5.00"},
      {"0.0;-0.0;\"zero\"", 0, "zero"},
      {"0.0;-0.0;'zero'", 0.01, "zero"},
      {"0.0;neg", -2, "neg"},
      {"'#'0", 3, "#3"},
      {"", 2.5, "2.5"},
      {".00", 12.5, "12.50"},
      {"0.00000000000000000000", 0.1, "0.10000000000000000000"},
  };
  for (const Case& c : cases) {
    // The same picture occurs with several values, so the trace names both.
    SCOPED_TRACE(testing::Message() << c.format << " " << c.value);
    EXPECT_EQ(FormatFloat(c.format, c.value), c.text);
  }
}

// The picture keeps its own symbols: comma and dot in "#,##0.00" mark the roles, and the settings
// supply the characters that are printed.
TEST(DelphiFormat, SeparatorsFollowTheSettings) {
  ScopedFormatSettings guard;
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  EXPECT_EQ(Format("%n", {1234.5}), "1.234,50");
  EXPECT_EQ(StrToFloat("2,5"), 2.5);
  // With a comma as decimal separator the dot is refused outright; it is neither skipped as a
  // thousand separator nor read as a decimal point.
  EXPECT_THROW(StrToFloat("2.5"), EConvertError);
}

TEST(DelphiFormat, FormatDateTimeDirectives) {
  // Day, month, hour, minute and second all differ, and several have one digit, so swapped parts
  // and missing zero padding both show up in the text.
  const TDateTime value = EncodeDate(2009, 3, 7) + EncodeTime(14, 5, 9, 42);
  // The letter m is a month unless it follows an hour, which is why "mmddyy hh:nn:ss" begins with
  // 03 while "hh:mm:ss" shows 05. The case of the am/pm marker in the format carries over to the
  // output. An empty format acts like "c".
  struct Case {
    const char* format;
    const char* text;
  } const cases[] = {
      {"yyyy-mm-dd hh:nn:ss", "2009-03-07 14:05:09"},
      {"yyyy-mm-dd hh:nn", "2009-03-07 14:05"},
      {"d/m/yy", "7/3/09"},
      {"dd.mm.yyyy", "07.03.2009"},  // "." is literal; "/" stands for the separator
      {"ddd dddd mmm mmmm", "Sat Saturday Mar March"},
      {"ddddd", "03/07/2009"},
      {"dddddd", "Saturday, March 7, 2009"},
      {"c", "03/07/2009 14:05:09"},
      {"", "03/07/2009 14:05:09"},
      {"h:mm", "14:05"},  // m after h is the minute
      {"hh:mm:ss.zzz z", "14:05:09.042 42"},
      {"h:nn am/pm", "2:05 pm"},
      {"h:nn AMPM", "2:05 PM"},
      {"h a/p", "2 p"},
      {"t|tt", "14:05|14:05:09"},
      {"'yyyy' \"mm\" yyyy", "yyyy mm 2009"},
      {"mmddyy hh:nn:ss", "030709 14:05:09"},
      {"MM/DD/YYYY", "03/07/2009"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatDateTime(c.format, value), c.text);
  }
  // The "c" form leaves the time out when the value has no fraction, so midnight prints as a bare
  // date.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(1999, 12, 31)), "12/31/1999");
  // Half past midnight is hour 0, which a 12-hour clock shows as 12.
  EXPECT_EQ(FormatDateTime("hh am/pm", EncodeTime(0, 30, 0, 0)), "12 am");
  // Day 0 is 1899-12-30 and the fraction is the share of a day, so 0.5 is noon on that date.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", 0.5), "1899-12-30 12:00");
}

// Floating text may have spaces on both sides, integer text only in front. Overflow is an error,
// while underflow is accepted as zero: 1e999 fails, 1e-999 gives 0. A zero mantissa stays zero
// whatever its exponent, so 0.000e400 passes.
TEST(DelphiFormat, TextToNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } const floats[] = {
      {"12", true, 12},    {" -12.5 ", true, -12.5}, {".5", true, 0.5},   {"1.", true, 1},
      {"1e3", true, 1000}, {"1E-2", true, 0.01},     {"+3", true, 3},     {"", false, 0},
      {".", false, 0},     {"1e", false, 0},         {"1,000", false, 0}, {"inf", false, 0},
      {"nan", false, 0},   {"0x10", false, 0},       {"1e999", false, 0}, {"12abc", false, 0},
      {"1e-999", true, 0}, {"0.000e400", true, 0},
  };
  for (const Case& c : floats) {
    SCOPED_TRACE(c.text);
    // No case expects -1, so a call that reports success without storing a result is caught.
    double v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  EXPECT_EQ(error_of([] { StrToFloat("abc"); }), "'abc' is not a valid floating point value");

  EXPECT_EQ(StrToInt(" 42"), 42);
  EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
  // Integers take both hexadecimal prefixes, unlike floating text, where 0x10 is refused.
  EXPECT_EQ(StrToInt("$FF"), 255);
  EXPECT_EQ(StrToInt("0x1f"), 31);
  EXPECT_EQ(StrToInt64("9223372036854775807"), 9223372036854775807);
  // One past the largest 32-bit value must be refused, not wrapped to a negative number.
  EXPECT_EQ(error_of([] { StrToInt("2147483648"); }), "'2147483648' is not a valid integer value");
  EXPECT_EQ(error_of([] { StrToInt("12.9"); }), "'12.9' is not a valid integer value");
  EXPECT_THROW(StrToInt("42 "), EConvertError);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(DelphiFormat, TextToDates) {
  // With today fixed in 2026, a missing year becomes 2026 and the two-digit years have one answer:
  // 75 is 2075, while 77 is 1977.
  SetClockForTesting([] { return EncodeDate(2026, 6, 15); });
  struct Case {
    const char* format;
    const char* text;
    double value;  // 0 = invalid
  } const cases[] = {
      {"MM/dd/yyyy", "12/31/1999", 36525},
      {"MM/dd/yyyy", " 1/2/2000 ", 36527},
      {"MM/dd/yyyy", "12/31/99", 36525},  // window: 1976..2075
      {"MM/dd/yyyy", "1/1/75", EncodeDate(2075, 1, 1)},
      {"MM/dd/yyyy", "1/1/77", EncodeDate(1977, 1, 1)},
      {"MM/dd/yyyy", "6/1", EncodeDate(2026, 6, 1)},
      {"dd/MM/yyyy", "31/12/1999", 36525},
      {"yyyy/MM/dd", "1999/12/31", 36525},
      {"m/d/yyyy", "2/29/2001", 0},
      {"MM/dd/yyyy", "12-31-1999", 0},
      {"MM/dd/yyyy", "12/31/1999x", 0},
      {"MM/dd/yyyy", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.text);
    // Made anew for each case, so one case's date format cannot leak into the next or into the
    // checks after the loop.
    ScopedFormatSettings guard;
    FormatSettings().ShortDateFormat = c.format;
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDate(c.text, v), c.value != 0);
    if (c.value != 0) {
      EXPECT_EQ(v, c.value);
    }
  }
  EXPECT_EQ(StrToDateTime("12/31/1999 12:00"), 36525.5);
  EXPECT_EQ(StrToDateTime("12/31/1999 6:00 PM"), 36525.75);
  EXPECT_EQ(StrToDateTime("06:00"), 0.25);
  // Digits after the dot are a count of milliseconds, not a decimal fraction: ".5" means 5 ms, not
  // 500.
  EXPECT_EQ(StrToTime("12:00:01.5"), EncodeTime(12, 0, 1, 5));
  EXPECT_EQ(StrToTime("12 am"), 0);
  EXPECT_EQ(error_of([] { StrToDate("13/1/2000"); }), "'13/1/2000' is not a valid date");
  EXPECT_EQ(error_of([] { StrToDateTime("x"); }), "'x' is not a valid date and time");
  EXPECT_EQ(error_of([] { StrToTime("25:00"); }), "'25:00' is not a valid time");
  // Round trip through the short date format for the whole calendar's edges.
  for (double day : {-693593.0, 0.0, 36525.0, 2958465.0}) {
    // The outer days are 1/1/0001 and 12/31/9999. The first also shows that year 1 survives the
    // trip and is not widened to 2001 as a two-digit year.
    EXPECT_EQ(StrToDate(DateToStr(day)), day);
  }
  SetClockForTesting(nullptr);
}
