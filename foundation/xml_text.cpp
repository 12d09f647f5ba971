/*
 * Converts text between its form in an XML file and its plain form, and strips accelerator marks.
 * Escaping and decoding are a pair: what escape writes as a named entity or a "&#N;" reference,
 * decode_entities turns back. Both rely on the same notion of a blank, bytes 0 to 32, which
 * trim_blanks also uses, so a change to is_blank affects reading and writing together. The
 * functions keep no state.
 */
#include "foundation/xml_text.h"

#include "foundation/unicode_text.h"
#include "platform/code_page.h"

namespace foundation {
namespace {

// The cast matters where char is signed: bytes of 128 and up, as in UTF-8 letters, would be
// negative and count as blanks.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

void append_reference(std::string& out, char c) {
  out += "&#";
  out += std::to_string(static_cast<unsigned char>(c));
  out += ';';
}

std::string escape(std::string_view text, bool attribute) {
  // begin and end enclose the part without outer blanks. For " a b" they are 1 and 4, giving
  // "&#32;a b"; a text of blanks alone becomes references throughout.
  size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i < begin || i >= end || (attribute && (c == '\r' || c == '\n'))) {
      append_reference(out, c);
      continue;
    }
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Codes from 128 up can take several bytes: 128 is the euro sign, three bytes in UTF-8.
std::string ansi_char(int code) {
  std::string out;
  append_utf8(out,
              platform::to_unicode(platform::CodePage::Ansi1252, static_cast<unsigned char>(code)));
  return out;
}

// Works in one pass and never rescans its output, so "&amp;lt;" gives "&lt;" and not "<".
std::string decode_entities(std::string_view text) {
  static constexpr struct {
    std::string_view entity, replacement;
  } kNamed[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::string_view rest = text.substr(i);
    bool named = false;
    for (const auto& n : kNamed) {
      if (rest.starts_with(n.entity)) {
        out += n.replacement;
        i += n.entity.size();
        named = true;
        break;
      }
    }
    if (named) continue;
    if (rest.starts_with("&#")) {
      const size_t semicolon = text.find(';', i + 2);
      const size_t stop = semicolon == std::string_view::npos ? text.size() : semicolon;
      // The number is the valid leading part of the digits (0 when none).
      long number = 0;
      // Stopping once the number passes 255 also keeps a long row of digits from overflowing it.
      for (size_t k = i + 2; k < stop && text[k] >= '0' && text[k] <= '9' && number <= 255; ++k)
        number = number * 10 + (text[k] - '0');
      if (number <= 255) {
        out += ansi_char(static_cast<int>(number));
        i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
      } else {
        // Only "&#" is copied here; the digits follow as ordinary bytes, so "&#300;" comes out
        // unchanged.
        out += "&#";
        i += 2;
      }
      continue;
    }
    ++i;  // a stray "&" is dropped; the byte after it is kept as it is
    if (i < text.size()) out += text[i++];
  }
  return out;
}

// The result is a view into the argument and must not outlive its bytes.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string escape_text(std::string_view text) { return escape(text, false); }

std::string escape_attribute(std::string_view text) { return escape(text, true); }

std::string remove_accelerators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // The byte after "&" is copied without being tested, which is how "A&&B" becomes "A&B". A
      // "&" at the very end is dropped.
      if (++i == text.size()) break;
    }
    out += text[i];
  }
  return out;
}

}  // namespace foundation
