// Counting and cutting UTF-8 text by characters (Unicode code points), as the
// layers above the table engine count lengths, positions and widths. Invalid
// bytes count as one character each, so every byte belongs to exactly one
// character and no cut ever splits a valid sequence.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The byte length of the character starting at text[pos]. REQUIRES: pos < size.
std::size_t utf8_char_size(std::string_view text, std::size_t pos);

// The number of characters in text.
std::size_t utf8_length(std::string_view text);

// The byte offset at which character number `chars` (0-based) starts; the size
// of text when it has no more than `chars` characters.
std::size_t utf8_offset(std::string_view text, std::size_t chars);

// The characters [first, first + count) of text (0-based), cut to the text.
std::string_view utf8_substr(std::string_view text, std::size_t first, std::size_t count);

// The code point of the character at text[pos] (an invalid byte gives its own
// value). REQUIRES: pos < size.
char32_t utf8_code_point(std::string_view text, std::size_t pos);

}  // namespace platform
