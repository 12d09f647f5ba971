// The two fixed 8-bit code pages of the table engine: ANSI (Windows-1252) and
// OEM (437), their case tables and the translation between them and UTF-8.
//
// The case tables map a byte to the byte of its other case when that
// character exists in the same page; otherwise the byte keeps its case (the
// German sharp s, the micro sign and 437's lone Greek capitals stay as they
// are). Nothing here reads the C or C++ locale. All tables are constant and
// safe to use from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class CodePage { Ansi1252, Oem437 };

// The Unicode character of a byte. Bytes that 1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the same value.
char32_t to_unicode(CodePage page, unsigned char byte);
// The byte of a character in the page, if it has one.
std::optional<unsigned char> from_unicode(CodePage page, char32_t ch);

unsigned char upper_byte(CodePage page, unsigned char byte);
unsigned char lower_byte(CodePage page, unsigned char byte);
std::string to_upper(CodePage page, std::string_view bytes);
std::string to_lower(CodePage page, std::string_view bytes);

// Byte-for-byte translation between the pages; a character the target page
// lacks becomes '?'. Every character both pages hold survives a round trip.
// `src` and `dst` may be the same buffer.
void ansi_to_oem(const char* src, char* dst, size_t count);
void oem_to_ansi(const char* src, char* dst, size_t count);

// Stored bytes to UTF-8 and back; characters the page lacks and malformed
// UTF-8 become '?'.
std::string decode_to_utf8(CodePage page, std::string_view bytes);
std::string encode_from_utf8(CodePage page, std::string_view utf8);

// Appends the UTF-8 form of `ch` to `out`.
void append_utf8(std::string& out, char32_t ch);
// Decodes the UTF-8 character at `pos`, advancing `pos`; malformed input
// yields U+FFFD and advances one byte.
char32_t next_utf8(std::string_view text, size_t& pos);

}  // namespace platform
