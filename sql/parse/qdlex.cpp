#include "sql/parse/qdlex.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "platform/datetime.h"
#include "platform/delphi_format.h"
#include "platform/format_settings.h"
#include "sql/parse/qlex_words.h"

namespace sql {

namespace {

// Searched in this order; NUMERIC shares FLOAT's token.
constexpr std::array<LexKeyword, 101> kKeywords{{
    {"OR", 269},        {"AND", 270},       {"BETWEEN", 277},  {"IN", 278},
    {"LIKE", 279},      {"MOD", 284},       {"DIV", 285},      {"SHL", 286},
    {"SHR", 287},       {"NOT", 290},       {"TRUE", 296},     {"FALSE", 297},
    {"SELECT", 298},    {"DISTINCT", 299},  {"FROM", 300},     {"WHERE", 301},
    {"ORDER", 302},     {"BY", 303},        {"ASC", 304},      {"DESC", 305},
    {"AS", 306},        {"INNER", 307},     {"OUTER", 308},    {"FULL", 309},
    {"JOIN", 310},      {"ON", 311},        {"GROUP", 312},    {"HAVING", 313},
    {"ANY", 314},       {"ALL", 315},       {"SUM", 316},      {"AVG", 317},
    {"COUNT", 318},     {"MIN", 319},       {"MAX", 320},      {"STDEV", 321},
    {"LEFT", 322},      {"RIGHT", 323},     {"LEADING", 324},  {"TRAILING", 325},
    {"BOTH", 326},      {"TRIM", 327},      {"EXTRACT", 328},  {"YEAR", 329},
    {"MONTH", 330},     {"DAY", 331},       {"HOUR", 332},     {"MINUTE", 333},
    {"SECOND", 334},    {"FOR", 335},       {"SUBSTRING", 336}, {"DELETE", 337},
    {"UPDATE", 338},    {"INSERT", 339},    {"INTO", 340},     {"VALUES", 341},
    {"SET", 342},       {"CAST", 343},      {"CHAR", 344},     {"INTEGER", 345},
    {"BOOLEAN", 346},   {"DATE", 347},      {"TIME", 348},     {"DATETIME", 349},
    {"FLOAT", 350},     {"NUMERIC", 350},   {"ESCAPE", 351},   {"CREATE", 352},
    {"TABLE", 353},     {"SMALLINT", 354},  {"MONEY", 355},    {"AUTOINC", 356},
    {"PRIMARY", 357},   {"KEY", 358},       {"BLOB", 359},     {"INDEX", 360},
    {"UNIQUE", 361},    {"DROP", 362},      {"TRANSFORM", 363}, {"PIVOT", 364},
    {"UNION", 365},     {"WITH", 366},      {"IS", 367},       {"NULL", 368},
    {"ALTER", 369},     {"COLUMN", 370},    {"ADD", 371},      {"APPEND", 372},
    {"CASE", 373},      {"WHEN", 374},      {"THEN", 375},     {"ELSE", 376},
    {"END", 377},       {"PACK", 378},      {"ZAP", 379},      {"REINDEX", 380},
    {"RANGE", 381},     {"USING", 382},     {"FIELDS", 383},   {"TO", 384},
    {"TOP", 385},
}};

}  // namespace

namespace {

// Inline: the lexer asks for every name it reads.
[[gnu::always_inline]] inline bool find_keyword(std::string_view id, int& token) {
  static const KeywordIndex index(kKeywords);
  return index.find(id, token);
}

}  // namespace

bool TqdLexer::IsKeyword(std::string_view id, int& token) { return find_keyword(id, token); }

namespace {

// What a character below 256 may begin or continue without the automaton.
enum : std::uint8_t { kOther, kWord, kDigit, kSingle, kLess, kGreater, kDot, kQuote };

// The first kind of each character below 128 (from 128 on, kOther).
constexpr std::array<std::uint8_t, 128> kQuickKinds = [] {
  std::array<std::uint8_t, 128> kinds{};
  for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<std::size_t>(c)] = kWord;
  for (int c = 'a'; c <= 'z'; ++c) kinds[static_cast<std::size_t>(c)] = kWord;
  kinds['_'] = kWord;
  for (int c = '0'; c <= '9'; ++c) kinds[static_cast<std::size_t>(c)] = kDigit;
  for (char c : {',', '(', ')', ']', ':', ';', '=', '*', '+', '^'}) kinds[static_cast<std::size_t>(c)] = kSingle;
  kinds['<'] = kLess;
  kinds['>'] = kGreater;
  kinds['.'] = kDot;
  kinds['\''] = kQuote;
  kinds['"'] = kQuote;
  return kinds;
}();

// The rule of each character that is a match of its own (kSingle).
constexpr int single_rule(char32_t c) {
  switch (c) {
    case ',': return 12;
    case '(': return 13;
    case ')': return 14;
    case ']': return 16;
    case ':': return 20;
    case ';': return 21;
    case '=': return 22;
    case '*': return 23;
    case '+': return 24;
    default: return 26;  // '^'
  }
}

// A name goes on with letters, digits, '_' and the characters 128 to 255.
constexpr std::array<bool, 256> kNameGoesOn = [] {
  std::array<bool, 256> goes_on{};
  for (std::size_t c = 0; c < 256; ++c) goes_on[c] = c >= 128 || kQuickKinds[c] == kWord || kQuickKinds[c] == kDigit;
  return goes_on;
}();

bool continues_name(char32_t c) { return c < 256 && kNameGoesOn[c]; }

// The token of each rule that quick_match finds and that only returns its
// token (as yyaction does).
constexpr std::array<int, 31> kQuickTokens = [] {
  std::array<int, 31> tokens{};
  tokens[7] = tok::INTNUM;
  tokens[12] = tok::COMMA;
  tokens[13] = tok::LPAREN;
  tokens[14] = tok::RPAREN;
  tokens[16] = tok::RBRACKET;
  tokens[17] = tok::GT;
  tokens[18] = tok::LT;
  tokens[19] = tok::DOT;
  tokens[20] = tok::COLON;
  tokens[21] = tok::SEMICOLON;
  tokens[22] = tok::EQ;
  tokens[23] = tok::STAR;
  tokens[24] = tok::PLUS;
  tokens[26] = tok::CARET;
  tokens[28] = tok::NEQ;
  tokens[29] = tok::GE;
  tokens[30] = tok::LE;
  return tokens;
}();

// Longer names and numbers are left to the automaton, which counts their
// length against the match limit.
constexpr std::size_t kQuickLongest = 256;

}  // namespace

std::size_t TqdLexer::quick_match(std::u32string_view text, int& rule) {
  // The rules of resources/sql_lexer.rules that the characters below can
  // begin, and how far each reads; every other beginning (comments, '[',
  // '$', '#', '-', '/', '|', characters from 128 on, a number or a string
  // that does not end plainly) is the automaton's. The text ends with a
  // line feed, so a look past a name or a number stays inside it.
  const char32_t c = text[0];
  if (c >= 128) return 0;
  std::size_t n = 1;
  switch (kQuickKinds[c]) {
    case kWord:
      while (continues_name(text[n])) {
        if (++n == kQuickLongest) return 0;
      }
      rule = 1;
      return n;
    case kDigit:
      while (text[n] >= '0' && text[n] <= '9') {
        if (++n == kQuickLongest) return 0;
      }
      if (text[n] == '.') return 0;  // a decimal number
      rule = 7;
      return n;
    case kSingle:
      rule = single_rule(c);
      return 1;
    case kLess:
      rule = text[1] == '>' ? 28 : text[1] == '=' ? 30 : 18;
      return rule == 18 ? 1 : 2;
    case kGreater:
      rule = text[1] == '=' ? 29 : 17;
      return rule == 17 ? 1 : 2;
    case kDot:
      if (text[1] >= '0' && text[1] <= '9') return 0;  // a decimal number
      rule = 19;
      return 1;
    case kQuote:
      // Up to the next quote of its kind, over anything but a character 0.
      for (; n < text.size(); ++n) {
        if (text[n] == c) {
          rule = c == '\'' ? 9 : 10;
          return n + 1;
        }
        if (text[n] == 0) return 0;
      }
      return 0;
    default:
      return 0;
  }
}

[[gnu::always_inline]] inline void TqdLexer::identifier(std::string_view text) {
  if (text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'o' &&
      (text[2] | 0x20) == 'w') {
    date_value(true);
    return;
  }
  int token = 0;
  if (!find_keyword(text, token)) {
    returni(tok::IDENT);
    return;
  }
  if (token == tok::WHERE) {
    IsWhereActive = true;
  } else if (IsWhereActive && (token == tok::GROUP || token == tok::ORDER || token == tok::SELECT ||
                               token == tok::PIVOT)) {
    IsWhereActive = false;
  }
  returni(token);
}

// Inline: it is most of what yylex does.
[[gnu::always_inline]] inline int TqdLexer::quick_narrow_token() {
  // quick_match's reading, on the text's bytes and in one place: the
  // tokens of a statement are mostly these, and a call or a member written
  // a step is a good part of what one costs.
  const char* const text = narrow_.data();
  const std::size_t size = narrow_.size();
  std::size_t at = pos_;
  while (at < size && static_cast<unsigned char>(text[at]) < 64 &&
         (dropped_chars_ >> text[at] & 1) != 0)
    ++at;
  if (at != pos_) {
    yylastchar = static_cast<unsigned char>(text[at - 1]);
    pos_ = at;
  }
  if (at == size) return end_of_input();
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c >= 128) return scan(qdlex_tables());
  // The text ends with a line feed, so a look past a name or a number
  // stays inside it.
  std::size_t n = 1;
  int token = 0;
  switch (kQuickKinds[c]) {
    case kWord:
      while (kNameGoesOn[static_cast<unsigned char>(text[at + n])]) {
        if (++n == kQuickLongest) return scan(qdlex_tables());
      }
      break;
    case kDigit:
      while (text[at + n] >= '0' && text[at + n] <= '9') {
        if (++n == kQuickLongest) return scan(qdlex_tables());
      }
      if (text[at + n] == '.') return scan(qdlex_tables());  // a decimal number
      token = tok::INTNUM;
      break;
    case kSingle:
      token = kQuickTokens[static_cast<std::size_t>(single_rule(c))];
      break;
    case kLess:
      token = text[at + 1] == '>' ? tok::NEQ : text[at + 1] == '=' ? tok::LE : tok::LT;
      if (token != tok::LT) n = 2;
      break;
    case kGreater:
      token = text[at + 1] == '=' ? tok::GE : tok::GT;
      if (token != tok::GT) n = 2;
      break;
    case kDot:
      if (text[at + 1] >= '0' && text[at + 1] <= '9')
        return scan(qdlex_tables());  // a decimal number
      token = tok::DOT;
      break;
    case kQuote:
      // Up to the next quote of its kind, over anything but a character 0.
      for (;; ++n) {
        if (at + n == size || text[at + n] == 0) return scan(qdlex_tables());
        if (static_cast<unsigned char>(text[at + n]) == c) break;
      }
      ++n;
      token = tok::STRING;
      break;
    default:
      return scan(qdlex_tables());
  }
  match_start_ = at;
  pos_ = at + n;
  yylastchar = static_cast<unsigned char>(text[at + n - 1]);
  const std::string_view match(text + at, n);
  if (token == tok::STRING) {
    yylval.yystring.assign(match);
    yylval.yytag = 0;
    if (static_cast<unsigned char>(text[pos_]) == c) {
      // A doubled quote: the string goes on, its value keeping both
      // quotes, as the automaton reads it.
      yymore();
      return scan(qdlex_tables());
    }
    return tok::STRING;
  }
  value_in_match_ = leave_values_in_match_;
  if (!value_in_match_) {
    yylval.yystring.assign(match);
    yylval.yytag = 0;
  }
  if (token != 0) return token;
  identifier(match);
  return yyretval;
}

int TqdLexer::yylex() {
  value_in_match_ = false;
  if (quick_ && narrow_input() && !pending_) return quick_narrow_token();
  if (quick_) {
    const std::u32string_view text = next_match_text();
    int rule = 0;
    const std::size_t length = text.empty() ? 0 : quick_match(text, rule);
    if (length > 0) {
      take_match(length);
      // What yyaction does for these rules, without its dispatch: a quick
      // match is a name, a whole number or one of the operators, which
      // return their token, or a string.
      if (rule == 9 || rule == 10) {
        TqdLexer::yyaction(rule);
        if (yydone) return yyretval;
        // A doubled quote: the string goes on, as the automaton reads it.
      } else {
        assign_yytext(yylval.yystring);
        yylval.yytag = 0;
        if (rule == 1) {
          identifier(yylval.yystring);
        } else {
          returni(kQuickTokens[static_cast<std::size_t>(rule)]);
        }
        return yyretval;
      }
    }
  }
  return scan(qdlex_tables());
}

void TqdLexer::hexadecimal() {
  std::string decimal;
  if (!hex_literal_to_decimal(yylval.yystring, decimal)) {
    returni(tok::ERRCHAR);
    return;
  }
  yylval.yystring = decimal;
  returni(tok::NUMBER);
}

void TqdLexer::quoted(char32_t quote) {
  const char32_t next = get_char();
  if (next != kEndOfInput) unget_char();
  if (next == quote) {
    // A doubled quote: the string goes on; its value keeps both quotes.
    yymore();
    return;
  }
  returni(tok::STRING);
}

namespace {

// Puts the process's short date format back when the conversion ends.
class ShortDateFormatScope {
 public:
  explicit ShortDateFormatScope(const std::string& format)
      : saved_(platform::FormatSettings().ShortDateFormat) {
    platform::FormatSettings().ShortDateFormat = format;
  }
  ~ShortDateFormatScope() { platform::FormatSettings().ShortDateFormat = saved_; }
  ShortDateFormatScope(const ShortDateFormatScope&) = delete;
  ShortDateFormatScope& operator=(const ShortDateFormatScope&) = delete;

 private:
  std::string saved_;
};

// Whole days print as integers, so the text reads back the same under the
// expression language whatever the process's decimal separator.
std::string date_number_text(platform::TDateTime value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15).ptr;
  return std::string(buf, end);
}

}  // namespace

void TqdLexer::date_value(bool now) {
  // NOW's value is its number, not its text.
  value_in_match_ = false;
  yylval.yytag = 0;
  if (DateFormat.empty()) DateFormat = platform::FormatSettings().ShortDateFormat;
  platform::TDateTime value = 0;
  if (now) {
    value = platform::Now();
  } else {
    const std::string& text = yylval.yystring;
    ShortDateFormatScope scope(DateFormat);
    value = platform::StrToDate(std::string_view(text).substr(1, text.size() - 2));
  }
  const std::string number = date_number_text(value);
  yylval.yystring = IsWhereActive ? "DummyDate(" + number + ")" : number;
  returni(tok::NUMBER);
}

void TqdLexer::yyaction(int yyruleno) {
  // Blanks, tabs and line breaks are about half the tokens of a statement,
  // and no one reads their value: the parser drops them, the script
  // splitter reads yytext(). Their text is not copied.
  if (yyruleno >= 32 && yyruleno <= 34)
    yylval.yystring.clear();
  else
    assign_yytext(yylval.yystring);
  yylval.yytag = 0;
  switch (yyruleno) {
    case 1: identifier(yylval.yystring); break;
    case 2: case 3: case 4: returni(tok::COMMENT); break;
    case 5: returni(tok::IDENT); break;
    case 6: returni(tok::NUMBER); break;
    case 7: returni(tok::INTNUM); break;
    case 8: hexadecimal(); break;
    case 9: quoted('\''); break;
    case 10: quoted('"'); break;
    case 11: date_value(false); break;
    case 12: returni(tok::COMMA); break;
    case 13: returni(tok::LPAREN); break;
    case 14: returni(tok::RPAREN); break;
    case 15: returni(tok::LBRACKET); break;
    case 16: returni(tok::RBRACKET); break;
    case 17: returni(tok::GT); break;
    case 18: returni(tok::LT); break;
    case 19: returni(tok::DOT); break;
    case 20: returni(tok::COLON); break;
    case 21: returni(tok::SEMICOLON); break;
    case 22: returni(tok::EQ); break;
    case 23: returni(tok::STAR); break;
    case 24: returni(tok::PLUS); break;
    case 25: returni(tok::MINUS); break;
    case 26: returni(tok::CARET); break;
    case 27: returni(tok::SLASH); break;
    case 28: returni(tok::NEQ); break;
    case 29: returni(tok::GE); break;
    case 30: returni(tok::LE); break;
    case 31:
      yylval.yystring.assign(1, '+');  // "||" joins texts as "+" does
      returni(tok::PLUS);
      break;
    case 32: returni(tok::BLANK); break;
    case 33: returni(tok::NEWLINE); break;
    case 34: returni(tok::TAB); break;
    default: returni(tok::ERRCHAR); break;
  }
}

}  // namespace sql
