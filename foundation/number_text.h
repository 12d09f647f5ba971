// Integers to and from text the way the settings and XML attributes store
// them. Never uses the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

// Reads a whole text as a 32-bit integer: leading blanks allowed, an optional
// sign, then decimal digits, or "$" / "0x" and hexadecimal digits; nothing
// after them. False (value untouched) for any other text or on overflow.
bool try_str_to_int(std::string_view text, int& value);
bool try_str_to_int64(std::string_view text, int64_t& value);
// try_str_to_int, or `fallback` when the text is not an integer.
int str_to_int_def(std::string_view text, int fallback);

}  // namespace foundation
