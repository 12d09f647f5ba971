// Numbers to and from text with a point as decimal separator, never through
// the C locale (a GUI library may set it from the environment). The
// user-facing formatting with separators (platform/delphi_format.h) lives
// elsewhere; this is the fixed form that files and keys use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string int_to_text(int64_t value);

// Whole text must be an optionally signed decimal integer (no blanks).
std::optional<int64_t> text_to_int(std::string_view text);

// Whole text must be a decimal number: optional sign, digits with an
// optional point and fraction, optional exponent. No blanks, no hex, no
// "inf"/"nan".
std::optional<double> text_to_double(std::string_view text);

// The value text_to_double gives a plain decimal (an optional "-", digits
// with at most one point, no exponent) whose digits form an integer of at
// most 2^53 and that has at most 22 decimals; false (out unchanged) for any
// other text, which text_to_double may still read.
bool plain_decimal(std::string_view text, double& out);

// digits / 10^decimals, correctly rounded: both are exact doubles, so the
// one division gives what text_to_double gives for that decimal text.
// REQUIRES: digits <= 2^53, 0 <= decimals <= 22.
inline double exact_decimal(uint64_t digits, int decimals) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return static_cast<double>(digits) / kPowers[decimals];
}

// Fixed notation with exactly `decimals` digits after the point (none and no
// point for 0), correctly rounded from the exact binary value (an exact tie
// goes to the even digit).
// REQUIRES: value is finite, 0 <= decimals <= 30.
std::string double_to_fixed(double value, int decimals);

// The shortest text that reads back as the same double.
std::string double_to_text(double value);

// Blanks (spaces, tabs, zero bytes) removed from both ends.
std::string_view trim_blanks(std::string_view text);

}  // namespace platform
