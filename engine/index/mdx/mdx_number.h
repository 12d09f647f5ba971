// The 12-byte decimal form of numeric keys in multiple-index (MDX) files.
//
//   byte 0     exponent e + 52, for v = 0.d1d2d3... x 10^e
//   byte 1     8 x (digit bytes up to the last non-zero one) + 1,
//              plus 0x80 when v is negative
//   bytes 2-11 the digits as packed BCD, high nibble first (at most 15
//              significant digits, rounded; an odd last digit is followed by 0)
//
// Zero is 0x34 0x01 and zeros; 1.0 is 0x35 0x09 0x10; -0.5 is 0x34 0x89 0x50.
// The exponent is kept as it really is, so large and tiny values keep their
// order and stay distinct. Only what one byte cannot hold is bent: values
// of 1e203 and above become 0.999999999999999e203 (with their sign), values
// below 1e-53 become zero. NaN is zero, infinities the largest value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace engine::mdx {

inline constexpr int kNumberKeyLength = 12;
inline constexpr int kExponentBias = 52;

std::array<uint8_t, kNumberKeyLength> encode_number(double v);

// The value of a stored form; none when the bytes are no valid form (a digit
// nibble above 9, more than 10 digit bytes).
std::optional<double> decode_number(const uint8_t* p);

// The value a key takes once stored: at most 15 significant digits and the
// bends described above. decode_number(encode_number(v)) == adjust_number(v).
double adjust_number(double v);

}  // namespace engine::mdx
