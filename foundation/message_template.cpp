/*
 * Copies a template from left to right, replacing placeholders with the caller's texts. A separate
 * cursor tries to parse each "%", and the main position moves past a placeholder only when it is
 * complete and its argument exists. Inserted arguments are not scanned, so a "%" inside one stays
 * as it is.
 */
#include "foundation/message_template.h"

namespace foundation {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_type_letter(char c) {
  switch (c | 0x20) {
    case 'd': case 'u': case 'x': case 'e': case 'f':
    case 'g': case 'n': case 'm': case 's': case 'p':
      return true;
    default:
      return false;
  }
}

// Reads digits at `pos`; false when there are none (or too many to mean an index).
bool read_number(std::string_view text, size_t& pos, size_t& value) {
  const size_t start = pos;
  value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    // Digits past the ninth are consumed but not added, which keeps the value from overflowing.
    if (pos - start < 9) value = value * 10 + static_cast<size_t>(text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

}  // namespace

std::string FillMessageTemplate(std::string_view Template, std::span<const std::string> Args) {
  std::string out;
  size_t next_arg = 0;
  size_t pos = 0;
  while (pos < Template.size()) {
    const size_t percent = Template.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(Template.substr(pos));
      break;
    }
    out.append(Template.substr(pos, percent - pos));
    if (percent + 1 < Template.size() && Template[percent + 1] == '%') {
      out += '%';
      pos = percent + 2;
      continue;
    }
    // Parse one placeholder; on anything unexpected the "%" is kept as text.
    size_t p = percent + 1;
    size_t arg = next_arg;
    size_t number;
    const size_t before_number = p;
    if (read_number(Template, p, number) && p < Template.size() && Template[p] == ':') {
      arg = number;
      ++p;
    } else {
      // Without a ":" the digits were a width: for "%5d" the cursor returns to the "5" and the
      // next argument is still used.
      p = before_number;
    }
    if (p < Template.size() && Template[p] == '-') ++p;
    read_number(Template, p, number);
    if (p < Template.size() && Template[p] == '.') {
      ++p;
      read_number(Template, p, number);
    }
    if (p < Template.size() && is_type_letter(Template[p]) && arg < Args.size()) {
      out += Args[arg];
      // Counting goes on from an indexed argument: after "%1:s" a plain "%s" takes Args[2].
      next_arg = arg + 1;
      pos = p + 1;
    } else {
      out += '%';
      // Only the "%" is consumed, so the text after it is scanned again.
      pos = percent + 1;
    }
  }
  return out;
}

}  // namespace foundation
