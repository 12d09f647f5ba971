/*
 * Supplies the page-writing step of a bulk build: each page the tree builder completes gets a
 * number from the sink, is encoded and is written there.
 */
#include "engine/index/ndx/ndx_bulk.h"

namespace engine::ndx {

// The callback captures this, so the writer must stay in place while in use.
NdxBulkWriter::NdxBulkWriter(IndexPageSink& sink, const NdxGeometry& g, char pad)
    : sink_(sink),
      geometry_(g),
      pad_(pad),
      buffer_(kPageSize),
      tree_(g.max_keys, g.max_keys, [this](const std::vector<IndexPageEntry>& entries, bool leaf) {
        return write_page(entries, leaf);
      }) {}

int32_t NdxBulkWriter::write_page(const std::vector<IndexPageEntry>& entries, bool leaf) {
  NdxPage page;
  page.leaf = leaf;
  page.entries = entries;
  const int32_t number = sink_.allocate_page();
  encode_page(page, geometry_, pad_, buffer_.data());
  sink_.write_page(number, buffer_.data(), kPageSize);
  return number;
}

}  // namespace engine::ndx
