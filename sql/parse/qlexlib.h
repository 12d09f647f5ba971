// Table-driven scanner runtime shared by the query engine's two languages.
//
// A lexer subclass supplies its automaton (YYLexTables, generated at build
// time from a rules file by tools/lexgen.py) and one action per rule; the scan
// loop here finds the longest match (among equally long matches the lowest
// rule number) and runs that rule's action until one produces a token.
//
// Input is UTF-8 text, scanned as Unicode code points. Lines end at LF or
// CR LF; every line, blank ones included, is scanned with a line feed at its
// end and counted. Code points 0..255 are their own input classes; every code
// point from U+0100 upward is one further class (bit 256 of a transition set).
// A character 0 is an ordinary input character: only the end of the text ends
// the input.
//
// Each lexer keeps all of its scanner state, so lexers may be used
// independently of each other. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sql {

// Number of input classes: 256 code points plus the class of U+0100 upward.
inline constexpr int kLexInputClasses = 257;
inline constexpr int kLexHighClass = 256;

struct YYLexTransition {
  std::uint32_t set[9];  // bit c of the set: input class c leads to target
  std::int16_t target;
};

// Ranges are 0-based, low inclusive, high exclusive.
struct YYLexState {
  std::int16_t mark_lo, mark_hi;    // rules whose match length is recorded here
  std::int16_t match_lo, match_hi;  // rules that match here, lowest first
  std::int16_t trans_lo, trans_hi;
};

struct YYLexTables {
  const YYLexState* states;
  int state_count;
  const std::int16_t* rules;
  int rule_entry_count;
  const YYLexTransition* transitions;
  int transition_count;
  // The transitions as a step table: input classes that lead alike from
  // every state share a column; step[state * column_count + class_of[c]]
  // is the target of input class c, -1 when there is none.
  const std::uint8_t* class_of;
  const std::int16_t* step;
  int column_count;
};

// The semantic value of a grammar symbol: always a text, and a small number
// that a parser's actions may attach to it for their own bookkeeping (0 for
// tokens).
struct YYSType {
  std::string yystring;
  int yytag = 0;
  // The operator at the top level of yystring, for parsers that rebuild
  // text and must know when an operand needs parentheses (0: none that
  // matters).
  int yyop = 0;
};

class TCustomLexer {
 public:
  // Most match entries one token may collect; an identifier or number of
  // 1024 characters reaches it (the fatal error "match stack overflow").
  static constexpr int kMatchStackSize = 1024;
  static constexpr int kMaxRules = 256;
  static constexpr char32_t kEndOfInput = 0xFFFFFFFF;

  TCustomLexer() = default;
  virtual ~TCustomLexer();
  TCustomLexer(const TCustomLexer&) = delete;
  TCustomLexer& operator=(const TCustomLexer&) = delete;

  // Effect: the lexer reads `text` from its start. Bytes that are not valid
  // UTF-8 read as U+FFFD.
  void SetInput(std::string_view text);

  // The next token number, 0 at the end of input.
  // Throws EQandorError "LexLib: match stack overflow" (also appended to
  // yyerrorfile) for a token of 1024 or more characters, and whatever a rule
  // action throws.
  virtual int yylex() = 0;

  // Lines read so far (1-based line of the last character taken; 0 before
  // any) and the column just past that character.
  int yylineno() const;
  int yycolno() const;

  // The current match as UTF-8 text (GetyyText).
  std::string yytext() const;
  // The same, written over `out` (its memory kept).
  void assign_yytext(std::string& out) const {
    if (narrow_.empty()) {
      assign_wide_yytext(out);
      return;
    }
    out.clear();
    out.append(narrow_.data() + match_start_, pos_ - match_start_);
  }
  int yyTextLen() const { return static_cast<int>(pos_ - match_start_); }

  // True when the value of the token returned last is its match's text as
  // it stands (tag 0, no operator) and yylval was left unwritten for it
  // (a lexer may do so for an ASCII text): a parser copies match_text()
  // where it keeps the value, instead of a copy into yylval moved there.
  bool value_in_match() const { return value_in_match_; }
  // The current match; REQUIRES: value_in_match().
  std::string_view match_text() const { return narrow_.substr(match_start_, pos_ - match_start_); }

  // The value of the token returned last (set by the rule action; a parser
  // may move it out, the next action writes it anew).
  YYSType yylval;
  // Characters that no rule matched (UTF-8), and fatal error texts.
  std::string yyoutput;
  std::string yyerrorfile;

 protected:
  // The scan loop over `tables`, calling yyaction for the chosen rule.
  int scan(const YYLexTables& tables);
  virtual void yyaction(int yyruleno) = 0;

  // Next input character, kEndOfInput at the end.
  char32_t get_char();
  // Gives the character just taken back.
  void unget_char();
  void put_char(char32_t c);
  // Keeps the first n characters of the match, gives the rest back.
  void yyless(int n);
  // The next match's text begins with the current match.
  void yymore() { pending_ = true; }
  void returni(int n) {
    yyretval = n;
    yydone = true;
  }
  // The character at offset `i` of the current match.
  char32_t match_char(int i) {
    ensure_wide();
    return text_[match_start_ + i];
  }

  // For a lexer that finds some matches itself, without the automaton: the
  // text from where the next match begins (the dropped characters before it
  // read past, as scan reads them) to the end; empty at the end of the input
  // and while a yymore() match is pending (scan goes on with it).
  std::u32string_view next_match_text() {
    if (pending_) return {};
    ensure_wide();
    skip_dropped_chars();
    return {text_.data() + pos_, text_.size() - pos_};
  }
  // The first `length` characters of next_match_text() made the match of
  // a rule, as scan would make it before running the rule's action.
  // REQUIRES: the automaton's match there is that rule's, of that length
  // (the longest; the lowest rule among equally long ones), and length > 0.
  // (scan sets where a line starts from yylastchar when it begins a match.)
  void take_match(std::size_t length) {
    match_start_ = pos_;
    pos_ += length;
    yylastchar = text_[pos_ - 1];
    yydone = false;
  }

  // Rules whose matches the scan reads past without running their action
  // (bit r for rule r, below 64), as if the text were not there: the token
  // after them is found, placed and counted in lines exactly as otherwise.
  std::uint64_t dropped_rules_ = 0;
  // Characters (bit c for c below 64) whose longest match, wherever they
  // begin one, is themselves alone by a dropped rule: read past before the
  // automaton starts, as the automaton would.
  std::uint64_t dropped_chars_ = 0;

  // The input is ASCII: match_text() may be read.
  bool narrow_input() const { return !narrow_.empty(); }
  bool value_in_match_ = false;

  char32_t yylastchar = kEndOfInput;  // last character of the previous match
  bool yydone = false;
  int yyretval = 0;

  // For a lexer that reads the plain tokens of an ASCII text itself
  // (narrow_input()): narrow_ from pos_ on is the text where the next match
  // begins, unless a yymore() match is pending_; a match it makes sets
  // match_start_ and pos_ as take_match does, and end_of_input() is what
  // scan does when it meets the end.
  std::string_view narrow_;
  std::size_t pos_ = 0;  // next character to take
  std::size_t match_start_ = 0;
  bool pending_ = false;
  int end_of_input() {
    at_line_start_ = true;
    reset_scanner();
    return 0;
  }

 private:
  [[noreturn]] void fatal(const char* text);
  // assign_yytext for a text with characters from 128 on.
  void assign_wide_yytext(std::string& out) const;
  void skip_dropped_chars() {
    while (pos_ < text_.size() && text_[pos_] < 64 && (dropped_chars_ >> text_[pos_] & 1) != 0) {
      yylastchar = text_[pos_++];
    }
  }
  void reset_scanner();
  int line_of(std::size_t pos) const;
  // A lexer is mostly made for one statement: its text's block is the one
  // the last lexer on the thread gave back, and is given back when it goes.
  static std::vector<char32_t>& spare_block();

  // text_ made from narrow_ when the text has no other (wide_pending_).
  void ensure_wide() {
    if (wide_pending_) widen();
  }
  void widen();

  // The normalised text (CR LF read as LF, a final LF) in block_; when all
  // its characters are ASCII, the same text one byte a character follows
  // in the same block (narrow_): a match's text is then a plain copy. A
  // text of ASCII bytes alone (no CR) is read from narrow_, and its
  // characters are written (text_) only once the automaton, a rule's
  // action or a line number needs them: most statements are read by the
  // plain tokens alone.
  std::vector<char32_t> block_;
  std::u32string_view text_;
  bool wide_pending_ = false;
  // Offset of each line's first character; empty until line_of needs it.
  mutable std::vector<std::size_t> line_starts_;
  bool at_line_start_ = true;
};

}  // namespace sql
