/*
 * Builds the tree with one open page per level, writing a page when the next entry finds no room.
 * Each offset returned by a write becomes a child pointer one level up, so children are written
 * before their parents. Keys enter through add, and finish, called once at the end, closes the
 * levels from the leaves to the root.
 */
#include "engine/index/ntx/ntx_bulk.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/index/index_page_sink.h"

namespace engine::ntx {

// With 20 keys a page and 100 expected, pages is 6 and both targets are 17. With 39 expected the
// fill is 20, which the leaf target cuts to 19.
NtxBulkBuilder::NtxBulkBuilder(int64_t expected_keys, int32_t max_keys, PageWriter write)
    : max_keys_(max_keys), write_(std::move(write)) {
  assert(max_keys >= 2);
  const int64_t n = std::max<int64_t>(expected_keys, 1);
  const int64_t pages = n / max_keys + 1;
  const int64_t fill = (n + pages - 1) / pages;
  leaf_target_ = static_cast<size_t>(std::clamp<int64_t>(fill, 1, max_keys - 1));
  interior_target_ = static_cast<size_t>(std::clamp<int64_t>(fill, 2, max_keys));
}

// Each key waits one call, because only finish knows which is the last.
void NtxBulkBuilder::add(int32_t record, std::string_view key) {
  if (held_) add_to_node(0, std::move(*held_), false);
  IndexPageEntry entry;
  entry.record = record;
  entry.key.assign(key);
  held_ = std::move(entry);
}

void NtxBulkBuilder::add_to_node(size_t level, IndexPageEntry entry, bool last) {
  if (level == levels_.size()) levels_.emplace_back();
  const size_t held = levels_[level].size();
  const bool room = level == 0 ? held < leaf_target_ || (last && held < size_t(max_keys_))
                               : held < interior_target_;
  if (room) {
    levels_[level].push_back(std::move(entry));
    return;
  }
  if (level == 0) {
    // The leaf is written; the key in hand becomes the separator after it.
    entry.child = write_(levels_[0], true);
    levels_[0].clear();
    add_to_node(1, std::move(entry), false);
    return;
  }
  // The last entry's key goes up; its child stays as the rightmost child.
  IndexPageEntry separator = levels_[level].back();
  levels_[level].back().record = 0;
  levels_[level].back().key.clear();
  separator.child = write_(levels_[level], false);
  levels_[level].clear();
  add_to_node(level + 1, std::move(separator), false);
  // Indexed afresh, since the recursive call may have grown levels_ and moved its elements.
  levels_[level].push_back(std::move(entry));
}

int32_t NtxBulkBuilder::finish() {
  if (held_) {
    add_to_node(0, std::move(*held_), true);
    held_.reset();
  }
  if (levels_.empty()) return write_({}, true);
  for (size_t level = 0;; ++level) {
    std::vector<IndexPageEntry>& page = levels_[level];
    const bool leaf = level == 0;
    // Any key copied along is cleared in the next pass, where this entry is the rightmost child.
    IndexPageEntry up = page.back();
    if (!leaf) {
      // Its key lives further down (in the last leaf); only the child stays.
      page.back().record = 0;
      page.back().key.clear();
    }
    up.child = write_(page, leaf);
    if (level + 1 == levels_.size()) return up.child;
    levels_[level + 1].push_back(std::move(up));
  }
}

}  // namespace engine::ntx

namespace engine::ntx {

// The callback holds this, so the writer must not be copied or moved.
NtxBulkWriter::NtxBulkWriter(IndexPageSink& sink, const NtxGeometry& g, int64_t expected_keys)
    : sink_(sink),
      geometry_(g),
      buffer_(kPageSize),
      tree_(expected_keys, g.max_keys,
            [this](const std::vector<IndexPageEntry>& entries, bool leaf) {
              return write_page(entries, leaf);
            }) {}

int32_t NtxBulkWriter::write_page(const std::vector<IndexPageEntry>& entries, bool leaf) {
  NtxPage page;
  page.leaf = leaf;
  page.entries = entries;
  const int32_t offset = sink_.allocate_page();
  encode_page(page, geometry_, buffer_.data());
  sink_.write_page(offset, buffer_.data(), kPageSize);
  return offset;
}

}  // namespace engine::ntx
