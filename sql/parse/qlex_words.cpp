#include "sql/parse/qlex_words.h"

#include <algorithm>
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
  std::size_t words = 0;
  for (const LexKeyword& k : table) {
    if (k.word.empty() || k.word.size() > kLongest) continue;
    ++words;
    const std::size_t bit = shape(k.word.size(), k.word.front(), k.word.back());
    shapes_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  // A slot holds 1 + a word's index: a keyword table is far shorter.
  words = std::min<std::size_t>(words, 0xFFFF);
  entries_.reserve(words);
  // The first multiplier of a fixed sequence under which no two different
  // words share a slot (a word met again is left out: the first counts):
  // at sixteen slots a word or more, a few tries at most.
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < words * 16) ++bits;
  for (std::uint64_t k = 0;; ++k) {
    if (k == 64) {
      k = 0;
      ++bits;
    }
    multiplier_ = (0xD6E8FEB86659FD93u + k * 0xA0761D6478BD642Fu) | 1u;
    shift_ = 64 - bits;
    slots_.assign(std::size_t{1} << bits, 0);
    entries_.clear();
    bool apart = true;
    for (const LexKeyword& w : table) {
      if (w.word.empty() || w.word.size() > kLongest) continue;
      if (entries_.size() == words) break;
      const Entry entry{pack(w.word), static_cast<std::uint32_t>(w.word.size()), w.token};
      std::uint16_t& at = slots_[slot(entry.word, entry.length)];
      if (at == 0) {
        entries_.push_back(entry);
        at = static_cast<std::uint16_t>(entries_.size());
        continue;
      }
      const Entry& there = entries_[at - 1u];
      if (there.length == entry.length && there.word == entry.word) continue;
      apart = false;
      break;
    }
    if (apart) return;
  }
}

bool KeywordIndex::find_packed(std::string_view id, int& token) const {
  const Packed word = pack(id);
  const std::uint16_t at = slots_[slot(word, id.size())];
  if (at == 0) return false;
  const Entry& entry = entries_[at - 1u];
  if (entry.length != id.size() || !(entry.word == word)) return false;
  token = entry.token;
  return true;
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
