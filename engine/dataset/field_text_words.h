// Reading a field's stored text eight bytes at a time: fields are read for
// every record of a scan, so the common forms of a number are decoded from
// whole words instead of a loop over their bytes. The byte order decides
// which end of a word is which.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/number_text.h"
#include "platform/unaligned_word.h"

namespace engine::field_text {

using platform::word_at;

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kEveryByte * 0x80;
constexpr uint64_t kBlanks = kEveryByte * ' ';
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// 0x80 in each byte of `word` that is not zero.
inline uint64_t nonzero_bytes(uint64_t word) {
  return (((word & kEveryByte * 0x7F) + kEveryByte * 0x7F) | word) & kHighBits;
}

// Eight digit values, the most significant in the lowest byte, as a number.
inline uint64_t eight_digits(uint64_t values) {
  values = values * 10 + (values >> 8);  // pairs of digits in the even bytes
  return (((values & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((values >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

// 0x80 in each byte of `word` that is a digit (below 10 once '0' is taken
// off by the xor).
inline uint64_t digit_bytes(uint64_t word) {
  const uint64_t values = word ^ kEveryByte * '0';
  return ~(((values & kEveryByte * 0x7F) + kEveryByte * 0x76) | values) & kHighBits;
}

// A decimal that ends its field as numbers are stored (blanks, an optional
// sign, digits, a point with at most seven digits after it, 1 to 15 digits
// in all), read from the field's last sixteen bytes: the point taken out,
// the digits divided by the power of ten of the decimals, which is the value
// text_to_double gives the trimmed text; or blanks alone (0, as the general
// read takes them). `end` is the field's end; `room` the record's bytes up
// to it (sixteen are read when the field is longer than eight). False for
// any other text (more digits, a point further left, no point, blanks or
// zeros inside, a sign out of place, nothing but a sign or a point), which
// the caller reads the general way.
[[gnu::always_inline]] inline bool decimal_from_end(const char* end, size_t length, size_t room,
                                                    double& out) {
  if (!kLittleEndian || length < 2) return false;
  // The sixteen bytes ending the field: `lo` the first eight, `hi` the last.
  uint64_t hi = 0;
  uint64_t lo = kBlanks;
  if (length <= 8) {
    if (room < 8) return false;
    hi = word_at(end - 8);
    const uint64_t before = (uint64_t{1} << (8 * (8 - length))) - 1;  // bytes ahead of the field
    hi = (hi & ~before) | (kBlanks & before);
  } else {
    if (room < 16) return false;
    hi = word_at(end - 8);
    lo = word_at(end - 16);
    if (length < 16) {
      const uint64_t before = (uint64_t{1} << (8 * (16 - length))) - 1;
      lo = (lo & ~before) | (kBlanks & before);
    } else if (length > 16) {
      // The bytes ahead of the last sixteen must be blanks.
      const char* ahead = end - length;
      size_t count = length - 16;
      for (; count >= 8; count -= 8, ahead += 8)
        if (word_at(ahead) != kBlanks) return false;
      if (count > 0 && ((word_at(ahead) ^ kBlanks) & ((uint64_t{1} << (8 * count)) - 1)) != 0)
        return false;
    }
  }
  const uint64_t points = ~nonzero_bytes(hi ^ kEveryByte * '.') & kHighBits;
  if (points == 0) {
    // A number field without a value is stored blank.
    if (hi != kBlanks || lo != kBlanks) return false;
    out = 0;
    return true;
  }
  const int at = (63 - std::countl_zero(points)) / 8;  // the last point
  const int decimals = 7 - at;
  // The point taken out: what stands before it moves one byte on, a blank
  // comes in at the front.
  const uint64_t below = (uint64_t{1} << (8 * at)) - 1;
  const uint64_t above = at == 7 ? 0 : ~((uint64_t{1} << (8 * (at + 1))) - 1);
  hi = ((hi & below) << 8) | (hi & above) | (lo >> 56);
  lo = (lo << 8) | ' ';
  // Then the sixteen bytes must be blanks, one blank or sign, digits.
  const uint64_t other_hi = ~digit_bytes(hi) & kHighBits;
  const uint64_t other_lo = ~digit_bytes(lo) & kHighBits;  // never none: the blank in front
  uint64_t magnitude = 0;
  unsigned char lead = 0;
  if (other_hi != 0) {
    // The last byte that is no digit: it must stand before the point and
    // leave a digit after it.
    const int top = (63 - std::countl_zero(other_hi)) / 8;
    if (top > at || top == 7 || lo != kBlanks) return false;
    const uint64_t ahead = (uint64_t{1} << (8 * top)) - 1;
    if (((hi ^ kBlanks) & ahead) != 0) return false;
    lead = static_cast<unsigned char>(hi >> (8 * top));
    magnitude = eight_digits((hi ^ kEveryByte * '0') & ~(ahead | (uint64_t{0xFF} << (8 * top))));
  } else {
    const int top = (63 - std::countl_zero(other_lo)) / 8;
    const uint64_t ahead = (uint64_t{1} << (8 * top)) - 1;
    if (((lo ^ kBlanks) & ahead) != 0) return false;
    lead = static_cast<unsigned char>(lo >> (8 * top));
    magnitude =
        eight_digits((lo ^ kEveryByte * '0') & ~(ahead | (uint64_t{0xFF} << (8 * top)))) *
            100000000 +
        eight_digits(hi ^ kEveryByte * '0');
  }
  if (lead != ' ' && lead != '-' && lead != '+') return false;
  const double value = platform::exact_decimal(magnitude, decimals);
  out = lead == '-' ? -value : value;
  return true;
}

}  // namespace engine::field_text
