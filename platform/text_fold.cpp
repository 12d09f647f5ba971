#include "platform/text_fold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>

#include "platform/code_page.h"
#include "platform/utf8_chars.h"

namespace platform {

std::string fold_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t n = utf8_char_size(text, pos);
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      out += (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + 32) : static_cast<char>(lead);
    } else if (n == 1) {
      out += text[pos];  // an invalid byte stays as it is
    } else {
      append_utf8(out, static_cast<char32_t>(u_foldCase(
                           static_cast<UChar32>(utf8_code_point(text, pos)), U_FOLD_CASE_DEFAULT)));
    }
    pos += n;
  }
  return out;
}

bool equals_fold(std::string_view a, std::string_view b) {
  // As long as both are ASCII (most names are), compared in place: only A..Z
  // fold there, and a difference there is one of the folded texts too.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Eight bytes at a time while they are the same ASCII bytes (names are
  // mostly written alike).
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y || (x & 0x8080808080808080ULL) != 0) break;
  }
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) return fold_text(a.substr(i)) == fold_text(b.substr(i));
    if (lower(x) != lower(y)) return false;
  }
  // Every character folds to one character: a text left over makes it longer.
  return a.size() == b.size();
}

}  // namespace platform
