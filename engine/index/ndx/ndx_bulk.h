// Writes the pages of an NDX index built in bulk: keys in ascending order,
// in their stored form, go into a B+-tree (BulkTreeBuilder) whose pages are
// encoded as NDX node pages and placed through the sink.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/index/index_bulk_tree.h"
#include "engine/index/index_page_sink.h"
#include "engine/index/ndx/ndx_layout.h"

namespace engine::ndx {

class NdxBulkWriter {
 public:
  // pad: blank for character keys, 0 otherwise.
  NdxBulkWriter(IndexPageSink& sink, const NdxGeometry& g, char pad);

  void add(int32_t record, std::string_view stored_key) { tree_.add(record, stored_key); }
  // The root page.
  int32_t finish() { return tree_.finish(); }

 private:
  int32_t write_page(const std::vector<IndexPageEntry>& entries, bool leaf);

  IndexPageSink& sink_;
  NdxGeometry geometry_;
  char pad_;
  std::vector<uint8_t> buffer_;
  BulkTreeBuilder tree_;
};

}  // namespace engine::ndx
