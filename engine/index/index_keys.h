// Key forms shared by every index format. In memory a key is a byte string
// whose unsigned byte order is the order the tag keeps:
//  - numbers and dates are the 8 sortable bytes of a double: big-endian,
//    the sign bit set for values >= 0, every byte complemented for negative
//    ones (compound-index files store exactly this form; the other formats
//    convert it to theirs as pages are read and written);
//  - character keys are the text as stored, padded with the format's filler;
//  - a descending tag stored in descending order (MDX, NTX) holds every byte
//    complemented, so the framework's ascending walk follows the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/gs_variant.h"

namespace engine {

// The 8 sortable bytes of a number (a date passes its day number); -0.0
// counts as 0.
std::string numeric_key(double value);
// The number back from its 8 key bytes (missing bytes count as 0x00).
double numeric_value(std::string_view key);

// The key padded with filler or cut to exactly key_length bytes.
std::string fit_key(std::string key, int32_t key_length, char filler);

// Every byte complemented (descending tags).
std::string complemented(std::string_view bytes);

// Character key text of a value (a logical gives "T" or "F"); with DoTrim
// trailing characters below 0x21 are removed.
std::string key_text(const TgsVariant& value, bool DoTrim);
// The number of a numeric or date key value; dates give their day number,
// an empty date `empty_date`.
double key_number(const TgsVariant& value, char key_type, double empty_date);

}  // namespace engine
