/*
 * Finds a byte pattern in a text buffer by comparing each window from its end and using the
 * mismatched byte to jump ahead. Both public searches run the same template and differ only in the
 * fold applied to pattern and text. Results are offsets from the start of the text, not from the
 * start position.
 */
#include "engine/base/gs_search.h"

#include <array>
#include <string>

namespace engine {
namespace {

// Folds only a to z; accented letters must match exactly.
unsigned char ascii_upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Window shifts come from the 1-based position of each byte's last
// occurrence in the pattern (0 when absent).
template <typename Fold>
int32_t search(const char* pattern_bytes, const char* text_bytes, int32_t start,
               int32_t text_length, int32_t pattern_length, Fold fold) {
  // The sum is made in 64 bits because start plus pattern length could overflow 32.
  if (!pattern_bytes || !text_bytes || start < 0 || pattern_length <= 0 ||
      int64_t{text_length} < int64_t{start} + pattern_length)
    return -1;
  const auto* text = reinterpret_cast<const unsigned char*>(text_bytes);
  std::basic_string<unsigned char> pattern(reinterpret_cast<const unsigned char*>(pattern_bytes),
                                           static_cast<size_t>(pattern_length));
  // The pattern is folded once, in a copy; text bytes are folded as they are read, so both index
  // the table alike.
  for (auto& c : pattern) c = fold(c);
  std::array<int32_t, 256> last{};
  for (int32_t i = 0; i < pattern_length; ++i) last[pattern[static_cast<size_t>(i)]] = i + 1;
  for (int32_t p = start; p <= text_length - pattern_length;) {
    int32_t i = pattern_length - 1;
    unsigned char t = 0;
    while (i >= 0 && (t = fold(text[p + i])) == pattern[static_cast<size_t>(i)]) --i;
    if (i < 0) return p;
    // Lines the mismatched byte up with its last place in the pattern: "abc" against "xxabc" reads
    // 'a' first, shifts by 3 - 1 = 2 and matches.
    const int32_t shift = i + 1 - last[t];
    // The last place can lie right of the mismatch, giving zero or less: "cab" against "bab"
    // yields 1 - 3. Moving by at least 1 keeps the search going forward.
    p += shift < 1 ? 1 : shift;
  }
  return -1;
}

}  // namespace

int32_t gsSearchBM(const char* pattern, const char* text, int32_t start, int32_t text_length,
                   int32_t pattern_length) {
  return search(pattern, text, start, text_length, pattern_length,
                [](unsigned char c) { return c; });
}

int32_t gsSearchBMNoCase(const char* pattern, const char* text, int32_t start, int32_t text_length,
                         int32_t pattern_length) {
  return search(pattern, text, start, text_length, pattern_length, ascii_upper);
}

}  // namespace engine
