#include "sql/parse/qlex_words.h"

#include <charconv>
#include <cstdint>

namespace sql {

KeywordIndex::KeywordIndex(std::span<const LexKeyword> table) : table_(table) {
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
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string_view word = table[i].word;
    if (word.empty() || word.size() > kLongest) continue;
    entries_[next[bucket(word.size(), word[0])]++] = static_cast<std::uint16_t>(i);
  }
}

bool KeywordIndex::find(std::string_view id, int& token) const {
  if (id.empty() || id.size() > kLongest) return false;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // Most names meet an empty bucket; the rest are compared in place, a
  // character at a time, without an upper-case copy of the name.
  const std::size_t b = bucket(id.size(), upper(id[0]));
  for (std::size_t k = starts_[b]; k < starts_[b + 1]; ++k) {
    const LexKeyword& word = table_[entries_[k]];
    std::size_t i = 0;  // a bucket holds every first character but A-Z
    while (i < id.size() && upper(id[i]) == word.word[i]) ++i;
    if (i == id.size()) {
      token = word.token;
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
