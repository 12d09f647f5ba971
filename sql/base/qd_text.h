// Text helpers of the query engine over UTF-8: case mapping by the Unicode
// character tables (the engine's stand-in for the user locale's rules) and
// case-insensitive search. Invalid bytes are kept as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sql {

std::string upper_text(std::string_view text);
std::string lower_text(std::string_view text);

// The byte offset of the first occurrence of `needle` in `text` at or after
// byte `from` (a character boundary), comparing characters by their upper
// case; npos when absent. An empty needle is found at `from`.
std::size_t find_ignore_case(std::string_view text, std::string_view needle, std::size_t from = 0);

bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace sql
