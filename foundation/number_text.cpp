#include "foundation/number_text.h"

#include <charconv>
#include <limits>

namespace foundation {

bool try_str_to_int64(std::string_view text, int64_t& value) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16, ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] | 0x20) == 'x') {
    base = 16, pos += 2;
  }
  const std::string_view digits = text.substr(pos);
  if (digits.empty()) return false;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + negative;
  if (magnitude > limit) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool try_str_to_int(std::string_view text, int& value) {
  int64_t wide = 0;
  if (!try_str_to_int64(text, wide)) return false;
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(wide);
  return true;
}

int str_to_int_def(std::string_view text, int fallback) {
  int value = fallback;
  return try_str_to_int(text, value) ? value : fallback;
}

}  // namespace foundation
