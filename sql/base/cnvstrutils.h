// Hexadecimal texts that carry binary values through SQL text: a blob
// parameter is written as a quoted string of hex digits and decoded again
// when its value is stored. Texts are byte strings; each byte is one
// character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sql {

// 0..15 for "0".."9", "A".."F", "a".."f".
// Throws EQandorError "<c> is not a hex digit" for any other character.
int HexDigitValue(char c);

// `s` read as hex digits, most significant first, as a 32-bit integer (8
// digits from 80000000 on wrap into the negative range); "" gives 0.
// Throws EQandorError "<c> is not a hex digit", or "Hexadecimal number <s> is
// out of range" when the value needs more than 32 bits.
std::int32_t HexToInt(std::string_view s);

// Two upper-case hex digits per byte of `s`.
std::string StringToHex(std::string_view s);

// One byte per pair of hex digits of `s`.
// Throws EQandorError "<c> is not a hex digit", or "Odd number of hex digits
// in <s>".
std::string HexToString(std::string_view s);

}  // namespace sql
