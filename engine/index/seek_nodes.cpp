#include "engine/index/seek_nodes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/index/gsobj_index.h"
#include "platform/huge_pages.h"

namespace engine {

namespace {

constexpr size_t kBlockBytes = size_t{2} << 20;  // one huge page
constexpr size_t kFirstBlockBytes = size_t{64} << 10;

size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* SeekNodeArena::take(size_t bytes) {
  bytes = round_up(bytes, alignof(std::max_align_t));
  if (bytes > left_) {
    // Small tags take small blocks; from a huge page's size on, blocks are
    // huge pages.
    const size_t grown = std::clamp(bytes_, kFirstBlockBytes, kBlockBytes);
    size_t size = std::max(grown, round_up(bytes, kFirstBlockBytes));
    const bool huge = size >= kBlockBytes;
    if (huge) size = round_up(size, kBlockBytes);
    char* block = static_cast<char*>(huge ? std::aligned_alloc(kBlockBytes, size) : std::malloc(size));
    if (!block) throw std::bad_alloc();
    std::unique_ptr<char, Free> owned(block);
    if (huge) platform::advise_huge_pages(block, size);
    blocks_.push_back(std::move(owned));
    next_ = block;
    left_ = size;
    bytes_ += size;
  }
  void* at = next_;
  next_ += bytes;
  left_ -= bytes;
  return at;
}

SeekNode* SeekNodeArena::allocate(int32_t page, size_t count, bool leaf, int key_length) {
  const size_t stride = static_cast<size_t>(key_length) + 8;
  const size_t links = round_up(sizeof(SeekNode) + count * stride, alignof(SeekNode*));
  const size_t size = links + (leaf ? 0 : count * sizeof(SeekNode*));
  auto* raw = static_cast<char*>(take(size));
  auto* node = new (raw) SeekNode;
  node->page = page;
  node->count = static_cast<int32_t>(count);
  node->leaf = leaf;
  node->plain = true;
  node->stride = static_cast<uint32_t>(stride);
  node->entries = reinterpret_cast<uint8_t*>(raw + sizeof(SeekNode));
  if (!leaf) {
    node->children = reinterpret_cast<SeekNode**>(raw + links);
    std::fill_n(node->children, count, nullptr);
  }
  return node;
}

SeekNode* SeekNodeArena::make(const GSobjIndexKey& page, int key_length) {
  const size_t key = static_cast<size_t>(key_length);
  SeekNode* node = allocate(page.Page, page.entries.size(), page.leaf(), key_length);
  uint8_t* at = node->entries;
  for (const GSobjIndexKeyData& e : page.entries) {
    if (e.TypeVar != gsvtBinary || e.SizeVar != key_length) node->plain = false;
    const size_t have = std::min(key, static_cast<size_t>(std::max(0, e.SizeVar)));
    std::memcpy(at, e.VarBuf.get(), have);
    std::memset(at + have, 0, key - have);
    std::memcpy(at + key, &e.Tag, 4);
    std::memcpy(at + key + 4, &e.Xtra, 4);
    at += node->stride;
  }
  return node;
}

SeekNode* SeekNodeArena::make(int32_t page, bool leaf, const uint8_t* entries, size_t count,
                              int key_length) {
  SeekNode* node = allocate(page, count, leaf, key_length);
  if (count > 0) std::memcpy(node->entries, entries, count * node->stride);
  return node;
}

void SeekNodeArena::clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  bytes_ = 0;
}

}  // namespace engine
