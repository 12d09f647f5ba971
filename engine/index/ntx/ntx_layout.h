// The byte layout of single-index (NTX) files: a B-tree in 1024-byte pages
// whose interior pages hold real keys. Page pointers are byte offsets
// (multiples of 1024); the header is at offset 0.
//
// Header (offsets in ntx_header):
//   0-1 signature 6 (7 with a FOR condition); 2-3 update counter; 4-7 root
//   offset; 8-11 first unused page (0); 12-13 EntryLength (key length + 8);
//   14-15 key length; 16-17 key decimals; 18-19 MaxKeys; 20-21 MinKeys;
//   22-277 key expression, NUL; 278 1 when unique; 279 1 when descending;
//   282- FOR expression, NUL. All other bytes 0.
// Page: 0-1 key count n; from 2, MaxKeys + 1 entry offsets (16-bit) into the
//   page; each entry: left child offset (0 in a leaf), record number, key
//   (blank-padded). Entry n carries only the rightmost child of an interior
//   page. Other writers shuffle the offsets; we write entry k at
//   2 x MaxKeys + 4 + k x EntryLength. A page is interior when its first
//   entry's left child is not 0.
//   MaxKeys = 2 x ((1020 div (key length + 10) - 1) div 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/index_layout_common.h"

namespace engine::ntx {

inline constexpr int32_t kPageSize = 1024;
inline constexpr uint16_t kSignature = 6;
inline constexpr uint16_t kSignatureWithFor = 7;
inline constexpr size_t kMaxKeyExpression = 255;
inline constexpr size_t kMaxForExpression = kPageSize - 282 - 1;
// Longest key that still gives pages of four keys.
inline constexpr int32_t kMaxKeyLength = 194;
inline constexpr uint16_t kMaxUpdateCounter = 0x7FFF;

namespace ntx_header {
inline constexpr size_t kSignature = 0;     // 2
inline constexpr size_t kUpdateCount = 2;   // 2
inline constexpr size_t kRoot = 4;          // 4
inline constexpr size_t kUnused = 8;        // 4
inline constexpr size_t kEntryLength = 12;  // 2
inline constexpr size_t kKeyLength = 14;    // 2
inline constexpr size_t kDecimals = 16;     // 2
inline constexpr size_t kMaxKeys = 18;      // 2
inline constexpr size_t kMinKeys = 20;      // 2
inline constexpr size_t kKeyExpr = 22;      // 256
inline constexpr size_t kKeyExprSize = 256;
inline constexpr size_t kUnique = 278;      // 1
inline constexpr size_t kDescending = 279;  // 1
inline constexpr size_t kForExpr = 282;     // to the end of the page
}  // namespace ntx_header

namespace ntx_page {
inline constexpr size_t kKeyCount = 0;  // 2
inline constexpr size_t kOffsets = 2;   // 2 each
// Inside an entry:
inline constexpr size_t kChild = 0;   // 4
inline constexpr size_t kRecord = 4;  // 4
inline constexpr size_t kKey = 8;
}  // namespace ntx_page

struct NtxGeometry {
  int32_t key_length = 0;
  int32_t entry_length = 0;
  int32_t max_keys = 0;
};
NtxGeometry geometry_for(int32_t key_length);
// Offset of entry k in a page we write.
inline int32_t entry_offset(const NtxGeometry& g, int32_t k) {
  return 2 * g.max_keys + 4 + k * g.entry_length;
}

struct NtxHeader {
  uint16_t update_counter = 1;
  int32_t root = 0;
  NtxGeometry geometry;
  int32_t decimals = 0;
  int32_t min_keys = 1;
  std::string key_expression;
  bool unique = false;
  bool descending = false;
  bool has_for = false;
  std::string for_expression;
};

// Decodes and checks the header. Throws "Index file %s is corrupted" when the
// signature is not 6 or 7, the key length is 0 or above 250, the entry length
// is not key length + 8, MaxKeys is below 2 or its pages do not fit 1024
// bytes, the decimals exceed the key length, the root is not a page offset
// after the header, or an expression lacks its NUL.
NtxHeader decode_header(const uint8_t* bytes, std::string_view file_name);
// Writes all 1024 header bytes. REQUIRES: the expressions fit.
void encode_header(const NtxHeader& h, uint8_t* bytes);
// The update counter of a header alone (for re-reading it under a lock).
uint16_t decode_update_counter(const uint8_t* header_bytes);
// Refuses expressions too long for the header (ECorvaneError).
void check_expressions(std::string_view key_expression, std::string_view for_expression);

struct NtxPage {
  bool leaf = true;
  // Every entry carries `record`; interior entries carry `child` too, and
  // entry n (after the last key) only `child`.
  std::vector<IndexPageEntry> entries;
};

// Decodes and checks a page. Throws "Index file %s is corrupted" when the key
// count exceeds MaxKeys, an entry offset points outside the entry area, an
// interior entry has no child or a child that is not a page offset, or a
// key entry has no positive record number.
NtxPage decode_page(const uint8_t* bytes, const NtxGeometry& g, std::string_view file_name);
// Writes the whole page with its offset table; keys are padded with blanks.
// REQUIRES: at most MaxKeys keys.
void encode_page(const NtxPage& page, const NtxGeometry& g, uint8_t* bytes);

}  // namespace engine::ntx
