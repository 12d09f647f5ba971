// Builds a B+-tree bottom-up from keys delivered in tag order: leaves hold
// (record, key) entries, each interior page one entry per child carrying
// the child's highest key; the pages of every level are filled to their
// capacity one after the other, and the highest level's single page is the
// root. The formats with such trees (MDX, NDX) write the pages.
//
// The last two pages of a level are balanced before they are written: the
// level's last page is kept back until the level's next page fills, and at
// the end the two share their entries evenly. So no page but a lone root is
// left with a single entry (an interior page of one entry would have no key
// at all, which other readers of these files skip), whatever the number of
// keys; a unique sort may deliver fewer keys than it was given, so the count
// is not known in advance.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/index/index_layout_common.h"

namespace engine {

class BulkTreeBuilder {
 public:
  // Stores one page (its entries in order; interior entries carry `child`)
  // and returns the page's number.
  using PageWriter = std::function<int32_t(const std::vector<IndexPageEntry>& entries, bool leaf)>;

  // REQUIRES: leaf_capacity >= 3, interior_capacity >= 3.
  BulkTreeBuilder(int32_t leaf_capacity, int32_t interior_capacity, PageWriter write);

  // Adds the next key in order.
  void add(int32_t record, std::string_view key);
  // Writes every page still held and returns the root page; with no key
  // added the root is one empty leaf.
  int32_t finish();

 private:
  struct Level {
    std::vector<IndexPageEntry> pending;  // full page kept back
    std::vector<IndexPageEntry> current;  // page being filled
    int32_t pages_written = 0;
  };

  void push(size_t level, IndexPageEntry entry);
  void write_up(size_t level, std::vector<IndexPageEntry>& entries);

  int32_t leaf_capacity_;
  int32_t interior_capacity_;
  PageWriter write_;
  std::vector<Level> levels_;
};

}  // namespace engine
