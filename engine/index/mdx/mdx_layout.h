// The byte layout of multiple-index (MDX) files. Block numbers count 512-byte
// units from the start of the file; a page is MDXPageSize bytes (1024 for
// the files we create) at block x 512.
//
// File header (bytes 0-2047; offsets in mdx_header):
//   0      2                       20-21  blocks per page (2)
//   1-3    last change: yy mm dd   22-23  page size (1024)
//   4-19   table base name, NUL    24     1
//   25     tag slots announced (48) 26-27  tag entry size (32)
//   28-29  tags in use             32-35  next free block
//   44-46  creation date: yy mm dd
//   512-543 slot before the first tag entry; 544- tag entries of 32 bytes.
//   The header holds room for 47 entries (544 + 47 x 32 = 2048), so a 48th
//   tag is refused although 48 slots are announced.
// Tag entry (32 bytes): 0-3 header block; 4-14 name (at most 10 characters
//   and a NUL); 17 the 1-based number of the entry that follows (0 in the
//   last; the slot before the first holds 1); 19 the value 2; 20 key type.
// Tag header (one page at its block; offsets in mdx_tag):
//   0-3 root block; 8 flags 0x10 (+0x08 descending, +0x40 unique); 9 key
//   type C/N/D; 12-13 key length; 14-15 MaxKeys; 18-19 EntryLength; 23 0x40
//   when unique; 24-244 key expression, NUL; 245 1 with a FOR condition;
//   246 1; 248-251 first and 252-255 last block allocated to the tag;
//   762- FOR expression, NUL. All other bytes 0.
// Node page: 0-3 key count; 4-7 the block allocated before this one for the
//   tag; from 8 entries of EntryLength bytes: a 32-bit pointer (record number
//   in a leaf, child block in an interior page), then the key. An interior
//   page has one entry more than its key count (only its pointer is used).
//   A page is a leaf when the pointer after its last key is 0.
//   EntryLength = key length + 4 rounded up to a multiple of 4;
//   MaxKeys = (page size - 8) div EntryLength - 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/index_layout_common.h"

namespace engine::mdx {

inline constexpr int32_t kBlockSize = 512;
inline constexpr int32_t kHeadSize = 2048;
inline constexpr int32_t kHeadBlocks = kHeadSize / kBlockSize;
inline constexpr int32_t kDefaultPageSize = 1024;
inline constexpr int32_t kDefaultChunks = 2;
inline constexpr int32_t kMaxChunks = 32;
inline constexpr int32_t kTagSlots = 48;
inline constexpr int32_t kTagEntrySize = 32;
inline constexpr int32_t kFirstTagEntry = 544;
inline constexpr int32_t kMaxTags = (kHeadSize - kFirstTagEntry) / kTagEntrySize;  // 47
inline constexpr size_t kMaxTagName = 10;
inline constexpr size_t kMaxTableName = 8;
inline constexpr size_t kMaxKeyExpression = 220;
inline constexpr size_t kMaxForExpression = kDefaultPageSize - 762 - 1;
// Character keys: the sorter takes key length + 1 bytes, at most 240.
inline constexpr int32_t kMaxKeyLength = 239;
inline constexpr int32_t kDateKeyLength = 8;

namespace mdx_header {
inline constexpr size_t kVersion = 0;
inline constexpr size_t kChangeDate = 1;  // 3
inline constexpr size_t kTableName = 4;   // 16
inline constexpr size_t kTableNameSize = 16;
inline constexpr size_t kChunks = 20;        // 2
inline constexpr size_t kPageSize = 22;      // 2
inline constexpr size_t kProduction = 24;    // 1
inline constexpr size_t kTagSlots = 25;      // 1
inline constexpr size_t kTagEntrySize = 26;  // 2
inline constexpr size_t kTagCount = 28;      // 2
inline constexpr size_t kNextFree = 32;      // 4
inline constexpr size_t kCreateDate = 44;    // 3
inline constexpr size_t kSlotBeforeFirst = 512;
}  // namespace mdx_header

namespace mdx_entry {
inline constexpr size_t kHeaderBlock = 0;  // 4
inline constexpr size_t kName = 4;         // 11
inline constexpr size_t kNameSize = 11;
inline constexpr size_t kNextNumber = 17;  // 1
inline constexpr size_t kTwo = 19;         // 1
inline constexpr size_t kKeyType = 20;     // 1
}  // namespace mdx_entry

namespace mdx_tag {
inline constexpr size_t kRoot = 0;          // 4
inline constexpr size_t kFlags = 8;         // 1
inline constexpr size_t kKeyType = 9;       // 1
inline constexpr size_t kKeyLength = 12;    // 2
inline constexpr size_t kMaxKeys = 14;      // 2
inline constexpr size_t kEntryLength = 18;  // 2
inline constexpr size_t kUnique = 23;       // 1
inline constexpr size_t kKeyExpr = 24;      // up to 244
inline constexpr size_t kKeyExprSize = 221;
inline constexpr size_t kHasFor = 245;      // 1
inline constexpr size_t kOne = 246;         // 1
inline constexpr size_t kFirstAvail = 248;  // 4
inline constexpr size_t kFinalAvail = 252;  // 4
inline constexpr size_t kForExpr = 762;     // to the end of the page
inline constexpr uint8_t kFlagBase = 0x10;
inline constexpr uint8_t kFlagDescending = 0x08;
inline constexpr uint8_t kFlagUnique = 0x40;
}  // namespace mdx_tag

namespace mdx_page {
inline constexpr size_t kKeyCount = 0;  // 4
inline constexpr size_t kPrevious = 4;  // 4
inline constexpr size_t kEntries = 8;
}  // namespace mdx_page

struct MdxTagEntry {
  int32_t header_block = 0;
  std::string name;
  char key_type = 'C';
};

struct MdxFileHeader {
  std::array<uint8_t, 3> change_date{};  // yy mm dd
  std::string table_name;
  int32_t chunks = kDefaultChunks;
  int32_t page_size = kDefaultPageSize;
  int32_t next_free = kHeadBlocks;
  std::array<uint8_t, 3> create_date{};
  std::vector<MdxTagEntry> tags;
};

// Decodes and checks the 2048 header bytes of a file of file_size bytes.
// Throws "Index file %s is corrupted" (file_name) when: the page size is not
// chunks x 512 with 2 <= chunks <= 32, the entry size is not 32, more than 47
// tags are in use, the next free block lies before the end of the header,
// or a tag entry names a header block inside the file header or beyond the
// end of the file, or holds a name without its NUL.
MdxFileHeader decode_file_header(const uint8_t* bytes, int64_t file_size,
                                 std::string_view file_name);
// Writes all 2048 header bytes (unused tag entries zeroed).
// REQUIRES: at most 47 tags with names of at most 10 characters.
void encode_file_header(const MdxFileHeader& header, uint8_t* bytes);

// Geometry of one tag's pages.
struct MdxGeometry {
  int32_t page_size = kDefaultPageSize;
  int32_t key_length = 0;
  int32_t entry_length = 0;
  int32_t max_keys = 0;
};
// The geometry of a new tag with keys of key_length bytes.
MdxGeometry geometry_for(int32_t key_length, int32_t page_size = kDefaultPageSize);

struct MdxTagHeader {
  int32_t root = 0;
  char key_type = 'C';
  bool descending = false;
  bool unique = false;
  MdxGeometry geometry;
  std::string key_expression;
  bool has_for = false;
  std::string for_expression;
  int32_t first_avail = 0;
  int32_t final_avail = 0;
};

// Fewest keys a page can be announced to hold: a tree of pages with fewer
// cannot be built (every real geometry gives 3 or more).
inline constexpr int32_t kMinMaxKeys = 3;

// Decodes and checks a tag header page of page_size bytes. Throws "Index
// file %s is corrupted" when the key type is not C, N or D, the key length
// does not suit it (N 12, D 8, C 1..239), the entry length cannot hold a key
// and its pointer, fewer than three keys (or more than fit) are announced
// per page, the root lies inside the file header, or an expression lacks
// its NUL.
MdxTagHeader decode_tag_header(const uint8_t* bytes, int32_t page_size, std::string_view file_name);
// Writes the whole header page.
// REQUIRES: expressions fit (check_tag_fits).
void encode_tag_header(const MdxTagHeader& header, uint8_t* bytes);

// Refuses, before anything is written, a tag name, key expression or FOR
// expression too long for its slot (ECorvaneError, see index_layout_common).
void check_tag_fits(std::string_view name, std::string_view key_expression,
                    std::string_view for_expression);
// Refuses a tag beyond the 47 the header holds, before anything is written:
// ECorvaneError "Index file %s cannot hold more than %d tags" (file name, 47).
void check_tag_room(int32_t tags_in_use, std::string_view file_name);

struct MdxPage {
  int32_t previous = 0;
  bool leaf = true;
  // A leaf's entries carry `record`; an interior page's carry `child`, its
  // last one (after the last key) only that.
  std::vector<IndexPageEntry> entries;
};

// Decodes and checks a node page. Throws "Index file %s is corrupted" when
// the key count is above the geometry's MaxKeys, or an interior pointer lies
// inside the file header, or a leaf record number is not positive.
MdxPage decode_page(const uint8_t* bytes, const MdxGeometry& g, std::string_view file_name);
// Writes the whole page; keys shorter than the key length are padded with
// `pad` (blank for character keys, 0 otherwise).
// REQUIRES: the entries fit: at most MaxKeys + 1 of them.
void encode_page(const MdxPage& page, const MdxGeometry& g, char pad, uint8_t* bytes);

}  // namespace engine::mdx
