/*
 * Converts a double to the 12 bytes of an MDX numeric key and back, going through decimal text
 * both ways. Encoding rounds to 15 digits, bends what the exponent byte cannot hold and packs the
 * digits; decoding rebuilds the text and parses it. No state is kept between calls.
 */
#include "engine/index/mdx/mdx_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::mdx {

namespace {

constexpr int kMaxDigits = 15;
constexpr int kMaxDigitBytes = 10;
constexpr int kMinExponent = -kExponentBias;       // byte 0 = 0
constexpr int kMaxExponent = 255 - kExponentBias;  // byte 0 = 255
constexpr uint8_t kNegative = 0x80;

std::array<uint8_t, kNumberKeyLength> zero_form() {
  std::array<uint8_t, kNumberKeyLength> out{};
  out[0] = kExponentBias;
  out[1] = 0x01;
  return out;
}

}  // namespace

// -12.5 prints as 1.25000000000000e+01, so e = 2; the digits shrink to 125 in two bytes, giving
// 0x36 0x91 0x12 0x50 and zeros.
std::array<uint8_t, kNumberKeyLength> encode_number(double v) {
  if (std::isnan(v) || v == 0.0) return zero_form();
  const bool negative = v < 0;
  double magnitude = std::fabs(v);
  if (std::isinf(magnitude)) magnitude = std::numeric_limits<double>::max();

  // "d.dddddddddddddde+XX": the 15 significant digits, rounded.
  char text[40];
  const auto res = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                 kMaxDigits - 1);
  char digits[kMaxDigits];
  int count = 0;
  const char* p = text;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits[count++] = *p;
  }
  int exponent10 = 0;
  // from_chars takes no leading plus sign, so it is stepped over; a minus is parsed.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent10);
  int e = exponent10 + 1;

  // Tested after rounding, so a carry into the next power of ten is already in e.
  if (e < kMinExponent) return zero_form();
  if (e > kMaxExponent) {
    e = kMaxExponent;
    std::memset(digits, '9', kMaxDigits);
    count = kMaxDigits;
  }
  while (count > 1 && digits[count - 1] == '0') --count;

  std::array<uint8_t, kNumberKeyLength> out{};
  const int digit_bytes = (count + 1) / 2;
  out[0] = static_cast<uint8_t>(e + kExponentBias);
  out[1] = static_cast<uint8_t>(8 * digit_bytes + 1 + (negative ? kNegative : 0));
  for (int i = 0; i < count; ++i) {
    const auto d = static_cast<uint8_t>(digits[i] - '0');
    out[2 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
  }
  return out;
}

std::optional<double> decode_number(const uint8_t* p) {
  const int digit_bytes = (p[1] >> 3) & 15;
  // Ten digit bytes fill the key; more would read past its 12 bytes.
  if (digit_bytes > kMaxDigitBytes) return std::nullopt;
  // "0.<digits>e<e>", read back with correct rounding.
  char text[48] = {'0', '.'};
  int len = 2;
  bool any = false;
  for (int i = 0; i < 2 * digit_bytes; ++i) {
    const uint8_t nibble = (i % 2 == 0) ? (p[2 + i / 2] >> 4) : (p[2 + i / 2] & 15);
    if (nibble > 9) return std::nullopt;
    any = any || nibble != 0;
    text[len++] = static_cast<char>('0' + nibble);
  }
  // Zero has no digit bytes, and its sign bit is ignored.
  if (!any) return 0.0;
  text[len++] = 'e';
  len = static_cast<int>(
      std::to_chars(text + len, text + sizeof text, int{p[0]} - kExponentBias).ptr - text);
  double value = 0;
  std::from_chars(text, text + len, value);
  return (p[1] & kNegative) ? -value : value;
}

double adjust_number(double v) {
  // The dereference relies on encode_number yielding at most 8 digit bytes with nibbles 0 to 9.
  const auto form = encode_number(v);
  return *decode_number(form.data());
}

}  // namespace engine::mdx
