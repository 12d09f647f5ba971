/*
 * Packs sorted keys into pages one level at a time, handing each page to the writer callback and
 * passing its highest key to the level above. add feeds level 0, and push and write_up call each
 * other as levels fill. finish empties the levels from the leaves upward and must come last, since
 * it moves out what they hold.
 */
#include "engine/index/index_bulk_tree.h"

#include <cassert>
#include <iterator>
#include <utility>

namespace engine {

BulkTreeBuilder::BulkTreeBuilder(int32_t leaf_capacity, int32_t interior_capacity, PageWriter write)
    : leaf_capacity_(leaf_capacity),
      interior_capacity_(interior_capacity),
      write_(std::move(write)) {
  assert(leaf_capacity >= 3 && interior_capacity >= 3);
}

void BulkTreeBuilder::add(int32_t record, std::string_view key) {
  IndexPageEntry entry;
  entry.record = record;
  entry.key.assign(key);
  push(0, std::move(entry));
}

void BulkTreeBuilder::write_up(size_t level, std::vector<IndexPageEntry>& entries) {
  IndexPageEntry up;
  // The page is written before its last key is moved out, because the writer needs the entries
  // whole.
  up.child = write_(entries, level == 0);
  up.key = std::move(entries.back().key);
  ++levels_[level].pages_written;
  entries.clear();
  push(level + 1, std::move(up));
}

void BulkTreeBuilder::push(size_t level, IndexPageEntry entry) {
  if (level == levels_.size()) levels_.emplace_back();
  const size_t capacity = static_cast<size_t>(level == 0 ? leaf_capacity_ : interior_capacity_);
  levels_[level].current.push_back(std::move(entry));
  if (levels_[level].current.size() < capacity) return;
  if (!levels_[level].pending.empty()) {
    std::vector<IndexPageEntry> full = std::move(levels_[level].pending);
    write_up(level, full);
  }
  levels_[level].pending = std::move(levels_[level].current);
  levels_[level].current.clear();
}

int32_t BulkTreeBuilder::finish() {
  if (levels_.empty()) return write_({}, true);
  for (size_t level = 0;; ++level) {
    Level& l = levels_[level];
    const bool lone_page = l.pages_written == 0 && (l.pending.empty() || l.current.empty());
    if (lone_page) {
      std::vector<IndexPageEntry>& only = l.pending.empty() ? l.current : l.pending;
      return write_(only, level == 0);
    }
    // Both pages leave l before write_up runs: a new level may move levels_ in memory and leave l
    // dangling.
    std::vector<IndexPageEntry> first = std::move(l.pending);
    std::vector<IndexPageEntry> second = std::move(l.current);
    l.pending.clear();
    l.current.clear();
    if (!first.empty() && !second.empty()) {
      // Share the entries of the last two pages evenly.
      const size_t total = first.size() + second.size();
      // With capacity 3 and 7 keys, 4-6 are pending and 7 is current: total is 4 and keep 2, so
      // the pages become 4-5 and 6-7.
      const size_t keep = (total + 1) / 2;
      if (first.size() > keep) {
        second.insert(second.begin(), std::make_move_iterator(first.begin() + keep),
                      std::make_move_iterator(first.end()));
        first.resize(keep);
      }
    }
    if (!first.empty()) write_up(level, first);
    if (!second.empty()) write_up(level, second);
  }
}

}  // namespace engine
