// The table of the fourteen Windows font charsets with their code pages, and
// decoding of 8-bit text by charset or by charset name into UTF-8.
//
// The decoders are the C library's iconv converters. Everything here is
// stateless and may be used from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

// A font charset number as the platform's fonts name them (0 ANSI, 1 the
// default charset, 204 Russian, ...).
using TFontCharset = std::uint8_t;

inline constexpr TFontCharset kDefaultCharset = 1;

struct TCharsetRow {
  std::string_view Name;
  TFontCharset Charset;
  int CodePage;
};

// The fourteen rows, in the order they are searched.
std::span<const TCharsetRow> CharsetTable();

// The charset of the first row whose name equals Name ignoring ASCII case;
// kDefaultCharset for an empty name or a name not in the table.
TFontCharset CharsetByName(std::string_view Name);
// The code page of the first row with that charset; 0 (the ANSI code page,
// Windows-1252) when none.
int CodePageByCharset(TFontCharset Charset);
// Text in the code page of Charset, decoded to UTF-8 character for character.
// A byte or byte sequence the code page leaves undefined becomes U+FFFD.
std::string AnsiToWideByCharset(std::string_view Text, TFontCharset Charset);

// Text in the charset CharsetName (matched ignoring case: "utf-8", "utf-16"
// (little-endian), "utf-7", "iso-8859-1".."-10", "-13".."-16", "koi8-r",
// "koi8-u", "koi8-ru", "windows-1250".."-1258", "windows-850", "-858",
// "-874", "-1161", "-1162", "-1129", "-1163", "-862", "-866",
// "iso-2022-jp", "iso-2022-jp1", "iso-2022-jp2", "cp949", "johab",
// "iso2022_kr" and the DOS pages "cp437" ... "cp1125"), decoded to UTF-8.
// Input the decoder rejects is skipped one unit (a byte; two for UTF-16) at
// a time. An empty name, or a name without a decoder, gives Text unchanged.
std::string CharsetToWide(std::string_view Text, std::string_view CharsetName);

}  // namespace foundation
