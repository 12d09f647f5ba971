// The expression scanner: splits a text of the expression language into the
// tokens of the expression grammar (sql/parse/qexpryacc.h).
//
// A "+" or "-" directly followed by digits is part of the number ("a-1" is
// an identifier and the integer -1; "a - 1" is a subtraction). Hexadecimal
// literals ("$FF") and date literals ("#12/31/1999#", always read as
// month/day/year with "/" whatever the process's settings) become real-number
// tokens whose value is a decimal text with "." as the point. A bracketed
// name's value is the text between the brackets. Strings keep their quotes
// and doubled quotes; the parser removes them.
//
// A character 0 and any character from U+0100 upward outside string
// literals, bracketed names and comments is the error character. Main thread
// only.
#pragma once

#include <string_view>

#include "sql/parse/qlexlib.h"

namespace sql {

// Token numbers of the expression grammar.
namespace etok {
inline constexpr int IDENT = 257, UINTNUM = 258, SINTNUM = 259, REALNUM = 260, STRLIT = 261;
inline constexpr int COMMA = 262, LPAREN = 263, RPAREN = 264, DOT = 265, COLON = 266;
inline constexpr int OR = 267, XOR = 268, AND = 269;
inline constexpr int EQ = 270, NEQ = 271, GT = 272, LT = 273, GE = 274, LE = 275;
inline constexpr int BETWEEN = 276, IN = 277, LIKE = 278, PLUS = 279, MINUS = 280;
inline constexpr int SLASH = 281, DIV = 282, STAR = 283, MOD = 284, SHL = 285, SHR = 286;
inline constexpr int CARET = 288, NOT = 289, ERRCHAR = 290, COMMENT = 291, BLANK = 292;
inline constexpr int TAB = 293, NEWLINE = 294, TRUE = 295, FALSE = 296, STRING = 297;
inline constexpr int FLOAT = 298, INTEGER = 299, BOOLEAN = 300, CASE = 301, WHEN = 302;
inline constexpr int THEN = 303, ELSE = 304, END = 305, IF = 306, CAST = 307, AS = 308;
inline constexpr int ESCAPE = 309;
}  // namespace etok

// The scanner automaton, generated at build time from resources/expr_lexer.rules.
const YYLexTables& qexprlex_tables();

class TExprLexer : public TCustomLexer {
 public:
  explicit TExprLexer(std::string_view text) { SetInput(text); }

  // Throws EQandorError "LexLib: match stack overflow" for an identifier or
  // number of 1024 characters or more, and platform::EConvertError
  // "'%s' is not a valid date" for a bad date literal of 10 or more
  // characters (shorter ones are skipped without a token).
  int yylex() override;

  // True and the keyword's token when `id` is a keyword (ASCII letters
  // compared without regard to case).
  static bool IsKeyword(std::string_view id, int& token);

 protected:
  void yyaction(int yyruleno) override;

 private:
  void hexadecimal();
  void quoted(char32_t quote);
  void date_literal();
};

}  // namespace sql
