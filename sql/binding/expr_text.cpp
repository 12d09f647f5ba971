#include "sql/binding/expr_text.h"

#include <array>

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

namespace {

// Only these characters can open a literal (see literal_end).
bool may_open_literal(char c) {
  return c == '\'' || c == '"' || c == '[' || c == '#' || c == '\\' || c == '/';
}

// Where the code after position `i` goes on: past the literal that opens
// there, else at the next character.
std::size_t next_in_code(std::string_view text, std::size_t i) {
  if (!may_open_literal(text[i])) return i + 1;
  const std::size_t end = literal_end(text, i);
  return end > i ? end : i + 1;
}

// Whether `what` (not empty) starts at `i`: its first character is tested
// before the rest.
bool starts_here(std::string_view text, std::size_t i, std::string_view what, bool ignore_case) {
  const char a = text[i], b = what[0];
  if (ignore_case ? lower_ascii(a) != lower_ascii(b) : a != b) return false;
  return matches(text, i, what, ignore_case);
}

// The characters at which a scan for `what` must look closer: those that
// may open a literal and the first character of `what` (in either case when
// case is ignored). Any other character is code that does not start `what`,
// and the scan goes on at the next one. Made for every search of short
// texts: nothing is built but the first character's two cases.
constexpr std::array<bool, 256> kLiteralOpeners = [] {
  std::array<bool, 256> openers{};
  for (const char c : {'\'', '"', '[', '#', '\\', '/'}) openers[static_cast<unsigned char>(c)] = true;
  return openers;
}();

class StopChars {
 public:
  StopChars(std::string_view what, bool ignore_case) : first_(what[0]), other_(what[0]) {
    const char lower = lower_ascii(first_);
    if (ignore_case && lower >= 'a' && lower <= 'z') {
      first_ = lower;
      other_ = static_cast<char>(lower - 32);
    }
  }
  bool operator()(char c) const {
    return c == first_ || c == other_ || kLiteralOpeners[static_cast<unsigned char>(c)];
  }

 private:
  char first_;
  char other_;
};

}  // namespace

namespace {

// Whether `what` (not empty), whose first character has one case only (no
// letter), cannot be in `text` at or after `from`, in code or in a literal:
// memchr finds the places of its first character, where the scan of
// find_in_code tests every character (the statement's searches for
// "(subquery" and its kind, which most texts do not hold).
bool surely_absent(std::string_view text, std::string_view what, std::size_t from) {
  for (std::size_t at = text.find(what[0], from); at != std::string_view::npos; at = text.find(what[0], at + 1)) {
    if (matches(text, at, what, true)) return false;
  }
  return true;
}

}  // namespace

std::size_t find_in_code(std::string_view text, std::string_view what, bool ignore_case,
                         std::size_t from) {
  if (what.empty()) return from < text.size() ? from : std::string_view::npos;
  // Not in the text at all: not in its code either.
  if (!ignore_case || lower_ascii(what[0]) < 'a' || lower_ascii(what[0]) > 'z') {
    if (from >= text.size() || (ignore_case ? surely_absent(text, what, from)
                                            : text.find(what, from) == std::string_view::npos)) {
      return std::string_view::npos;
    }
  }
  const StopChars stop(what, ignore_case);
  for (std::size_t i = from; i < text.size();) {
    if (!stop(text[i])) {
      ++i;
      continue;
    }
    if (starts_here(text, i, what, ignore_case)) return i;
    i = next_in_code(text, i);
  }
  return std::string_view::npos;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && matches(a, 0, b, true);
}

std::string replace_in_code(std::string_view text, std::string_view what, std::string_view with,
                            bool ignore_case) {
  if (what.empty() || (!ignore_case && text.find(what) == std::string_view::npos)) return std::string(text);
  const StopChars stop(what, ignore_case);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t i = 0;
  while (i < text.size()) {
    if (!stop(text[i])) {
      ++i;
      continue;
    }
    if (starts_here(text, i, what, ignore_case)) {
      out.append(text.substr(copied, i - copied));
      out.append(with);
      i += what.size();
      copied = i;
      continue;
    }
    i = next_in_code(text, i);
  }
  // A literal left open runs to the end.
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

}  // namespace sql
