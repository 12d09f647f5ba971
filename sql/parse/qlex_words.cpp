#include "sql/parse/qlex_words.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace sql {

namespace {

// Up to 8 bytes of `p` as a number, byte i at bits 8 * i; the bytes are
// read in two loads that may overlap (equal bytes OR'd together).
std::uint64_t load_word(const char* p, std::size_t n) {
  const auto load = [](const char* at, std::size_t bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, at, bytes);  // little-endian: byte i at bits 8 * i
    return value;
  };
  if (n >= 4) return load(p, 4) | load(p + n - 4, 4) << (8 * (n - 4));
  if (n == 0) return 0;
  // 1 to 3 bytes: the first, the middle and the last.
  return std::uint64_t{static_cast<unsigned char>(p[0])} |
         std::uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2)) |
         std::uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1));
}

// The bytes 'a' to 'z' of `w` less 0x20; every other byte as it is.
std::uint64_t upper_ascii(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t low7 = w & ~kHigh;
  const std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');        // high bit: at least 'a'
  const std::uint64_t above_z = low7 + kOnes * (0x80 - 'z' - 1);   // high bit: above 'z'
  const std::uint64_t lower = from_a & ~above_z & ~w & kHigh;      // ASCII 'a'-'z' only
  return w - (lower >> 2);
}

}  // namespace

KeywordIndex::Packed KeywordIndex::pack(std::string_view word) {
  Packed packed;
  const std::size_t n = word.size();
  packed.low = upper_ascii(load_word(word.data(), n < 8 ? n : 8));
  if (n > 8) packed.high = upper_ascii(load_word(word.data() + 8, n - 8));
  return packed;
}

KeywordIndex::KeywordIndex(std::span<const LexKeyword> table) {
  Starts counts{};
  for (const LexKeyword& k : table) {
    if (k.word.empty() || k.word.size() > kLongest) continue;
    ++counts[bucket(k.word.size(), k.word[0])];
  }
  std::uint16_t at = 0;
  for (std::size_t b = 0; b + 1 < starts_.size(); ++b) {
    starts_[b] = at;
    at = static_cast<std::uint16_t>(at + counts[b]);
  }
  starts_.back() = at;
  entries_.resize(at);
  Starts next = starts_;
  for (const LexKeyword& k : table) {
    if (k.word.empty() || k.word.size() > kLongest) continue;
    entries_[next[bucket(k.word.size(), k.word[0])]++] = {pack(k.word), k.token};
  }
}

bool KeywordIndex::find(std::string_view id, int& token) const {
  if (id.empty() || id.size() > kLongest) return false;
  // Most names meet an empty bucket; the rest are compared as two numbers
  // each, whatever their case.
  const char first = id[0] >= 'a' && id[0] <= 'z' ? static_cast<char>(id[0] - 'a' + 'A') : id[0];
  const std::size_t b = bucket(id.size(), first);
  if (starts_[b] == starts_[b + 1]) return false;
  const Packed word = pack(id);
  for (std::size_t k = starts_[b]; k < starts_[b + 1]; ++k) {
    if (entries_[k].word == word) {
      token = entries_[k].token;
      return true;
    }
  }
  return false;
}

bool hex_literal_to_decimal(std::string_view text, std::string& decimal) {
  std::uint64_t value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return false;
  }
  const auto as_int = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, as_int).ptr;
  decimal.assign(buf, end);
  return true;
}

}  // namespace sql
