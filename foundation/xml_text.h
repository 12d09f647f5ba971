// The text rules of the XML files: entity decoding, escaping, trimming and
// accelerator marks.
//
// Escaping is chosen so that every text read back is exactly the text that
// was written: besides the four markup characters, blanks and control bytes
// at either end of a value are written as character references (the reader
// trims raw blanks), and so are carriage returns and line feeds inside
// attribute values (the reader turns raw ones into spaces).
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// &amp; &lt; &gt; &quot; and &nbsp; (a plain space); &#N; with N up to 255
// gives character N of the ANSI code page (Windows-1252) and a larger N is
// left as it stands; any other "&" is dropped and the byte after it kept.
std::string decode_entities(std::string_view text);

// Bytes 0 to 32 removed from both ends.
std::string_view trim_blanks(std::string_view text);

// The escaped form of an element text.
std::string escape_text(std::string_view text);
// The escaped form of an attribute value (to be enclosed in double quotes).
std::string escape_attribute(std::string_view text);

// Every "&" removed, the character after it kept ("&&" leaves one "&").
std::string remove_accelerators(std::string_view text);

// Character `code` (0 to 255) of Windows-1252 as UTF-8.
std::string ansi_char(int code);

}  // namespace foundation
