// Key encodings of compound index tags: byte strings whose unsigned byte
// order is the order of the values.
//
// Numeric and date keys: the value as an 8-byte double, big-endian, sign bit
// set for non-negative values, every byte complemented for negative ones.
// Only trailing 0x00 bytes are ever dropped on disk (the leaf's trail count)
// and they come back as 0x00, so negative keys keep their order.
//
// General collation: a primary string of letter weights (accents and case
// ignored, some letters expanded to two) followed by an accent string. A key
// ends with its trailing accent bytes (0xF0 and above) written as their low
// four bits, the form they have on disk; keys are compared in that form
// everywhere, so what a seek builds is what the pages hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::cdx {

// The 8 sortable bytes of a number (a date passes its day number); -0.0
// counts as 0.
std::string numeric_key(double value);
// The number back from its 8 key bytes.
double numeric_value(std::string_view key);

// The general-collation key of an 8-bit text, in disk form, not padded.
std::string general_key(std::string_view text);

// The key padded with filler or cut to exactly key_length bytes.
std::string fit_key(std::string key, int32_t key_length, char filler);

}  // namespace engine::cdx
