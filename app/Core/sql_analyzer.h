// What the SQL editor knows of the text being typed: its tokens, the ranges
// of FROM clauses, the table references and aliases in them, and whether
// table names are offered at a position. The editor's lexer styles the text
// from it; it is plain C++ so that it can be tested without a display.
//
// Tokens: texts in double or single quotes up to the closing quote or the
// line end (String); a letter or "_" followed by word characters (Identifier,
// or Section for from, group, having, order, select and where, or Keyword
// for a word of the keyword list, in any case); numbers with a decimal point
// or an exponent (Float) and whole numbers (Integer); comments from "/*" to
// "*/" or the end of the text (Comment); runs of the symbols
// / , . ; : ( ) = < > + - * @ (Symbol); any other character (Unknown). Bytes
// from 0x80 up (characters beyond ASCII in UTF-8) count as letters.
//
// Ranges and references (comments skipped): a FROM range runs from the word
// from to the next section word or the end. Inside it a table reference
// follows from or a comma: a name, or two names joined by "." or "@", or
// owner "." table "@" database, then an optional alias, then a comma, a
// section word or the end. Anywhere, an identifier followed by a second one
// and then a comma, a section word or the end makes the second an alias.
//
// Positions are byte offsets into the UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace app {

enum class TSqlTokenKind { Unknown, Comment, Identifier, Symbol, String, Integer, Float, Section, Keyword };

// The name of a token kind as the lexer's style names it ("Integer const").
const char* SqlTokenKindName(TSqlTokenKind Kind);

struct TSqlToken {
  TSqlTokenKind Kind = TSqlTokenKind::Unknown;
  int Start = 0;  // first byte
  int End = 0;    // one past the last byte
};

struct TSqlRange {
  int Start = 0;
  int End = 0;
};

struct TSqlTableRef {
  std::string Name;   // as written: "t", "owner.t", "t@db", "owner.t@db"
  std::string Alias;  // empty when none
};

// Lower-case words.
using TSqlWordSet = std::unordered_set<std::string>;

// Words of a ";"-separated list, lower case; empty items left out.
TSqlWordSet SplitKeywords(std::string_view List);

class TSqlAnalysis {
 public:
  TSqlAnalysis() = default;
  TSqlAnalysis(std::string Text, const TSqlWordSet& Keywords);

  const std::string& Text() const { return FText; }
  const std::vector<TSqlToken>& Tokens() const { return FTokens; }
  std::string_view TokenText(const TSqlToken& Token) const;
  const std::vector<TSqlRange>& FromRanges() const { return FFromRanges; }
  const std::vector<TSqlTableRef>& Tables() const { return FTables; }
  // The aliases, in order of appearance (duplicates kept).
  const std::vector<std::string>& Aliases() const { return FAliases; }
  bool IsAlias(std::string_view Word) const;

  // The index of the last token that starts before Pos, or -1.
  int TokenBefore(int Pos) const;
  // Whether table names are offered at Pos: a token stands before Pos (not
  // the first of the text), Pos lies in a FROM range, and the token before
  // the word at Pos (the token ending at or containing Pos counts as that
  // word) is not an identifier.
  bool OffersTables(int Pos) const;

 private:
  void scan(const TSqlWordSet& Keywords);
  void find_ranges();

  std::string FText;
  std::vector<TSqlToken> FTokens;
  std::vector<TSqlRange> FFromRanges;
  std::vector<TSqlTableRef> FTables;
  std::vector<std::string> FAliases;
};

}  // namespace app
