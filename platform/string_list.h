// TStringList: an ordered list of strings, each with an optional borrowed
// object pointer, with the "name=value" helpers, optional sorting and
// case-insensitive lookup (ASCII letters) by default. Text is UTF-8; the list
// never owns its objects. Not thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace platform {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES for the indexed calls: 0 <= index < Count(); otherwise throws
  // platform::Exception "List index out of bounds (%d)".
  const std::string& operator[](int index) const { return at(index).text; }
  const std::string& Strings(int index) const { return at(index).text; }
  void SetStrings(int index, const std::string& s) { at(index).text = s; }
  void* Objects(int index) const { return at(index).object; }
  void SetObjects(int index, void* object) { at(index).object = object; }

  // Appends (or, when Sorted, inserts in order) and returns the index; a
  // duplicate in a sorted list obeys Duplicates (dupError throws
  // "String list does not allow duplicates").
  int Add(const std::string& s) { return AddObject(s, nullptr); }
  int AddObject(const std::string& s, void* object);
  // Not allowed on a sorted list (throws "Operation not allowed on sorted list").
  void Insert(int index, const std::string& s);
  void Delete(int index);
  void Clear() { items_.clear(); }

  int IndexOf(std::string_view s) const;  // -1 when absent
  int IndexOfName(std::string_view name) const;

  // "name=value" helpers: Names of an entry without "=" is empty.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  std::string Values(std::string_view name) const;  // "" when absent
  // Sets or, with an empty value, removes the entry.
  void SetValues(std::string_view name, const std::string& value);

  // All entries joined with "\n" after each; SetText splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  // Text() == text, without joining the entries.
  bool TextEquals(std::string_view text) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  void Sort();

  // Three-way comparison used by IndexOf and sorting.
  int CompareStrings(std::string_view a, std::string_view b) const;

 private:
  struct Item {
    std::string text;
    void* object;
  };
  Item& at(int index);
  const Item& at(int index) const;
  // Sorted list: index of `s` or where it would go; `found` tells which.
  int find_sorted(std::string_view s, bool& found) const;

  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

}  // namespace platform
