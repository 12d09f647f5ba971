// Text to numbers: StrToFloat and StrToInt under the process-wide settings.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/delphi_format.h"
#include "platform/format_settings.h"

namespace platform {
namespace {

// Reads doubles and integers from text, with Try functions that report failure by their result and
// throwing wrappers that raise EConvertError. The float path trims blanks, rebuilds the text into
// a plain form while checking it, and leaves the conversion to from_chars. The integer path strips
// sign and base prefix first, then checks the range; both integer wrappers go through it. On
// failure the Try functions leave the output untouched.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TryStrToFloat(std::string_view text, double& value) {
  text = trim_blanks(text);
  // Only the configured separator counts as the point, so "1.5" fails when the setting is a comma.
  const char point = ReadFormatSettings().DecimalSeparator;
  // Rebuild the text in the one form from_chars reads, checking its shape.
  std::string plain;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // A plus sign is dropped because from_chars does not accept one in front.
    if (text[i] == '-') plain.push_back('-');
    ++i;
  }
  std::size_t digits = 0;
  // Where the first significant digit lies against the point, to tell an
  // overflow from an underflow when from_chars reports a range error.
  int magnitude = 0;
  bool significant = false;
  while (i < text.size() && is_digit(text[i])) {
    if (text[i] != '0') significant = true;
    if (significant) ++magnitude;
    plain.push_back(text[i++]);
    ++digits;
  }
  if (i < text.size() && text[i] == point) {
    plain.push_back('.');
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      // Zeros right after the point lower the position: ".001" ends at -2, while "0012" ends at 2.
      if (!significant && text[i] == '0') --magnitude;
      if (text[i] != '0') significant = true;
      plain.push_back(text[i++]);
      ++digits;
    }
  }
  // Digits on either side of the point are enough, so "5." and ".5" pass but "." alone does not.
  if (digits == 0) return false;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain.push_back(text[i++]);
    const bool negative_exponent = plain.back() == '-';
    std::size_t exp_digits = 0;
    while (i < text.size() && is_digit(text[i])) {
      // The cap only prevents int overflow in this estimate; from_chars still gets all the digits.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      plain.push_back(text[i++]);
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != text.size()) return false;
  double result = 0;
  const auto parsed = std::from_chars(plain.data(), plain.data() + plain.size(), result);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number we can hold.
    if (significant && magnitude + exponent > 0) return false;
    result = 0;
  } else if (parsed.ec != std::errc() || parsed.ptr != plain.data() + plain.size()) {
    return false;
  }
  if (!std::isfinite(result)) return false;
  value = result;
  return true;
}

double StrToFloat(std::string_view text) {
  double value;
  if (!TryStrToFloat(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

// Accepts leading blanks, a sign, then "$" or "0x" for hexadecimal, in that order: "-$10" is -16.
// Trailing blanks are refused, unlike in TryStrToFloat.
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  // Parsing into an unsigned type makes from_chars reject a second minus, as in "--5", and leaves
  // the range check to the lines below.
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return false;
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  // The negative side reaches one further, so 9223372036854775808 is accepted only with a minus.
  if (magnitude > kMaxPositive + (negative ? 1 : 0)) return false;
  value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::int64_t StrToInt64(std::string_view text) {
  std::int64_t value;
  if (!TryStrToInt64(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

std::int32_t StrToInt(std::string_view text) {
  std::int64_t value;
  // The parse is tested first, since value is not set when it fails. Numbers outside 32 bits raise
  // the same error as malformed text.
  if (!TryStrToInt64(text, value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace platform
