#include "sql/parse/qlex_words.h"

#include <charconv>
#include <cstdint>

namespace sql {

bool find_keyword(std::span<const LexKeyword> table, std::string_view id, int& token) {
  // Longer than any keyword of either language.
  constexpr std::size_t kLongest = 16;
  if (id.empty() || id.size() > kLongest) return false;
  char upper[kLongest];
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper[i] = c;
  }
  const std::string_view key(upper, id.size());
  for (const LexKeyword& k : table) {
    // Length and first letter first: most words are told apart by them
    // without a call to compare the rest.
    if (k.word.size() != key.size() || k.word[0] != key[0]) continue;
    if (k.word.substr(1) == key.substr(1)) {
      token = k.token;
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
