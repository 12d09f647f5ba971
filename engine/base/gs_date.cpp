/*
 * Converts between calendar dates, the eight-digit storage text and the display text by way of a
 * day number, which is the platform's date serial plus FJulOffset. Encoding adds the offset and
 * decoding takes it off, so both directions must use the same one. Day numbers of 0 or less stand
 * for no date: the text conversions turn them into blanks, and blank text reads back as 0.
 */
#include "engine/base/gs_date.h"

#include <cmath>

#include "platform/convert_error.h"
#include "platform/datetime.h"
#include "platform/delphi_format.h"
#include "platform/format_settings.h"

namespace engine {
namespace {

// Fills from the right over zeros, so 7 at width 2 gives "07"; digits beyond the width are
// dropped.
void put_digits(std::string& out, unsigned value, int width) {
  std::string digits(static_cast<size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 10)
    digits[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  out += digits;
}

[[noreturn]] void not_a_date(std::string_view text) {
  throw platform::EConvertError("'" + std::string(text) + "' is not a valid date");
}

}  // namespace

// The offset makes 1 January 1980 day 2444240, so MDY2Jul(1, 1, 1980) returns 2444240 and DTOS
// turns that into "19800101".
TgsDBFDate::TgsDBFDate()
    : FJulOffset(2444240 - static_cast<int32_t>(platform::EncodeDate(1980, 1, 1))),
      FForceCentury(true) {}

int32_t TgsDBFDate::MDY2Jul(uint16_t month, uint16_t day, uint16_t year) const {
  return static_cast<int32_t>(platform::EncodeDate(year, month, day)) + FJulOffset;
}

void TgsDBFDate::Jul2MDY(int32_t jul, uint16_t& month, uint16_t& day, uint16_t& year) const {
  platform::DecodeDate(static_cast<double>(jul) - FJulOffset, year, month, day);
}

int32_t TgsDBFDate::Date() const {
  return static_cast<int32_t>(std::trunc(platform::Date())) + FJulOffset;
}

int TgsDBFDate::DOW(int32_t nv) const {
  if (nv <= 0) return 0;
  return platform::DayOfWeek(static_cast<double>(nv) - FJulOffset);
}

std::string TgsDBFDate::DTOS(int32_t nv) const {
  if (nv <= 0) return std::string(8, ' ');
  uint16_t month, day, year;
  Jul2MDY(nv, month, day, year);
  std::string out;
  put_digits(out, year, 4);
  put_digits(out, month, 2);
  put_digits(out, day, 2);
  return out;
}

std::string TgsDBFDate::DisplayFormat() const {
  std::string format;
  for (char c : platform::ReadFormatSettings().ShortDateFormat)
    format += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (FForceCentury) {
    // "m/d/yy" has become "M/D/YY" by now and grows at its first Y to "M/D/YYYY"; a format without
    // a year gets "YYYY" at its front.
    size_t first_y = format.find('Y');
    if (first_y == std::string::npos) first_y = 0;
    while (format.find("YYYY") == std::string::npos) format.insert(first_y, 1, 'Y');
  }
  return format;
}

std::string TgsDBFDate::DTOC(int32_t nv) const {
  const std::string format = DisplayFormat();
  if (nv <= 0) return std::string(format.size(), ' ');
  return platform::FormatDateTime(format, static_cast<double>(nv) - FJulOffset);
}

int32_t TgsDBFDate::CTOD(std::string_view sdate) const {
  std::string_view text = sdate;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text == "00000000") return 0;
  double serial = 0;
  bool all_digits = text.size() == 8;
  for (char c : text) all_digits = all_digits && c >= '0' && c <= '9';
  // Eight digits are split by position before the short date format is tried, so text written by
  // DTOS reads back the same under any display setting.
  if (all_digits) {
    auto number = [&](size_t from, size_t count) {
      int v = 0;
      for (size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
      return v;
    };
    if (!platform::TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), serial))
      not_a_date(text);
  } else {
    serial = platform::StrToDate(text);
  }
  return static_cast<int32_t>(std::trunc(FJulOffset + serial));
}

const TgsDBFDate& gsDateGlobal() {
  static const TgsDBFDate instance;
  return instance;
}

}  // namespace engine
