/*
 * Finds, cuts, deletes and counts the words of a UTF-8 text. The functions that work by position
 * decode the text to UTF-32 first, so that indexes count characters, and encode any text they
 * return. word_start decides where a word begins; word_span builds on it, and GetWordN and
 * DeleteWordN share that span. CountWords decodes as it goes, and ReplaceEvery compares bytes.
 */
#include "foundation/word_utils.h"

#include "foundation/unicode_text.h"

namespace foundation {
namespace {

// Index (0-based) of the first character of word N in `chars`, or npos.
size_t word_start(const std::u32string& chars, int N, const CharSet& delims) {
  if (N < 1) return std::u32string::npos;
  int count = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    // A word begins at a non-delimiter that opens the text or follows a delimiter, so runs of
    // delimiters never yield empty words: with "," as delimiter, ",,a,b" has word 1 at index 2 and
    // word 2 at index 4.
    const bool starts = !delims.contains(chars[i]) && (i == 0 || delims.contains(chars[i - 1]));
    if (starts && ++count == N) return i;
  }
  return std::u32string::npos;
}

// The span of word N up to the start of word N+1 (or the end); false when
// there is no word N.
bool word_span(const std::u32string& chars, int N, const CharSet& delims, size_t& begin,
               size_t& end) {
  begin = word_start(chars, N, delims);
  if (begin == std::u32string::npos) return false;
  end = word_start(chars, N + 1, delims);
  if (end == std::u32string::npos) end = chars.size();
  return true;
}

std::u32string strip(std::u32string chars, const CharSet& set, bool leading) {
  // The tail is cut first and the head is then bounded by end, so text made up only of characters
  // of the set comes out empty.
  size_t end = chars.size();
  while (end > 0 && set.contains(chars[end - 1])) --end;
  size_t begin = 0;
  if (leading)
    while (begin < end && set.contains(chars[begin])) ++begin;
  return chars.substr(begin, end - begin);
}

}  // namespace

CharSet::CharSet(std::string_view chars) {
  for (size_t pos = 0; pos < chars.size();) add(next_char(chars, pos));
}

int WordStartN(std::string_view Text, int N, const CharSet& Delims) {
  const size_t start = word_start(to_u32(Text), N, Delims);
  return start == std::u32string::npos ? 0 : static_cast<int>(start + 1);
}

std::string GetWordN(std::string_view Text, int N, const CharSet& Delims) {
  const std::u32string chars = to_u32(Text);
  size_t begin, end;
  if (!word_span(chars, N, Delims, begin, end)) return {};
  return to_utf8(strip(chars.substr(begin, end - begin), Delims, true));
}

void StripDelimitersInPlace(std::string& Text, const CharSet& Delims) {
  Text = StripChars(Text, Delims);
}

void DeleteWordN(std::string& Text, int N, const CharSet& Delims) {
  std::u32string chars = to_u32(Text);
  size_t begin, end;
  if (!word_span(chars, N, Delims, begin, end)) return;
  // The span takes the delimiters behind the word with it: deleting word 2 of "a,b,c" leaves
  // "a,c", but deleting word 3 leaves "a,b,", as the delimiter before it belongs to the span of
  // word 2.
  chars.erase(begin, end - begin);
  Text = to_utf8(chars);
}

int CountWords(std::string_view Text, const CharSet& Delims) {
  int count = 0;
  bool in_word = false;
  for (size_t pos = 0; pos < Text.size();) {
    const bool delim = Delims.contains(next_char(Text, pos));
    if (!delim && !in_word) ++count;
    in_word = !delim;
  }
  return count;
}

std::string ReplaceEvery(std::string_view Text, std::string_view Old, std::string_view New) {
  if (Old.empty()) return std::string(Text);
  std::string out;
  size_t from = 0;
  // The search resumes behind the match in Text, so inserted text is not searched again: "aaa"
  // with "aa" replaced by "b" gives "ba".
  for (size_t at; (at = Text.find(Old, from)) != std::string_view::npos; from = at + Old.size()) {
    out.append(Text.substr(from, at - from));
    out.append(New);
  }
  out.append(Text.substr(from));
  return out;
}

bool EqualsIgnoreCase(std::string_view A, std::string_view B) { return equals_ascii_fold(A, B); }

bool MatchesAnyIgnoreCase(std::string_view S, std::span<const std::string_view> Values) {
  for (std::string_view value : Values)
    if (EqualsIgnoreCase(S, value)) return true;
  return false;
}

bool MatchesAnyIgnoreCase(std::string_view S, std::initializer_list<std::string_view> Values) {
  return MatchesAnyIgnoreCase(S, std::span<const std::string_view>(Values.begin(), Values.size()));
}

int FindWholeWord(std::string_view Text, std::string_view Word, const CharSet& Delims) {
  const std::u32string text = to_u32(Text);
  const std::u32string word = to_u32(Word);
  if (word.empty()) return -1;
  // Stepping by one character also tries overlapping candidates: for the word "a a" in "ba a a"
  // with blanks as delimiters, index 1 fails because "b" precedes it and index 3 matches, giving
  // 4.
  for (size_t at = text.find(word); at != std::u32string::npos; at = text.find(word, at + 1)) {
    const size_t after = at + word.size();
    const bool starts = at == 0 || Delims.contains(text[at - 1]);
    const bool ends = after == text.size() || Delims.contains(text[after]);
    if (starts && ends) return static_cast<int>(at + 1);
  }
  return -1;
}

int FindWholeWordIgnoreCase(std::string_view Text, std::string_view Word, const CharSet& Delims) {
  return FindWholeWord(ascii_upper(Text), ascii_upper(Word), Delims);
}

std::string StripChars(std::string_view Text, const CharSet& Chars) {
  return to_utf8(strip(to_u32(Text), Chars, true));
}

std::string StripTrailingChars(std::string_view Text, const CharSet& Chars) {
  return to_utf8(strip(to_u32(Text), Chars, false));
}

}  // namespace foundation
