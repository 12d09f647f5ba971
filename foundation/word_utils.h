// Word functions over delimiter sets, used by the XML paths, the settings
// keys and the extension lists.
//
// A delimiter set holds characters with codes 0 to 255; a character above
// 255 never belongs to one. A word is a maximal run of characters that are not
// delimiters. Texts are UTF-8; positions count characters and start at 1.
#pragma once

#include <bitset>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

class CharSet {
 public:
  CharSet() = default;
  // The characters of `chars` (UTF-8) whose codes are 0 to 255.
  explicit CharSet(std::string_view chars);
  bool contains(char32_t c) const { return c < 256 && bits_.test(c); }
  CharSet& add(char32_t c) {
    if (c < 256) bits_.set(c);
    return *this;
  }

 private:
  std::bitset<256> bits_;
};

// Position of the first character of word N (leading delimiters skipped);
// 0 when there is no word N.
int WordStartN(std::string_view Text, int N, const CharSet& Delims);
// From the start of word N to the start of word N+1 (or the end), with
// delimiters removed from both ends; empty when there is no word N.
std::string GetWordN(std::string_view Text, int N, const CharSet& Delims);
// Removes delimiters from both ends of Text.
void StripDelimitersInPlace(std::string& Text, const CharSet& Delims);
// Deletes from the start of word N to the start of word N+1 (or to the end).
void DeleteWordN(std::string& Text, int N, const CharSet& Delims);
int CountWords(std::string_view Text, const CharSet& Delims);

// Every occurrence of Old replaced by New, left to right, without overlaps;
// Text unchanged when Old is empty.
std::string ReplaceEvery(std::string_view Text, std::string_view Old, std::string_view New);
// Equal after folding the letters A to Z.
bool EqualsIgnoreCase(std::string_view A, std::string_view B);
bool MatchesAnyIgnoreCase(std::string_view S, std::span<const std::string_view> Values);
bool MatchesAnyIgnoreCase(std::string_view S, std::initializer_list<std::string_view> Values);

// Position of the first occurrence of Word that starts at the beginning of
// Text or after a delimiter and ends at the end of Text or before a delimiter;
// -1 when there is none (also for an empty Word).
int FindWholeWord(std::string_view Text, std::string_view Word, const CharSet& Delims);
// The same after folding the letters a to z of both to upper case.
int FindWholeWordIgnoreCase(std::string_view Text, std::string_view Word, const CharSet& Delims);

// Text without leading and trailing characters of the set.
std::string StripChars(std::string_view Text, const CharSet& Chars);
// Text without trailing characters of the set.
std::string StripTrailingChars(std::string_view Text, const CharSet& Chars);

}  // namespace foundation
