/*
 * Builds compact search nodes from index pages inside an arena that only grows until it is
 * cleared. Both make overloads lead to pack, which measures what the keys share, has allocate lay
 * out node, shared bytes, entries and links in one piece, and then fills it. The memory comes from
 * take, which cannot give back a single node. After clear, every node pointer and child link
 * handed out before is dangling.
 */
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
  // Blocks start aligned and every request is rounded, so next_ stays aligned for whatever is
  // placed there.
  bytes = round_up(bytes, alignof(std::max_align_t));
  if (bytes > left_) {
    // Small tags take small blocks; from a huge page's size on, blocks are
    // huge pages.
    const size_t grown = std::clamp(bytes_, kFirstBlockBytes, kBlockBytes);
    // A new block is as large as all held so far, which doubles the arena: 64K, 64K, 128K, 256K
    // and so on up to 2M. A larger request gets a block of its own rounded size. What was left of
    // the previous block is not used again.
    size_t size = std::max(grown, round_up(bytes, kFirstBlockBytes));
    const bool huge = size >= kBlockBytes;
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (huge) size = round_up(size, kBlockBytes);
    char* block = static_cast<char*>(huge ? std::aligned_alloc(kBlockBytes, size) : std::malloc(size));
    if (!block) throw std::bad_alloc();
    // Owned before push_back, so the block is freed if growing the vector throws.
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

namespace {

// How many leading bytes of a and b (n at most) are alike.
size_t common_length(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  // The word loop stops at the start of the first differing word, and the byte loop then finds the
  // exact place or finishes the last bytes short of a word.
  return i;
}

}  // namespace

SeekNode* SeekNodeArena::pack(int32_t page, bool leaf, bool plain, const uint8_t* whole,
                              size_t count, int key_length) {
  const size_t key = static_cast<size_t>(key_length);
  const size_t whole_stride = key + 8;
  // The bytes every key shares with the first are the bytes all share, at
  // either end.
  size_t prefix = count > 0 ? key : 0;
  for (size_t i = 1; i < count && prefix > 0; ++i)
    prefix = common_length(whole, whole + i * whole_stride, prefix);
  // The tail is sought only in what the prefix left, so the two never overlap. "AB01X" and "AB27X"
  // give prefix 2, tail 1 and middle 2. A single key, or equal keys, become all prefix with middle
  // 0.
  size_t tail = key - prefix;
  const uint8_t* first_end = whole + key;
  for (size_t i = 1; i < count && tail > 0; ++i) {
    const uint8_t* end = whole + i * whole_stride + key;
    size_t alike = 0;
    while (alike < tail && first_end[-1 - static_cast<std::ptrdiff_t>(alike)] ==
                               end[-1 - static_cast<std::ptrdiff_t>(alike)])
      ++alike;
    tail = alike;
  }
  const size_t middle = key - prefix - tail;
  // Leaves whose every Xtra is its Tag keep the Tag alone.
  bool own_xtra = !leaf;
  // Interior nodes keep Xtra without looking; on a leaf one entry that differs is enough to keep
  // it for all.
  for (size_t i = 0; i < count && !own_xtra; ++i)
    own_xtra = std::memcmp(whole + i * whole_stride + key, whole + i * whole_stride + key + 4, 4) != 0;
  SeekNode* node = allocate(page, leaf, count, prefix, tail, middle, own_xtra);
  node->plain = plain;
  uint8_t* common = const_cast<uint8_t*>(node->common);
  if (count > 0) {
    std::memcpy(common, whole, prefix);
    std::memcpy(common + prefix, whole + prefix + middle, tail);
  }
  const size_t stride = node->stride;
  uint8_t* at = node->entries;
  for (size_t i = 0; i < count; ++i, at += stride) {
    const uint8_t* from = whole + i * whole_stride;
    std::memcpy(at, from + prefix, middle);
    std::memcpy(at + middle, from + key, own_xtra ? 8 : 4);
  }
  return node;
}

SeekNode* SeekNodeArena::allocate(int32_t page, bool leaf, size_t count, size_t prefix,
                                  size_t tail, size_t middle, bool own_xtra) {
  const size_t stride = middle + (own_xtra ? 8 : 4);
  const size_t block = prefix + tail + count * stride;
  // The links follow the slack, rounded up so that the pointers are aligned.
  const size_t links = round_up(sizeof(SeekNode) + block + SeekNode::kSlack, alignof(SeekNode*));
  const size_t size = links + (leaf ? 0 : count * sizeof(SeekNode*));
  auto* raw = static_cast<char*>(take(size));
  // No destructor is run for a node; its members are plain values and pointers into the arena.
  auto* node = new (raw) SeekNode;
  node->page = page;
  node->count = static_cast<int32_t>(count);
  node->leaf = leaf;
  node->plain = true;
  node->own_xtra = own_xtra;
  node->prefix = static_cast<uint32_t>(prefix);
  node->tail = static_cast<uint32_t>(tail);
  node->middle = static_cast<uint32_t>(middle);
  node->stride = static_cast<uint32_t>(stride);
  auto* common = reinterpret_cast<uint8_t*>(raw + sizeof(SeekNode));
  node->common = common;
  node->entries = common + prefix + tail;
  // Word-wide compares may read these bytes after the last entry, so they get a defined value.
  std::memset(common + block, 0, SeekNode::kSlack);
  if (!leaf) {
    node->children = reinterpret_cast<SeekNode**>(raw + links);
    std::fill_n(node->children, count, nullptr);
  }
  return node;
}

SeekNode* SeekNodeArena::make(const GSobjIndexKey& page, int key_length) {
  const size_t key = static_cast<size_t>(key_length);
  whole_.resize(page.entries.size() * (key + 8));
  uint8_t* at = whole_.data();
  bool plain = true;
  for (const GSobjIndexKeyData& e : page.entries) {
    if (e.TypeVar != gsvtBinary || e.SizeVar != key_length) plain = false;
    // A short value is filled up with zero bytes, a long one cut and a negative size taken as
    // empty. The copy then differs from the entry, which is why plain was cleared above.
    const size_t have = std::min(key, static_cast<size_t>(std::max(0, e.SizeVar)));
    std::memcpy(at, e.VarBuf.get(), have);
    std::memset(at + have, 0, key - have);
    std::memcpy(at + key, &e.Tag, 4);
    std::memcpy(at + key + 4, &e.Xtra, 4);
    at += key + 8;
  }
  return pack(page.Page, page.leaf(), plain, whole_.data(), page.entries.size(), key_length);
}

SeekNode* SeekNodeArena::make(int32_t page, bool leaf, const uint8_t* entries, size_t count,
                              int key_length) {
  // Passes plain as true unchecked: the caller vouches that these are full-length binary keys.
  return pack(page, leaf, true, entries, count, key_length);
}

void SeekNodeArena::clear() {
  blocks_.clear();
  // With left_ at 0 the next take allocates before it uses next_, and with bytes_ at 0 it starts
  // again from a small block.
  next_ = nullptr;
  left_ = 0;
  bytes_ = 0;
}

}  // namespace engine
