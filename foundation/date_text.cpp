#include "foundation/date_text.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "foundation/graphics_utils.h"

namespace foundation {
namespace {

namespace chr = std::chrono;

// Days between 1899-12-30 and 1970-01-01.
constexpr int kUnixEpochOffset = 25569;

int parse_digits(std::string_view text, bool& ok) {
  if (text.empty()) ok = false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      ok = false;
      return 0;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

bool parse_date(std::string_view text, TDateTime& date) {
  if (text.size() != 6) return false;
  bool ok = true;
  const int month = parse_digits(text.substr(0, 2), ok);
  const int day = parse_digits(text.substr(2, 2), ok);
  const int yy = parse_digits(text.substr(4, 2), ok);
  if (!ok) return false;
  const chr::year_month_day ymd{chr::year(yy < 50 ? 2000 + yy : 1900 + yy),
                                chr::month(static_cast<unsigned>(month)),
                                chr::day(static_cast<unsigned>(day))};
  if (!ymd.ok()) return false;
  date = chr::sys_days(ymd).time_since_epoch().count() + kUnixEpochOffset;
  return true;
}

bool parse_time(std::string_view text, TDateTime& time) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  bool ok = true;
  const int h = parse_digits(text.substr(0, first), ok);
  const int n = parse_digits(text.substr(first + 1, second - first - 1), ok);
  const int s = second == std::string_view::npos ? 0 : parse_digits(text.substr(second + 1), ok);
  if (!ok || h > 23 || n > 59 || s > 59) return false;
  time = (h * 3600 + n * 60 + s) / 86400.0;
  return true;
}

}  // namespace

std::string format_attribute_date(TDateTime value) {
  const double day_part = std::floor(value);
  const int64_t seconds =
      std::llround((value - day_part) * 86400.0) % 86400;  // a time rounding up to midnight is 0
  const chr::year_month_day ymd{
      chr::sys_days(chr::days(static_cast<int64_t>(day_part) - kUnixEpochOffset))};
  const std::string date = Pad2(static_cast<unsigned>(ymd.month())) +
                           Pad2(static_cast<unsigned>(ymd.day())) +
                           Pad2(((static_cast<int>(ymd.year()) % 100) + 100) % 100);
  const std::string time =
      Pad2(seconds / 3600) + ":" + Pad2(seconds / 60 % 60) + ":" + Pad2(seconds % 60);
  if (seconds == 0) return date;
  if (day_part == 0) return time;
  return date + " " + time;
}

TDateTime parse_attribute_date(std::string_view text, TDateTime today) {
  std::string_view date_text, time_text;
  const size_t space = text.find(' ');
  if (space != std::string_view::npos) {
    date_text = text.substr(0, space);
    time_text = text.substr(space + 1);
  } else if (text.find(':') != std::string_view::npos) {
    time_text = text;
  } else {
    date_text = text;
  }
  TDateTime date = 0, time = 0;
  if (!date_text.empty() || space != std::string_view::npos || time_text.empty()) {
    if (!parse_date(date_text, date)) date = today;
  }
  if (!time_text.empty() && !parse_time(time_text, time)) time = 0;
  return date + time;
}

TDateTime current_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const chr::year_month_day ymd{chr::year(local.tm_year + 1900),
                                chr::month(static_cast<unsigned>(local.tm_mon + 1)),
                                chr::day(static_cast<unsigned>(local.tm_mday))};
  return chr::sys_days(ymd).time_since_epoch().count() + kUnixEpochOffset;
}

}  // namespace foundation
