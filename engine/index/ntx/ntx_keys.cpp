/*
 * Writes numbers and dates as key text, mending unusable arguments (width below 1, negative
 * decimals, NaN) instead of reporting them.
 */
#include "engine/index/ntx/ntx_keys.h"

#include <charconv>
#include <cmath>

#include "engine/base/gs_date.h"

namespace engine::ntx {

std::string number_key(double value, int32_t width, int32_t decimals) {
  if (width < 1) width = 1;
  if (decimals < 0) decimals = 0;
  if (std::isnan(value)) value = 0;
  const double magnitude = std::fabs(value);
  std::string text;
  char buf[400];
  // Infinity is sent to the overflow branch by hand, since to_chars would write it as the short
  // text "inf".
  const auto res = std::isinf(magnitude) ? std::to_chars_result{buf, std::errc::value_too_large}
                                         : std::to_chars(buf, buf + sizeof buf, magnitude,
                                                         std::chars_format::fixed, decimals);
  if (res.ec == std::errc() && res.ptr - buf <= width) {
    text.assign(static_cast<size_t>(width - (res.ptr - buf)), '0');
    text.append(buf, res.ptr);
  } else {
    text.assign(static_cast<size_t>(width), '9');
    // Width 6 with 2 decimals gives "999.99".
    if (decimals > 0 && width - decimals - 1 >= 0) text[width - decimals - 1] = '.';
  }
  const bool nonzero = text.find_first_of("123456789") != std::string::npos;
  // At width 6 with 1 decimal, -12.5 goes from "0012.5" to ",,+*.'". -0.04 becomes "0000.0" and
  // stays as zero's key.
  if (value < 0 && nonzero) {
    for (char& c : text) {
      if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    }
  }
  return text;
}

std::string date_key(int32_t day_number) {
  if (day_number <= 0) return "00000000";
  return gsDateGlobal().DTOS(day_number);
}

}  // namespace engine::ntx
