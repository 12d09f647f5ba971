/*
 * Converts NTX headers and pages between their 1024-byte images and NtxHeader and NtxPage. The
 * geometry read by decode_header drives decode_page: it sets the length of the offset table, the
 * size of an entry and the largest key count accepted, so the header has to be decoded first.
 * Decoding checks what it reads and follows the page's own offset table. Encoding relies on its
 * caller for limits and lays entries out in order at computed places.
 */
#include "engine/index/ntx/ntx_layout.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/base/le_coding.h"

namespace engine::ntx {

using coding::get_i32;
using coding::get_u16;
using coding::put_i32;
using coding::put_u16;

namespace {
constexpr int32_t kMaxReadableKeyLength = 250;
}

NtxGeometry geometry_for(int32_t key_length) {
  NtxGeometry g;
  g.key_length = key_length;
  g.entry_length = key_length + 8;
  // An entry costs its key, 8 bytes and a 2-byte offset. For key length 10: 1020 / 20 = 51, less 1
  // is 50, halved and doubled 50. The 51 entries such a page may hold then end at 2 * 50 + 4 + 51
  // * 18 = 1022, inside the page.
  g.max_keys = 2 * ((1020 / (key_length + 10) - 1) / 2);
  return g;
}

NtxHeader decode_header(const uint8_t* bytes, std::string_view file_name) {
  NtxHeader h;
  const uint16_t signature = get_u16(bytes + ntx_header::kSignature);
  h.update_counter = get_u16(bytes + ntx_header::kUpdateCount);
  h.root = get_i32(bytes + ntx_header::kRoot);
  h.geometry.entry_length = get_u16(bytes + ntx_header::kEntryLength);
  h.geometry.key_length = get_u16(bytes + ntx_header::kKeyLength);
  h.decimals = get_u16(bytes + ntx_header::kDecimals);
  h.geometry.max_keys = get_u16(bytes + ntx_header::kMaxKeys);
  h.min_keys = get_u16(bytes + ntx_header::kMinKeys);
  h.key_expression =
      read_slot_text(bytes + ntx_header::kKeyExpr, ntx_header::kKeyExprSize, file_name);
  h.unique = bytes[ntx_header::kUnique] != 0;
  h.descending = bytes[ntx_header::kDescending] != 0;
  h.has_for = (signature & 1) != 0;
  if (h.has_for) {
    h.for_expression =
        read_slot_text(bytes + ntx_header::kForExpr, kPageSize - ntx_header::kForExpr, file_name);
  }
  const NtxGeometry& g = h.geometry;
  // The order of these tests matters: the key and entry lengths are bounded before entry_offset
  // multiplies by them, so the product cannot overflow. entry_offset at max_keys + 1 is the end of
  // the last possible entry, the extra one being the rightmost child. Passing it also guarantees
  // that the offset table lies inside the page, which decode_page relies on.
  if ((signature != kSignature && signature != kSignatureWithFor) || g.key_length < 1 ||
      g.key_length > kMaxReadableKeyLength || g.entry_length != g.key_length + 8 ||
      g.max_keys < 2 || entry_offset(g, g.max_keys + 1) > kPageSize || h.decimals > g.key_length ||
      h.root < kPageSize || h.root % kPageSize != 0) {
    index_corrupted(file_name);
  }
  return h;
}

void encode_header(const NtxHeader& h, uint8_t* bytes) {
  std::memset(bytes, 0, kPageSize);
  // has_for alone decides: without it the signature is 6 and any text in for_expression is not
  // written.
  put_u16(bytes + ntx_header::kSignature, h.has_for ? kSignatureWithFor : kSignature);
  put_u16(bytes + ntx_header::kUpdateCount, h.update_counter);
  put_i32(bytes + ntx_header::kRoot, h.root);
  put_u16(bytes + ntx_header::kEntryLength, static_cast<uint16_t>(h.geometry.entry_length));
  put_u16(bytes + ntx_header::kKeyLength, static_cast<uint16_t>(h.geometry.key_length));
  put_u16(bytes + ntx_header::kDecimals, static_cast<uint16_t>(h.decimals));
  put_u16(bytes + ntx_header::kMaxKeys, static_cast<uint16_t>(h.geometry.max_keys));
  put_u16(bytes + ntx_header::kMinKeys, static_cast<uint16_t>(h.min_keys));
  write_slot_text(bytes + ntx_header::kKeyExpr, ntx_header::kKeyExprSize, h.key_expression);
  bytes[ntx_header::kUnique] = h.unique ? 1 : 0;
  bytes[ntx_header::kDescending] = h.descending ? 1 : 0;
  if (h.has_for) {
    write_slot_text(bytes + ntx_header::kForExpr, kPageSize - ntx_header::kForExpr,
                    h.for_expression);
  }
}

uint16_t decode_update_counter(const uint8_t* header_bytes) {
  return get_u16(header_bytes + ntx_header::kUpdateCount);
}

void check_expressions(std::string_view key_expression, std::string_view for_expression) {
  // Each limit is one byte less than its slot, leaving room for the NUL: 255 of 256 for the key,
  // 741 of 742 for the condition.
  check_expression_fits(key_expression, kMaxKeyExpression);
  check_expression_fits(for_expression, kMaxForExpression);
}

NtxPage decode_page(const uint8_t* bytes, const NtxGeometry& g, std::string_view file_name) {
  NtxPage page;
  const int32_t count = get_u16(bytes + ntx_page::kKeyCount);
  // Has to precede any entry_at call: with count at most max_keys, even index count falls within
  // the table's max_keys + 1 offsets.
  if (count > g.max_keys) index_corrupted(file_name);
  const int32_t area_start = static_cast<int32_t>(ntx_page::kOffsets) + 2 * (g.max_keys + 1);
  auto entry_at = [&](int32_t k) -> const uint8_t* {
    const int32_t offset = get_u16(bytes + ntx_page::kOffsets + 2 * k);
    // An entry may neither reach back into the offset table nor run past the page end, so the
    // reads below stay within the page.
    if (offset < area_start || offset + g.entry_length > kPageSize) index_corrupted(file_name);
    return bytes + offset;
  };
  // Slot 0 is read even when the page has no keys, so its offset must be valid there too.
  page.leaf = get_i32(entry_at(0) + ntx_page::kChild) == 0;
  const int32_t entries = page.leaf ? count : count + 1;
  page.entries.resize(entries);
  for (int32_t k = 0; k < entries; ++k) {
    const uint8_t* e = entry_at(k);
    IndexPageEntry& entry = page.entries[k];
    entry.child = get_i32(e + ntx_page::kChild);
    entry.record = get_i32(e + ntx_page::kRecord);
    const bool key_entry = k < count;
    if (!page.leaf && (entry.child < kPageSize || entry.child % kPageSize != 0)) {
      index_corrupted(file_name);
    }
    // The first entry made this page a leaf, so a child in a later one means the page contradicts
    // itself.
    if (page.leaf && entry.child != 0) index_corrupted(file_name);
    if (key_entry) {
      if (entry.record <= 0) index_corrupted(file_name);
      entry.key.assign(reinterpret_cast<const char*>(e + ntx_page::kKey), g.key_length);
    } else {
      // The entry after the last key may hold leftovers in its record and key bytes; neither is
      // passed on.
      entry.record = 0;
    }
  }
  return page;
}

void encode_page(const NtxPage& page, const NtxGeometry& g, uint8_t* bytes) {
  const int32_t n = static_cast<int32_t>(page.entries.size());
  // n entries of an interior page hold n - 1 keys. The max keeps an empty one at 0, as -1 would be
  // stored as 65535.
  const int32_t count = page.leaf ? n : std::max(n - 1, 0);
  assert(count <= g.max_keys);
  std::memset(bytes, 0, kPageSize);
  put_u16(bytes + ntx_page::kKeyCount, static_cast<uint16_t>(count));
  // Every slot gets its offset, used or not, so that decode_page can look at entry 0 of an empty
  // page.
  for (int32_t k = 0; k <= g.max_keys; ++k) {
    put_u16(bytes + ntx_page::kOffsets + 2 * k, static_cast<uint16_t>(entry_offset(g, k)));
  }
  for (int32_t k = 0; k < n; ++k) {
    uint8_t* e = bytes + entry_offset(g, k);
    const IndexPageEntry& entry = page.entries[k];
    put_i32(e + ntx_page::kChild, page.leaf ? 0 : entry.child);
    const bool key_entry = k < count;
    put_i32(e + ntx_page::kRecord, key_entry ? entry.record : 0);
    // A key longer than key_length is cut. The entry that only carries a child gets length 0, so
    // its key area is all blanks.
    const size_t len =
        key_entry ? std::min(entry.key.size(), static_cast<size_t>(g.key_length)) : 0;
    std::memcpy(e + ntx_page::kKey, entry.key.data(), len);
    std::memset(e + ntx_page::kKey + len, ' ', g.key_length - len);
  }
}

}  // namespace engine::ntx
