#include "sql/binding/expr_text.h"

namespace sql {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool matches(std::string_view text, std::size_t at, std::string_view what, bool ignore_case) {
  if (text.size() - at < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    const char a = text[at + i], b = what[i];
    if (ignore_case ? lower_ascii(a) != lower_ascii(b) : a != b) return false;
  }
  return true;
}

// The end of a literal delimited by `quote` whose opening is at `open`; a
// doubled closing character continues it.
std::size_t quoted_end(std::string_view text, std::size_t open, char quote, bool doubling) {
  std::size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (doubling && i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

}  // namespace

std::size_t literal_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  const char c = text[at];
  if (c == '\'' || c == '"') return quoted_end(text, at, c, true);
  if (c == '[') return quoted_end(text, at, ']', false);
  if (c == '#') return quoted_end(text, at, '#', false);
  if (c == '\\' && matches(text, at, "\\f\"", false)) return quoted_end(text, at + 2, '"', false);
  if (c == '/' && matches(text, at, "/*", false)) {
    const std::size_t close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  return at;
}

std::size_t find_in_code(std::string_view text, std::string_view what, bool ignore_case,
                         std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    if (matches(text, i, what, ignore_case)) return i;
    const std::size_t end = literal_end(text, i);
    i = end > i ? end : i + 1;
  }
  return std::string_view::npos;
}

std::string replace_in_code(std::string_view text, std::string_view what, std::string_view with,
                            bool ignore_case) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!what.empty() && matches(text, i, what, ignore_case)) {
      out.append(with);
      i += what.size();
      continue;
    }
    const std::size_t end = literal_end(text, i);
    const std::size_t next = end > i ? end : i + 1;
    out.append(text.substr(i, next - i));
    i = next;
  }
  return out;
}

}  // namespace sql
