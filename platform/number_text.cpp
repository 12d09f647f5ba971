/*
 * Builds on to_chars and from_chars, which do not consult the C locale, and adds stricter rules
 * for what counts as a number. The parsers accept a text only when the conversion used every byte
 * of it. text_to_double first tries plain_decimal, which needs just one division, and leaves the
 * other forms to from_chars.
 */
#include "platform/number_text.h"

#include <charconv>
#include <cmath>

namespace platform {

std::string int_to_text(int64_t value) {
  // The longest value, the lowest 64-bit integer, takes 20 characters, so the conversion cannot
  // run out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> text_to_int(std::string_view text) {
  // from_chars does not accept a leading "+".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // The first test catches overflow, the second trailing text such as the "x" of "12x".
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exact through exact_decimal: what from_chars gives.
bool plain_decimal(std::string_view text, double& out) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // At most 19 digits can follow, and 19 nines still fit in 64 bits, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 19) return false;
  uint64_t digits = 0;
  size_t point = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes below '0' wrap to large unsigned numbers, so one comparison rejects both sides of the
    // digit range.
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit <= 9) {
      digits = digits * 10 + digit;
    } else if (text[i] != '.' || point != text.size()) {
      return false;
    } else {
      point = i;
    }
  }
  // Every byte but the point is a digit.
  const bool has_point = point != text.size();
  // For "12.50" the point is at 2 and the size is 5, which gives 2 decimals; 1250 / 100 is 12.5.
  const size_t decimals = has_point ? text.size() - point - 1 : 0;
  if (text.size() == (has_point ? 1u : 0u) || digits > (uint64_t{1} << 53) || decimals > 22)
    return false;
  const double value = exact_decimal(digits, static_cast<int>(decimals));
  // "-0" gives negative zero, as from_chars does.
  out = negative ? -value : value;
  return true;
}

std::optional<double> text_to_double(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  if (double plain = 0; plain_decimal(text, plain)) return plain;
  // from_chars accepts "inf" and "nan"; only digits may start a number.
  const size_t first = (text.front() == '-') ? 1 : 0;
  if (first >= text.size()) return std::nullopt;
  const char c = text[first];
  if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;
  double value = 0;
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string double_to_fixed(double value, int decimals) {
  // Room for a sign, 309 whole digits, the point and 30 decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  std::string out(buf, r.ptr);
  // With 2 decimals, -0.001 becomes "-0.00" and is returned as "0.00"; "-0.01" keeps its sign.
  if (out == "-0" || (out.size() > 2 && out.compare(0, 3, "-0.") == 0 &&
                      out.find_first_not_of("0", 3) == std::string::npos))
    out.erase(0, 1);  // no negative zero in stored numbers
  return out;
}

std::string double_to_text(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The result points into the caller's text and must not outlive it.
std::string_view trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace platform
