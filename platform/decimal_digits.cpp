/*
 * Turns a double into a string of decimal digits with an exponent, rounds that string, and cuts it
 * into integer and fraction parts. A caller starts with to_decimal_digits, may round, and then
 * reads the two parts. Rounding works on characters, so binary error cannot creep back in: 1.005
 * taken at 15 digits is "1005", and two decimals give 1.01.
 */
#include "platform/decimal_digits.h"

#include <charconv>
#include <cmath>

namespace platform {
namespace {

// The exponent stays as it is, because zeros at the end of 0.<digits> carry no value. All zeros
// leave an empty string, the form of zero.
void strip_trailing_zeros(DecimalDigits& number) {
  while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
}

// Keeps the first `keep` digits, rounding half away from zero on the digit
// after them.
void round_keep(DecimalDigits& number, int keep) {
  if (keep >= static_cast<int>(number.digits.size())) return;
  // Even the first digit lies beyond the rounding position, so the value is under a tenth of the
  // last place kept: 0.004 to one decimal has keep -1 and becomes zero.
  if (keep < 0) {
    number.digits.clear();
    return;
  }
  const bool up = number.digits[static_cast<std::size_t>(keep)] >= '5';
  number.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && number.digits[static_cast<std::size_t>(i)] == '9') {
      number.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++number.digits[static_cast<std::size_t>(i)];
    } else {
      // Every kept digit was 9, or none was kept. 9.96 to one decimal turns "99" into "00", then
      // "100" with exponent 2, which is 10; 0.5 to no decimals becomes "1" with exponent 1.
      number.digits.insert(number.digits.begin(), '1');
      ++number.exponent;
    }
  }
  strip_trailing_zeros(number);
}

}  // namespace

DecimalDigits to_decimal_digits(double value, int precision) {
  DecimalDigits number;
  number.negative = std::signbit(value) && value != 0;
  if (value == 0) return number;
  char buffer[64];
  // Scientific form has one digit before the point, so precision - 1 after it makes `precision`
  // digits in all.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, precision - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') number.digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // from_chars accepts a minus sign but not a plus sign.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // The point moves in front of the first digit: 1234.5 is 1.2345e+03, stored as "12345" with
  // exponent 4.
  number.exponent = exponent + 1;
  strip_trailing_zeros(number);
  return number;
}

void round_to_decimals(DecimalDigits& number, int decimals) {
  if (number.is_zero()) return;
  round_keep(number, number.exponent + decimals);
  // Zero carries exponent 0, so a value rounded away must not keep its old one, or integer_digits
  // could emit zeros for it.
  if (number.is_zero()) number.exponent = 0;
}

void round_to_significant(DecimalDigits& number, int count) { round_keep(number, count); }

// Positions past the stored digits are the stripped zeros: "12" with exponent 4 gives "1200".
std::string integer_digits(const DecimalDigits& number) {
  std::string result;
  for (int i = 0; i < number.exponent; ++i) {
    result.push_back(i < static_cast<int>(number.digits.size())
                         ? number.digits[static_cast<std::size_t>(i)]
                         : '0');
  }
  return result;
}

// A negative index is a zero between the point and the first digit: 0.05 is "5" with exponent -1,
// so two places give "05".
std::string fraction_digits(const DecimalDigits& number, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) {
    const int index = number.exponent + i;
    result.push_back(index >= 0 && index < static_cast<int>(number.digits.size())
                         ? number.digits[static_cast<std::size_t>(index)]
                         : '0');
  }
  return result;
}

}  // namespace platform
