// Key encodings of compound index tags: byte strings whose unsigned byte
// order is the order of the values.
//
// Numeric and date keys: the sortable 8 bytes of index_keys.h (numeric_key).
// A tag on one binary integer field keys it in 4 bytes (integer_key), one
// on a binary date-time field as the sortable double of its Julian day and
// day fraction (datetime_key): the forms of the program that writes tables
// with such fields, so that its files and ours agree.
// Only trailing 0x00 bytes are ever dropped on disk (the leaf's trail count)
// and they come back as 0x00, so negative keys keep their order.
//
// General collation: a primary string of letter weights (accents and case
// ignored, some letters expanded to two) followed by an accent string. A key
// ends with its trailing accent bytes (0xF0 and above) written as their low
// four bits, the form they have on disk; keys are compared in that form
// everywhere, so what a seek builds is what the pages hold.
#pragma once

#include <string>
#include <string_view>

#include "engine/index/index_keys.h"

namespace engine::cdx {

// The key of a 4-byte integer field: big-endian with the sign bit flipped
// (1 is 80 00 00 01), the form the program that writes such tables uses. A
// value outside the 32-bit range is held at its end; fractions round.
std::string integer_key(double value);
// The key of a date-time field from its value as the field gives it
// (milliseconds from the start of year 1; 0 when empty, keyed as 0).
std::string datetime_key(double value);

// The general-collation key of an 8-bit text, in disk form, not padded.
std::string general_key(std::string_view text);

}  // namespace engine::cdx
