/*
 * Parses integers through the platform's 64-bit reader and narrows the result to int where that is
 * asked for.
 */
#include "foundation/number_text.h"

#include <limits>

#include "platform/delphi_format.h"

namespace foundation {

bool try_str_to_int64(std::string_view text, int64_t& value) {
  return platform::TryStrToInt64(text, value);
}

bool try_str_to_int(std::string_view text, int& value) {
  int64_t wide = 0;
  if (!try_str_to_int64(text, wide)) return false;
  // Checked before the cast, so 2147483648 is refused with value untouched instead of wrapping.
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
