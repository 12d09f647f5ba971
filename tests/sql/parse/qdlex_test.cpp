// The SQL scanner: token kinds and values, fall-backs for unclosed
// constructs, line handling and the fatal match-length limit.
#include "sql/parse/qdlex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/convert_error.h"
#include "platform/datetime.h"
#include "platform/format_settings.h"
#include "sql/base/qd_errors.h"

namespace sql {
namespace {

struct Token {
  int kind;
  std::string value;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.kind << ", \"" << t.value << "\"}";
}

// All tokens of `text` but blanks, tabs and line feeds.
std::vector<Token> tokens(const std::string& text, const std::string& date_format = "m/d/yyyy") {
  TqdLexer lexer(text);
  lexer.DateFormat = date_format;
  std::vector<Token> out;
  for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) {
    if (t == tok::BLANK || t == tok::TAB || t == tok::NEWLINE) continue;
    out.push_back({t, lexer.yylval.yystring});
  }
  return out;
}

struct Case {
  std::string text;
  std::vector<Token> expected;
};

TEST(SqlLexer, TokenKinds) {
  const std::vector<Case> cases = {
      {"abc _x1 \xc3\xa9t\xc3\xa9", {{257, "abc"}, {257, "_x1"}, {257, "\xc3\xa9t\xc3\xa9"}}},
      {"select SeLeCt", {{298, "select"}, {298, "SeLeCt"}}},
      {"numeric Float", {{350, "numeric"}, {350, "Float"}}},
      {"[Order Details] [] [a", {{257, "[Order Details]"}, {257, "[]"}, {264, "["}, {257, "a"}}},
      {"12 1.5 1. .5E+3 1.5E+3",
       {{258, "12"},
        {259, "1.5"},
        {259, "1."},
        {259, ".5E+3"},
        {259, "1.5"},
        {257, "E"},
        {280, "+"},
        {258, "3"}}},
      {".5E3", {{259, ".5"}, {257, "E3"}}},
      {"$FF $ffffffff $80000000 $100000000 $",
       {{259, "255"}, {259, "-1"}, {259, "-2147483648"}, {291, "$100000000"}, {291, "$"}}},
      {"'O''Brien' \"a\"\"b\" 'x'", {{260, "'O''Brien'"}, {260, "\"a\"\"b\""}, {260, "'x'"}}},
      {"'it''", {{291, "'it''"}}},
      {", ( ) ] . : ; =",
       {{261, ","},
        {262, "("},
        {263, ")"},
        {265, "]"},
        {266, "."},
        {268, ":"},
        {267, ";"},
        {271, "="}}},
      {"> < <> >= <= * + - ^ / ||",
       {{273, ">"},
        {274, "<"},
        {272, "<>"},
        {275, ">="},
        {276, "<="},
        {283, "*"},
        {280, "+"},
        {281, "-"},
        {289, "^"},
        {282, "/"},
        {280, "+"}}},
      {"a || b", {{257, "a"}, {280, "+"}, {257, "b"}}},
      {"/* c */x [* c *]y -- c --z",
       {{292, "/* c */"}, {257, "x"}, {292, "[* c *]"}, {257, "y"}, {292, "-- c --"}, {257, "z"}}},
      {"-- note -- SELECT", {{292, "-- note --"}, {298, "SELECT"}}},
      // Unclosed or ill-shaped constructs fall back to their first character.
      {"a -- b", {{257, "a"}, {281, "-"}, {281, "-"}, {257, "b"}}},
      {"/* a * b */",
       {{282, "/"}, {283, "*"}, {257, "a"}, {283, "*"}, {257, "b"}, {283, "*"}, {282, "/"}}},
      {"[* a * b]", {{257, "[* a * b]"}}},
      {"'abc", {{291, "'"}, {257, "abc"}}},
      {"#abc", {{291, "#"}, {257, "abc"}}},
      {"| @ ?", {{291, "|"}, {291, "@"}, {291, "?"}}},
      {"#1/2/2000#", {{259, "36527"}}},
      {"#1/2/99#", {{259, "36162"}}},
      // High characters: ordinary inside strings, names and comments, errors elsewhere.
      {"'\xd0\x9f\xd1\x80\xd0\xb8'", {{260, "'\xd0\x9f\xd1\x80\xd0\xb8'"}}},
      {"[\xd0\x9f] /*\xd0\x9f*/", {{257, "[\xd0\x9f]"}, {292, "/*\xd0\x9f*/"}}},
      {"a\xd0\x9f"
       "b",
       {{257, "a"}, {291, "\xd0\x9f"}, {257, "b"}}},
      // A character 0 is an error character, never the end of the text.
      {std::string("DELETE FROM t\0 WHERE id=1", 25),
       {{337, "DELETE"},
        {300, "FROM"},
        {257, "t"},
        {291, std::string(1, '\0')},
        {301, "WHERE"},
        {257, "id"},
        {271, "="},
        {258, "1"}}},
      {std::string("'a\0b'", 5),
       {{291, "'"}, {257, "a"}, {291, std::string(1, '\0')}, {257, "b"}, {291, "'"}}},
      {"a\rb", {{257, "a"}, {291, "\r"}, {257, "b"}}},
      // A CR that ends the text ends its line; one before a UTF-8 character
      // stands alone.
      {"a\r", {{257, "a"}}},
      {"a\r\xc3\xa9" "b", {{257, "a"}, {291, "\r"}, {257, "\xc3\xa9" "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokens(c.text), c.expected);
  }
}

TEST(SqlLexer, AutomatonSize) {
  const YYLexTables& t = qdlex_tables();
  EXPECT_EQ(t.state_count, 62);
  EXPECT_EQ(t.transition_count, 109);
  // The two start states (inside a line, at a line start) scan alike.
  EXPECT_EQ(t.states[0].trans_hi - t.states[0].trans_lo,
            t.states[1].trans_hi - t.states[1].trans_lo);
}

TEST(SqlLexer, BlankTabAndLineFeedTokens) {
  TqdLexer lexer("a \tb");
  std::vector<int> kinds;
  for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) kinds.push_back(t);
  EXPECT_EQ(kinds, (std::vector<int>{257, 293, 294, 257, 295}));
  TqdLexer empty("");
  EXPECT_EQ(empty.yylex(), 0);
}

// A lexer that drops blanks, tabs, line feeds and comments returns the
// other tokens as a full scan does: kinds, values, texts, lines and columns
// (what a syntax error reports), and the place where the input ends.
TEST(SqlLexer, DroppedFillerLeavesEveryOtherTokenAsItWas) {
  struct Seen {
    int kind;
    std::string value, text;
    int line, col, length;
    bool operator==(const Seen&) const = default;
  };
  const auto scan = [](const std::string& text, bool drop) {
    TqdLexer lexer(text);
    lexer.DateFormat = "m/d/yyyy";
    if (drop) lexer.DropFiller();
    std::vector<Seen> out;
    int t = 0;
    do {
      t = lexer.yylex();
      const bool filler = t == tok::BLANK || t == tok::TAB || t == tok::NEWLINE || t == tok::COMMENT;
      EXPECT_FALSE(drop && filler) << t;
      if (filler) continue;
      out.push_back({t, t == 0 ? "" : lexer.yylval.yystring, lexer.yytext(), lexer.yylineno(),
                     lexer.yycolno(), lexer.yyTextLen()});
    } while (t != 0);
    out.push_back({-1, lexer.yyoutput, "", 0, 0, lexer.IsWhereActive ? 1 : 0});
    return out;
  };
  const std::string texts[] = {
      "",
      "   ",
      "\n\n\t\n",
      "\t a\t\t  \n  \t b \n",
      "SELECT  a,\tb\n FROM t -- c --\n WHERE x = 'it''s' /* c\n\n */ ;  ",
      "/* a */SELECT/* b */a--c--FROM[*d*]t",
      "a -- b",
      "/* a * b */",
      "'abc \n x",
      "'it''",
      "a\r\n\r\n bc\r\n d\r\n",
      "'x\r\n\r\ny' z\r",
      std::string("a\0 \0b", 5),
      "x \xd0\x9f y",
      "WHERE d = #1/2/2000#  ORDER BY d\n",
      "SELECT a FROM t WHERE  \n\t\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan(text, true), scan(text, false));
  }
}

// The lexer reads plain names, numbers, strings and operators without its
// automaton; one that reads every token with the automaton is the model.
class AutomatonOnlyLexer : public TqdLexer {
 public:
  explicit AutomatonOnlyLexer(std::string_view text) : TqdLexer(text) { quick_ = false; }
};

// Random texts of pieces that begin, end or break every kind of token (a
// fixed seed; the text is shown on failure) read alike both ways, with and
// without blanks and comments dropped, and with values left in the match
// (read from there when the lexer says so): kinds, values, texts, lines and columns, the characters no rule
// matched, the WHERE state, and the error that ends a scan.
TEST(SqlLexer, QuickMatchesReadAsTheAutomatonDoes) {
  struct Seen {
    int kind;
    std::string value, text;
    int line, col, length;
    std::string show() const {
      return std::to_string(kind) + " " + ::testing::PrintToString(value) + " " + ::testing::PrintToString(text) +
             " " + std::to_string(line) + ":" + std::to_string(col) + " " + std::to_string(length);
    }
  };
  const auto shown = [](const std::vector<Seen>& seen) {
    std::string out;
    for (const Seen& s : seen) out += s.show() + "\n";
    return out;
  };
  const auto scan = [](TqdLexer& lexer, bool drop, bool in_match = false) {
    lexer.DateFormat = "m/d/yyyy";
    if (drop) lexer.DropFiller();
    if (in_match) lexer.LeaveValuesInMatch();
    std::vector<Seen> out;
    try {
      for (int t = lexer.yylex();; t = lexer.yylex()) {
        std::string value = lexer.value_in_match() ? std::string(lexer.match_text()) : lexer.yylval.yystring;
        out.push_back({t, t == 0 ? "" : value, lexer.yytext(), lexer.yylineno(), lexer.yycolno(), lexer.yyTextLen()});
        if (t == 0) break;
      }
    } catch (const std::exception& e) {
      out.push_back({-2, e.what(), lexer.yytext(), lexer.yylineno(), lexer.yycolno(), 0});
    }
    out.push_back({-1, lexer.yyoutput, "", 0, 0, lexer.IsWhereActive ? 1 : 0});
    return out;
  };
  const std::vector<std::string> pieces = {
      "SELECT", "a", "_x9", "Order", "now", "WHERE", "group", "\xc3\xa9t\xc3\xa9", "\xd0\x9f", "x\xc3\xbf",
      std::string(255, 'n'), std::string(256, 'n'), std::string(1030, 'n'), std::string(300, '9'),
      std::string(1030, '9'), "0", "12", "1.5", "7.", ".5", ".5E+3", "1e5", "E", ",", "(", ")", "]", "[",
      "[a b]", "[* c *]", ":", ";", "=", "*", "+", "^", "-", "--", "/", "/*", "*/", "<", ">", "<>", "<=", ">=",
      "=<", "||", "|", ".", "'", "\"", "''", "'it''s'", "\"a\"\"b\"", "'a\nb'", "#1/2/2000#", "#", "$FF",
      "$", std::string(1, '\0'), "\r", "\r\n", "\n", " ", "  ", "\t", "@", "?"};
  // NOW reads alike both ways.
  platform::SetClockForTesting([] { return 36527.25; });
  struct ClockBack {
    ~ClockBack() { platform::SetClockForTesting({}); }
  } clock_back;
  std::mt19937 random(2613);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    SCOPED_TRACE(::testing::PrintToString(text));
    for (bool drop : {false, true}) {
      TqdLexer quick(text);
      TqdLexer in_match(text);
      AutomatonOnlyLexer automaton(text);
      const std::string model = shown(scan(automaton, drop));
      ASSERT_EQ(shown(scan(quick, drop)), model) << "drop " << drop;
      ASSERT_EQ(shown(scan(in_match, drop, true)), model) << "drop " << drop << ", values in the match";
    }
  }
}

TEST(SqlLexer, NowIsANumberInAnyCase) {
  for (const char* text : {"NOW", "now", "Now"}) {
    SCOPED_TRACE(text);
    const auto t = tokens(text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].kind, 259);
    EXPECT_GT(std::stod(t[0].value), 40000.0);
  }
}

TEST(SqlLexer, WhereStateAndDummyDates) {
  TqdLexer lexer("SELECT * FROM t WHERE d = #1/2/2000# ORDER BY d");
  lexer.DateFormat = "m/d/yyyy";
  std::vector<std::string> numbers;
  bool active_at_date = false;
  for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) {
    if (t == tok::NUMBER) {
      numbers.push_back(lexer.yylval.yystring);
      active_at_date = lexer.IsWhereActive;
    }
  }
  EXPECT_EQ(numbers, std::vector<std::string>{"DummyDate(36527)"});
  EXPECT_TRUE(active_at_date);
  EXPECT_FALSE(lexer.IsWhereActive);
}

TEST(SqlLexer, DateLiteralOrderAndErrors) {
  EXPECT_EQ(tokens("#2/1/2000#", "dd/MM/yyyy")[0].value, "36527");
  EXPECT_EQ(tokens("#2000/1/2#", "yyyy/m/d")[0].value, "36527");
  for (const char* bad : {"#13/1/2000#", "#2/30/2000#", "#x#", "#1/2/2000/3#", "##"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(tokens(bad), platform::EConvertError);
  }
  try {
    tokens("#1-2-2000#");
    FAIL();
  } catch (const platform::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1-2-2000' is not a valid date");
  }
}

TEST(SqlLexer, DateFormatIsTheProcessFormatOnlyDuringConversion) {
  platform::ScopedFormatSettings saved;
  platform::FormatSettings().ShortDateFormat = "dd/MM/yyyy";
  TqdLexer lexer("#2/1/2000# #1/2/2000#");
  EXPECT_EQ(lexer.yylex(), 259);
  EXPECT_EQ(lexer.yylval.yystring, "36527");
  EXPECT_EQ(lexer.DateFormat, "dd/MM/yyyy");
  lexer.DateFormat = "m/d/yyyy";
  lexer.yylex();
  EXPECT_EQ(lexer.yylex(), 259);
  EXPECT_EQ(lexer.yylval.yystring, "36527");
  EXPECT_EQ(platform::FormatSettings().ShortDateFormat, "dd/MM/yyyy");
  EXPECT_THROW(TqdLexer("#1/13/2000#").yylex(), platform::EConvertError);
  EXPECT_EQ(platform::FormatSettings().ShortDateFormat, "dd/MM/yyyy");
}

TEST(SqlLexer, NumberTextsUseAPointWhateverTheSettings) {
  platform::ScopedFormatSettings saved;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::SetClockForTesting([] { return 36527.25; });
  EXPECT_EQ(tokens("now 1.5"), (std::vector<Token>{{259, "36527.25"}, {259, "1.5"}}));
  platform::SetClockForTesting({});
}

TEST(SqlLexer, LongIdentifiersReachTheMatchLimit) {
  EXPECT_EQ(tokens(std::string(1023, 'a'))[0].value.size(), 1023u);
  EXPECT_EQ(tokens(std::string(1023, '7'))[0].kind, 258);
  for (char c : {'a', '7'}) {
    TqdLexer lexer(std::string(1024, c));
    try {
      lexer.yylex();
      FAIL();
    } catch (const EQandorError& e) {
      EXPECT_STREQ(e.what(), "LexLib: match stack overflow");
      EXPECT_EQ(lexer.yyerrorfile, "LexLib: match stack overflow\n");
    }
  }
}

TEST(SqlLexer, LongLiteralsAndLines) {
  const std::string literal = "'" + std::string(1998, 'x') + "'";
  EXPECT_EQ(tokens(literal), (std::vector<Token>{{260, literal}}));
  std::string line;
  for (int i = 0; i < 400; ++i) line += "abcd ";
  EXPECT_EQ(tokens(line).size(), 400u);
}

// The text is read eight bytes at a time while they are ASCII but CR: a CR
// LF, a lone CR or a UTF-8 character at any offset, before and after a
// whole eight, reads as it does alone.
TEST(SqlLexer, LineEndsAndHighCharactersAtEveryOffset) {
  const std::string name = "abcdefghijklmnopqrs";
  struct Insert {
    std::string text, value;  // as written, as the string literal's value holds it
    int lines;
    std::size_t chars;  // characters it adds to its line
  };
  const std::vector<Insert> inserts = {{"\r\n", "\n", 2, 0},
                                       {"\r", "\r", 1, 1},
                                       {"\xc3\xa9", "\xc3\xa9", 1, 1},
                                       {"\r\xc3\xa9", "\r\xc3\xa9", 1, 2}};
  for (const Insert& insert : inserts) {
    for (std::size_t at = 0; at <= name.size(); ++at) {
      const std::string head = name.substr(0, at), tail = name.substr(at);
      SCOPED_TRACE(::testing::PrintToString(insert.text) + " at " + std::to_string(at));
      TqdLexer lexer("'" + head + insert.text + tail + "' x");
      ASSERT_EQ(lexer.yylex(), tok::STRING);
      EXPECT_EQ(lexer.yylval.yystring, "'" + head + insert.value + tail + "'");
      EXPECT_EQ(lexer.yylineno(), insert.lines);
      lexer.yylex();  // the blank
      ASSERT_EQ(lexer.yylex(), tok::IDENT);
      EXPECT_EQ(lexer.yylineno(), insert.lines);
      // The column just past x: its line is "' x" after a CR LF, else the whole text.
      const std::size_t x_at = insert.lines == 2 ? tail.size() + 2 : name.size() + insert.chars + 3;
      EXPECT_EQ(lexer.yycolno(), static_cast<int>(x_at) + 2);
    }
  }
}

// Every character read is in one token's text, in order: the text as read
// (CR LF and a final CR as LF, a LF added at the end). One lexer reads the
// texts in turn: all ASCII or not, with CRs or without, longer or shorter
// than the one before.
TEST(SqlLexer, TokenTextsJoinToTheTextRead) {
  struct Case {
    std::string text, read;
  };
  const std::vector<Case> cases = {
      {"SELECT name, 12 FROM people WHERE x <> 'a b'", "SELECT name, 12 FROM people WHERE x <> 'a b'\n"},
      {"SELECT 'caf\xc3\xa9' FROM t\n", "SELECT 'caf\xc3\xa9' FROM t\n"},
      {"a\n", "a\n"},
      {"SELECT a\r\nFROM t\r\n", "SELECT a\nFROM t\n"},
      {"x\ty\r", "x\ty\n"},
      {"\xd0\x9f = 1", "\xd0\x9f = 1\n"},
      {"b", "b\n"},
      {"", ""},
  };
  TqdLexer lexer("");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    lexer.SetInput(c.text);
    std::string joined;
    for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) joined += lexer.yytext();
    EXPECT_EQ(joined, c.read);
    EXPECT_EQ(lexer.yyoutput, "");
  }
}

// Line and column after each token: the column just past the token's end.
TEST(SqlLexer, PositionsCountEveryLine) {
  struct Pos {
    std::string value;
    int line, col;
    bool operator==(const Pos&) const = default;
  };
  const auto positions = [](const std::string& text) {
    TqdLexer lexer(text);
    std::vector<Pos> out;
    for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) {
      if (t == tok::BLANK || t == tok::NEWLINE) continue;
      out.push_back({lexer.yylval.yystring, lexer.yylineno(), lexer.yycolno()});
    }
    return out;
  };
  const std::vector<Pos> expected = {{"a", 1, 2}, {"bc", 3, 4}, {"d", 4, 3}};
  EXPECT_EQ(positions("a\n\n bc\n d"), expected);
  EXPECT_EQ(positions("a\r\n\r\n bc\r\n d\r\n"), expected);
  // A comment or string keeps the blank line it spans.
  EXPECT_EQ(tokens("/* x\n\ny */")[0].value, "/* x\n\ny */");
  EXPECT_EQ(tokens("'x\r\n\r\ny'")[0].value, "'x\n\ny'");
}

// A lexer takes the block of text the last one on the thread gave back:
// what a longer text left in it is never read, and two lexers alive at
// once each read their own text.
TEST(SqlLexer, LexersInTurnOrSideBySideReadTheirOwnText) {
  const std::string long_text = "SELECT abcdefgh, 'ijklmnop' FROM qrstuvwx WHERE yz = 12345678";
  const std::vector<Token> long_tokens = tokens(long_text);
  ASSERT_EQ(long_tokens.size(), 10u);
  const std::vector<Token> short_tokens = {{tok::IDENT, "ab"}};
  EXPECT_EQ(tokens("ab"), short_tokens);
  EXPECT_EQ(tokens("x \xd0\x9f"),
            (std::vector<Token>{{tok::IDENT, "x"}, {tok::ERRCHAR, "\xd0\x9f"}}));
  EXPECT_EQ(tokens(long_text), long_tokens);
  TqdLexer first(long_text);
  {
    TqdLexer second("ab");
    EXPECT_EQ(first.yylex(), tok::SELECT);
    EXPECT_EQ(second.yylex(), tok::IDENT);
    EXPECT_EQ(second.yylval.yystring, "ab");
    EXPECT_EQ(second.yylex(), tok::NEWLINE);
    EXPECT_EQ(second.yylex(), 0);
  }
  TqdLexer third("cd");
  EXPECT_EQ(first.yylex(), tok::BLANK);
  EXPECT_EQ(first.yylex(), tok::IDENT);
  EXPECT_EQ(first.yylval.yystring, "abcdefgh");
  EXPECT_EQ(third.yylex(), tok::IDENT);
  EXPECT_EQ(third.yylval.yystring, "cd");
}

TEST(SqlLexer, KeywordsAreAsciiOnly) {
  int token = 0;
  EXPECT_TRUE(TqdLexer::IsKeyword("wHeRe", token));
  EXPECT_EQ(token, 301);
  EXPECT_FALSE(TqdLexer::IsKeyword("SELEC", token));
  // Dotless and dotted i of other alphabets never make a keyword.
  EXPECT_FALSE(TqdLexer::IsKeyword("\xc4\xb1n", token));
  EXPECT_FALSE(TqdLexer::IsKeyword("\xc4\xb0N", token));
}

}  // namespace
}  // namespace sql
