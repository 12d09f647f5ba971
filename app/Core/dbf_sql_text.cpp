/*
 * Cuts an SQL text into tokens that cover it without gaps, then answers questions about it from
 * the tokens instead of the raw characters. token_at decides one token, tokens_of repeats it to
 * the end, and FirstKeyword and RewriteBlobTypes walk the result. RewriteBlobTypes copies tokens
 * to its output as it goes and swaps the text of a few type words. Nothing is kept between calls,
 * and malformed text raises no error: what fits no rule becomes a one-character Punct.
 */
#include "app/Core/dbf_sql_text.h"

#include <vector>

namespace app {

namespace {

enum class Kind { Word, Name, Literal, Comment, Space, Number, Punct };

// Half-open range of offsets, begin to end - 1, into the scanned text. A token holds no characters
// itself, so it means something only together with that same text.
struct Token {
  Kind kind;
  size_t begin;
  size_t end;
};

bool is_letter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b >= 0x80;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the comment whose two opening characters stand at i: it ends
// at the first `inner` after them, which `close` must follow (the scanner's
// rules allow no `inner` inside a comment); npos when that is not so.
size_t comment_end(std::string_view s, size_t i, char inner, char close) {
  const size_t k = s.find(inner, i + 2);
  if (k == std::string_view::npos || k + 1 >= s.size() || s[k + 1] != close)
    return std::string_view::npos;
  return k + 2;
}

// The token at i (i < s.size()): the longest the scanner's rules match.
Token token_at(std::string_view s, size_t i) {
  const size_t n = s.size();
  const char c = s[i];
  // At the last character next is '\0', which matches none of the tests below, so they need no
  // bounds check of their own.
  const char next = i + 1 < n ? s[i + 1] : '\0';
  size_t j = i + 1;
  if (is_letter(c)) {
    while (j < n && (is_letter(s[j]) || is_digit(s[j]))) ++j;
    return {Kind::Word, i, j};
  }
  // Digits and dots run on together, so "1.2.3" is one Number; a dot with no digit after it falls
  // through to Punct.
  if (is_digit(c) || (c == '.' && is_digit(next))) {
    while (j < n && (is_digit(s[j]) || s[j] == '.')) ++j;
    return {Kind::Number, i, j};
  }
  if (c == '$' && is_hex(next)) {
    while (j < n && is_hex(s[j])) ++j;
    return {Kind::Number, i, j};
  }
  if (is_space(c)) return {Kind::Space, i, j};
  // The next quote of the same kind closes the literal. A doubled quote therefore makes two
  // adjacent literals: 'it''s' gives 'it' and 's'.
  if (c == '\'' || c == '"' || c == '#') {
    const size_t k = s.find(c, i + 1);
    // An unclosed quote is a character of its own to the scanner.
    if (k != std::string_view::npos) return {Kind::Literal, i, k + 1};
    return {Kind::Punct, i, j};
  }
  if (c == '/' && next == '*') {
    if (const size_t e = comment_end(s, i, '*', '/'); e != std::string_view::npos)
      return {Kind::Comment, i, e};
  }
  if (c == '-' && next == '-') {
    if (const size_t e = comment_end(s, i, '-', '-'); e != std::string_view::npos)
      return {Kind::Comment, i, e};
  }
  if (c == '[') {
    const size_t comment = next == '*' ? comment_end(s, i, '*', ']') : std::string_view::npos;
    // A name may not contain another "[": in "[a[b]" the first bracket becomes Punct and "[b]" is
    // the Name. "[*a*]" fits both rules with end 5 and becomes a Comment, while "[*a]" has no
    // closing star and is a Name.
    const size_t k = s.find_first_of("[]", i + 1);
    const size_t name = k != std::string_view::npos && s[k] == ']' ? k + 1 : std::string_view::npos;
    // Of a comment and a name of the same length the comment wins.
    if (comment != std::string_view::npos && (name == std::string_view::npos || comment >= name))
      return {Kind::Comment, i, comment};
    if (name != std::string_view::npos) return {Kind::Name, i, name};
  }
  // Also reached by a comment opening that was never properly closed, which then counts as single
  // characters.
  return {Kind::Punct, i, j};
}

std::vector<Token> tokens_of(std::string_view s) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < s.size();) {
    // Each token is at least one character long, so i moves forward and the loop ends.
    tokens.push_back(token_at(s, i));
    i = tokens.back().end;
  }
  return tokens;
}

// Changes A to Z only, whatever the locale; bytes from 0x80 stay as they are, so UTF-8 text is not
// damaged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool is_punct(std::string_view s, const Token& t, char c) {
  return t.kind == Kind::Punct && s[t.begin] == c;
}

std::string text_of(std::string_view s, const Token& t) {
  return std::string(s.substr(t.begin, t.end - t.begin));
}

}  // namespace

std::string FirstKeyword(std::string_view SQL) {
  for (const Token& t : tokens_of(SQL)) {
    if (t.kind == Kind::Space || t.kind == Kind::Comment || is_punct(SQL, t, '(')) continue;
    return t.kind == Kind::Word ? lower_ascii(text_of(SQL, t)) : std::string();
  }
  return {};
}

bool ReturnsRows(std::string_view SQL) {
  // Only the start of the text counts: "create ...; select ..." is no query here.
  const std::string word = FirstKeyword(SQL);
  return word == "select" || word == "transform";
}

std::string RewriteBlobTypes(std::string_view SQL) {
  const std::vector<Token> tokens = tokens_of(SQL);
  std::string out;
  // memo and blob each grow by 3 characters and graphic by none, so 16 spare bytes hold five
  // replacements; beyond that the string just reallocates.
  out.reserve(SQL.size() + 16);
  // The significant tokens (no blanks or comments) of the current statement.
  std::vector<const Token*> seen;
  std::string statement_word;
  auto significant_after = [&](size_t index) -> const Token* {
    for (size_t k = index + 1; k < tokens.size(); ++k)
      if (tokens[k].kind != Kind::Space && tokens[k].kind != Kind::Comment) return &tokens[k];
    return nullptr;
  };
  for (size_t index = 0; index < tokens.size(); ++index) {
    const Token& t = tokens[index];
    std::string text = text_of(SQL, t);
    if (t.kind == Kind::Space || t.kind == Kind::Comment) {
      // Copied but not put in seen, so blanks and comments between a column name and its type do
      // not disturb the look back.
      out += text;
      continue;
    }
    if (is_punct(SQL, t, ';')) {
      seen.clear();
      statement_word.clear();
      out += text;
      continue;
    }
    // Set once per statement, by its first word, and held until ";" clears it.
    if (statement_word.empty() && t.kind == Kind::Word) statement_word = lower_ascii(text);
    const bool definition = statement_word == "create" || statement_word == "alter";
    if (definition && t.kind == Kind::Word && seen.size() >= 2) {
      // The current token is not in seen yet, so the last two entries are its neighbours to the
      // left. In "create table t (ID numeric, NOTE memo)", at memo column is NOTE and before is
      // ",", which makes it a type. In "(memo char(5)" the token left of memo is "(", no column
      // name, so that memo stays.
      const Token& column = *seen[seen.size() - 1];
      const Token& before = *seen[seen.size() - 2];
      const std::string before_word =
          before.kind == Kind::Word ? lower_ascii(text_of(SQL, before)) : std::string();
      const bool type_position =
          (column.kind == Kind::Word || column.kind == Kind::Name) &&
          (is_punct(SQL, before, '(') || is_punct(SQL, before, ',') || before_word == "add" ||
           before_word == "column");
      const std::string word = lower_ascii(text);
      if (type_position) {
        const Token* after = significant_after(index);
        if (word == "memo") {
          text = "blob(1)";
        } else if (word == "graphic") {
          text = "blob(5)";
        } else if (word == "blob" && !(after != nullptr && is_punct(SQL, *after, '('))) {
          text = "blob(3)";
        }
      }
    }
    // The pointers stay valid because tokens is const and does not grow. The token as written is
    // recorded, not its replacement.
    seen.push_back(&t);
    out += text;
  }
  return out;
}

}  // namespace app
