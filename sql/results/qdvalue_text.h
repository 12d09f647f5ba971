// Text written to typed values of sort keys and result columns: the engine's
// conversions and their messages, under the process-wide format settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sql {

// False for the empty text and for a text equal, ignoring case, to the
// beginning of "FALSE" of its length; true likewise for "TRUE"; nothing for
// any other text.
std::optional<bool> boolean_from_text(std::string_view text);

// Throw EQandorError "Invalid floating point value %s", "Invalid integer
// value %s" and "Invalid boolean value %s" (with the text) when the text is
// not of the type. The empty text is no number and no integer.
double float_from_text(const std::string& text);
std::int64_t integer_from_text(const std::string& text);
bool boolean_from_text_or_throw(const std::string& text);

}  // namespace sql
