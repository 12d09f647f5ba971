// The byte layout of single-index (NDX) files: 512-byte pages numbered from
// the start of the file (page n at byte n x 512); page 0 is the header.
//
// Header (offsets in ndx_header):
//   0-3 root page; 4-7 next free page; 12-13 key length (8 for numeric and
//   date keys); 14-15 MaxKeys; 16-17 key type (1 numeric or date, 0
//   character); 18-19 EntryLength; 23 1 when unique; 24- key expression,
//   NUL. All other bytes 0 (other writers leave bytes behind the expression).
// Node page: 0-3 key count; from 4, entries of EntryLength bytes: left child
//   page (0 in a leaf), record number (0 in an interior page), key. An
//   interior page has one entry more than its key count: the last carries
//   only the rightmost child. A page is interior when its first child is
//   not 0. EntryLength = key length + 8 rounded up to a multiple of 4 (key
//   length 12 for numeric keys); MaxKeys = 504 div EntryLength.
// Keys: character keys padded with blanks; numeric and date keys as 8-byte
//   doubles (an empty date is 1e100).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/index_layout_common.h"

namespace engine::ndx {

inline constexpr int32_t kPageSize = 512;
inline constexpr int32_t kEntryArea = 504;
inline constexpr size_t kMaxKeyExpression = kPageSize - 24 - 1;
inline constexpr int32_t kMaxKeyLength = 100;
inline constexpr int32_t kBinaryKeyLength = 8;
inline constexpr double kEmptyDate = 1e100;

namespace ndx_header {
inline constexpr size_t kRoot = 0;          // 4
inline constexpr size_t kNextFree = 4;      // 4
inline constexpr size_t kKeyLength = 12;    // 2
inline constexpr size_t kMaxKeys = 14;      // 2
inline constexpr size_t kKeyType = 16;      // 2
inline constexpr size_t kEntryLength = 18;  // 2
inline constexpr size_t kUnique = 23;       // 1
inline constexpr size_t kKeyExpr = 24;      // to the end of the page
}  // namespace ndx_header

namespace ndx_page {
inline constexpr size_t kKeyCount = 0;  // 4
inline constexpr size_t kEntries = 4;
// Inside an entry:
inline constexpr size_t kChild = 0;   // 4
inline constexpr size_t kRecord = 4;  // 4
inline constexpr size_t kKey = 8;
}  // namespace ndx_page

struct NdxGeometry {
  int32_t key_length = 0;
  int32_t entry_length = 0;
  int32_t max_keys = 0;
};
// The geometry of a new index: numeric keys take 8 bytes but entries sized
// for 12.
NdxGeometry geometry_for(char key_type, int32_t key_length);

struct NdxHeader {
  int32_t root = 0;
  int32_t next_free = 0;
  bool numeric = false;  // numeric or date keys (doubles)
  bool unique = false;
  NdxGeometry geometry;
  std::string key_expression;
};

// Decodes and checks the header. Throws "Index file %s is corrupted" when the
// key length is 0, above 100, or not 8 for double keys, the entry length
// cannot hold a key with its two pointers, fewer than three (no tree can be
// built of such pages; every real geometry gives more) or more than fit keys
// are announced per page, or the root is not a page after the header.
NdxHeader decode_header(const uint8_t* bytes, std::string_view file_name);
// Writes all 512 header bytes. REQUIRES: the expression fits.
void encode_header(const NdxHeader& h, uint8_t* bytes);
// Refuses an expression too long for the header (ECorvaneError).
void check_expression(std::string_view key_expression);

struct NdxPage {
  bool leaf = true;
  std::vector<IndexPageEntry> entries;
};

// Decodes and checks a node page. Throws "Index file %s is corrupted" when
// the key count leaves no room for its entries, an interior entry has no
// child, or a leaf entry no positive record number.
NdxPage decode_page(const uint8_t* bytes, const NdxGeometry& g, std::string_view file_name);
// Writes the whole page; keys shorter than the key length are padded with
// `pad`. REQUIRES: at most MaxKeys entries (an interior page counts its
// rightmost child among them).
void encode_page(const NdxPage& page, const NdxGeometry& g, char pad, uint8_t* bytes);

}  // namespace engine::ndx
