// Key encodings of compound index tags: byte strings whose unsigned byte
// order is the order of the values.
//
// Numeric and date keys: the sortable 8 bytes of index_keys.h (numeric_key).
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

// The general-collation key of an 8-bit text, in disk form, not padded.
std::string general_key(std::string_view text);

}  // namespace engine::cdx
