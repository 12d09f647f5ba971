// Float to text: FloatToStrF and its general, exponent, fixed, number and
// currency forms, and the picture language of FormatFloat.
#include <cmath>
#include <string>
#include <vector>

#include "platform/decimal_digits.h"
#include "platform/delphi_format.h"
#include "platform/format_settings.h"

namespace platform {
namespace {

// Turns doubles into text by two routes that share one decimal digit representation and the
// separators from ReadFormatSettings. FloatToStrF screens out non-finite values, clamps its
// arguments and picks a general, exponent or fixed builder; values too large for the fixed forms
// fall back to the general one. FormatFloat instead splits a picture into sections, picks one by
// the value's sign, scans it to count placeholders, then walks it again to place the digits. The
// scan must come first, since rounding and padding depend on its totals.
constexpr int kDoubleDigits = 15;

// NaN is tested first because it compares false with zero and would otherwise come out as "INF".
std::string not_finite_text(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// Pads with zeros to at least min_digits, not counting the sign: -5 with three digits gives
// "-005". Longer exponents are never cut.
std::string exponent_text(int exponent, int min_digits, bool always_sign) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  while (static_cast<int>(digits.size()) < min_digits) digits.insert(digits.begin(), '0');
  if (exponent < 0) return "-" + digits;
  return always_sign ? "+" + digits : digits;
}

// Expects bare digits without a sign. A separator follows a digit when the number of digits still
// to come is a multiple of three, so "1234567" breaks after 1 and after 4. A '\0' separator turns
// grouping off.
std::string group_thousands(const std::string& digits) {
  const char separator = ReadFormatSettings().ThousandSeparator;
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    result.push_back(digits[i]);
    const std::size_t left = digits.size() - 1 - i;
    if (left > 0 && left % 3 == 0 && separator != '\0') result.push_back(separator);
  }
  return result;
}

// Takes precision as significant digits and exp_digits as the minimum exponent width. The exponent
// of a DecimalDigits counts the digits before the point, so 12.5 has digits "125" and exponent 2.
std::string general(double value, int precision, int exp_digits) {
  DecimalDigits number = to_decimal_digits(value, precision);
  if (number.is_zero()) return "0";
  std::string result = number.negative ? "-" : "";
  // Scientific form starts when the whole part needs more digits than precision, or when more than
  // three zeros follow the point: 0.0001234 has exponent -3 and stays plain, while 0.00001234 has
  // -4 and becomes 1.234E-5.
  if (number.exponent > precision || number.exponent < -3) {
    result.push_back(number.digits[0]);
    if (number.digits.size() > 1) {
      result.push_back(ReadFormatSettings().DecimalSeparator);
      result.append(number.digits, 1);
    }
    result += "E" + exponent_text(number.exponent - 1, exp_digits, false);
    return result;
  }
  const std::string whole = integer_digits(number);
  result += whole.empty() ? "0" : whole;
  // Digits left over after the whole part: for 12.5 that is 3 - 2 = 1. A negative exponent adds
  // the zeros after the point to the count.
  const int decimals = static_cast<int>(number.digits.size()) - number.exponent;
  if (decimals > 0) {
    result.push_back(ReadFormatSettings().DecimalSeparator);
    result += fraction_digits(number, decimals);
  }
  return result;
}

// Unlike general, this shows exactly precision digits and a signed exponent: 1234.5 with precision
// 6 and exp_digits 3 gives 1.23450E+003. Precision must be at least 1, which FloatToStrF ensures,
// or digits[0] would not exist.
std::string exponent_form(double value, int precision, int exp_digits) {
  DecimalDigits number = to_decimal_digits(value, precision);
  std::string result = number.negative ? "-" : "";
  std::string digits = number.digits;
  digits.resize(static_cast<std::size_t>(precision), '0');
  result.push_back(digits[0]);
  if (precision > 1) {
    result.push_back(ReadFormatSettings().DecimalSeparator);
    result.append(digits, 1);
  }
  // Scientific notation has one digit before the point, hence the minus one; zero would otherwise
  // show an exponent of its own.
  const int exponent = number.is_zero() ? 0 : number.exponent - 1;
  return result + "E" + exponent_text(exponent, exp_digits, true);
}

// The unsigned fixed text of |value| with `decimals` places; `negative` tells
// whether a sign is due (a value that rounds to zero gets none).
std::string fixed_magnitude(double value, int decimals, bool grouped, bool& negative) {
  DecimalDigits number = to_decimal_digits(value, kDoubleDigits);
  // This rounding has to come before the sign and the digits are read, because it can turn the
  // number into zero or carry into the whole part, as 9.99 does at one decimal.
  round_to_decimals(number, decimals);
  negative = number.negative && !number.is_zero();
  std::string whole = integer_digits(number);
  if (whole.empty()) whole = "0";
  std::string result = grouped ? group_thousands(whole) : whole;
  if (decimals > 0) {
    result.push_back(ReadFormatSettings().DecimalSeparator);
    result += fraction_digits(number, decimals);
  }
  return result;
}

// Expects amount without a sign, since the pattern chosen by CurrencyFormat or NegCurrFormat
// places the minus or the parentheses itself. Values outside the listed cases use the default
// pattern, the same one that 0 selects.
std::string currency(const std::string& amount, bool negative) {
  const TFormatSettings& fs = ReadFormatSettings();
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1:
        return amount + c;
      case 2:
        return c + " " + amount;
      case 3:
        return amount + " " + c;
      default:
        return c + amount;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1:
      return "-" + c + amount;
    case 2:
      return c + "-" + amount;
    case 3:
      return c + amount + "-";
    case 4:
      return "(" + amount + c + ")";
    case 5:
      return "-" + amount + c;
    case 6:
      return amount + "-" + c;
    case 7:
      return amount + c + "-";
    case 8:
      return "-" + amount + " " + c;
    case 9:
      return "-" + c + " " + amount;
    case 10:
      return amount + " " + c + "-";
    case 11:
      return c + " " + amount + "-";
    case 12:
      return c + " -" + amount;
    case 13:
      return amount + "- " + c;
    case 14:
      return "(" + c + " " + amount + ")";
    case 15:
      return "(" + amount + " " + c + ")";
    default:
      return "(" + c + amount + ")";
  }
}

}  // namespace

// The meaning of digits depends on the format: the minimum exponent width for general and
// exponent, the number of decimals for fixed, number and currency.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  if (!std::isfinite(value)) return not_finite_text(value);
  if (precision < 1) precision = 1;
  if (precision > kDoubleDigits) precision = kDoubleDigits;
  if (digits < 0) digits = 0;
  switch (format) {
    case TFloatFormat::ffGeneral:
      return general(value, precision, digits);
    case TFloatFormat::ffExponent:
      return exponent_form(value, precision, digits);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      // A whole part longer than precision cannot be shown exactly, so 1E15, with 16 whole digits,
      // comes out in scientific form at precision 15, without grouping or currency sign. The last
      // argument is 0 because digits counts decimals here, not exponent digits.
      if (value != 0 && to_decimal_digits(value, precision).exponent > precision) {
        return general(value, precision, 0);
      }
      if (digits > 18) digits = 18;
      bool negative = false;
      const std::string amount =
          fixed_magnitude(value, digits, format != TFloatFormat::ffFixed, negative);
      if (format == TFloatFormat::ffCurrency) return currency(amount, negative);
      return negative ? "-" + amount : amount;
    }
  }
  return general(value, precision, digits);
}

// Whole numbers of up to 15 digits stay plain, and exponents get no padding.
std::string FloatToStr(double value) {
  return FloatToStrF(value, TFloatFormat::ffGeneral, kDoubleDigits, 0);
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

// ---------------------------------------------------------------- FormatFloat

namespace {

// One section of a FormatFloat picture, as scanned.
struct Picture {
  // A view into the caller's format string, which must outlive the Picture.
  std::string_view text;
  int int_places = 0;    // placeholders before the point
  int forced_int = 0;    // of them, those from the first "0" on
  int min_decimals = 0;  // up to the last "0" after the point
  int max_decimals = 0;  // all placeholders after the point
  bool has_point = false;
  bool grouped = false;
  bool scientific = false;
  int exp_digits = 0;
};

// An E without a sign after it is ordinary literal text. The index must lie inside s.
bool is_exponent_at(std::string_view s, std::size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Semicolons inside quotes do not split, and an unclosed quote runs to the end. The result has at
// least one section, and sections may be empty, as the middle one in "0;;z" is; FormatFloat relies
// on both.
std::vector<std::string_view> split_sections(std::string_view format) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(format.substr(start));
  return sections;
}

// Counts placeholders without producing output. For "#,##0.0#" it finds four whole places, one of
// them forced, and one to two decimals, with grouping on.
Picture scan_picture(std::string_view s) {
  Picture p;
  p.text = s;
  bool zero_seen = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = s.find(c, i + 1);
      i = end == std::string_view::npos ? s.size() : end;
    } else if (c == '0' || c == '#') {
      if (!p.has_point) {
        ++p.int_places;
        if (c == '0') zero_seen = true;
        if (zero_seen) ++p.forced_int;
      } else {
        ++p.max_decimals;
        // Each later "0" moves the minimum up to its own position, so ".#0" forces two decimals
        // even though it begins with "#".
        if (c == '0') p.min_decimals = p.max_decimals;
      }
    } else if (c == '.') {
      p.has_point = true;
    } else if (c == ',') {
      if (!p.has_point) p.grouped = true;
    } else if (is_exponent_at(s, i)) {
      p.scientific = true;
      i += 2;
      while (i < s.size() && s[i] == '0') {
        ++p.exp_digits;
        ++i;
      }
      break;
    }
  }
  return p;
}

// Expects a magnitude without a sign; the caller adds any minus. It sets is_zero from the rounded
// number, so the caller can tell that a small value vanished.
std::string render_picture(const Picture& p, double magnitude, bool& is_zero) {
  const TFormatSettings& fs = ReadFormatSettings();
  DecimalDigits number = to_decimal_digits(magnitude, kDoubleDigits);
  std::string whole, fraction;
  int exponent = 0;
  if (p.scientific) {
    if (!number.is_zero()) {
      round_to_significant(number, (p.int_places > 0 ? p.int_places : 0) + p.max_decimals);
      if (number.is_zero()) number = to_decimal_digits(magnitude, kDoubleDigits);
      // Moves the point so that int_places digits stand before it, and gives the rest to the
      // exponent: 12345 under "0.00E+00" rounds to 123 with exponent 5, leaving 4 for the exponent
      // and showing 1.23E+04.
      exponent = number.exponent - p.int_places;
      number.exponent = p.int_places;
    }
  } else {
    round_to_decimals(number, p.max_decimals);
  }
  is_zero = number.is_zero();
  whole = integer_digits(number);
  while (static_cast<int>(whole.size()) < p.forced_int) whole.insert(whole.begin(), '0');
  fraction = fraction_digits(number, p.max_decimals);
  // Optional decimals lose their trailing zeros, but never below min_decimals: 1.5 under "0.0##"
  // starts as "500" and ends as "5".
  while (static_cast<int>(fraction.size()) > p.min_decimals && fraction.back() == '0') {
    fraction.pop_back();
  }

  std::string out;
  const int length = static_cast<int>(whole.size());
  // Positive when there are more whole digits than placeholders, negative when there are fewer.
  // Seven digits under "#,##0" give 3, two digits give -2.
  const int offset = length - p.int_places;
  int int_seen = 0, dec_seen = 0;
  bool point_done = false;
  auto emit_digit = [&](int index) {
    out.push_back(whole[static_cast<std::size_t>(index)]);
    const int left = length - 1 - index;
    if (p.grouped && left > 0 && left % 3 == 0 && fs.ThousandSeparator != '\0') {
      out.push_back(fs.ThousandSeparator);
    }
  };
  // A picture made only of literals must not show the number, while ".00" must still print the
  // whole digits although it has no place for them: 12.5 becomes 12.50.
  const bool shows_number = p.int_places > 0 || p.has_point || p.scientific;
  auto flush_whole_without_places = [&]() {
    if (p.int_places == 0 && shows_number) {
      for (int i = 0; i < length; ++i) emit_digit(i);
    }
  };
  const std::string_view s = p.text;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const std::size_t end = s.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? s.size() : end;
      out.append(s.substr(i + 1, stop - i - 1));
      i = stop;
    } else if ((c == '0' || c == '#') && !point_done) {
      const int k = int_seen++;
      // The first placeholder also emits the surplus digits, so with offset 3 it writes indexes 0
      // to 3 and the next writes index 4. With a negative offset the leading placeholders write
      // nothing until k + offset reaches 0.
      const int first = k == 0 ? 0 : k + offset;
      for (int index = first < 0 ? 0 : first; index <= k + offset; ++index) emit_digit(index);
    } else if (c == '0' || c == '#') {
      const int k = dec_seen++;
      if (k < static_cast<int>(fraction.size()))
        out.push_back(fraction[static_cast<std::size_t>(k)]);
    } else if (c == '.') {
      if (!point_done) {
        flush_whole_without_places();
        point_done = true;
        // The point goes away with an empty fraction, so 5 under "0.##" is "5" and not "5.".
        if (!fraction.empty()) out.push_back(fs.DecimalSeparator);
      }
    } else if (c == ',') {
      // Grouping only; the comma itself is not shown.
    } else if (is_exponent_at(s, i)) {
      if (!point_done) flush_whole_without_places();
      point_done = true;
      out.push_back(c);
      // "E+" shows a sign for either direction, "E-" only for negative exponents. The sign is
      // written here, so exponent_text gets the absolute value below.
      if (exponent < 0 || s[i + 1] == '+') out.push_back(exponent < 0 ? '-' : '+');
      i += 2;
      while (i < s.size() && s[i] == '0') ++i;
      // Steps back because the loop's own increment moves past the last exponent zero.
      --i;
      out += exponent_text(exponent < 0 ? -exponent : exponent, p.exp_digits, false);
    } else {
      out.push_back(c);
    }
  }
  if (!point_done) flush_whole_without_places();
  return out;
}

}  // namespace

// Sections are for positive, negative and zero values in that order; an empty or absent one falls
// back to the first.
std::string FormatFloat(std::string_view format, double value) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value);
  const std::vector<std::string_view> sections = split_sections(format);
  std::size_t section = 0;
  if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    section = 2;
  } else if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = 1;
  }
  const Picture picture = scan_picture(sections[section]);
  bool is_zero = false;
  std::string text = render_picture(picture, std::fabs(value), is_zero);
  // A value such as 0.001 under "0.00;(0.00);none" is zero only after rounding, so the zero
  // section is chosen in a second pass.
  if (is_zero && section != 2 && sections.size() >= 3 && !sections[2].empty()) {
    return render_picture(scan_picture(sections[2]), 0.0, is_zero);
  }
  // The minus is added only when the first section stands in for a negative value, since a section
  // for negatives brings its own marks. It goes before literals too: -5 under "$0.00" gives
  // "-$5.00".
  if (value < 0 && section == 0 && !is_zero) text.insert(text.begin(), '-');
  return text;
}

}  // namespace platform
