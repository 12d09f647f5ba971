// Word and number helpers shared by the scanners of both languages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sql {

struct LexKeyword {
  std::string_view word;  // upper case
  int token;
};

// True and the token of the first entry equal to `id`, ASCII letters
// compared without regard to case.
bool find_keyword(std::span<const LexKeyword> table, std::string_view id, int& token);

// A hexadecimal literal ("$" and hex digits) as the decimal text of a 32-bit
// integer: up to FFFFFFFF, values from 80000000 on wrapping into the
// negative range. False for larger values.
bool hex_literal_to_decimal(std::string_view text, std::string& decimal);

}  // namespace sql
