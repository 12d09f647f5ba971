/*
 * Checks the conversions between day numbers, month/day/year triples, the eight-character stored
 * form and the displayed form, all through the object that gsDateGlobal returns. Zero stands for
 * an empty date: it is written as eight blanks, and blank, empty or all-zero text is read back as
 * zero. The displayed form follows the platform's format settings, which the parsing test changes
 * as it goes. The last test takes its expected values from the output of a Python script instead
 * of constants.
 */
#include "engine/base/gs_date.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/convert_error.h"
#include "platform/format_settings.h"
#include "tests/support/run_tool.h"

using engine::gsDateGlobal;

TEST(GsDate, StorageFormAndWeekday) {
  const auto& d = gsDateGlobal();
  EXPECT_EQ(d.FJulOffset, 2415019);
  EXPECT_EQ(d.DTOS(2444240), "19800101");
  EXPECT_EQ(d.DTOS(0), "        ");
  // Weekdays count from Sunday as 1, so Tuesday 1 January 1980 gives 3; 0 is left for the empty
  // date.
  EXPECT_EQ(d.DOW(2444240), 3);
  EXPECT_EQ(d.DOW(0), 0);
  EXPECT_EQ(d.MDY2Jul(1, 1, 1980), 2444240);
  EXPECT_THROW(d.MDY2Jul(2, 30, 2000), platform::EConvertError);
  EXPECT_THROW(d.MDY2Jul(1, 1, 0), platform::EConvertError);
}

TEST(GsDate, ParsingStoredAndDisplayedText) {
  platform::ScopedFormatSettings keep;
  const auto& d = gsDateGlobal();
  EXPECT_EQ(d.CTOD("19800101"), 2444240);
  EXPECT_EQ(d.CTOD(""), 0);
  EXPECT_EQ(d.CTOD("        "), 0);
  EXPECT_EQ(d.CTOD("00000000"), 0);
  // An impossible date is an error, not 30 December 1899.
  for (const char* bad : {"20091340", "20090229", "20091232", "00000101", "abc"})
    EXPECT_THROW(d.CTOD(bad), platform::EConvertError) << bad;
  EXPECT_EQ(d.CTOD("20000229"), d.MDY2Jul(2, 29, 2000));

  // A two-digit year in the setting is widened to four digits for display, so the year below
  // appears as 1980 and not 80.
  platform::FormatSettings().ShortDateFormat = "M/d/yy";
  EXPECT_EQ(d.DisplayFormat(), "M/D/YYYY");
  EXPECT_EQ(d.DTOC(2444240), "1/1/1980");
  EXPECT_EQ(d.DTOC(0), "        ");
  platform::FormatSettings().ShortDateFormat = "dd.MM.yy";
  platform::FormatSettings().DateSeparator = '.';
  EXPECT_EQ(d.DTOC(d.MDY2Jul(3, 9, 2021)), "09.03.2021");
  // 1721426 is 1 January of year 1 and 5373484 is 31 December 9999, so the round trip reaches both
  // ends of the range. It runs under the day-first setting made above.
  for (int32_t jul : {2444240, 2415021, 1721426, 5373484, 2459000}) {
    SCOPED_TRACE(jul);
    EXPECT_EQ(d.CTOD(d.DTOC(jul)), jul);
  }
  platform::FormatSettings().ShortDateFormat = "MM/dd";
  EXPECT_EQ(d.DisplayFormat(), "YYYYMM/DD") << "no year at all: put in front";
}

// Day numbers against Python's proleptic Gregorian ordinals (JDN = ordinal
// + 1721425) over the whole range of years, with every month boundary of
// leap and century years.
TEST(GsDate, DayNumbersMatchPythonOrdinalsForYears1To9999) {
  const auto result = testing_support::run_python(R"(
import datetime
days = set()
for y in range(1, 10000, 7):
    for m, dd in ((1, 1), (2, 28), (3, 1), (12, 31)):
        days.add(datetime.date(y, m, dd))
for y in (4, 100, 400, 1600, 1700, 1899, 1900, 2000, 2100, 9996):
    days.add(datetime.date(y, 2, 29) if y % 4 == 0 and (y % 100 or y % 400 == 0) else datetime.date(y, 2, 28))
days.add(datetime.date(9999, 12, 31))
days.add(datetime.date(1, 1, 1))
for d in sorted(days):
    print(d.year, d.month, d.day, d.toordinal() + 1721425, d.isoweekday() % 7 + 1)
)");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto& dates = gsDateGlobal();
  std::istringstream lines(result.out);
  int year, month, day, dow, checked = 0;
  int64_t jdn;
  while (lines >> year >> month >> day >> jdn >> dow) {
    SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day));
    const int32_t jul = dates.MDY2Jul(static_cast<uint16_t>(month), static_cast<uint16_t>(day),
                                      static_cast<uint16_t>(year));
    ASSERT_EQ(jul, jdn);
    uint16_t m, d, y;
    dates.Jul2MDY(jul, m, d, y);
    ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
    ASSERT_EQ(dates.DOW(jul), dow);
    ++checked;
  }
  // The read loop ends quietly on empty or malformed output, so the count proves that it ran: 1429
  // sampled years with four dates each give at least 5716 lines.
  EXPECT_GT(checked, 5000);
}
