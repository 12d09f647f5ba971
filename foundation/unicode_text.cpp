/*
 * Walks UTF-8 text through the platform's decoder and encoder and folds letter case by fixed code
 * point ranges, without a locale. The wide comparison builds folded copies of both texts, while
 * the ASCII one works byte by byte and leaves bytes from 0x80 up alone.
 */
#include "foundation/unicode_text.h"

#include "platform/code_page.h"

namespace foundation {

char32_t next_char(std::string_view text, size_t& pos) { return platform::next_utf8(text, pos); }

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  platform::append_utf8(out, c);
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out += next_char(text, pos);
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

char32_t fold_char(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // U+00D7 is the multiplication sign, which sits among the capitals but has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // In these two runs the capitals are odd, as U+0139 with small U+013A; elsewhere in the block
    // they are even, as U+0100 with U+0101.
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return (c & 1) ? c + 1 : c;
    // These small letters have no capital beside them, so the even and odd rule must not touch
    // them.
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : c + 1;
  }
  // U+03A2 is unassigned, a gap among the Greek capitals.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = next_char(text, pos);
    // A real U+FFFD in the text takes three bytes, so a length of one marks a byte that could not
    // be decoded.
    if (c == kReplacementChar && pos - start == 1 &&
        static_cast<unsigned char>(text[start]) >= 0x80) {
      out += text[start];  // keep undecodable bytes as they are
    } else {
      append_utf8(out, fold_char(c));
    }
  }
  return out;
}

bool equals_fold(std::string_view a, std::string_view b) {
  // Different sizes prove nothing here: U+0130 takes two bytes, its fold "i" only one.
  if (a.size() == b.size() && a == b) return true;
  return fold_case(a) == fold_case(b);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool equals_ascii_fold(std::string_view a, std::string_view b) {
  // ASCII folding keeps the byte count, so different sizes settle the answer.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace foundation
