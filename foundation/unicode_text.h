// Small helpers over UTF-8 text: walking it character by character and
// comparing it with letter case ignored.
//
// Text above the table engine is UTF-8 in std::string. Where the foundation
// counts characters it counts Unicode characters; a byte that does not start a
// valid sequence counts as one character, U+FFFD, so no input is ever
// rejected and nothing reads past the end of the text.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// The character starting at byte `pos` of `text`; advances `pos` past it.
// REQUIRES: pos < text.size().
char32_t next_char(std::string_view text, size_t& pos);

// Appends the UTF-8 form of `c` (U+FFFD for values that are not characters).
void append_utf8(std::string& out, char32_t c);

std::u32string to_u32(std::string_view text);
std::string to_utf8(std::u32string_view text);

// Lower case of one character as the user's locale sees it: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters are folded; others are kept.
char32_t fold_char(char32_t c);

// The text with every character folded by fold_char: two texts are equal
// ignoring case exactly when their folds are equal.
std::string fold_case(std::string_view text);
bool equals_fold(std::string_view a, std::string_view b);

// Only the letters A to Z folded (to lower case, or to upper case).
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ascii_fold(std::string_view a, std::string_view b);

}  // namespace foundation
