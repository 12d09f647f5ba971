/*
 * Builds an index tree bottom-up in one pass, holding one open node per level and writing each
 * page once. Keys go into the leaf in the order given; nothing here sorts them. Writing a node
 * passes its last key up to the next level, which may fill and write that node in turn. The root
 * page is known only after the finishing pass has closed the levels from the leaves up.
 */
#include "engine/index/cdx/cdx_bulk.h"

#include <utility>

#include "engine/index/cdx/cdx_layout.h"

namespace engine::cdx {

struct CdxBulkWriter::Level {
  Node node;
  int32_t page = -1;
  int32_t used = 0;  // leaf data bytes taken
  // Key strings of the entries of pages written, reused for the next
  // page's entries instead of one allocation a key.
  std::vector<std::string> spare;
};

CdxBulkWriter::CdxBulkWriter(IndexPageSink& sink, int32_t key_length, char filler,
                             int32_t max_interior_keys, uint32_t records, std::string file_name)
    : sink_(sink),
      key_length_(key_length),
      filler_(filler),
      max_interior_keys_(max_interior_keys),
      records_(records),
      short_bytes_(leaf_params(key_length, records, true).short_bytes),
      file_name_(std::move(file_name)) {}

CdxBulkWriter::~CdxBulkWriter() = default;

void CdxBulkWriter::add(int32_t record, std::string_view key) {
  AddToNode(0, static_cast<uint32_t>(record), static_cast<uint32_t>(record), key);
}

int32_t CdxBulkWriter::finish() {
  // The size is read again each round because closing a level can split the one above and add a
  // new top.
  for (size_t lvl = 0; lvl < levels_.size(); ++lvl) write_node(lvl, true);
  return root_;
}

void CdxBulkWriter::AddToNode(size_t Lvl, uint32_t Tag, uint32_t Link, std::string_view Value) {
  const int32_t klen = key_length_;
  const int sb = short_bytes_;
  if (Lvl == levels_.size()) {
    auto level = std::make_unique<Level>();
    level->page = sink_.allocate_page();
    level->node.attr = Lvl == 0 ? kAttrLeaf : 0;
    levels_.push_back(std::move(level));
  }
  Level& level = *levels_[Lvl];
  // A full node is written before the next key goes in, so its right link
  // can name the page that follows.
  const bool full = Lvl == 0 ? !level.node.entries.empty() && kLeafData - level.used < sb + klen + 8
                             : static_cast<int32_t>(level.node.entries.size()) >= max_interior_keys_;
  // Leaf room is tested against an uncompressed key: with sb 3 and klen 10, a page closes once
  // fewer than 21 bytes are left.
  if (full) write_node(Lvl, false);
  Level& target = *levels_[Lvl];
  std::string key;
  if (!target.spare.empty()) {
    key = std::move(target.spare.back());
    target.spare.pop_back();
  }
  key.assign(Value);
  target.node.entries.push_back({std::move(key), Link, Tag});
  if (Lvl == 0) {
    // The new entry's bytes after its predecessor.
    const std::vector<Entry>& e = target.node.entries;
    const size_t n = e.size();
    target.used += leaf_entry_bytes(n == 1 ? nullptr : &e[n - 2], e[n - 1], klen, filler_, sb);
  }
}

void CdxBulkWriter::write_node(size_t Lvl, bool last) {
  Level& level = *levels_[Lvl];
  if (level.node.entries.empty()) return;
  const bool top = last && Lvl + 1 == levels_.size();
  // Reserved before encoding, since the right link is part of the page being written.
  const int32_t next = last ? -1 : sink_.allocate_page();
  level.node.right = next;
  if (top) level.node.attr |= kAttrRoot;
  unsigned char buf[kPageSize];
  if (!encode_node(level.node, key_length_, filler_, records_, true, buf))
    raise_corrupted(file_name_);
  sink_.write_page(level.page, buf, kPageSize);
  // Copied because the loop below moves the key strings out of the entries.
  const Entry up = level.node.entries.back();
  const int32_t page = level.page;
  for (Entry& e : level.node.entries) level.spare.push_back(std::move(e.key));
  level.node.entries.clear();
  level.used = 0;
  level.node.left = page;
  level.page = next;
  if (top) {
    root_ = page;
    return;
  }
  // The parent entry pairs this page with its last key and that key's record number.
  AddToNode(Lvl + 1, static_cast<uint32_t>(page), up.recno, up.key);
}

}  // namespace engine::cdx
