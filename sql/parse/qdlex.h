// The SQL scanner: splits the text of one statement into the tokens of the
// SQL grammar (sql/parse/qdyacc.h).
//
// Besides splitting it recognises the keywords (ASCII letters, any case),
// turns hexadecimal literals, date literals and NOW into decimal number texts
// (always with "." as the decimal point), wraps date values met inside a WHERE
// clause as "DummyDate(<number>)", and tracks whether the scan is inside a
// WHERE clause (IsWhereActive).
//
// A character 0 and any character from U+0100 upward outside string
// literals, quoted names and comments is the error character (token 291).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sql/parse/qlexlib.h"

namespace sql {

// Token numbers of the SQL grammar.
namespace tok {
inline constexpr int IDENT = 257, INTNUM = 258, NUMBER = 259, STRING = 260;
inline constexpr int COMMA = 261, LPAREN = 262, RPAREN = 263, LBRACKET = 264, RBRACKET = 265;
inline constexpr int DOT = 266, SEMICOLON = 267, COLON = 268, OR = 269, AND = 270;
inline constexpr int EQ = 271, NEQ = 272, GT = 273, LT = 274, GE = 275, LE = 276;
inline constexpr int BETWEEN = 277, IN = 278, LIKE = 279, PLUS = 280, MINUS = 281;
inline constexpr int SLASH = 282, STAR = 283, MOD = 284, DIV = 285, SHL = 286, SHR = 287;
inline constexpr int CARET = 289, NOT = 290, ERRCHAR = 291, COMMENT = 292, BLANK = 293;
inline constexpr int TAB = 294, NEWLINE = 295, SELECT = 298, WHERE = 301, ORDER = 302;
inline constexpr int GROUP = 312, CHAR = 344, INTEGER = 345, BOOLEAN = 346, DATE = 347;
inline constexpr int TIME = 348, DATETIME = 349, FLOAT = 350, SMALLINT = 354, MONEY = 355;
inline constexpr int AUTOINC = 356, BLOB = 359, PIVOT = 364;
}  // namespace tok

// The scanner automaton, generated at build time from resources/sql_lexer.rules.
const YYLexTables& qdlex_tables();

class TqdLexer : public TCustomLexer {
 public:
  // Statements are short; a lexer is made per statement.
  explicit TqdLexer(std::string_view text) { SetInput(text); }

  // Throws EQandorError "LexLib: match stack overflow" for an identifier or
  // number of 1024 characters or more, and platform::EConvertError
  // "'%s' is not a valid date" for a bad date literal (read under DateFormat
  // with the process's date separator).
  int yylex() override;

  // True and the keyword's token when `id` is a keyword (ASCII letters
  // compared without regard to case).
  static bool IsKeyword(std::string_view id, int& token);

  // Effect: from the next token on, blanks, tabs, line feeds and comments
  // are read past and never returned (a parser drops them anyway; the
  // script splitter wants them). The tokens returned, their texts and
  // their lines and columns are those of a scan that returns them all.
  void DropFiller() {
    dropped_rules_ = kFillerRules;
    dropped_chars_ = kBlankChars;
  }

  // Effect: from the next token on, a name, a keyword, a whole number or
  // an operator of an ASCII text leaves its value in its match
  // (value_in_match()), for a parser that copies it from there.
  void LeaveValuesInMatch() { leave_values_in_match_ = true; }

  bool IsWhereActive = false;
  // Short date format of date literals; taken from the process's settings
  // at the first date literal or NOW when empty. The process's format is
  // DateFormat only while a literal is converted.
  std::string DateFormat;

 protected:
  void yyaction(int yyruleno) override;
  // Whether names, numbers, strings and most one- and two-character tokens
  // are read without the automaton (quick_match): they are most of a
  // statement, and the automaton's walk costs several times as much. The
  // tokens, texts and positions are the same either way.
  bool quick_ = true;

 private:
  // Rules 2-4 (comments) and 32-34 (blank, line feed, tab) of
  // resources/sql_lexer.rules.
  static constexpr std::uint64_t kFillerRules = 0x7ull << 2 | 0x7ull << 32;
  // A blank, tab or line feed is a match of its own (rules 32-34): no rule
  // reads a longer text from one.
  static constexpr std::uint64_t kBlankChars = 1ull << ' ' | 1ull << '\t' | 1ull << '\n';

  // The length of the match at the start of `text` and its rule, when it
  // is one of the plain kinds; 0 to leave it to the automaton. REQUIRES:
  // `text` is not empty and ends with a line feed.
  static std::size_t quick_match(std::u32string_view text, int& rule);
  // The next token when the input is ASCII and no match is pending: the
  // plain ones read here, the others left to scan.
  int quick_narrow_token();
  void identifier(std::string_view text);
  void hexadecimal();
  void quoted(char32_t quote);
  void date_value(bool now);

  bool leave_values_in_match_ = false;
};

}  // namespace sql
