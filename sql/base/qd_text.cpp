#include "sql/base/qd_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

#include "platform/code_page.h"
#include "platform/utf8_chars.h"

namespace sql {
namespace {

// `ascii` maps the ASCII characters (as `map` does, without the call into
// the Unicode tables: names are mostly ASCII), `map` every other one.
template <typename Ascii, typename Map>
std::string map_text(std::string_view text, Ascii ascii, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(ascii(lead)));
      ++pos;
      continue;
    }
    const std::size_t size = platform::utf8_char_size(text, pos);
    if (size == 1) {
      out.push_back(text[pos]);  // an invalid byte stays as it is
    } else {
      platform::append_utf8(out, static_cast<char32_t>(map(platform::utf8_code_point(text, pos))));
    }
    pos += size;
  }
  return out;
}

char32_t upper_at(std::string_view text, std::size_t pos) {
  if (platform::utf8_char_size(text, pos) == 1) {
    const auto c = static_cast<unsigned char>(text[pos]);
    return c >= 'a' && c <= 'z' ? c - 32 : c;
  }
  return static_cast<char32_t>(
      u_toupper(static_cast<UChar32>(platform::utf8_code_point(text, pos))));
}

// Whether `needle` matches `text` at `pos`, ignoring case; the matched byte
// length goes to `length`.
bool matches_at(std::string_view text, std::size_t pos, std::string_view needle,
                std::size_t& length) {
  std::size_t t = pos, n = 0;
  while (n < needle.size()) {
    if (t >= text.size()) return false;
    const auto a = static_cast<unsigned char>(text[t]), b = static_cast<unsigned char>(needle[n]);
    if (a < 0x80 && b < 0x80) {
      // Two ASCII characters: one byte each, only a..z have another case.
      if ((a >= 'a' && a <= 'z' ? a - 32 : a) != (b >= 'a' && b <= 'z' ? b - 32 : b)) return false;
      ++t;
      ++n;
      continue;
    }
    if (upper_at(text, t) != upper_at(needle, n)) return false;
    t += platform::utf8_char_size(text, t);
    n += platform::utf8_char_size(needle, n);
  }
  length = t - pos;
  return true;
}

// Eight bytes at a time (names are mostly ASCII): a word holds eight
// characters, or fewer padded with zero bytes.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = kOnes * 0x80;

std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The n (at most 8) bytes at p in the word's low bytes: two overlapping
// reads of 4 or 2 bytes, or single bytes, rather than a loop.
std::uint64_t load_up_to_8(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return low | (std::uint64_t{high} << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// a..z made A..Z in a word of ASCII bytes (none with its high bit set);
// no byte carries into the next.
std::uint64_t upper8(std::uint64_t word) {
  const std::uint64_t at_least_a = word + kOnes * (0x80 - 'a');
  const std::uint64_t beyond_z = word + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t lower = at_least_a & ~beyond_z & kHighBits;
  return word - (lower >> 2);
}

std::string upper_mapped(std::string_view text) {
  return map_text(
      text, [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; },
      [](UChar32 c) { return u_toupper(c); });
}

}  // namespace

std::string upper_text(std::string_view text) {
  // Most names are ASCII: upper-cased in a copy, in place; the general way
  // takes over at the first character that is not.
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80) {
      out.resize(i);
      out += upper_mapped(text.substr(i));
      return out;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
  }
  return out;
}

std::string lower_text(std::string_view text) {
  return map_text(
      text, [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; },
      [](UChar32 c) { return u_tolower(c); });
}

std::size_t find_ignore_case(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  std::size_t length;
  for (std::size_t pos = from; pos < text.size(); pos += platform::utf8_char_size(text, pos)) {
    if (matches_at(text, pos, needle, length)) return pos;
  }
  return std::string_view::npos;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  // Names are mostly ASCII and of the same length when they match: eight
  // characters compared at a time while both are ASCII; else byte by byte
  // in place while both are ASCII, the general comparison from the first
  // character that is not.
  std::size_t i = 0;
  if (a.size() == b.size()) {
    const std::size_t n = a.size();
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t x = load8(a.data() + i), y = load8(b.data() + i);
      if (((x | y) & kHighBits) != 0) break;
      if (upper8(x) != upper8(y)) return false;
    }
    if (i + 8 > n) {
      const std::uint64_t x = load_up_to_8(a.data() + i, n - i), y = load_up_to_8(b.data() + i, n - i);
      if (((x | y) & kHighBits) == 0) return upper8(x) == upper8(y);
    }
  }
  const std::size_t common = std::min(a.size(), b.size());
  const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) break;
    if (upper(x) != upper(y)) return false;
  }
  if (i == common) return a.size() == b.size();
  std::size_t length;
  return matches_at(a, i, b.substr(i), length) && i + length == a.size();
}

}  // namespace sql
