/*
 * Turns an SQL text into tokens in one pass over its bytes, then reads FROM ranges, table
 * references and aliases off the token list. The constructor runs the two passes in that order,
 * since the second works from FTokens and the kinds set there. Afterwards the position queries
 * combine both results: TokenBefore finds a token index, and OffersTables checks the position
 * against the ranges and looks at the neighbouring token. Tokens hold offsets, and their text is
 * cut from FText on demand.
 */
#include "app/Core/sql_analyzer.h"

#include <algorithm>

namespace app {

namespace {

bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_symbol(unsigned char c) {
  return std::string_view("/,.;:()=<>+-*@").find(static_cast<char>(c)) != std::string_view::npos;
}
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string lower(std::string_view s) {
  // Bytes outside A to Z are left alone, so UTF-8 sequences survive and the length stays the same.
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_section_word(const std::string& word) {
  // The lookup is case-sensitive, so the word has to be in lower case already, as scan passes it.
  static const TSqlWordSet sections = {"from", "group", "having", "order", "select", "where"};
  return sections.count(word) != 0;
}

}  // namespace

const char* SqlTokenKindName(TSqlTokenKind Kind) {
  switch (Kind) {
    case TSqlTokenKind::Unknown: return "Unknown";
    case TSqlTokenKind::Comment: return "Comment";
    case TSqlTokenKind::Identifier: return "Identifier";
    case TSqlTokenKind::Symbol: return "Symbol";
    case TSqlTokenKind::String: return "String";
    case TSqlTokenKind::Integer: return "Integer const";
    case TSqlTokenKind::Float: return "Float const";
    case TSqlTokenKind::Section: return "Section";
    case TSqlTokenKind::Keyword: return "Keyword";
  }
  return "Unknown";
}

TSqlWordSet SplitKeywords(std::string_view List) {
  TSqlWordSet words;
  size_t start = 0;
  // For "a;;b" start goes 0, 2, 3, 5: a is added, the empty item at 2 is dropped, and b, with no
  // ";" after it, runs to the end.
  while (start <= List.size()) {
    size_t end = List.find(';', start);
    if (end == std::string_view::npos) end = List.size();
    if (end > start) words.insert(lower(List.substr(start, end - start)));
    start = end + 1;
  }
  return words;
}

TSqlAnalysis::TSqlAnalysis(std::string Text, const TSqlWordSet& Keywords) : FText(std::move(Text)) {
  scan(Keywords);
  find_ranges();
}

std::string_view TSqlAnalysis::TokenText(const TSqlToken& Token) const {
  // The view points into FText: it must not outlive this analysis, and the token must be one of
  // its own.
  return std::string_view(FText).substr(static_cast<size_t>(Token.Start),
                                        static_cast<size_t>(Token.End - Token.Start));
}

void TSqlAnalysis::scan(const TSqlWordSet& Keywords) {
  const std::string& s = FText;
  const size_t n = s.size();
  size_t i = 0;
  // Gives 0 past the end. As 0 is no blank, letter, digit or symbol, look-ahead stops there
  // without bounds checks of its own.
  auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
  while (i < n) {
    const unsigned char c = at(i);
    if (is_blank(c)) {
      ++i;
      continue;
    }
    TSqlToken token;
    token.Start = static_cast<int>(i);
    // The order of the tests matters: "/" and "." are symbols too, so comments and numbers such as
    // .5 must be tried before the symbol run.
    if (c == '/' && at(i + 1) == '*') {
      token.Kind = TSqlTokenKind::Comment;
      const size_t close = s.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
    } else if (c == '"' || c == '\'') {
      token.Kind = TSqlTokenKind::String;
      size_t k = i + 1;
      while (k < n && s[k] != static_cast<char>(c) && s[k] != '\n') ++k;
      // A closing quote belongs to the token, a line end does not. A doubled quote is no escape:
      // 'it''s' becomes the two strings 'it' and 's'.
      i = k < n && s[k] == static_cast<char>(c) ? k + 1 : k;
    } else if (is_letter(c)) {
      size_t k = i + 1;
      while (k < n && (is_letter(at(k)) || is_digit(at(k)))) ++k;
      const std::string word = lower(std::string_view(s).substr(i, k - i));
      // Section words are tested first, so a keyword list that also holds "select" cannot turn it
      // into a Keyword.
      token.Kind = is_section_word(word)   ? TSqlTokenKind::Section
                   : Keywords.count(word) ? TSqlTokenKind::Keyword
                                          : TSqlTokenKind::Identifier;
      i = k;
    } else if (is_digit(c) || (c == '.' && is_digit(at(i + 1)))) {
      size_t k = i;
      while (is_digit(at(k))) ++k;
      bool is_float = false;
      if (at(k) == '.' && (is_digit(at(k + 1)) || k > i)) {
        is_float = true;
        ++k;
        while (is_digit(at(k))) ++k;
      }
      // An exponent needs a digit after the e or after its sign: 1e+5 is one float, while 2em is
      // the integer 2 followed by the word em.
      if ((at(k) == 'e' || at(k) == 'E') &&
          (is_digit(at(k + 1)) || ((at(k + 1) == '+' || at(k + 1) == '-') && is_digit(at(k + 2))))) {
        is_float = true;
        k += is_digit(at(k + 1)) ? 1 : 2;
        while (is_digit(at(k))) ++k;
      }
      token.Kind = is_float ? TSqlTokenKind::Float : TSqlTokenKind::Integer;
      i = k;
    } else if (is_symbol(c)) {
      token.Kind = TSqlTokenKind::Symbol;
      size_t k = i + 1;
      // A run of symbols, but a comment's start ends it.
      while (k < n && is_symbol(at(k)) && !(at(k) == '/' && at(k + 1) == '*')) ++k;
      i = k;
    } else {
      token.Kind = TSqlTokenKind::Unknown;
      ++i;
      while (i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    token.End = static_cast<int>(i);
    FTokens.push_back(token);
  }
}

void TSqlAnalysis::find_ranges() {
  // The tokens that count: comments are skipped.
  std::vector<const TSqlToken*> t;
  for (const TSqlToken& token : FTokens)
    if (token.Kind != TSqlTokenKind::Comment) t.push_back(&token);
  const size_t n = t.size();
  // Past the last token the kind is Unknown and the text empty, so the patterns below may look
  // ahead freely.
  auto kind = [&](size_t k) { return k < n ? t[k]->Kind : TSqlTokenKind::Unknown; };
  auto text = [&](size_t k) { return k < n ? TokenText(*t[k]) : std::string_view(); };
  auto is_ident = [&](size_t k) { return k < n && kind(k) == TSqlTokenKind::Identifier; };
  auto is_break = [&](size_t k) { return k >= n || kind(k) == TSqlTokenKind::Section || text(k) == ","; };
  auto is_from = [&](size_t k) { return kind(k) == TSqlTokenKind::Section && lower(text(k)) == "from"; };

  for (size_t k = 0; k < n; ++k) {
    if (!is_from(k)) continue;
    size_t end = k + 1;
    while (end < n && kind(end) != TSqlTokenKind::Section) ++end;
    // In "select a from t u where x" the range is 9 to 18, the starts of from and where, and the
    // reference found in it is t with alias u.
    FFromRanges.push_back({t[k]->Start, end < n ? t[end]->Start : static_cast<int>(FText.size())});
    // Table references after from and after each comma of the range.
    for (size_t b = k; b < end; ++b) {
      if (!(b == k || text(b) == ",")) continue;
      size_t p = b + 1;
      if (!is_ident(p)) continue;
      std::string name(text(p));
      ++p;
      // A third part is accepted after a dot but not after "@". The name is rebuilt from its
      // tokens, so "owner . t @ db" is stored as "owner.t@db".
      if ((text(p) == "." || text(p) == "@") && is_ident(p + 1)) {
        const bool dot = text(p) == ".";
        name += std::string(text(p)) + std::string(text(p + 1));
        p += 2;
        if (dot && text(p) == "@" && is_ident(p + 1)) {
          name += "@" + std::string(text(p + 1));
          p += 2;
        }
      }
      std::string alias;
      // A second word is an alias when a break follows it. In "from t u x" it is not, p stays on
      // u, and the reference is dropped below.
      if (is_ident(p) && is_break(p + 1)) {
        alias = text(p);
        ++p;
      }
      if (is_break(p)) FTables.push_back({name, alias});
    }
  }
  // This pass covers the whole text, so column aliases are found too: b in "select a b, c".
  // Writing k + 1 < n also copes with an empty list, where n - 1 would wrap.
  for (size_t k = 0; k + 1 < n; ++k)
    if (is_ident(k) && is_ident(k + 1) && is_break(k + 2)) FAliases.emplace_back(text(k + 1));
}

bool TSqlAnalysis::IsAlias(std::string_view Word) const {
  const std::string word = lower(Word);
  return std::any_of(FAliases.begin(), FAliases.end(), [&](const std::string& a) { return lower(a) == word; });
}

int TSqlAnalysis::TokenBefore(int Pos) const {
  int found = -1;
  for (int i = 0; i < static_cast<int>(FTokens.size()); ++i) {
    // Tokens are in order of their start, so the search can stop at the first one at or after Pos.
    if (FTokens[static_cast<size_t>(i)].Start >= Pos) break;
    found = i;
  }
  return found;
}

bool TSqlAnalysis::OffersTables(int Pos) const {
  int index = TokenBefore(Pos);
  // Comments do not count as the token before.
  while (index >= 0 && FTokens[static_cast<size_t>(index)].Kind == TSqlTokenKind::Comment &&
         FTokens[static_cast<size_t>(index)].End < Pos)
    --index;
  // Besides the case of no token, this guarantees that index - 1 exists for the step back below.
  if (index < 1) return false;
  const bool in_from = std::any_of(FFromRanges.begin(), FFromRanges.end(),
                                   [Pos](const TSqlRange& r) { return Pos > r.Start && Pos <= r.End; });
  if (!in_from) return false;
  const TSqlToken* token = &FTokens[static_cast<size_t>(index)];
  if (Pos <= token->End) {
    // The word being typed: the token before it decides.
    token = &FTokens[static_cast<size_t>(index - 1)];
  }
  // With the caret right after t in "select a from t", the deciding token is from and tables are
  // offered. After a further blank it is t itself, an identifier, and they are not.
  return token->Kind != TSqlTokenKind::Identifier;
}

}  // namespace app
