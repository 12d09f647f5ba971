/*
 * Turns bytes into hex text and hex text back into bytes or a 32-bit integer; both decoders read
 * digits through HexDigitValue, so its EQandorError passes through them to the caller.
 */
#include "sql/base/cnvstrutils.h"

#include "sql/base/qd_errors.h"

namespace sql {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw EQandorError(std::string(1, c) + " is not a hex digit");
}

std::int32_t HexToInt(std::string_view s) {
  std::uint64_t value = 0;
  for (char c : s) {
    value = value * 16 + static_cast<std::uint64_t>(HexDigitValue(c));
    // Checked after each digit, so the 64-bit value cannot overflow however long the text; leading
    // zeros are harmless.
    if (value > 0xFFFFFFFFu) {
      throw EQandorError("Hexadecimal number " + std::string(s) + " is out of range");
    }
  }
  // FFFFFFFF becomes -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::string StringToHex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) {
    // Where char is signed, bytes from 0x80 would otherwise give negative indexes into kDigits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string HexToString(std::string_view s) {
  // Keeps s[i + 1] below within the text.
  if (s.size() % 2 != 0) {
    throw EQandorError("Odd number of hex digits in " + std::string(s));
  }
  std::string out;
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    out += static_cast<char>(HexDigitValue(s[i]) * 16 + HexDigitValue(s[i + 1]));
  }
  return out;
}

}  // namespace sql
