// Search copies of a tag's kept pages, for the descents of its seeks.
//
// A node holds once the bytes every key of its page begins with and the
// bytes every key ends with, then the page's entries side by side (the key
// bytes between those, then its Tag, 4 bytes in native order, and its Xtra
// when that is not the Tag again, as it is on a compound index's leaves),
// and, on an interior page, a link to the node of each child once a descent
// has gone there. Neighbouring keys share most of their bytes, so a page's
// search reads a fraction of the block its whole keys would fill: fewer
// lines to wait for on a seek, less fresh memory to fill on a table's first
// seeks. A seek goes from node to node, reading one compact block a level,
// instead of looking every page up again among the kept pages.
//
// Nodes live in an arena of large blocks (on huge pages where the system
// has them) and go all at once: they are copies of pages valid for one page
// generation of the file, as the kept pages are. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

class GSobjIndexKey;

struct SeekNode {
  // Bytes that may be read past a node's last entry (its block ends with
  // them): compares read whole words.
  static constexpr size_t kSlack = 8;

  int32_t page = 0;   // the page it copies
  int32_t count = 0;  // its entries
  bool leaf = false;
  // Every entry of the page was a binary value of exactly the key length,
  // as pages read from the file give: an entry can be rebuilt from its copy.
  bool plain = false;
  bool own_xtra = true;  // entries hold their Xtra (else it is their Tag)
  uint32_t prefix = 0;   // key bytes every entry begins with, first in `common`
  uint32_t tail = 0;     // key bytes every entry ends with, next in `common`
  uint32_t middle = 0;   // key bytes an entry holds: those between
  uint32_t stride = 0;   // bytes an entry: the middle, Tag, Xtra when own
  const uint8_t* common = nullptr;
  uint8_t* entries = nullptr;
  SeekNode** children = nullptr;  // interior: count links, null until followed

  const uint8_t* entry(int i) const { return entries + static_cast<size_t>(i) * stride; }
  int32_t tag(int i) const {
    int32_t v = 0;
    std::memcpy(&v, entry(i) + middle, 4);
    return v;
  }
  int32_t xtra(int i) const {
    if (!own_xtra) return tag(i);
    int32_t v = 0;
    std::memcpy(&v, entry(i) + middle + 4, 4);
    return v;
  }
  // Entry i's whole key (prefix, middle, tail) into `into`.
  void key(int i, uint8_t* into) const {
    std::memcpy(into, common, prefix);
    std::memcpy(into + prefix, entry(i), middle);
    std::memcpy(into + prefix + middle, common + prefix, tail);
  }
};

class SeekNodeArena {
 public:
  // A node copying `page` (keys of key_length bytes).
  SeekNode* make(const GSobjIndexKey& page, int key_length);
  // A node of page `page` from its entries laid out whole (count of them,
  // each key_length key bytes, Tag, Xtra); plain.
  SeekNode* make(int32_t page, bool leaf, const uint8_t* entries, size_t count, int key_length);
  // An empty plain node of `count` entries for its maker to fill: the
  // shared bytes (`prefix` leading, `tail` trailing, into `common`), then
  // each entry's middle bytes, Tag and, when own_xtra, Xtra. The slack and
  // the links are set.
  SeekNode* allocate(int32_t page, bool leaf, size_t count, size_t prefix, size_t tail,
                     size_t middle, bool own_xtra);
  // Frees every node.
  void clear();
  // Bytes the arena holds.
  size_t bytes() const { return bytes_; }

 private:
  void* take(size_t bytes);
  // The node of `count` whole entries `whole` (key_length key bytes, Tag,
  // Xtra each), their common leading bytes held once.
  SeekNode* pack(int32_t page, bool leaf, bool plain, const uint8_t* whole, size_t count,
                 int key_length);

  struct Free {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
  };
  std::vector<std::unique_ptr<char, Free>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t bytes_ = 0;
  std::vector<uint8_t> whole_;  // a decoded page's entries laid out whole
};

}  // namespace engine
