// The attribute table of an XML element: an ordered array of name/value
// pairs (not a hash), searched linearly. Names match ignoring letter case;
// duplicates are allowed and the first match wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

struct TAttrRec {
  std::string Name;
  std::string Value;
  bool operator==(const TAttrRec&) const = default;
};

class TStrAttrHash {
 public:
  int Count() const { return static_cast<int>(FList.size()); }
  int Capacity() const { return FCapacity; }
  // REQUIRES: 0 <= Index < Count().
  const TAttrRec& Item(int Index) const { return FList[Index]; }

  // Position of the first entry named Key ignoring case; -1 when none.
  int IndexOf(std::string_view Key) const;
  // Appends, even when the name is present.
  void Add(std::string_view Key, std::string_view Value);
  // Replaces the value of the first match, or appends.
  void Put(std::string_view Key, std::string_view Value);
  // The value of the first match; empty when none.
  std::string Get(std::string_view Key) const;
  // No entries; the capacity stays.
  void Clear() { FList.clear(); }
  void Assign(const TStrAttrHash& Hash) { *this = Hash; }

 private:
  void grow_when_full();

  std::vector<TAttrRec> FList;
  int FCapacity = 0;
};

}  // namespace foundation
