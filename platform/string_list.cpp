/*
 * Stores each string with its object pointer in one vector and runs lookups, name matching and
 * sorting through CompareStrings, so one case flag governs them together. While the sorted flag is
 * set, find_sorted searches by halves and therefore needs the entries in that same order.
 * AddObject inserts at the position find_sorted returns, and the setters re-sort when the flag or
 * the case rule makes the old order unusable. The name=value calls scan from the front whether or
 * not the list is sorted.
 */
#include "platform/string_list.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::size_t kFirstRoom = 4;

// Letters fold to upper case, which also fixes where punctuation sorts: "_" (95) comes after every
// folded letter (65 to 90). Bytes from 0x80 up pass unchanged.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

TStringList::Item& TStringList::at(int index) {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)];
}

const TStringList::Item& TStringList::at(int index) const {
  // The cast is sound because the other overload only checks the index and returns a reference; it
  // changes nothing.
  return const_cast<TStringList*>(this)->at(index);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so UTF-8 bytes from 0x80 up sort after ASCII whether or not plain char
    // is signed.
    const auto x = static_cast<unsigned char>(case_sensitive_ ? a[i] : fold(a[i]));
    const auto y = static_cast<unsigned char>(case_sensitive_ ? b[i] : fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With one text a prefix of the other, the shorter goes first: "ab" before "abc".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int TStringList::find_sorted(std::string_view s, bool& found) const {
  int lo = 0, hi = Count() - 1;
  found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareStrings(items_[static_cast<size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without dupAccept any match will do, and lo = mid with hi = mid - 1 ends the loop there.
        // With dupAccept the search goes on left to the first equal entry: "b" in a, b, b, c
        // matches at 1, then hi = 0, "a" is less, and 1 is returned.
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  return lo;
}

int TStringList::AddObject(const std::string& s, void* object) {
  // Most lists hold a few names: room for them at the first, rather than a
  // new array at the second and the third.
  if (items_.capacity() == 0) items_.reserve(kFirstRoom);
  if (!sorted_) {
    items_.push_back({s, object});
    return Count() - 1;
  }
  bool found;
  const int index = find_sorted(s, found);
  if (found) {
    // The existing entry's index is returned and its object stays; the object passed in is
    // dropped.
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError)
      throw Exception("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + index, {s, object});
  return index;
}

void TStringList::Insert(int index, const std::string& s) {
  if (sorted_) throw Exception("Operation not allowed on sorted list");
  if (index < 0 || index > Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, {s, nullptr});
}

void TStringList::Delete(int index) {
  // Called only for its range check: erase has undefined behaviour on a position outside the list.
  at(index);
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    bool found;
    const int index = find_sorted(s, found);
    return found ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<size_t>(i)].text, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& t = items_[static_cast<size_t>(i)].text;
    const size_t eq = t.find('=');
    // The first "=" ends the name, so "a=b=c" is name "a" with value "b=c". An entry without "="
    // never matches.
    if (eq != std::string::npos && CompareStrings(std::string_view(t).substr(0, eq), name) == 0)
      return i;
  }
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& t = at(index).text;
  const size_t eq = t.find('=');
  return eq == std::string::npos ? std::string() : t.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& t = at(index).text;
  const size_t eq = t.find('=');
  return eq == std::string::npos ? std::string() : t.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view name, const std::string& value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  const std::string entry = std::string(name) + "=" + value;
  if (i >= 0) {
    // Only the text is replaced; the entry keeps its place and its object.
    items_[static_cast<size_t>(i)].text = entry;
  } else {
    Add(entry);
  }
}

std::string TStringList::Text() const {
  std::size_t size = 0;
  for (const Item& item : items_) size += item.text.size() + 1;
  std::string out;
  out.reserve(size);
  for (const Item& item : items_) {
    out += item.text;
    out += '\n';
  }
  return out;
}

bool TStringList::TextEquals(std::string_view text) const {
  std::size_t at = 0;
  for (const Item& item : items_) {
    const std::size_t size = item.text.size();
    // The length test comes first so that text[at + size] is in range. The subtraction cannot
    // wrap, since each passed round leaves at no larger than text.size().
    if (text.size() - at < size + 1 || text.compare(at, size, item.text) != 0 || text[at + size] != '\n') return false;
    at += size + 1;
  }
  return at == text.size();
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  size_t start = 0;
  while (start < text.size()) {
    // A test of each character in place (find_first_of looks each one up
    // in its set of two).
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // A sorted list takes each line through Add, which applies the order and the duplicates rule.
    if (sorted_) {
      Add(std::string(text.substr(start, end - start)));
    } else {
      items_.push_back({std::string(text.substr(start, end - start)), nullptr});
    }
    // CR LF counts as one break, so "a\r\n\nb" gives "a", "" and "b". A break at the very end adds
    // no empty entry.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    return CompareStrings(a.text, b.text) < 0;
  });
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool value) {
  case_sensitive_ = value;
  // The two case rules order differently: "B" comes before "a" when case counts and after it when
  // not. Searching by halves in the old order could miss entries.
  if (sorted_) Sort();
}

}  // namespace platform
