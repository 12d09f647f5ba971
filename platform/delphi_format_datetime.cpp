// Date-time to text (FormatDateTime) and text to date-time (StrToDate,
// StrToTime, StrToDateTime) under the process-wide settings.
#include <cmath>
#include <string>

#include "platform/delphi_format.h"
#include "platform/format_settings.h"

namespace platform {
namespace {

// Changes ASCII letters only, so the bytes of UTF-8 text pass through untouched and the C locale
// plays no part.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// REQUIRES: pos <= text.size(); otherwise the unsigned subtraction wraps and the loop reads past
// the text.
bool starts_with_ignore_case(std::string_view text, std::size_t pos, std::string_view prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (upper(text[pos + i]) != upper(prefix[i])) return false;
  }
  return true;
}

// `width` is a minimum; a longer number is kept whole.
std::string padded(int value, int width) {
  std::string digits = std::to_string(value);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  return digits;
}

// The decoded value. Year, month and day are all 0 outside the years 1 to 9999, while day_of_week
// stays within 1 to 7.
struct Parts {
  std::uint16_t year, month, day, hour, min, sec, msec;
  int day_of_week;
};

// Decodes one value up front, then writes it under a format. append may call itself for formats
// held in the settings, with every level adding to the same out_, and take hands over the finished
// text.
class DateTimeFormatter {
 public:
  // All three calls go through SplitDateTime, so date, time and weekday agree on the same rounding
  // to the millisecond.
  explicit DateTimeFormatter(TDateTime value) {
    DecodeDate(value, parts_.year, parts_.month, parts_.day);
    DecodeTime(value, parts_.hour, parts_.min, parts_.sec, parts_.msec);
    parts_.day_of_week = DayOfWeek(value);
  }

  // `level` is the nesting depth, 0 for the caller's format. Tokens that expand a format from the
  // settings write nothing at level 2, so a ShortDateFormat that itself contains "c" or "ddddd"
  // cannot recurse without end.
  void append(std::string_view format, int level) {
    const TFormatSettings& fs = ReadFormatSettings();
    char last_token = ' ';
    std::size_t i = 0;
    while (i < format.size()) {
      const char c = format[i];
      char token = upper(c);
      if (token >= 'A' && token <= 'Z') {
        // An m whose preceding letter token is an hour means minutes. In "hh:mm" the colon leaves
        // last_token alone, so the m still sees H; in "dd/mm" it sees D and stays a month.
        if (token == 'M' && last_token == 'H') token = 'N';
        last_token = token;
      }
      const std::size_t start = i;
      // Measures the run of one letter, ignoring case, and moves i past it. It compares with c
      // rather than token, because an M read as minutes is still spelled with m in the format.
      auto count_run = [&]() {
        std::size_t n = 1;
        while (start + n < format.size() && upper(format[start + n]) == upper(c)) ++n;
        i = start + n;
        return static_cast<int>(n);
      };
      switch (token) {
        case 'Y': {
          const int n = count_run();
          // One or two letters give two digits, three or more give four: 2005 becomes "05" or
          // "2005".
          out_ += n <= 2 ? padded(parts_.year % 100, 2) : padded(parts_.year, 4);
          break;
        }
        case 'M': {
          const int n = count_run();
          if (n <= 2) {
            out_ += padded(parts_.month, n);
          } else if (parts_.month >= 1) {
            // The names are indexed from 0, so month 0 of an undecodable date must not get here;
            // it prints no name, though the numeric form prints 0.
            out_ += n == 3 ? fs.ShortMonthNames[parts_.month - 1u]
                           : fs.LongMonthNames[parts_.month - 1u];
          }
          break;
        }
        case 'D': {
          const int n = count_run();
          if (n <= 2) {
            out_ += padded(parts_.day, n);
          } else if (n == 3) {
            out_ += fs.ShortDayNames[static_cast<std::size_t>(parts_.day_of_week - 1)];
          } else if (n == 4) {
            out_ += fs.LongDayNames[static_cast<std::size_t>(parts_.day_of_week - 1)];
          } else if (level < 2) {
            append(n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, level + 1);
          }
          break;
        }
        case 'H': {
          const int n = count_run();
          int hour = parts_.hour;
          // The search starts after this run of h. On the 12-hour clock, hour 0 shows as 12, 12
          // stays, and 15 becomes 3.
          if (uses_12_hour_clock(format, i)) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
          out_ += padded(hour, n >= 2 ? 2 : 1);
          break;
        }
        case 'N': {
          const int n = count_run();
          out_ += padded(parts_.min, n >= 2 ? 2 : 1);
          break;
        }
        case 'S': {
          const int n = count_run();
          out_ += padded(parts_.sec, n >= 2 ? 2 : 1);
          break;
        }
        case 'Z': {
          const int n = count_run();
          // A single z is unpadded, two or more give three digits: 5 ms is "5" or "005".
          out_ += padded(parts_.msec, n >= 2 ? 3 : 1);
          break;
        }
        case 'T': {
          const int n = count_run();
          if (level < 2) append(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, level + 1);
          break;
        }
        case 'C': {
          count_run();
          if (level < 2) {
            append(fs.ShortDateFormat, level + 1);
            // The time is left out at midnight. Milliseconds do not count, so half a second past
            // midnight still shows the date alone.
            if (parts_.hour != 0 || parts_.min != 0 || parts_.sec != 0) {
              out_.push_back(' ');
              append(fs.LongTimeFormat, level + 1);
            }
          }
          break;
        }
        case 'A': {
          const bool pm = parts_.hour >= 12;
          if (starts_with_ignore_case(format, i, "AM/PM")) {
            // The marker is copied from the format, which keeps its letter case: for "am/pm" in
            // the afternoon, two characters from offset 3 give "pm". Only "ampm" takes its text
            // from the settings.
            out_.append(format.substr(i + (pm ? 3 : 0), 2));
            i += 5;
          } else if (starts_with_ignore_case(format, i, "A/P")) {
            out_.push_back(format[i + (pm ? 2 : 0)]);
            i += 3;
          } else if (starts_with_ignore_case(format, i, "AMPM")) {
            out_ += pm ? fs.TimePMString : fs.TimeAMString;
            i += 4;
          } else {
            // An a that begins no marker is ordinary text; just this one character is used up.
            out_.push_back(c);
            ++i;
          }
          break;
        }
        case '/':
          // A separator set to '\0' is written as nothing; the same holds for the time separator
          // below.
          if (fs.DateSeparator != '\0') out_.push_back(fs.DateSeparator);
          ++i;
          break;
        case ':':
          if (fs.TimeSeparator != '\0') out_.push_back(fs.TimeSeparator);
          ++i;
          break;
        case '"':
        case '\'': {
          const std::size_t end = format.find(c, i + 1);
          // A literal without a closing quote runs to the end of the format. Then i ends one past
          // the size, which still stops the loop.
          const std::size_t stop = end == std::string_view::npos ? format.size() : end;
          out_.append(format.substr(i + 1, stop - i - 1));
          i = stop + 1;
          break;
        }
        default:
          out_.push_back(c);
          ++i;
      }
    }
  }

  // Empties the formatter, so it is called once, after the last append.
  std::string take() { return std::move(out_); }

 private:
  // An hour is on the 12-hour clock when an am/pm marker follows it before the
  // next hour (outside quotes).
  static bool uses_12_hour_clock(std::string_view format, std::size_t from) {
    bool quoted = false;
    for (std::size_t j = from; j < format.size(); ++j) {
      const char c = format[j];
      if (c == '"' || c == '\'') {
        quoted = !quoted;
      } else if (!quoted && (c == 'H' || c == 'h')) {
        return false;
      } else if (!quoted && (c == 'A' || c == 'a')) {
        // The first a outside quotes settles the question, whether or not it starts a marker. A
        // marker inside a nested settings format is not seen from here.
        return starts_with_ignore_case(format, j, "AM/PM") ||
               starts_with_ignore_case(format, j, "A/P") ||
               starts_with_ignore_case(format, j, "AMPM");
      }
    }
    return false;
  }

  Parts parts_{};
  std::string out_;
};

// ------------------------------------------------------------------ parsing

class Scanner {
 public:
  // Keeps a view, not a copy, so the text must outlive the scanner. The reading methods skip
  // blanks before they match, and a failed match leaves the position at the token it looked at.
  explicit Scanner(std::string_view text) : text_(text) {}

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool at_end() {
    skip_blanks();
    return pos_ == text_.size();
  }
  // `digits` counts leading zeros too, which lets scan_date tell the year "05" from "0005".
  bool number(int& value, int& digits) {
    skip_blanks();
    value = 0;
    digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // The value stops growing once it has six digits, while the remaining digits are still
      // consumed. It thus stays at or below 999999, cannot overflow, and is still too large for a
      // date or time field to accept.
      if (value < 100000) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    return digits > 0;
  }
  bool character(char c) {
    skip_blanks();
    // A '\0' separator matches nothing, so a date cannot be read while DateSeparator is unset.
    if (c != '\0' && pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    skip_blanks();
    // An empty word would match everywhere, so an empty AM or PM string in the settings is passed
    // over. Only a prefix is compared: "AMX" leaves the X for the caller's at_end to reject.
    if (!w.empty() && starts_with_ignore_case(text_, pos_, w)) {
      pos_ += w.size();
      return true;
    }
    return false;
  }
  std::size_t position() const { return pos_; }
  // Lets TryStrToDateTime start over after a failed attempt at a date.
  void set_position(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The first d, m or y in the format decides, so "yyyy-mm-dd" gives YMD; a format with none of them
// counts as MDY.
DateOrder date_order(std::string_view format) {
  for (char c : format) {
    switch (upper(c)) {
      case 'D':
        return DateOrder::DMY;
      case 'Y':
        return DateOrder::YMD;
      case 'M':
        return DateOrder::MDY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

// Reads a date and leaves whatever follows to the caller. On failure the scanner may already have
// moved, while `date` is unchanged.
bool scan_date(Scanner& s, TDateTime& date) {
  const TFormatSettings& fs = ReadFormatSettings();
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  if (!s.number(n1, l1) || !s.character(fs.DateSeparator) || !s.number(n2, l2)) return false;
  const bool three = s.character(fs.DateSeparator);
  // A second separator demands a third number, so "1/2/" fails instead of reading as day and
  // month.
  if (three && !s.number(n3, l3)) return false;
  std::uint16_t current_year, current_month, current_day;
  DecodeDate(Date(), current_year, current_month, current_day);
  int y, m, d, year_digits;
  const DateOrder order = date_order(fs.ShortDateFormat);
  if (!three) {
    y = current_year;
    year_digits = 4;
    if (order == DateOrder::DMY) {
      d = n1, m = n2;
    } else {
      m = n1, d = n2;
    }
  } else {
    switch (order) {
      case DateOrder::MDY:
        m = n1, d = n2, y = n3, year_digits = l3;
        break;
      case DateOrder::DMY:
        d = n1, m = n2, y = n3, year_digits = l3;
        break;
      default:
        y = n1, m = n2, d = n3, year_digits = l1;
        break;
    }
    if (year_digits <= 2) {
      // `century` is the first year of the hundred-year window. With current year 2024 and a
      // window of 50 it is 1974: 80 becomes 1980, while 30 becomes 1930, lies below 1974 and moves
      // to 2030. A window of 0 keeps the year in the current century.
      const int century = current_year - fs.TwoDigitYearCenturyWindow;
      y += century / 100 * 100;
      if (fs.TwoDigitYearCenturyWindow > 0 && y < century) y += 100;
    }
  }
  // The ranges are checked here, which also rejects days that the month lacks, such as 31 April.
  return TryEncodeDate(y, m, d, date);
}

// Reads a time and leaves whatever follows to the caller, as scan_date does.
bool scan_time(Scanner& s, TDateTime& time) {
  const TFormatSettings& fs = ReadFormatSettings();
  int hour, min = 0, sec = 0, msec = 0, digits;
  if (!s.number(hour, digits)) return false;
  bool has_minutes = false;
  if (s.character(fs.TimeSeparator)) {
    if (!s.number(min, digits)) return false;
    has_minutes = true;
    if (s.character(fs.TimeSeparator)) {
      if (!s.number(sec, digits)) return false;
      // The digits after the separator are a count of milliseconds, not a decimal fraction:
      // "1:02:03.5" has 5 ms.
      if (s.character(fs.DecimalSeparator) && !s.number(msec, digits)) return false;
    }
  }
  // -1 means no marker, 0 AM, 1 PM. The settings' own strings are tried before the English ones.
  int pm = -1;
  if (s.word(fs.TimeAMString) || s.word("AM")) {
    pm = 0;
  } else if (s.word(fs.TimePMString) || s.word("PM")) {
    pm = 1;
  }
  // A bare number such as "5" is too vague to be a time; "5 PM" and "5:00" are accepted.
  if (pm < 0 && !has_minutes) return false;
  if (pm >= 0) {
    if (hour < 1 || hour > 12) return false;
    // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12 and 5 PM
    // is 17.
    hour = hour % 12 + (pm ? 12 : 0);
  }
  return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value) {
  DateTimeFormatter formatter(value);
  formatter.append(format.empty() ? std::string_view("c") : format, 0);
  return formatter.take();
}

// The setting is passed as a top-level format, so an empty ShortDateFormat falls back to "c".
std::string DateToStr(TDateTime value) {
  return FormatDateTime(ReadFormatSettings().ShortDateFormat, value);
}

std::string TimeToStr(TDateTime value) {
  return FormatDateTime(ReadFormatSettings().LongTimeFormat, value);
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

bool TryStrToDate(std::string_view text, TDateTime& value) {
  Scanner s(text);
  TDateTime date;
  // Text left over after the date makes the whole conversion fail, and `value` is then left as it
  // was.
  if (!scan_date(s, date) || !s.at_end()) return false;
  value = date;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  Scanner s(text);
  TDateTime time;
  if (!scan_time(s, time) || !s.at_end()) return false;
  value = time;
  return true;
}

// Tries a date first. Once one has been read, the rest must be empty or a time; there is no second
// attempt at reading the text as a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  Scanner s(text);
  TDateTime date = 0, time = 0;
  if (scan_date(s, date)) {
    if (s.at_end() || (scan_time(s, time) && s.at_end())) {
      // For a date alone `time` is still 0. Joining through ComposeDateTime keeps the sign rule
      // for days before 1899-12-30.
      value = ComposeDateTime(date, time);
      return true;
    }
    return false;
  }
  // The failed date has already consumed digits: for "10:30" it read the 10 before stopping at the
  // colon, and scan_time needs that hour again.
  s.set_position(0);
  if (scan_time(s, time) && s.at_end()) {
    value = time;
    return true;
  }
  return false;
}

// Like the two functions below, wraps its Try form and quotes the input text unchanged in the
// error.
TDateTime StrToDate(std::string_view text) {
  TDateTime value;
  if (!TryStrToDate(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date");
  }
  return value;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime value;
  if (!TryStrToTime(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid time");
  }
  return value;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value;
  if (!TryStrToDateTime(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  }
  return value;
}

}  // namespace platform
