/*
 * Checks the conversion between calendar values and a TDateTime, a number whose whole part counts
 * days from 1899-12-30 and whose fraction is the time of day. Known dates are taken both ways,
 * then come rejected input, days before zero, rounding at midnight and a replaceable clock.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include "platform/convert_error.h"

using namespace platform;

TEST(DateTime, EncodeDecodeKnownDates) {
  struct Case {
    int y, m, d;
    double serial;
    int dow;
  };
  // Day 0 is a Saturday, numbered 7, and day 1 a Sunday, numbered 1. The negative serials make
  // sure the weekday stays within 1 to 7 before day 0.
  const Case cases[] = {
      {1899, 12, 30, 0, 7},       {1899, 12, 31, 1, 1},     {1980, 1, 1, 29221, 3},
      {1999, 12, 31, 36525, 6},   {2000, 2, 29, 36585, 3},  {1, 1, 1, -693593, 2},
      {9999, 12, 31, 2958465, 6}, {1600, 3, 1, -109511, 4}, {1899, 12, 29, -1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    std::uint16_t y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
    EXPECT_EQ(DayOfWeek(c.serial), c.dow);
  }
}

TEST(DateTime, InvalidDatesAndTimesAreRejected) {
  TDateTime out = 42;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));  // 1900 is no leap year
  EXPECT_FALSE(TryEncodeDate(2001, 13, 1, out));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, out));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, out));
  EXPECT_FALSE(TryEncodeDate(2001, 4, 31, out));
  // A failed try leaves its output untouched.
  EXPECT_EQ(out, 42);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2100));
  // The inner catch compares the message, then rethrows so that EXPECT_THROW still sees the
  // exception.
  EXPECT_THROW(
      {
        try {
          EncodeDate(2001, 2, 29);
        } catch (const EConvertError& e) {
          EXPECT_STREQ(e.what(), "Invalid argument to date encode");
          throw;
        }
      },
      EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_FALSE(TryEncodeTime(1, 60, 0, 0, out));
}

TEST(DateTime, TimeOfDayRoundTripsAndCarries) {
  const TDateTime t = EncodeTime(13, 45, 30, 250);
  std::uint16_t h, n, s, z;
  DecodeTime(36525 + t, h, n, s, z);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(z, 250);
  // 0.5 is noon of 1899-12-30; negative values keep the time as |fraction|.
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(h, 6);
  std::uint16_t y, m, d;
  DecodeDate(-1.25, y, m, d);
  EXPECT_EQ(d, 29);
  // For a negative day the time is subtracted: -1 with 0.25 gives -1.25, not -0.75, matching the
  // decoding above.
  EXPECT_EQ(ComposeDateTime(-1, 0.25), -1.25);
  // A time that rounds to a full day belongs to the next day at midnight.
  DecodeDate(36525.9999999999, y, m, d);
  // The value is about 9 microseconds short of midnight. Date and time must round alike, or the
  // result would be midnight of the wrong day.
  DecodeTime(36525.9999999999, h, n, s, z);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 0);
  // Outside the calendar everything decodes as zero rather than garbage.
  DecodeDate(1e12, y, m, d);
  EXPECT_EQ(y, 0);
}

TEST(DateTime, ClockCanBeReplaced) {
  SetClockForTesting([] { return 36525.75; });
  EXPECT_EQ(Now(), 36525.75);
  EXPECT_EQ(Date(), 36525);
  EXPECT_EQ(Time(), 0.75);
  // Null brings the real clock back; otherwise later tests in the same process would keep the
  // fixed time.
  SetClockForTesting(nullptr);
  EXPECT_GT(Now(), 40000);  // after 2009
}
