// Decimal digits of a double as the formatting routines use them: the value
// is 0.<digits> x 10^exponent, with no leading or trailing zero digits (empty
// digits mean zero). Internal to the platform's formatting.
#pragma once

#include <string>

namespace platform {

struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;

  bool is_zero() const { return digits.empty(); }
};

// REQUIRES: value is finite, 1 <= precision <= 17.
DecimalDigits to_decimal_digits(double value, int precision);

// Keeps the digits before position `exponent + decimals` (that is, rounds to
// `decimals` places after the point), half away from zero.
void round_to_decimals(DecimalDigits& number, int decimals);

// Rounds to `count` significant digits, half away from zero.
void round_to_significant(DecimalDigits& number, int count);

// The digits of the integer part; empty when the value is below 1.
std::string integer_digits(const DecimalDigits& number);
// `count` digits after the point, zero-filled.
std::string fraction_digits(const DecimalDigits& number, int count);

}  // namespace platform
