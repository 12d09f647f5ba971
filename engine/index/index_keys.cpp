/*
 * Turns values into byte strings that sort correctly as unsigned bytes: key_number and key_text
 * draw the raw value from a variant, numeric_key makes a number sortable and numeric_value undoes
 * it.
 */
#include "engine/index/index_keys.h"

#include <cstring>

namespace engine {

std::string numeric_key(double value) {
  if (value == 0) value = 0;  // folds -0.0 into 0.0
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // 1.0 (3FF0...) becomes BFF0... and -1.0 (BFF0...) becomes 400F FFFF..., so -1.0 sorts below
  // 1.0.
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i)
    key[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * (7 - i)));
  return key;
}

double numeric_value(std::string_view key) {
  uint64_t bits = 0;
  if (key.size() >= 8) {
    // The stored bytes are big-endian.
    std::memcpy(&bits, key.data(), sizeof bits);
    bits = __builtin_bswap64(bits);
  } else {
    for (size_t i = 0; i < 8; ++i)
      bits = (bits << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  }
  // A set top bit marks a value that was not negative: BFF0... goes back to 3FF0..., which is 1.0.
  bits = (bits & (uint64_t{1} << 63)) ? bits & ~(uint64_t{1} << 63) : ~bits;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string fit_key(std::string key, int32_t key_length, char filler) {
  key.resize(static_cast<size_t>(key_length), filler);
  return key;
}

// Applying this twice gives the original bytes back.
std::string complemented(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

std::string key_text(const TgsVariant& value, bool DoTrim) {
  std::string text =
      value.TypeVar == gsvtBoolean ? (value.GetBoolean() ? "T" : "F") : value.GetString();
  // Compared as unsigned, so bytes from 0x80 up, such as accented letters, are not trimmed.
  if (DoTrim) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x21) text.pop_back();
  }
  return text;
}

double key_number(const TgsVariant& value, char key_type, double empty_date) {
  if (value.empty()) return key_type == 'D' ? empty_date : 0.0;
  if (value.TypeVar == gsvtDate || (key_type == 'D' && value.TypeVar == gsvtText)) {
    const int32_t day = value.GetDate();
    // Day 0 and below count as an empty date.
    return day < 0.1 ? empty_date : day;
  }
  if (value.TypeVar == gsvtBinary) return 0.0;
  return value.GetFloat();
}

}  // namespace engine
