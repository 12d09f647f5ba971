// Compound index files (.cdx) written byte by byte, the way other programs
// lay them out, without the engine's own page code: for tests that must
// read files no program here writes (narrow leaf entries, extra attribute
// bits, integer keys in their own form).
//
// A file is the directory's header at 0 and its root leaf at 1024, then per
// tag its 1024-byte header and its pages: the leaves in key order, then each
// interior level up to the root. Every pointer is a byte offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support::cdx_bytes {

// How a leaf packs one entry: record number in the low bits, then the
// duplicate count, then the trail count, little-endian in short_bytes bytes.
struct LeafLayout {
  int short_bytes = 3;
  int dup_bits = 4;
  int trail_bits = 4;
  int record_bits() const { return 8 * short_bytes - dup_bits - trail_bits; }
};
// dup and trail counts as wide as the key length needs.
LeafLayout layout_for(int key_length, int short_bytes);

struct Key {
  std::string bytes;  // exactly the key length
  uint32_t record = 0;
};
struct Branch {
  std::string key;  // the child's highest key, exactly the key length
  uint32_t record = 0;
  uint32_t child = 0;  // page offset
};

// One 512-byte page. Throws std::invalid_argument when the entries do not fit
// the page or a record number does not fit the layout.
std::string leaf_page(uint16_t attr, int32_t left, int32_t right, int key_length, char filler,
                      const LeafLayout& layout, const std::vector<Key>& keys);
std::string interior_page(uint16_t attr, int32_t left, int32_t right, int key_length, char filler,
                          const std::vector<Branch>& branches);
// One 1024-byte tag header.
std::string tag_header(int32_t root, int key_length, uint8_t options, const std::string& key_expr,
                       const std::string& for_expr = "", bool descending = false);

struct TagSpec {
  std::string name;
  std::string key_expr;
  std::string for_expr;
  int key_length = 10;
  uint8_t options = 0x60;
  char filler = ' ';  // 0x00 for binary keys
  LeafLayout layout;
  std::vector<std::vector<Key>> leaves;  // the keys in order, one list per leaf page
  int fanout = 2;                        // children per interior page
  uint16_t extra_attr = 0;               // bits added to every page's attribute (4 in some files)
};

// A tag named after the field it keys (the field's name is its expression):
// keys put in byte order (equal keys keep theirs) and cut into leaves of
// per_leaf keys, entries of short_bytes bytes.
TagSpec field_tag(const std::string& field, int key_length, char filler, int short_bytes,
                  std::vector<Key> keys, size_t per_leaf);

// The whole file; tags go into the directory by name.
std::string compound_file(const std::vector<TagSpec>& tags);

// Byte forms of keys as those programs store them.
std::string int_key(int32_t value);  // 4 bytes big-endian, sign bit flipped
std::string double_key(double value);  // 8 bytes, byte-sortable
std::string text_key(const std::string& text, int key_length);  // blank-padded

}  // namespace testing_support::cdx_bytes
