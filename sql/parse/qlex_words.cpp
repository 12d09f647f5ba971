#include "sql/parse/qlex_words.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace sql {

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
