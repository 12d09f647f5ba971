// Boyer-Moore searches over 8-bit text, for the table search.
#pragma once

#include <cstdint>

namespace engine {

// 0-based position of the first occurrence of the pattern in the text at or
// after `start`; -1 when there is none, when either buffer is null, start is
// negative, the pattern is empty or the text is shorter than start + the
// pattern.
int32_t gsSearchBM(const char* pattern, const char* text, int32_t start, int32_t text_length,
                   int32_t pattern_length);
// As gsSearchBM, ignoring the case of the ASCII letters a-z (bytes above
// 0x7F compare as they are).
int32_t gsSearchBMNoCase(const char* pattern, const char* text, int32_t start, int32_t text_length,
                         int32_t pattern_length);

}  // namespace engine
