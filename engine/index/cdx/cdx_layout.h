// Byte layout of a compound index file (.cdx): 512-byte pages addressed by
// byte offset, a 1024-byte header per tag, interior pages of fixed entries
// and leaf pages with compressed entries. Decoding checks every count and
// length read from disk and throws ECorvaneError "Index file %s is
// corrupted" (with the name the caller gives) on anything impossible.
//
// Keys in memory are always exactly the tag's key length, padded with the
// tag's filler (blank for character tags, 0x00 otherwise); the leaf's trail
// count is the number of trailing filler bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/le_coding.h"

namespace engine::cdx {

constexpr int32_t kPageSize = 512;
constexpr int32_t kHeaderSize = 1024;
constexpr int32_t kMaxKeyLength = 240;
constexpr int32_t kLeafData = 488;      // data bytes of a leaf page
constexpr int32_t kInteriorData = 500;  // entry bytes of an interior page
constexpr int32_t kExprArea = 512;      // key and FOR expressions with their NULs
constexpr int32_t kMaxTagName = 10;

// Node attributes: only these two bits mean anything to a reader; some
// writers set more (4 beside root and leaf on a root leaf), which we read
// past and never write.
constexpr uint16_t kAttrRoot = 1, kAttrLeaf = 2;

// Option flags of a tag header. A candidate tag (set by other writers)
// holds one entry per record and refuses a second record with a key it holds.
constexpr uint8_t kOptUnique = 0x01, kOptCandidate = 0x04, kOptFor = 0x08, kOptTag = 0x60,
                  kOptDirectory = 0xE0;

// Header field offsets.
namespace hdr {
constexpr int kRoot = 0, kChange = 8, kKeyLen = 12, kOptions = 14, kSignature = 15,
              kCollation = 494, kDescending = 502, kKeyExprLen = 504, kForExprLen = 506,
              kKeyExprLen2 = 510, kExpressions = 512;
}
// Node page field offsets.
namespace node {
constexpr int kAttr = 0, kCount = 2, kLeft = 4, kRight = 8, kEntries = 12, kFreeSpace = 12,
              kRecMask = 14, kDupMask = 18, kTrlMask = 19, kRecBits = 20, kDupBits = 21,
              kTrlBits = 22, kShortBytes = 23, kLeafEntries = 24;
}

struct TagHeader {
  int32_t root = -1;
  uint32_t change_counter = 0;
  int32_t key_length = 0;
  uint8_t options = kOptTag;
  bool general = false;
  bool descending = false;
  std::string key_expr, for_expr;
  bool unique() const { return options & kOptUnique; }
  bool candidate() const { return options & kOptCandidate; }
  bool conditional() const { return options & kOptFor; }
};

// Throws ECorvaneError "Index file %s is corrupted" naming `name`.
[[noreturn]] void raise_corrupted(std::string_view name);

// Checks what a header may hold, before anything is written: key length
// 1..240 with room for at least 2 keys on an interior page, a FOR flag that
// matches the FOR expression, expressions that fit the expression area.
// Empty when fine, else the reason.
std::string header_problem(const TagHeader& h);
// REQUIRES: header_problem(h) is empty.
void encode_header(const TagHeader& h, unsigned char* out /*kHeaderSize*/);
// Decodes a header read from a file of file_size bytes; false when the root
// is 0, not page-aligned or beyond the file, or the key length is 0 or above
// 240, or the expression lengths overrun their area.
bool decode_header(const unsigned char* in, int64_t file_size, TagHeader& h);

struct Entry {
  std::string key;     // exactly the key length
  uint32_t recno = 0;  // record number (directory: header offset)
  uint32_t child = 0;  // interior entries: child page offset
};

struct Node {
  uint16_t attr = 0;
  int32_t left = -1, right = -1;
  std::vector<Entry> entries;
  bool leaf() const { return attr & kAttrLeaf; }
  bool root() const { return attr & kAttrRoot; }
};

// Leaf compression parameters for a key length and the largest record
// number the page must hold; `bulk` starts from 3-byte entries.
struct LeafParams {
  uint32_t rec_mask;
  uint8_t dup_mask, trl_mask, rec_bits, dup_bits, trl_bits, short_bytes;
};
LeafParams leaf_params(int32_t key_length, uint32_t max_recno, bool bulk);

// Interior entries a page holds: 500 div (key length + 8).
inline int32_t max_interior_keys(int32_t key_length) { return kInteriorData / (key_length + 8); }

// Bytes a run of leaf entries takes in a page's data area (entries plus the
// stored key bytes), the first one with no bytes shared.
int32_t leaf_bytes(const std::vector<Entry>& entries, size_t from, size_t to, int32_t key_length,
                   char filler, int32_t short_bytes);
// Bytes one leaf entry takes after `prev` (null: first of its page).
int32_t leaf_entry_bytes(const Entry* prev, const Entry& entry, int32_t key_length, char filler,
                         int32_t short_bytes);

// Decodes a 512-byte node page. A leaf entry of `short_bytes` bytes (1 to
// 8, little-endian) holds the record number in its low bits, the duplicate
// count above it and the trail count above that, each as wide as the page
// says; small tables' leaves may take a single byte an entry. Throws
// (naming `name`) on counts, bit widths or lengths that do not fit the page.
Node decode_node(const unsigned char* page, int32_t key_length, char filler, std::string_view name);
// As decode_node, handing each entry to `emit` in order instead (its key
// bytes, exactly the key length, are valid during the call only); returns
// the node without entries.
using EntrySink = std::function<void(const char* key, uint32_t recno, uint32_t child)>;
Node decode_node_with(const unsigned char* page, int32_t key_length, char filler,
                      std::string_view name, const EntrySink& emit);
// The same with `emit` called directly (a page decoded for a search copy
// hands over hundreds of entries).
template <typename Emit>
Node decode_node_into(const unsigned char* page, int32_t key_length, char filler,
                      std::string_view name, Emit&& emit);
// Encodes a node; false (page untouched) when the entries do not fit. Leaf
// pages take their parameters from max_recno (raised to the page's largest
// record number).
bool encode_node(const Node& n, int32_t key_length, char filler, uint32_t max_recno, bool bulk,
                 unsigned char* page);

// Where to cut an overfull leaf: sizes of the leading and trailing parts
// computed from real compressed sizes so both fit and are as even as
// possible. Returns the count of leading entries, or 0 when no single cut
// gives two pages that both fit.
size_t leaf_split_point(const std::vector<Entry>& entries, int32_t key_length, char filler,
                        int32_t short_bytes);

template <typename Emit>
Node decode_node_into(const unsigned char* page, int32_t key_length, char filler,
                      std::string_view name, Emit&& emit) {
  using coding::get_u16;
  using coding::get_u32;
  using coding::get_u32_be;
  Node n;
  n.attr = get_u16(page + node::kAttr);
  const int32_t count = get_u16(page + node::kCount);
  n.left = static_cast<int32_t>(get_u32(page + node::kLeft));
  n.right = static_cast<int32_t>(get_u32(page + node::kRight));
  if (key_length < 1 || key_length > kMaxKeyLength) raise_corrupted(name);
  const size_t klen = static_cast<size_t>(key_length);
  if (!n.leaf()) {
    if (count > max_interior_keys(key_length)) raise_corrupted(name);
    for (int32_t i = 0; i < count; ++i) {
      const unsigned char* e = page + node::kEntries + i * (key_length + 8);
      emit(reinterpret_cast<const char*>(e), get_u32_be(e + key_length),
           get_u32_be(e + key_length + 4));
    }
    return n;
  }
  const int sb = page[node::kShortBytes];
  const int rec_bits = page[node::kRecBits], dup_bits = page[node::kDupBits],
            trl_bits = page[node::kTrlBits];
  if (sb < 1 || sb > 8 || rec_bits < 1 || rec_bits > 32 || dup_bits > 8 || trl_bits > 8 ||
      rec_bits + dup_bits + trl_bits > 8 * sb || count * sb > kLeafData)
    raise_corrupted(name);
  const uint64_t rec_mask = (uint64_t{1} << rec_bits) - 1;
  const uint64_t dup_mask = (uint64_t{1} << dup_bits) - 1;
  const uint64_t trl_mask = (uint64_t{1} << trl_bits) - 1;
  const unsigned char* data = page + node::kLeafEntries;
  int32_t pos = kLeafData;
  char key[kMaxKeyLength];
  std::memset(key, filler, klen);
  for (int32_t i = 0; i < count; ++i) {
    uint64_t value = 0;
    for (int b = sb - 1; b >= 0; --b) value = (value << 8) | data[i * sb + b];
    const auto dup = static_cast<int32_t>((value >> rec_bits) & dup_mask);
    const auto trail = static_cast<int32_t>((value >> (rec_bits + dup_bits)) & trl_mask);
    const int32_t stored = key_length - dup - trail;
    if (stored < 0 || (i == 0 && dup != 0)) raise_corrupted(name);
    pos -= stored;
    if (pos < count * sb) raise_corrupted(name);
    // The first dup bytes stay from the previous key.
    std::memcpy(key + dup, data + pos, static_cast<size_t>(stored));
    std::memset(key + dup + stored, filler, static_cast<size_t>(trail));
    emit(key, static_cast<uint32_t>(value & rec_mask), 0);
  }
  return n;
}

}  // namespace engine::cdx
