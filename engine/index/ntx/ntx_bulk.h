// Builds an NTX B-tree bottom-up from keys delivered in tag order. Each key
// lives in exactly one page: a full leaf is written and the next key goes up
// to the level above as the separator after it; a full interior page gives
// up its last key as separator (its child stays as the rightmost one). Pages
// are filled to ceil(n / (n div MaxKeys + 1)) keys for n expected keys, so
// the pages of a build come out evenly filled.
//
// Two things keep every page sound whatever n turns out to be (a unique
// sort may deliver fewer keys than it was given): the last key is always
// put into the last leaf (leaves are filled one short of MaxKeys so there
// is room), so no leaf is left empty; and an interior page always keeps at
// least one key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/index/ntx/ntx_layout.h"

namespace engine::ntx {

class NtxBulkBuilder {
 public:
  // Stores one page (entries in order; an interior page's last entry holds
  // only its rightmost child) and returns its offset.
  using PageWriter = std::function<int32_t(const std::vector<IndexPageEntry>& entries, bool leaf)>;

  // expected_keys: the number of keys given to the sort (an upper bound).
  // REQUIRES: max_keys >= 2.
  NtxBulkBuilder(int64_t expected_keys, int32_t max_keys, PageWriter write);

  void add(int32_t record, std::string_view key);
  // Writes every page still held; the root's offset (an empty leaf when no
  // key was added).
  int32_t finish();

 private:
  void add_to_node(size_t level, IndexPageEntry entry, bool last);

  int32_t max_keys_;
  size_t leaf_target_;
  size_t interior_target_;
  PageWriter write_;
  std::optional<IndexPageEntry> held_;  // one key of look-ahead
  std::vector<std::vector<IndexPageEntry>> levels_;
};

}  // namespace engine::ntx

namespace engine {
class IndexPageSink;
}

namespace engine::ntx {

// NtxBulkBuilder whose pages are encoded as NTX pages and placed through a
// sink.
class NtxBulkWriter {
 public:
  NtxBulkWriter(IndexPageSink& sink, const NtxGeometry& g, int64_t expected_keys);

  void add(int32_t record, std::string_view stored_key) { tree_.add(record, stored_key); }
  // The root offset.
  int32_t finish() { return tree_.finish(); }

 private:
  int32_t write_page(const std::vector<IndexPageEntry>& entries, bool leaf);

  IndexPageSink& sink_;
  NtxGeometry geometry_;
  std::vector<uint8_t> buffer_;
  NtxBulkBuilder tree_;
};

}  // namespace engine::ntx
