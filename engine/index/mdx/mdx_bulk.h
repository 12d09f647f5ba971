// Writes the pages of one MDX tag built in bulk: keys in tag order, in their
// stored form, go into a B+-tree (BulkTreeBuilder) whose pages are encoded
// as MDX node pages and placed through the sink. Each page records the page
// allocated before it for the tag; the first and last allocated pages are
// kept for the tag header.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/index/index_bulk_tree.h"
#include "engine/index/index_page_sink.h"
#include "engine/index/mdx/mdx_layout.h"

namespace engine::mdx {

class MdxBulkWriter {
 public:
  // pad: blank for character keys, 0 otherwise. first_avail / final_avail:
  // the tag's allocation chain so far (0 when none).
  MdxBulkWriter(IndexPageSink& sink, const MdxGeometry& g, char pad, int32_t first_avail = 0,
                int32_t final_avail = 0);

  void add(int32_t record, std::string_view stored_key) { tree_.add(record, stored_key); }
  // The root block.
  int32_t finish() { return tree_.finish(); }

  int32_t first_avail() const { return first_avail_; }
  int32_t final_avail() const { return final_avail_; }

 private:
  int32_t write_page(const std::vector<IndexPageEntry>& entries, bool leaf);

  IndexPageSink& sink_;
  MdxGeometry geometry_;
  char pad_;
  int32_t first_avail_;
  int32_t final_avail_;
  std::vector<uint8_t> buffer_;
  BulkTreeBuilder tree_;
};

}  // namespace engine::mdx
