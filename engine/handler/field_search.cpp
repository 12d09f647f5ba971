#include "engine/handler/field_search.h"

#include <algorithm>
#include <charconv>

#include "engine/base/gs_date.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_search.h"
#include "engine/base/gs_types.h"
#include "platform/exception.h"

namespace engine {
namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

GSsearchText::GSsearchText(const std::string& s, uint16_t mode)
    : text_(s),
      no_case_((mode & kSearchNoCase) != 0),
      wild_((mode & kSearchWildcards) != 0),
      starts_((mode & kSearchFieldStart) != 0),
      anywhere_((mode & kSearchAtStart) == 0) {
  if (wild_) {
    starts_ = false;
    anywhere_ = !text_.empty() && text_.front() == '*';
    if (anywhere_) text_.erase(0, 1);
    may_go_on_ = !text_.empty() && text_.back() == '*';
    if (may_go_on_) text_.pop_back();
  }
  if (no_case_) text_ = gsUpperCase(text_);
  std::string digits = rtrim(s);
  digits.erase(0, std::min(digits.find_first_not_of(' '), digits.size()));
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number_);
  is_number_ =
      !digits.empty() && parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
  if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
    try {
      day_ = gsDateGlobal().CTOD(s);
    } catch (const platform::Exception&) {
      day_ = 0;  // not a date: date fields never match
    }
  }
  truth_ = !s.empty() && kLogicalTrueLetters.find(s[0]) != std::string_view::npos;
}

int32_t GSsearchText::match_character(const std::string& field) const {
  if (field.size() < text_.size()) return 0;
  const std::string seen = no_case_ ? gsUpperCase(field) : field;
  if (starts_) return seen.compare(0, text_.size(), text_) == 0 ? 1 : 0;
  int32_t pos = 0;
  if (wild_) {
    // "?" stands for any one character wherever the match starts.
    for (size_t at = 0; at + text_.size() <= seen.size() && pos == 0; ++at) {
      bool ok = true;
      for (size_t i = 0; i < text_.size() && ok; ++i)
        ok = text_[i] == '?' || seen[at + i] == text_[i];
      if (ok) pos = static_cast<int32_t>(at) + 1;
      if (!anywhere_) break;
    }
  } else {
    const size_t at = seen.find(text_);
    pos = at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
  }
  if (pos == 0 || (pos != 1 && !anywhere_)) return 0;
  if (!may_go_on_ && static_cast<size_t>(pos - 1) + text_.size() != rtrim(field).size()) return 0;
  return pos;
}

int32_t GSsearchText::match_memo(const std::string& memo) const {
  const auto search = no_case_ ? gsSearchBMNoCase : gsSearchBM;
  const int32_t at = search(text_.data(), memo.data(), 0, static_cast<int32_t>(memo.size()),
                            static_cast<int32_t>(text_.size()));
  return at < 0 ? 0 : std::min<int32_t>(at + 1, 65535);
}

int32_t GSsearchText::match_number(double value) const {
  return is_number_ && value == number_ ? 1 : 0;
}

int32_t GSsearchText::match_date(int32_t day) const { return day_ > 0 && day == day_ ? 1 : 0; }

int32_t GSsearchText::match_logical(bool value) const { return value == truth_ ? 1 : 0; }

}  // namespace engine
