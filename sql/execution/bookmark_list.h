// The bookmarks of many records kept in one block of bytes: an UPDATE notes
// the rows its WHERE selects while it scans and changes them afterwards, so
// that a change that moves a record in the dataset's order (a key of the
// controlling index) neither brings it back into the scan nor skips another.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/db_types.h"

namespace sql {

class BookmarkList {
 public:
  void add(const platform::TBookmark& bookmark) {
    bytes_.insert(bytes_.end(), bookmark.begin(), bookmark.end());
    ends_.push_back(bytes_.size());
  }
  std::size_t size() const { return ends_.size(); }
  // REQUIRES: index < size().
  platform::TBookmark at(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return platform::TBookmark(bytes_.begin() + static_cast<std::ptrdiff_t>(begin),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(ends_[index]));
  }
  void clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> ends_;
};

}  // namespace sql
