// Word and number helpers shared by the scanners of both languages.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sql {

struct LexKeyword {
  std::string_view word;  // upper case
  int token;
};

// A table of keywords looked up by length and first letter: a scanner asks
// for every name it reads, and most names are told apart from every keyword
// by those two alone.
class KeywordIndex {
 public:
  explicit KeywordIndex(std::span<const LexKeyword> table);
  // True and the token of the table's first entry equal to `id`, ASCII
  // letters compared without regard to case.
  bool find(std::string_view id, int& token) const;

 private:
  // Longer than any keyword of either language; longer words are never found.
  static constexpr std::size_t kLongest = 16;
  static constexpr std::size_t kFirsts = 27;  // A-Z, anything else
  static std::size_t bucket(std::size_t length, char upper_first) {
    const std::size_t first =
        upper_first >= 'A' && upper_first <= 'Z' ? static_cast<std::size_t>(upper_first - 'A') : kFirsts - 1;
    return length * kFirsts + first;
  }

  // A word of up to 16 bytes, ASCII letters upper-cased, as two numbers
  // (byte i at bits 8 * (i % 8) of the first or second): two words of one
  // length are equal without regard to case when these are.
  struct Packed {
    std::uint64_t low = 0, high = 0;
    bool operator==(const Packed&) const = default;
  };
  static Packed pack(std::string_view word);

  struct Entry {
    Packed word;
    int token;
  };
  // The table's entries grouped by bucket in table order; bucket b holds
  // entries_[starts_[b]] up to entries_[starts_[b + 1]].
  std::vector<Entry> entries_;
  using Starts = std::array<std::uint16_t, (kLongest + 1) * kFirsts + 1>;
  Starts starts_{};
};

// A hexadecimal literal ("$" and hex digits) as the decimal text of a 32-bit
// integer: up to FFFFFFFF, values from 80000000 on wrapping into the
// negative range. False for larger values.
bool hex_literal_to_decimal(std::string_view text, std::string& decimal);

}  // namespace sql
