// Reading an expression text of the statement model as code and literals, so
// that the rewrites binding and execution make (placeholders, dummies,
// qualifiers) touch the code only. Literals are quoted texts ('...' and
// "...", a doubled quote standing for one), field markers (\f"name"),
// bracketed names ([...]), date literals (#...#) and comments (/* ... */).
// An unclosed literal runs to the end of the text. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sql {

// The byte offset of the first occurrence of `what` at or after `from` that
// starts in code; ASCII letters compare without regard to case when asked.
// npos when there is none.
std::size_t find_in_code(std::string_view text, std::string_view what, bool ignore_case,
                         std::size_t from = 0);

// Every occurrence of `what` that starts in code replaced by `with`, left to
// right, each replacement read no further.
std::string replace_in_code(std::string_view text, std::string_view what, std::string_view with,
                            bool ignore_case);

// Whether `a` and `b` are the same text, ASCII letters compared without
// regard to case as find_in_code and replace_in_code compare them.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b);

// The end (one past the closing character) of the literal that starts at
// `at`, or `at` when code starts there.
std::size_t literal_end(std::string_view text, std::size_t at);

}  // namespace sql
