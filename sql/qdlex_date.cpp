/*
 * Turns date text into the decimal text of a day count from 1899-12-30, and gives the current
 * local time in the same count with the time of day as a fraction. Date text is split into
 * numbers, which the format's letter order assigns to day, month and year; the result is
 * range-checked before it is converted. Text that fails a step raises EQandorError quoting it
 * whole. Both paths share one calendar conversion, so their numbers compare directly: 1900-01-01
 * is 2.
 */
#include "sql/qdlex_date.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "sql/qd_errors.h"

namespace sql {

namespace {

// Days from 1899-12-30 to the proleptic Gregorian date.
long long days_since_1899(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and shifts no later
  // month.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years, which keeps yoe within 0 to
  // 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569: 1899-12-30 .. 1970-01-01
}

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

int current_year() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

std::string number_text(double value) {
  char buf[32];
  // At most 15 significant digits, so noon on day 45292 reads 45292.5.
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15).ptr;
  return std::string(buf, end);
}

}  // namespace

std::string process_short_date_format() { return "MM/dd/yyyy"; }
char process_date_separator() { return '/'; }

std::string date_literal_number(std::string_view text, std::string_view short_date_format,
                                char separator) {
  const auto invalid = [&]() -> EQandorError {
    return EQandorError("'" + std::string(text) + "' is not a valid date");
  };
  // The order of day, month and year: that of their first letters in the format.
  char order[3] = {'m', 'd', 'y'};
  int parts = 0;
  char found[3];
  for (char c : short_date_format) {
    c = static_cast<char>(c | 0x20);
    if (c != 'd' && c != 'm' && c != 'y') continue;
    bool seen = false;
    // A repeated letter counts once: MM/dd/yyyy gives m, d, y.
    for (int k = 0; k < parts; ++k) seen = seen || found[k] == c;
    if (!seen && parts < 3) found[parts++] = c;
  }
  // A format lacking one of the three letters leaves the default order in place.
  if (parts == 3) {
    for (int k = 0; k < 3; ++k) order[k] = found[k];
  }
  // Up to three numbers separated by the separator, blanks around allowed.
  int values[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (count < 3) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // The four-digit limit also keeps from_chars within the range of int.
    if (i == start || i - start > 4) throw invalid();
    std::from_chars(text.data() + start, text.data() + i, values[count]);
    digits[count] = static_cast<int>(i - start);
    ++count;
    if (i < text.size() && text[i] == separator) {
      ++i;
      continue;
    }
    break;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size() || count < 2) throw invalid();
  int day = 0, month = 0, year = 0, year_digits = 4;
  bool has_year = false;
  int k = 0;
  for (int p = 0; p < 3 && k < count; ++p) {
    // Skipping the year leaves k alone, so with order d, m, y the text 31/12 still gives day 31,
    // month 12.
    if (order[p] == 'y' && count == 2) continue;  // the year may be left out
    if (order[p] == 'd') day = values[k];
    if (order[p] == 'm') month = values[k];
    if (order[p] == 'y') {
      year = values[k];
      year_digits = digits[k];
      has_year = true;
    }
    ++k;
  }
  const int this_year = current_year();
  if (!has_year) {
    year = this_year;
  } else if (year_digits <= 2) {
    // Within 50 years before and after the current year.
    int candidate = this_year / 100 * 100 + year;
    // With 2024 as the current year, 73 stays 2073 while 74 becomes 1974.
    if (candidate < this_year - 50) candidate += 100;
    if (candidate >= this_year + 50) candidate -= 100;
    year = candidate;
  }
  // The month is checked first because days_in_month indexes its table with it.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    throw invalid();
  }
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, days_since_1899(year, month, day)).ptr;
  return std::string(buf, end);
}

std::string now_number() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const double day = static_cast<double>(
      days_since_1899(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  const double time = (local.tm_hour * 3600000.0 + local.tm_min * 60000.0 +
                       local.tm_sec * 1000.0 + static_cast<double>(ms)) /
                      86400000.0;
  return number_text(day + time);
}

}  // namespace sql
