/*
 * Translates between the raw 512 bytes of an NDX header or node page and the structs the index
 * code works with. Decoding rejects impossible geometry, roots, counts and pointers as corruption;
 * encoding clears the page first, so unused bytes are zero. Both page functions find entries by
 * the geometry, which comes from the header or, for a new tag, from geometry_for.
 */
#include "engine/index/ndx/ndx_layout.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/base/le_coding.h"

namespace engine::ndx {

using coding::get_i32;
using coding::get_u16;
using coding::put_i32;
using coding::put_u16;

namespace {
constexpr int32_t kNumericEntryKeyLength = 12;
}

// An entry is two 4-byte pointers plus the key, rounded up to a multiple of 4. A 10-byte character
// key gives (10 + 8 + 3) / 4 * 4 = 20; a number also gets 20, because its entry is sized for 12
// key bytes.
NdxGeometry geometry_for(char key_type, int32_t key_length) {
  NdxGeometry g;
  const bool binary = key_type != 'C';
  g.key_length = binary ? kBinaryKeyLength : key_length;
  const int32_t sized_for = key_type == 'N' ? kNumericEntryKeyLength : g.key_length;
  g.entry_length = (sized_for + 8 + 3) / 4 * 4;
  g.max_keys = kEntryArea / g.entry_length;
  return g;
}

NdxHeader decode_header(const uint8_t* bytes, std::string_view file_name) {
  NdxHeader h;
  h.root = get_i32(bytes + ndx_header::kRoot);
  h.next_free = get_i32(bytes + ndx_header::kNextFree);
  h.geometry.key_length = get_u16(bytes + ndx_header::kKeyLength);
  h.geometry.max_keys = get_u16(bytes + ndx_header::kMaxKeys);
  h.numeric = get_u16(bytes + ndx_header::kKeyType) != 0;
  h.geometry.entry_length = get_u16(bytes + ndx_header::kEntryLength);
  h.unique = (bytes[ndx_header::kUnique] & 1) != 0;
  h.key_expression =
      read_slot_text(bytes + ndx_header::kKeyExpr, kPageSize - ndx_header::kKeyExpr, file_name);
  const NdxGeometry& g = h.geometry;
  // decode_page divides by entry_length and copies key_length bytes per entry, so both are bounded
  // here. The product of two 16-bit fields can exceed a signed 32-bit value, hence the 64-bit
  // multiply.
  if (g.key_length < 1 || g.key_length > kMaxKeyLength ||
      (h.numeric && g.key_length != kBinaryKeyLength) || g.entry_length < g.key_length + 8 ||
      g.max_keys < 3 || int64_t{g.max_keys} * g.entry_length > kEntryArea + 4 || h.root < 1) {
    index_corrupted(file_name);
  }
  return h;
}

void encode_header(const NdxHeader& h, uint8_t* bytes) {
  std::memset(bytes, 0, kPageSize);
  put_i32(bytes + ndx_header::kRoot, h.root);
  put_i32(bytes + ndx_header::kNextFree, h.next_free);
  put_u16(bytes + ndx_header::kKeyLength, static_cast<uint16_t>(h.geometry.key_length));
  put_u16(bytes + ndx_header::kMaxKeys, static_cast<uint16_t>(h.geometry.max_keys));
  put_u16(bytes + ndx_header::kKeyType, h.numeric ? 1 : 0);
  put_u16(bytes + ndx_header::kEntryLength, static_cast<uint16_t>(h.geometry.entry_length));
  bytes[ndx_header::kUnique] = h.unique ? 1 : 0;
  write_slot_text(bytes + ndx_header::kKeyExpr, kPageSize - ndx_header::kKeyExpr, h.key_expression);
}

void check_expression(std::string_view key_expression) {
  check_expression_fits(key_expression, kMaxKeyExpression);
}

NdxPage decode_page(const uint8_t* bytes, const NdxGeometry& g, std::string_view file_name) {
  NdxPage page;
  const uint32_t count = coding::get_u32(bytes + ndx_page::kKeyCount);
  const uint32_t room = (kPageSize - ndx_page::kEntries) / g.entry_length;
  const int32_t first_child = get_i32(bytes + ndx_page::kEntries + ndx_page::kChild);
  // A zero first child marks a leaf, so a page of zeros reads as an empty leaf.
  page.leaf = first_child == 0;
  // An interior page has one entry more than its count. Adding in 64 bits keeps a count of
  // 4294967295 from wrapping to 0 and passing the room check.
  const uint64_t entries = page.leaf ? uint64_t{count} : uint64_t{count} + 1;
  if (entries > room) index_corrupted(file_name);
  page.entries.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = bytes + ndx_page::kEntries + i * g.entry_length;
    IndexPageEntry& entry = page.entries[i];
    entry.child = get_i32(e + ndx_page::kChild);
    entry.record = get_i32(e + ndx_page::kRecord);
    if (page.leaf ? entry.record <= 0 || entry.child != 0 : entry.child <= 0) {
      index_corrupted(file_name);
    }
    entry.key.assign(reinterpret_cast<const char*>(e + ndx_page::kKey), g.key_length);
  }
  return page;
}

void encode_page(const NdxPage& page, const NdxGeometry& g, char pad, uint8_t* bytes) {
  const size_t n = page.entries.size();
  assert(n <= static_cast<size_t>((kPageSize - ndx_page::kEntries) / g.entry_length));
  std::memset(bytes, 0, kPageSize);
  // An empty page gets count 0, where n - 1 would wrap.
  put_i32(bytes + ndx_page::kKeyCount, static_cast<int32_t>(page.leaf || n == 0 ? n : n - 1));
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = bytes + ndx_page::kEntries + i * g.entry_length;
    const IndexPageEntry& entry = page.entries[i];
    // Child 0 is the mark by which decode_page knows a leaf.
    put_i32(e + ndx_page::kChild, page.leaf ? 0 : entry.child);
    put_i32(e + ndx_page::kRecord, page.leaf ? entry.record : 0);
    // Longer keys are cut and shorter ones filled: AB with key length 5 and a blank pad becomes AB
    // and three blanks.
    const size_t len = std::min(entry.key.size(), static_cast<size_t>(g.key_length));
    std::memcpy(e + ndx_page::kKey, entry.key.data(), len);
    std::memset(e + ndx_page::kKey + len, static_cast<unsigned char>(pad), g.key_length - len);
  }
}

}  // namespace engine::ndx
