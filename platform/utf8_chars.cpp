/*
 * Steps through UTF-8 text with utf8_char_size as the one judge of where a character ends, so
 * counts, offsets and cuts agree. It returns at least 1 and never reaches past the text, which is
 * what ends the loops and keeps offsets within bounds.
 */
#include "platform/utf8_chars.h"

namespace platform {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8_char_size(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // Bytes 0x80 to 0xBF cannot lead, 0xC0 and 0xC1 would only start overlong forms, and 0xF5 up
  // would pass U+10FFFF; each counts as one byte.
  std::size_t size = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (pos + size > text.size()) return 1;
  for (std::size_t i = 1; i < size; ++i) {
    if (!is_continuation(static_cast<unsigned char>(text[pos + i]))) return 1;
  }
  return size;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8_char_size(text, pos)) ++count;
  return count;
}

std::size_t utf8_offset(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  while (chars > 0 && pos < text.size()) {
    pos += utf8_char_size(text, pos);
    --chars;
  }
  return pos;
}

std::string_view utf8_substr(std::string_view text, std::size_t first, std::size_t count) {
  const std::size_t begin = utf8_offset(text, first);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, utf8_offset(rest, count));
}

char32_t utf8_code_point(std::string_view text, std::size_t pos) {
  const std::size_t size = utf8_char_size(text, pos);
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (size == 1) return lead;
  // The mask drops the lead's length bits. For C3 A9, 0x03 shifted by 6 is 0xC0, and with 0x29
  // gives 0xE9.
  char32_t cp = lead & (size == 2 ? 0x1F : size == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < size; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  return cp;
}

}  // namespace platform
