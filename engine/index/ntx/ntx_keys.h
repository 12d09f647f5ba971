// Key texts of single-index (NTX) files: every key is text of fixed width,
// so numbers and dates are written so that their texts sort as the values.
#pragma once

#include <cstdint>
#include <string>

namespace engine::ntx {

// A number as a key of `width` characters with `decimals` decimals: the
// absolute value in fixed notation, widened on the left with "0"; for a
// value below zero (that does not round to zero) every digit d becomes the
// character 92 - d, so negative keys sort first and larger magnitudes lower.
// A value too wide for the key becomes all nines (its sign kept), the widest
// the key can show, so order is kept.
std::string number_key(double value, int32_t width, int32_t decimals);

// A date as "yyyymmdd"; an empty date (day number 0 or below) "00000000".
std::string date_key(int32_t day_number);

}  // namespace engine::ntx
