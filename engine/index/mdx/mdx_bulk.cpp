/*
 * Encodes each group of entries the tree builder hands over as one node page, in a buffer reused
 * for all pages, and links the pages in allocation order.
 */
#include "engine/index/mdx/mdx_bulk.h"

namespace engine::mdx {

MdxBulkWriter::MdxBulkWriter(IndexPageSink& sink, const MdxGeometry& g, char pad,
                             int32_t first_avail, int32_t final_avail)
    : sink_(sink),
      geometry_(g),
      pad_(pad),
      first_avail_(first_avail),
      final_avail_(final_avail),
      buffer_(static_cast<size_t>(g.page_size)),
      tree_(g.max_keys, g.max_keys, [this](const std::vector<IndexPageEntry>& entries, bool leaf) {
        // The callback captures this, so a copied writer's tree would still write through the
        // original object.
        return write_page(entries, leaf);
      }) {}

int32_t MdxBulkWriter::write_page(const std::vector<IndexPageEntry>& entries, bool leaf) {
  MdxPage page;
  page.leaf = leaf;
  // Must be taken before final_avail_ moves on, or the page would name itself as its predecessor.
  page.previous = final_avail_;
  page.entries = entries;
  const int32_t block = sink_.allocate_page();
  final_avail_ = block;
  if (first_avail_ == 0) first_avail_ = block;
  encode_page(page, geometry_, pad_, buffer_.data());
  sink_.write_page(block, buffer_.data(), geometry_.page_size);
  return block;
}

}  // namespace engine::mdx
