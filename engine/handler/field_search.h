// The field matching of the handler's text search (gsSearchDBF): the
// search text read once under the search switches, and one matcher per
// field type. Each matcher gives 0 for no match, else the match's 1-based
// position (1 for fields that match as a whole).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// The switches of the text search (the handler's SearchMode), or-ed.
inline constexpr uint16_t kSearchNoCase = 1;     // case does not count (the default)
inline constexpr uint16_t kSearchFieldStart = 2;  // a character field must begin with the text
// A leading "*" lets the text match anywhere, a trailing "*" lets the field
// go on after it, "?" matches any one character; cancels kSearchFieldStart.
inline constexpr uint16_t kSearchWildcards = 4;
// Deleted records and the filter are applied while scanning (otherwise,
// with deleted records visible, the scan reads the file directly).
inline constexpr uint16_t kSearchKeepVisibility = 8;
inline constexpr uint16_t kSearchInOrder = 16;  // the controlling tag's order, else natural
// Without wildcards: the text must match at the start of a character field.
inline constexpr uint16_t kSearchAtStart = 32;

class GSsearchText {
 public:
  // s: the text searched for, not empty.
  GSsearchText(const std::string& s, uint16_t mode);

  // False when the wildcards leave nothing to search for.
  bool usable() const { return !text_.empty(); }

  int32_t match_character(const std::string& field) const;
  int32_t match_memo(const std::string& memo) const;
  // The text read as a number (blanks around it allowed, nothing else).
  int32_t match_number(double value) const;
  // The text read as a date when it begins with a digit.
  int32_t match_date(int32_t day) const;
  // The text read as true when it begins with one of "TtYyJj".
  int32_t match_logical(bool value) const;

 private:
  std::string text_;  // upper-cased without case; wildcards taken off
  bool no_case_ = false;
  bool wild_ = false;
  bool starts_ = false;    // the field must begin with the text
  bool anywhere_ = true;   // a match may start anywhere in the field
  bool may_go_on_ = true;  // the field may go on after the match
  bool is_number_ = false;
  double number_ = 0;
  int32_t day_ = 0;  // 0: not a date
  bool truth_ = false;
};

}  // namespace engine
