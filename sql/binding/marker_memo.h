// What field markers stood for while one statement is bound. The tables a
// marker's name is looked up in stay as they are while CheckIntegrity runs,
// and a statement mostly names one field in its columns, its WHERE, the
// conditions offered as ranges and its orderings: each is then looked up
// once. Only what the tables gave is kept; a column's alias is looked for
// every time, the columns changing as they are bound. Made for every
// statement: nothing in it is set up before it is used. Main thread only.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace sql {

class MarkerMemo {
 public:
  // The replacement kept for the marker's name (as written: case counts)
  // with the tables' aliases or their names.
  std::optional<std::string_view> find(std::string_view name, bool use_alias) const {
    for (std::size_t i = 0; i < count_; ++i) {
      const Entry& entry = entries_[i];
      if (entry.use_alias == use_alias && std::string_view(entry.name, entry.name_size) == name) {
        return std::string_view(entry.replacement, entry.replacement_size);
      }
    }
    return std::nullopt;
  }
  // Kept while there is room and both texts fit; any other is looked up
  // each time, as without the memo.
  void keep(std::string_view name, bool use_alias, std::string_view replacement) {
    if (count_ == kEntries || name.size() > kLongest || replacement.size() > kLongest) return;
    Entry& entry = entries_[count_++];
    entry.use_alias = use_alias;
    entry.name_size = static_cast<unsigned char>(name.size());
    entry.replacement_size = static_cast<unsigned char>(replacement.size());
    std::memcpy(entry.name, name.data(), name.size());
    std::memcpy(entry.replacement, replacement.data(), replacement.size());
  }

 private:
  static constexpr std::size_t kEntries = 6;
  static constexpr std::size_t kLongest = 40;
  struct Entry {
    bool use_alias;
    unsigned char name_size;
    unsigned char replacement_size;
    char name[kLongest];
    char replacement[kLongest];
  };
  Entry entries_[kEntries];
  std::size_t count_ = 0;
};

}  // namespace sql
