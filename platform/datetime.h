// Date-time values as the whole system exchanges them: TDateTime is a double
// counting days since 30 December 1899, the time of day as the fraction. A
// negative value's integer part is the day and the absolute value of its
// fraction the time (-1.25 is 29 December 1899, 06:00). Calendar dates are
// proleptic Gregorian, years 1 to 9999.
//
// The clock behind Now/Date/Time can be replaced for tests.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using TDateTime = double;

constexpr std::int32_t kMSecsPerDay = 24 * 60 * 60 * 1000;
// TDateTime of 0001-01-01 and of 9999-12-31.
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958465.0;

bool IsLeapYear(int year);
// REQUIRES: 1 <= month <= 12.
int DaysInMonth(int year, int month);

// Effect: the date's TDateTime (a whole number). Returns false, leaving
// `result` alone, for a date outside 1-01-01 .. 9999-12-31 or not in the
// calendar.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Throws EConvertError "Invalid argument to date encode" where TryEncodeDate fails.
TDateTime EncodeDate(int year, int month, int day);
// Effect: the calendar date of the value's day (its integer part, the time
// rounded to the millisecond first). Outside the years 1 .. 9999 all three
// are 0.
void DecodeDate(TDateTime value, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day);

// Time of day as a fraction of a day; hour < 24, min < 60, sec < 60, msec < 1000.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Throws EConvertError "Invalid argument to time encode" where TryEncodeTime fails.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Effect: the time of day of the value, rounded to the millisecond.
void DecodeTime(TDateTime value, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec);

// Joins a date (whole number) and a time of day (fraction in [0, 1)) by the
// sign rule above.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// The current local date and time, its date part and its time part.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Replaces the clock behind Now/Date/Time; an empty function restores the
// system clock. For tests.
void SetClockForTesting(std::function<TDateTime()> clock);

// Splits a value into whole days since 1899-12-30 and milliseconds of the day,
// carrying a time that rounds up to a full day into the next day.
struct DayAndTime {
  std::int64_t day;
  std::int32_t msec;
};
DayAndTime SplitDateTime(TDateTime value);

}  // namespace platform
