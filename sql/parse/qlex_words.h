// Word and number helpers shared by the scanners of both languages.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sql {

struct LexKeyword {
  std::string_view word;  // upper case
  int token;
};

// A table of keywords looked up by a hash that no two of its words share:
// a scanner asks for every name it reads. Most names that are no keyword
// share their length, first and last letter with none (one bit tells);
// the rest meet at most one word, in the slot of their hash.
class KeywordIndex {
 public:
  explicit KeywordIndex(std::span<const LexKeyword> table);
  // True and the token of the table's first entry equal to `id`, ASCII
  // letters compared without regard to case.
  bool find(std::string_view id, int& token) const {
    const std::size_t n = id.size();
    if (n - 1 >= kLongest) return false;  // empty or too long
    const std::size_t bit = shape(n, id[0], id[n - 1]);
    if ((shapes_[bit / 64] >> (bit % 64) & 1) == 0) return false;
    return find_packed(id, token);
  }

 private:
  // Longer than any keyword of either language; longer words are never found.
  static constexpr std::size_t kLongest = 16;

  // A word of up to 16 bytes, ASCII letters upper-cased, as two numbers
  // (byte i at bits 8 * (i % 8) of the first or second): two words of one
  // length are equal without regard to case when these are.
  struct Packed {
    std::uint64_t low = 0, high = 0;
    bool operator==(const Packed&) const = default;
  };
  // Inline: every name a scanner reads that might be a keyword comes here.
  static Packed pack(std::string_view word) {
    Packed packed;
    const std::size_t n = word.size();
    packed.low = upper_ascii(load_word(word.data(), n < 8 ? n : 8));
    if (n > 8) packed.high = upper_ascii(load_word(word.data() + 8, n - 8));
    return packed;
  }
  bool find_packed(std::string_view id, int& token) const {
    const Packed word = pack(id);
    const std::uint16_t at = slots_[slot(word, id.size())];
    if (at == 0) return false;
    const Entry& entry = entries_[at - 1u];
    if (entry.length != id.size() || !(entry.word == word)) return false;
    token = entry.token;
    return true;
  }
  // Up to 8 bytes of `p` as a number, byte i at bits 8 * i; the bytes are
  // read in two loads that may overlap (equal bytes OR'd together).
  static std::uint64_t load_word(const char* p, std::size_t n) {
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
  static std::uint64_t upper_ascii(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const std::uint64_t low7 = w & ~kHigh;
    const std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');       // high bit: at least 'a'
    const std::uint64_t above_z = low7 + kOnes * (0x80 - 'z' - 1);  // high bit: above 'z'
    const std::uint64_t lower = from_a & ~above_z & ~w & kHigh;     // ASCII 'a'-'z' only
    return w - (lower >> 2);
  }
  // A word's length with its first and last bytes, a letter's two cases
  // alike (other bytes may share a value: a bit set for a name that is no
  // keyword only costs the look in its slot).
  static std::size_t shape(std::size_t length, char first, char last) {
    const auto folded = [](char c) { return static_cast<std::size_t>(static_cast<unsigned char>(c) & 0x1F); };
    return (length * 32 + folded(first)) * 32 + folded(last);
  }
  static constexpr std::size_t kShapes = (kLongest + 1) * 32 * 32;
  std::size_t slot(const Packed& word, std::size_t length) const {
    return static_cast<std::size_t>(((word.low ^ (word.high * kHighMix) ^ length) * multiplier_) >> shift_);
  }
  static constexpr std::uint64_t kHighMix = 0x9E3779B97F4A7C15u;

  struct Entry {
    Packed word;
    std::uint32_t length;
    int token;
  };
  // The table's distinct words (the first of equal ones); slots_[slot(w)]
  // is 1 + the index of word w there, 0 for a slot no word hashes to.
  std::vector<Entry> entries_;
  std::vector<std::uint16_t> slots_;
  // Bit shape(w) set for each word w.
  std::array<std::uint64_t, kShapes / 64> shapes_{};
  std::uint64_t multiplier_ = 1;
  unsigned shift_ = 63;
};

// A hexadecimal literal ("$" and hex digits) as the decimal text of a 32-bit
// integer: up to FFFFFFFF, values from 80000000 on wrapping into the
// negative range. False for larger values.
bool hex_literal_to_decimal(std::string_view text, std::string& decimal);

}  // namespace sql
