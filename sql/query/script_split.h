// Cutting an SQL script into statements at the ";" tokens of the SQL
// scanner: a ";" inside a string literal, a quoted name or a comment never
// ends a statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sql {

// The statements of `script`, in order, each without its ";" and trimmed of
// blanks; pieces holding nothing but blanks and comments are left out. A
// text the scanner cannot read (a bad date literal, say) stays whole from
// that statement on, so that running it reports the error.
std::vector<std::string> SplitScript(std::string_view script);

// The text without the control characters and blanks (up to " ") at its
// ends.
std::string_view TrimText(std::string_view text);

}  // namespace sql
