/*
 * Turns each match of the scanner automaton into a token for the expression parser. yylex runs the
 * automaton over its tables; for a matched rule, yyaction gets the rule's number, copies the
 * matched text to yylval and hands out a token number through returni. Literals that need more
 * than a copy go through helpers that rewrite yylval or lengthen the match. An action that ends
 * without returni gives no token, and the scan goes on. Reading a date literal briefly changes the
 * process-wide format settings.
 */
#include "sql/parse/qexprlex.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "platform/delphi_format.h"
#include "platform/format_settings.h"
#include "sql/parse/qlex_words.h"

namespace sql {

namespace {

// Searched in this order.
constexpr std::array<LexKeyword, 26> kKeywords{{
    {"AND", 269},     {"OR", 267},      {"XOR", 268},  {"NOT", 289},    {"MOD", 284},
    {"TRUE", 295},    {"FALSE", 296},   {"LIKE", 278}, {"STRING", 297}, {"FLOAT", 298},
    {"INTEGER", 299}, {"BOOLEAN", 300}, {"SHL", 285},  {"SHR", 286},    {"IN", 277},
    {"BETWEEN", 276}, {"DIV", 282},     {"CASE", 301}, {"WHEN", 302},   {"THEN", 303},
    {"ELSE", 304},    {"IF", 306},      {"CAST", 307}, {"ESCAPE", 309}, {"AS", 308},
    {"END", 305},
}};

// A date literal's marks included, shorter texts are no date and are skipped.
constexpr int kShortestDateLiteral = 10;

// to_chars writes the shortest text that reads back as the same double, with "." whatever the
// locale, so float_literal in the parser recovers the exact value. The longest such text has 24
// characters, so the buffer is always large enough.
std::string number_text(double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

// The process's date settings, set to the fixed ones of date literals while
// one is read and put back afterwards, also when the conversion fails.
class DateLiteralSettings {
 public:
  // The old settings are copied in the initialisers, which run before the body overwrites them.
  DateLiteralSettings()
      : format_(platform::FormatSettings().ShortDateFormat),
        separator_(platform::FormatSettings().DateSeparator) {
    platform::FormatSettings().ShortDateFormat = "m/d/yyyy";
    platform::FormatSettings().DateSeparator = '/';
  }
  ~DateLiteralSettings() {
    platform::FormatSettings().ShortDateFormat = format_;
    platform::FormatSettings().DateSeparator = separator_;
  }
  DateLiteralSettings(const DateLiteralSettings&) = delete;
  DateLiteralSettings& operator=(const DateLiteralSettings&) = delete;

 private:
  std::string format_;
  char separator_;
};

}  // namespace

bool TExprLexer::IsKeyword(std::string_view id, int& token) {
  static const KeywordIndex index(kKeywords);
  return index.find(id, token);
}

int TExprLexer::yylex() { return scan(qexprlex_tables()); }

void TExprLexer::hexadecimal() {
  std::string decimal;
  if (!hex_literal_to_decimal(yylval.yystring, decimal)) {
    returni(etok::ERRCHAR);
    return;
  }
  yylval.yystring = decimal;
  returni(etok::REALNUM);
}

// Looks one character past the closing quote. For 'it''s' the rule first matches 'it', the next
// character is another quote, and yymore makes the following match 's' append to the same token.
// The peeked character goes back first, since that second match has to start with it; the end of
// input is not put back.
void TExprLexer::quoted(char32_t quote) {
  const char32_t next = get_char();
  if (next != kEndOfInput) unget_char();
  if (next == quote) {
    yymore();  // a doubled quote: the string goes on
    return;
  }
  returni(etok::STRLIT);
}

void TExprLexer::date_literal() {
  // The marks count: #1/1/1999# has exactly 10 characters and is read, #1/1/99# has 8 and is
  // dropped.
  if (yyTextLen() < kShortestDateLiteral) return;  // no token: skipped
  const std::string& text = yylval.yystring;
  platform::TDateTime value = 0;
  {
    // The inner block puts the process's settings back as soon as the date is read.
    DateLiteralSettings settings;
    value = platform::StrToDate(std::string_view(text).substr(1, text.size() - 2));
  }
  yylval.yystring = number_text(value);
  returni(etok::REALNUM);
}

void TExprLexer::yyaction(int yyruleno) {
  // Blanks, tabs and line breaks: the parser drops them unread, so their
  // text is not copied.
  if (yyruleno >= 27 && yyruleno <= 29)
    yylval.yystring.clear();
  else
    assign_yytext(yylval.yystring);
  yylval.yytag = 0;
  switch (yyruleno) {
    case 1: {
      int token = 0;
      returni(IsKeyword(yylval.yystring, token) ? token : etok::IDENT);
      break;
    }
    case 2:
      // Only the brackets are cut off. The name does not pass through IsKeyword, so [AND] is an
      // identifier while AND is an operator.
      yylval.yystring = yylval.yystring.substr(1, yylval.yystring.size() - 2);
      returni(etok::IDENT);
      break;
    case 3:
      returni(etok::REALNUM);
      break;
    case 4:
      returni(etok::UINTNUM);
      break;
    case 5:
      returni(etok::SINTNUM);
      break;
    case 6:
      hexadecimal();
      break;
    case 7:
      quoted('\'');
      break;
    case 8:
      quoted('"');
      break;
    case 9:
      date_literal();
      break;
    case 10:
      returni(etok::COMMA);
      break;
    case 11:
      returni(etok::LPAREN);
      break;
    case 12:
      returni(etok::RPAREN);
      break;
    case 13:
      returni(etok::GT);
      break;
    case 14:
      returni(etok::LT);
      break;
    case 15:
      returni(etok::EQ);
      break;
    case 16:
      returni(etok::NEQ);
      break;
    case 17:
      returni(etok::GE);
      break;
    case 18:
      returni(etok::LE);
      break;
    case 19:
      returni(etok::DOT);
      break;
    case 20:
      returni(etok::COLON);
      break;
    case 21:
      returni(etok::STAR);
      break;
    case 22:
      returni(etok::PLUS);
      break;
    case 23:
      returni(etok::MINUS);
      break;
    case 24:
      returni(etok::CARET);
      break;
    case 25:
      returni(etok::SLASH);
      break;
    case 26:
      returni(etok::COMMENT);
      break;
    case 27:
      returni(etok::BLANK);
      break;
    case 28:
      returni(etok::NEWLINE);
      break;
    case 29:
      returni(etok::TAB);
      break;
    default:
      returni(etok::ERRCHAR);
      break;
  }
}

}  // namespace sql
