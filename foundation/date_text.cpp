/*
 * Converts date-time values to short attribute text and back. The writer leaves out a part that is
 * zero, so the reader has to work out from a space or a ":" which parts it was given. The helpers
 * report unreadable text by returning false, and parse_attribute_date turns that into a fallback
 * value instead of an error.
 */
#include "foundation/date_text.h"

#include "platform/delphi_format.h"
#include "platform/format_settings.h"

namespace foundation {
namespace {

bool parse_digits(std::string_view text, int& value) {
  // Four digits at most, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool parse_date(std::string_view text, TDateTime& date) {
  int month, day, yy;
  if (text.size() != 6 || !parse_digits(text.substr(0, 2), month) ||
      !parse_digits(text.substr(2, 2), day) || !parse_digits(text.substr(4, 2), yy))
    return false;
  // Two-digit years pivot at 50: "49" gives 2049 and "50" gives 1950.
  return platform::TryEncodeDate(yy < 50 ? 2000 + yy : 1900 + yy, month, day, date);
}

bool parse_time(std::string_view text, TDateTime& time) {
  std::string normalized(text);
  for (char& c : normalized)
    if (c == platform::ReadFormatSettings().TimeSeparator) c = ':';
  const size_t first = normalized.find(':');
  if (first == std::string::npos) return false;
  // Without a second separator this is npos. The minute's length then becomes huge and substr cuts
  // it at the end of the text, so "12:30" reads as 12, 30 and zero seconds.
  const size_t second = normalized.find(':', first + 1);
  int h, n, s = 0;
  const std::string_view view(normalized);
  if (!parse_digits(view.substr(0, first), h) ||
      !parse_digits(view.substr(first + 1, second - first - 1), n) ||
      (second != std::string::npos && !parse_digits(view.substr(second + 1), s)))
    return false;
  return platform::TryEncodeTime(h, n, s, 0, time);
}

}  // namespace

std::string format_attribute_date(TDateTime value) {
  const platform::DayAndTime parts = platform::SplitDateTime(value);
  // Whole seconds decide, so a time part of 400 ms still counts as zero.
  if (parts.msec / 1000 == 0) return platform::FormatDateTime("mmddyy", value);
  if (parts.day == 0) return platform::FormatDateTime("hh:nn:ss", value);
  return platform::FormatDateTime("mmddyy hh:nn:ss", value);
}

TDateTime parse_attribute_date(std::string_view text, TDateTime today) {
  std::string_view date_text, time_text;
  const size_t space = text.find(' ');
  const bool time_only =
      space == std::string_view::npos && text.find(':') != std::string_view::npos;
  if (space != std::string_view::npos) {
    date_text = text.substr(0, space);
    time_text = text.substr(space + 1);
  } else if (time_only) {
    time_text = text;
  } else {
    date_text = text;
  }
  TDateTime date = 0, time = 0;
  // A time-only text keeps day zero and does not get today, which matches what
  // format_attribute_date writes for such a value. Empty text fails parse_date and gives today.
  if (!time_only && !parse_date(date_text, date)) date = today;
  if (!time_text.empty() && !parse_time(time_text, time)) time = 0;
  return platform::ComposeDateTime(date, time);
}

TDateTime current_date() { return platform::Date(); }

}  // namespace foundation
