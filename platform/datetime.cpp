/*
 * Converts between calendar dates, times of day and the day-count double, and supplies the current
 * local time. Encoding checks the fields and then goes through a day number relative to 1970.
 * Decoding takes the opposite path: SplitDateTime first separates days from milliseconds for
 * DecodeDate, DecodeTime and DayOfWeek alike. Now, Date and Time share one replaceable clock
 * function, and the system clock answers while that function is empty.
 */
#include "platform/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/convert_error.h"

namespace platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so the leap day comes last and one formula covers the month
  // lengths. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365, or the last days of an era would run into
  // another year: doe 146096 gives 145999 / 365, which is 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Days from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 25569;

// Built on first use and returned by reference, so SetClockForTesting writes the very object that
// Now reads.
std::function<TDateTime()>& clock_override() {
  static std::function<TDateTime()> clock;
  return clock;
}

TDateTime system_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same reading as `seconds`, so the two cannot straddle a second boundary.
  const auto msec =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // A leap second reads as the last second of the minute.
  const TDateTime time =
      EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                 static_cast<int>(msec < 0 ? 0 : msec));
  return date + time;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  // The month is checked before DaysInMonth uses it as an array index; the order of these tests
  // matters.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  result = static_cast<double>(
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDay);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return result;
}

DayAndTime SplitDateTime(TDateTime value) {
  // The limits are a day wider than the calendar because times on the first day lie below
  // kMinDateTime: -693593.75 is 0001-01-01 18:00. Values beyond them, infinities and NaN become a
  // day just outside the range (NaN the upper one), which DecodeDate turns into zeros.
  if (!std::isfinite(value) || value < kMinDateTime - 1 || value > kMaxDateTime + 1) {
    return {value < 0 ? static_cast<std::int64_t>(kMinDateTime) - 1
                      : static_cast<std::int64_t>(kMaxDateTime) + 1,
            0};
  }
  const double whole = std::trunc(value);
  std::int64_t day = static_cast<std::int64_t>(whole);
  auto msec = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  if (msec >= kMSecsPerDay) {
    msec = 0;
    day += value < 0 ? -1 : 1;
  }
  return {day, static_cast<std::int32_t>(msec)};
}

void DecodeDate(TDateTime value, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day) {
  const DayAndTime split = SplitDateTime(value);
  if (split.day < kMinDateTime || split.day > kMaxDateTime) {
    year = month = day = 0;
    return;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(split.day - kUnixEpochDay, y, m, d);
  year = static_cast<std::uint16_t>(y);
  month = static_cast<std::uint16_t>(m);
  day = static_cast<std::uint16_t>(d);
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
      msec > 999) {
    return false;
  }
  // The largest count, 86399999, fits an int. 06:00 gives 21600000 / 86400000 = 0.25.
  result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, min, sec, msec, result)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return result;
}

void DecodeTime(TDateTime value, std::uint16_t& hour, std::uint16_t& min, std::uint16_t& sec,
                std::uint16_t& msec) {
  std::int32_t ms = SplitDateTime(value).msec;
  hour = static_cast<std::uint16_t>(ms / 3600000);
  ms %= 3600000;
  min = static_cast<std::uint16_t>(ms / 60000);
  ms %= 60000;
  sec = static_cast<std::uint16_t>(ms / 1000);
  msec = static_cast<std::uint16_t>(ms % 1000);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // Before day 0 the time is subtracted, since the fraction counts by its absolute value: day -1
  // at 06:00 is -1.25.
  return date < 0 ? date - time : date + time;
}

int DayOfWeek(TDateTime value) {
  // 1899-12-30 was a Saturday.
  const std::int64_t day = SplitDateTime(value).day;
  // The remainder of a negative day is negative, hence the + 7. Day 0 gives 6 + 1 = 7, Saturday;
  // day -1 gives 5 + 1 = 6, Friday.
  return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

TDateTime Now() { return clock_override() ? clock_override()() : system_now(); }

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  const TDateTime now = Now();
  return now - std::trunc(now);
}

void SetClockForTesting(std::function<TDateTime()> clock) { clock_override() = std::move(clock); }

}  // namespace platform
