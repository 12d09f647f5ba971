#include "sql/query/script_split.h"

#include "platform/code_page.h"
#include "sql/parse/qdlex.h"

namespace sql {

namespace {

// Byte offsets of the characters as the scanner numbers them: CR LF, and a
// CR that ends the text, count as one character; line_starts holds the
// index of each line's first character.
struct CharMap {
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> line_starts{0};
};

CharMap map_characters(std::string_view text) {
  CharMap map;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    char32_t c = platform::next_utf8(text, i);
    if (c == '\r' && (i == text.size() || text[i] == '\n')) {
      if (i < text.size()) ++i;
      c = '\n';
    }
    map.offsets.push_back(start);
    if (c == '\n') map.line_starts.push_back(map.offsets.size());
  }
  map.offsets.push_back(text.size());
  return map;
}

// A piece of blanks only is no statement, also when the scanner took one of
// its characters (a form feed, a lone CR) for something else.
void add_piece(std::vector<std::string>& out, std::string_view piece, bool significant) {
  const std::string_view statement = TrimText(piece);
  if (significant && !statement.empty()) out.emplace_back(statement);
}

// Blanks, line breaks and comments; also a control character such as a
// form feed, which the scanner gives as a token of its own.
bool is_filler(int token, const std::string& text) {
  if (token == tok::BLANK || token == tok::TAB || token == tok::NEWLINE || token == tok::COMMENT) return true;
  return !text.empty() && TrimText(text).empty();
}

}  // namespace

std::string_view TrimText(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

std::vector<std::string> SplitScript(std::string_view script) {
  std::vector<std::string> out;
  const CharMap map = map_characters(script);
  TqdLexer lexer(script);
  std::size_t begin = 0;
  bool significant = false;
  try {
    for (int token = lexer.yylex(); token != 0; token = lexer.yylex()) {
      if (token != tok::SEMICOLON) {
        significant = significant || !is_filler(token, lexer.yytext());
        continue;
      }
      const std::size_t line = static_cast<std::size_t>(lexer.yylineno()) - 1;
      const std::size_t index = map.line_starts[line] + static_cast<std::size_t>(lexer.yycolno() - 2);
      const std::size_t at = map.offsets[std::min(index, map.offsets.size() - 1)];
      add_piece(out, script.substr(begin, at - begin), significant);
      begin = at + 1;
      significant = false;
    }
  } catch (const std::exception&) {
    significant = true;
  }
  add_piece(out, script.substr(begin), significant);
  return out;
}

}  // namespace sql
