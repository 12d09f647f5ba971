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
