/*
 * Converts between the raw bytes of an MDX file and the structures used in memory: the file header
 * with its tag table, a tag's header, and the node pages of its tree. Decoding tests the numbers
 * it reads and reports corruption for impossible ones, so later code can compute offsets from
 * them; encoding clears the target bytes and then fills in fields. Pages in both directions depend
 * on a tag's geometry, which comes from decode_tag_header for a stored tag or geometry_for for a
 * key length. No state is kept between calls.
 */
#include "engine/index/mdx/mdx_layout.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "engine/index/mdx/mdx_number.h"

namespace engine::mdx {

using coding::get_i32;
using coding::get_u16;
using coding::put_i32;
using coding::put_u16;

namespace {

// Character is the fallback branch of the length test in decode_tag_header, so without this check
// an unknown type with a plausible length would pass as a character tag.
bool key_type_known(uint8_t t) { return t == 'C' || t == 'N' || t == 'D'; }

}  // namespace

MdxFileHeader decode_file_header(const uint8_t* bytes, int64_t file_size,
                                 std::string_view file_name) {
  MdxFileHeader h;
  std::memcpy(h.change_date.data(), bytes + mdx_header::kChangeDate, 3);
  h.table_name =
      read_slot_text(bytes + mdx_header::kTableName, mdx_header::kTableNameSize, file_name);
  h.chunks = get_u16(bytes + mdx_header::kChunks);
  h.page_size = get_u16(bytes + mdx_header::kPageSize);
  h.next_free = get_i32(bytes + mdx_header::kNextFree);
  std::memcpy(h.create_date.data(), bytes + mdx_header::kCreateDate, 3);
  const int32_t tag_count = get_u16(bytes + mdx_header::kTagCount);
  // The tag count is bounded before the loop below relies on it to walk the table. Page size is
  // stored both in bytes and in blocks, and the two must agree. A next free block inside the
  // header area would let a new page overwrite the header.
  if (h.chunks < kDefaultChunks || h.chunks > kMaxChunks || h.page_size != h.chunks * kBlockSize ||
      get_u16(bytes + mdx_header::kTagEntrySize) != kTagEntrySize || tag_count > kMaxTags ||
      h.next_free < kHeadBlocks) {
    index_corrupted(file_name);
  }
  for (int32_t i = 0; i < tag_count; ++i) {
    const uint8_t* e = bytes + kFirstTagEntry + i * kTagEntrySize;
    MdxTagEntry entry;
    entry.header_block = get_i32(e + mdx_entry::kHeaderBlock);
    entry.name = read_slot_text(e + mdx_entry::kName, mdx_entry::kNameSize, file_name);
    entry.key_type = static_cast<char>(e[mdx_entry::kKeyType]);
    // A tag header fills a whole page, so its end must lie within the file, not just its start.
    // The product is widened to 64 bits because a large block number would overflow 32.
    if (entry.header_block < kHeadBlocks ||
        int64_t{entry.header_block} * kBlockSize + h.page_size > file_size) {
      index_corrupted(file_name);
    }
    h.tags.push_back(std::move(entry));
  }
  return h;
}

void encode_file_header(const MdxFileHeader& h, uint8_t* bytes) {
  assert(h.tags.size() <= static_cast<size_t>(kMaxTags));
  // The buffer must hold kHeadSize bytes. Clearing it all leaves unused tag slots zero, so no
  // trace of a removed tag stays behind.
  std::memset(bytes, 0, kHeadSize);
  bytes[mdx_header::kVersion] = 2;
  std::memcpy(bytes + mdx_header::kChangeDate, h.change_date.data(), 3);
  write_slot_text(bytes + mdx_header::kTableName, kMaxTableName + 1,
                  std::string_view(h.table_name).substr(0, kMaxTableName));
  put_u16(bytes + mdx_header::kChunks, static_cast<uint16_t>(h.chunks));
  put_u16(bytes + mdx_header::kPageSize, static_cast<uint16_t>(h.page_size));
  bytes[mdx_header::kProduction] = 1;
  bytes[mdx_header::kTagSlots] = kTagSlots;
  put_u16(bytes + mdx_header::kTagEntrySize, kTagEntrySize);
  put_u16(bytes + mdx_header::kTagCount, static_cast<uint16_t>(h.tags.size()));
  put_i32(bytes + mdx_header::kNextFree, h.next_free);
  std::memcpy(bytes + mdx_header::kCreateDate, h.create_date.data(), 3);
  // The tags are chained by 1-based numbers, starting in the slot before the first entry and
  // ending with 0. With three tags that slot holds 1 and the entries hold 2, 3 and 0; without tags
  // it stays 0.
  if (!h.tags.empty()) bytes[mdx_header::kSlotBeforeFirst + mdx_entry::kNextNumber] = 1;
  for (size_t i = 0; i < h.tags.size(); ++i) {
    uint8_t* e = bytes + kFirstTagEntry + i * kTagEntrySize;
    put_i32(e + mdx_entry::kHeaderBlock, h.tags[i].header_block);
    write_slot_text(e + mdx_entry::kName, mdx_entry::kNameSize, h.tags[i].name);
    e[mdx_entry::kNextNumber] = i + 1 < h.tags.size() ? static_cast<uint8_t>(i + 2) : 0;
    e[mdx_entry::kTwo] = 2;
    e[mdx_entry::kKeyType] = static_cast<uint8_t>(h.tags[i].key_type);
  }
}

MdxGeometry geometry_for(int32_t key_length, int32_t page_size) {
  MdxGeometry g;
  g.page_size = page_size;
  g.key_length = key_length;
  // An entry is a 4-byte pointer plus the key, rounded up to a multiple of 4: a 10-byte key gives
  // 17 / 4 * 4 = 16, an 8-byte key 15 / 4 * 4 = 12.
  g.entry_length = (key_length + 4 + 3) / 4 * 4;
  // One slot is held back from the keys: an interior page needs it for its last child, a full leaf
  // for the zero pointer that marks it as a leaf.
  g.max_keys = (page_size - static_cast<int32_t>(mdx_page::kEntries)) / g.entry_length - 1;
  return g;
}

MdxTagHeader decode_tag_header(const uint8_t* bytes, int32_t page_size,
                               std::string_view file_name) {
  MdxTagHeader h;
  h.root = get_i32(bytes + mdx_tag::kRoot);
  const uint8_t flags = bytes[mdx_tag::kFlags];
  h.descending = (flags & mdx_tag::kFlagDescending) != 0;
  h.key_type = static_cast<char>(bytes[mdx_tag::kKeyType]);
  // Taken from its own byte; the unique bit that encode_tag_header also sets in the flags is not
  // consulted.
  h.unique = bytes[mdx_tag::kUnique] != 0;
  h.geometry.page_size = page_size;
  h.geometry.key_length = get_u16(bytes + mdx_tag::kKeyLength);
  h.geometry.max_keys = get_u16(bytes + mdx_tag::kMaxKeys);
  h.geometry.entry_length = get_u16(bytes + mdx_tag::kEntryLength);
  h.key_expression = read_slot_text(bytes + mdx_tag::kKeyExpr, mdx_tag::kKeyExprSize, file_name);
  h.has_for = bytes[mdx_tag::kHasFor] != 0;
  if (h.has_for) {
    h.for_expression =
        read_slot_text(bytes + mdx_tag::kForExpr, page_size - mdx_tag::kForExpr, file_name);
  }
  h.first_avail = get_i32(bytes + mdx_tag::kFirstAvail);
  h.final_avail = get_i32(bytes + mdx_tag::kFinalAvail);

  const MdxGeometry& g = h.geometry;
  const bool length_ok = h.key_type == 'N'   ? g.key_length == kNumberKeyLength
                         : h.key_type == 'D' ? g.key_length == kDateKeyLength
                                             : g.key_length >= 1 && g.key_length <= kMaxKeyLength;
  // The entry length is accepted as stored, provided pointer and key fit in it. Requiring room for
  // max_keys + 1 entries is what lets decode_page look at the slot after the last key of a full
  // page.
  if (!key_type_known(static_cast<uint8_t>(h.key_type)) || !length_ok ||
      g.entry_length < g.key_length + 4 || g.max_keys < kMinMaxKeys ||
      static_cast<int64_t>(mdx_page::kEntries) + int64_t{g.max_keys + 1} * g.entry_length >
          page_size ||
      h.root < kHeadBlocks) {
    index_corrupted(file_name);
  }
  return h;
}

void encode_tag_header(const MdxTagHeader& h, uint8_t* bytes) {
  const MdxGeometry& g = h.geometry;
  // The geometry's page size must be set beforehand, as it decides how many bytes are cleared and
  // how much room the FOR text gets.
  std::memset(bytes, 0, g.page_size);
  put_i32(bytes + mdx_tag::kRoot, h.root);
  bytes[mdx_tag::kFlags] = mdx_tag::kFlagBase | (h.descending ? mdx_tag::kFlagDescending : 0) |
                           (h.unique ? mdx_tag::kFlagUnique : 0);
  bytes[mdx_tag::kKeyType] = static_cast<uint8_t>(h.key_type);
  put_u16(bytes + mdx_tag::kKeyLength, static_cast<uint16_t>(g.key_length));
  put_u16(bytes + mdx_tag::kMaxKeys, static_cast<uint16_t>(g.max_keys));
  put_u16(bytes + mdx_tag::kEntryLength, static_cast<uint16_t>(g.entry_length));
  bytes[mdx_tag::kUnique] = h.unique ? mdx_tag::kFlagUnique : 0;
  write_slot_text(bytes + mdx_tag::kKeyExpr, mdx_tag::kKeyExprSize, h.key_expression);
  bytes[mdx_tag::kHasFor] = h.has_for ? 1 : 0;
  bytes[mdx_tag::kOne] = 1;
  put_i32(bytes + mdx_tag::kFirstAvail, h.first_avail);
  put_i32(bytes + mdx_tag::kFinalAvail, h.final_avail);
  if (h.has_for) {
    write_slot_text(bytes + mdx_tag::kForExpr, g.page_size - mdx_tag::kForExpr, h.for_expression);
  }
}

void check_tag_fits(std::string_view name, std::string_view key_expression,
                    std::string_view for_expression) {
  check_tag_name_fits(name, kMaxTagName);
  check_expression_fits(key_expression, kMaxKeyExpression);
  check_expression_fits(for_expression, kMaxForExpression);
}

void check_tag_room(int32_t tags_in_use, std::string_view file_name) {
  // Run before a tag is added: 46 tags in use pass, 47 throw. This keeps the assertion in
  // encode_file_header true.
  if (tags_in_use >= kMaxTags) {
    throw ECorvaneError(gsFormatMessage("Index file %s cannot hold more than %d tags",
                                        {file_name, int64_t{kMaxTags}}));
  }
}

MdxPage decode_page(const uint8_t* bytes, const MdxGeometry& g, std::string_view file_name) {
  MdxPage page;
  // Read as unsigned, so a negative count turns into a huge one and fails the limit below.
  const uint32_t count = coding::get_u32(bytes + mdx_page::kKeyCount);
  page.previous = get_i32(bytes + mdx_page::kPrevious);
  const int64_t room = (g.page_size - static_cast<int64_t>(mdx_page::kEntries)) / g.entry_length;
  // No page holds more keys than its tag header allows: edits split pages
  // by that number, and could not store the halves of such a page.
  if (count > static_cast<uint64_t>(g.max_keys)) index_corrupted(file_name);
  // The pointer after the last key tells interior pages (non-zero) from leaves.
  int32_t after_last = 0;
  if (count < room) after_last = get_i32(bytes + mdx_page::kEntries + count * g.entry_length);
  page.leaf = after_last == 0;
  // With a count of 3, a leaf yields 3 entries and an interior page 4, the last being the child to
  // the right of the final key.
  const uint32_t entries = page.leaf ? count : count + 1;
  page.entries.resize(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = bytes + mdx_page::kEntries + i * g.entry_length;
    IndexPageEntry& entry = page.entries[i];
    const int32_t pointer = get_i32(e);
    if (page.leaf) {
      if (pointer <= 0) index_corrupted(file_name);
      entry.record = pointer;
    } else {
      // A smaller block number would lead the descent into the file header.
      if (pointer < kHeadBlocks) index_corrupted(file_name);
      entry.child = pointer;
    }
    entry.key.assign(reinterpret_cast<const char*>(e + 4), g.key_length);
  }
  return page;
}

void encode_page(const MdxPage& page, const MdxGeometry& g, char pad, uint8_t* bytes) {
  const size_t n = page.entries.size();
  assert(n <= static_cast<size_t>(g.max_keys + 1));
  // Leaves depend on this clearing: the pointer after the last key must be zero, or decode_page
  // would take the leaf for an interior page.
  std::memset(bytes, 0, g.page_size);
  // An interior page counts one key fewer than its children, so 4 entries are stored as 3. The
  // test for n == 0 keeps an empty page from storing -1.
  put_i32(bytes + mdx_page::kKeyCount, static_cast<int32_t>(page.leaf || n == 0 ? n : n - 1));
  put_i32(bytes + mdx_page::kPrevious, page.previous);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = bytes + mdx_page::kEntries + i * g.entry_length;
    const IndexPageEntry& entry = page.entries[i];
    put_i32(e, page.leaf ? entry.record : entry.child);
    // A longer key is cut so it cannot run into the next entry; a shorter one is filled up with
    // pad to the full key length.
    const size_t len = std::min(entry.key.size(), static_cast<size_t>(g.key_length));
    std::memcpy(e + 4, entry.key.data(), len);
    std::memset(e + 4 + len, static_cast<unsigned char>(pad), g.key_length - len);
  }
}

}  // namespace engine::mdx
