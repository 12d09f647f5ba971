// Search copies of a tag's kept pages, for the descents of its seeks.
//
// A node holds one page's entries side by side (key bytes, then its Tag and
// Xtra, 4 bytes each in native order) and, on an interior page, a link to
// the node of each child once a descent has gone there. A seek then goes
// from node to node, reading one compact block a level, instead of looking
// every page up again among the kept pages.
//
// Nodes live in an arena of large blocks (on huge pages where the system
// has them) and go all at once: they are copies of pages valid for one page
// generation of the file, as the kept pages are. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace engine {

class GSobjIndexKey;

struct SeekNode {
  int32_t page = 0;   // the page it copies
  int32_t count = 0;  // its entries
  bool leaf = false;
  // Every entry of the page was a binary value of exactly the key length,
  // as pages read from the file give: an entry can be rebuilt from its copy.
  bool plain = false;
  uint32_t stride = 0;  // bytes an entry: key bytes, Tag, Xtra
  uint8_t* entries = nullptr;
  SeekNode** children = nullptr;  // interior: count links, null until followed

  const uint8_t* entry(int i) const { return entries + static_cast<size_t>(i) * stride; }
};

class SeekNodeArena {
 public:
  // A node copying `page` (keys of key_length bytes).
  SeekNode* make(const GSobjIndexKey& page, int key_length);
  // A node of page `page` from its entries already laid out as a node's
  // (count of them, each key_length key bytes, Tag, Xtra); plain.
  SeekNode* make(int32_t page, bool leaf, const uint8_t* entries, size_t count, int key_length);
  // Frees every node.
  void clear();
  // Bytes the arena holds.
  size_t bytes() const { return bytes_; }

 private:
  void* take(size_t bytes);
  SeekNode* allocate(int32_t page, size_t count, bool leaf, int key_length);

  struct Free {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
  };
  std::vector<std::unique_ptr<char, Free>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t bytes_ = 0;
};

}  // namespace engine
