/*
 * Maps font charset numbers and charset names to converters and turns 8-bit text into UTF-8. There
 * are two routes: a charset number goes through the code page table, and a name goes through the
 * decoder list. Both normally end in the same iconv loop, but they treat rejected input
 * differently: the first marks it with U+FFFD, the second drops it. Text comes back unchanged when
 * no converter can be opened.
 */
#include "foundation/charsets.h"

#include <errno.h>
#include <iconv.h>

#include <array>
#include <optional>

#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "platform/code_page.h"

namespace foundation {
namespace {

// Searches run from the top and stop at the first match, so the order would matter if a name or
// charset were repeated.
constexpr std::array<TCharsetRow, 14> kCharsets{{
    {"windows-1251", 204, 1251},
    {"windows-1252", 0, 1252},
    {"windows-1250", 238, 1250},
    {"windows-1253", 161, 1253},
    {"windows-1254", 162, 1254},
    {"windows-1255", 177, 1255},
    {"windows-1256", 178, 1256},
    {"windows-1257", 186, 1257},
    {"windows-1361", 130, 1361},
    {"windows-874", 222, 874},
    {"windows-932", 128, 932},
    {"windows-936", 134, 936},
    {"windows-949", 129, 949},
    {"windows-950", 136, 950},
}};

// Charset names and the iconv converter behind each. ISO-2022-JP-1 is
// decoded by the ISO-2022-JP-2 converter, which accepts all of it; the C
// library has no converter for cp853, so that name converts nothing.
struct Decoder {
  std::string_view name;
  const char* iconv_name;
};
// Names here must be lower-case: CharsetToWide lowers the requested name and then compares
// exactly.
constexpr Decoder kDecoders[] = {
    {"utf-8", "UTF-8"},           {"utf-16", "UTF-16LE"},       {"utf-7", "UTF-7"},
    {"iso-8859-1", "ISO-8859-1"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"}, {"iso-8859-5", "ISO-8859-5"}, {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"}, {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-9", "ISO-8859-9"},
    {"iso-8859-10", "ISO-8859-10"}, {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"}, {"koi8-r", "KOI8-R"},     {"koi8-u", "KOI8-U"},
    {"koi8-ru", "KOI8-RU"},       {"windows-1250", "CP1250"},   {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},   {"windows-1253", "CP1253"},   {"windows-1254", "CP1254"},
    {"windows-1255", "CP1255"},   {"windows-1256", "CP1256"},   {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},   {"windows-850", "CP850"},     {"windows-858", "CP858"},
    {"windows-874", "CP874"},     {"windows-1161", "CP1161"},   {"windows-1162", "CP1162"},
    {"windows-1129", "CP1129"},   {"windows-1163", "CP1163"},   {"windows-862", "CP862"},
    {"windows-866", "CP866"},     {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-jp1", "ISO-2022-JP-2"}, {"iso-2022-jp2", "ISO-2022-JP-2"},
    {"cp949", "CP949"},           {"johab", "JOHAB"},           {"iso2022_kr", "ISO-2022-KR"},
    {"cp856", "CP856"},           {"cp922", "CP922"},           {"cp1046", "CP1046"},
    {"cp1124", "CP1124"},         {"cp437", "CP437"},           {"cp737", "CP737"},
    {"cp775", "CP775"},           {"cp852", "CP852"},           {"cp853", nullptr},
    {"cp855", "CP855"},           {"cp857", "CP857"},           {"cp860", "CP860"},
    {"cp861", "CP861"},           {"cp863", "CP863"},           {"cp864", "CP864"},
    {"cp865", "CP865"},           {"cp869", "CP869"},           {"cp1125", "CP1125"},
};

enum class Rejected { kSkip, kReplace };

// Decodes `text` with the iconv converter `from` into UTF-8. Input that the
// converter rejects (an invalid or a truncated sequence) is skipped `unit`
// bytes at a time, or replaced by U+FFFD. nullopt when there is no such
// converter.
std::optional<std::string> iconv_decode(std::string_view text, const char* from, size_t unit,
                                        Rejected rejected) {
  // iconv_open takes the target first, then the source.
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[1024];
  // iconv wants a non-const pointer but does not write to the input.
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  auto drain = [&](char* end) { out.append(buffer, end); };
  // Each pass converts at most one buffer of output, and iconv itself moves `in` and `in_left`
  // forward. Text that expands past 1024 bytes therefore just takes more passes.
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t done = iconv(cd, &in, &in_left, &dst, &dst_left);
    drain(dst);
    // E2BIG means only that the buffer is full, and it has just been drained. After a success
    // `in_left` is 0 and the loop ends.
    if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL: step over the unit the converter refuses.
    const size_t step = std::min(unit, in_left);
    in += step;
    // The step is capped by what is left: a lone last byte of UTF-16 text has unit 2 but steps 1,
    // so the count cannot wrap below zero.
    in_left -= step;
    if (rejected == Rejected::kReplace) append_utf8(out, kReplacementChar);
  }
  // A converter may hold back a character until it sees the next one; the call with null input
  // makes it release that.
  char* dst = buffer;
  size_t dst_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);  // the shift back of stateful charsets
  drain(dst);
  iconv_close(cd);
  return out;
}

}  // namespace

std::span<const TCharsetRow> CharsetTable() { return kCharsets; }

TFontCharset CharsetByName(std::string_view Name) {
  if (Name.empty()) return kDefaultCharset;
  for (const TCharsetRow& row : kCharsets)
    if (EqualsIgnoreCase(row.Name, Name)) return row.Charset;
  return kDefaultCharset;
}

// The default charset 1 has no row, so it gives 0 as well.
int CodePageByCharset(TFontCharset Charset) {
  for (const TCharsetRow& row : kCharsets)
    if (row.Charset == Charset) return row.CodePage;
  return 0;
}

std::string AnsiToWideByCharset(std::string_view Text, TFontCharset Charset) {
  const int code_page = CodePageByCharset(Charset);
  // Both values mean Windows-1252, which the platform's own decoder handles without iconv.
  if (code_page == 0 || code_page == 1252)
    return platform::decode_to_utf8(platform::CodePage::Ansi1252, Text);
  // Charset 204 gives page 1251 and so "CP1251"; page 1361 is the exception, as iconv knows it by
  // the name JOHAB.
  const std::string name = code_page == 1361 ? "JOHAB" : "CP" + std::to_string(code_page);
  return iconv_decode(Text, name.c_str(), 1, Rejected::kReplace).value_or(std::string(Text));
}

std::string CharsetToWide(std::string_view Text, std::string_view CharsetName) {
  if (CharsetName.empty()) return std::string(Text);
  const std::string name = ascii_lower(CharsetName);
  for (const Decoder& decoder : kDecoders) {
    if (decoder.name != name) continue;
    // A listed name with no converter ends the search and falls through to the unchanged text.
    if (decoder.iconv_name == nullptr) break;
    // Skipping two bytes keeps UTF-16 input aligned; a one-byte step would pair the halves of
    // neighbouring units.
    const size_t unit = name == "utf-16" ? 2 : 1;
    return iconv_decode(Text, decoder.iconv_name, unit, Rejected::kSkip)
        .value_or(std::string(Text));
  }
  return std::string(Text);
}

}  // namespace foundation
