// TgsSort: sorts (key, tag) pairs in memory for bulk index builds and the
// table sort. Keys are TgsVariant values of kind text, float, date or binary;
// the tag is a 32-bit number (a record number).
//
// Order: every key is compared as a fixed-width field of the sorter's key
// length, padded with the filler of its kind (blank for text, 0x00 for the
// other kinds unless the owner gives a filler), then by its tag; floats and
// dates compare by value. This is exactly how the index pages compare their
// entries, so a bulk build can always be searched. Descending sorts reverse
// the whole comparison, so equal keys come out by falling tag.
//
// Keys are gathered in chunks, in one of two forms with one order:
//  - fixed-width (no collate table and keys of at most kFixedKeyLimit
//    bytes, as index builds mostly have): each pair is one record, its key
//    padded to the key length, then the tag; a chunk is sorted by a byte
//    radix sort (record_radix_sort.h), or not at all when its pairs came in
//    order. Full chunks of narrow records stay sorted blocks, merged at
//    retrieval by comparing records (one block, when every key fit one
//    chunk, needs no merge); those of wider records become runs as below;
//  - otherwise (longer keys, as the table sort's 240 bytes, or a collate
//    table): the keys as
//    added, in a budget of 32 pages of 40960 bytes, ordered by comparison.
// A full chunk that does not stay a block is written out as a
// prefix-compressed run of 16384-byte pages; retrieval merges the runs with
// a heap (earlier run wins a tie). A pair equal in key and tag to one already
// added is delivered once. With Unique only the first of equal keys in
// delivery order survives: the lowest tag ascending, the highest descending.
// No temporary files.
//
// Lifecycle: adding -> retrieving (after GetFirstKey or the first GetNextKey).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/gs_variant.h"

namespace engine {

class TgsSort;

// One sorted run: prefix-compressed entries in 16384-byte pages. An entry is
// its type code, the length L of its key with the 4 tag bytes, the count N of
// bytes that differ from the previous key, then those last N bytes; a 0 byte
// ends a page.
class TgsPageCollection {
 public:
  static constexpr int32_t kPageSize = 16384;

  explicit TgsPageCollection(TgsSort* AOwner) : FOwner(AOwner) {}

  // Appends one entry (bytes = transformed key then 4 tag bytes).
  void append(uint8_t type, const uint8_t* bytes, int32_t length);
  // Back to the first entry, loaded as the current one (FPagePos -1 when the
  // run is empty).
  void rewind();
  // Loads the next entry; false (FPagePos -1) when exhausted.
  bool advance();
  bool exhausted() const { return FPagePos < 0; }

  TgsSort* FOwner;
  std::vector<std::unique_ptr<uint8_t[]>> FPageList;
  // The current entry: type code, bytes, length (key + 4 tag bytes).
  uint8_t FCurType = 0;
  uint8_t FCurKey[256] = {};
  int32_t FCurLen = 0;
  uint64_t cur_prefix_ = 0;  // the owner's quick-order prefix of the current key
  int32_t FPagePos = -1;

 private:
  size_t page_index_ = 0;
  uint8_t last_[256] = {};
  int32_t last_len_ = 0;
};

class TgsSort {
  friend class TgsPageCollection;

 public:
  static constexpr int32_t kMaxKeyLength = 240;
  static constexpr int32_t kMemReq = 40960;
  static constexpr int32_t kMaxPages = 32;
  // Keys up to this many bytes are gathered in fixed-width chunks.
  static constexpr int32_t kFixedKeyLimit = 120;
  // Memory of one fixed-width chunk, its sorting room included.
  static constexpr size_t kFixedChunkBudget = size_t{64} << 20;
  static constexpr size_t kBlockWidthLimit = 48;
  // Type codes of the stored entries.
  static constexpr uint8_t kBinary = 0x10, kText = 0x20, kFloat = 0x30, kDate = 0x40;

  // AKeyLen: the longest key accepted, 1..240, else ECorvaneError "Sort key
  // length must be 1-%d bytes, is %d". ACollateTable (256 bytes, may be
  // null, borrowed) maps text bytes before they compare. KeyFiller: the byte
  // keys of every kind are padded with; -1 = blank for text, 0x00 otherwise.
  TgsSort(int32_t AKeyLen, bool Uniq, bool Ascnd, const uint8_t* ACollateTable, int KeyFiller = -1);
  virtual ~TgsSort();
  TgsSort(const TgsSort&) = delete;
  TgsSort& operator=(const TgsSort&) = delete;

  // Adds one pair. Throws ECorvaneError "Cannot add sort keys after
  // beginning retrieval", "Sort key length must be 1-%d bytes, is %d"
  // (longer than AKeyLen), "Variant type cannot be sorted" (unknown or
  // boolean kind).
  void AddKey(const TgsVariant& AKey, int32_t Tag);
  // Ends adding and delivers the first pair; false when none was added.
  bool GetFirstKey(TgsVariant& AKey, int32_t& Tag);
  // The next pair; false when exhausted. Begins retrieval when needed.
  bool GetNextKey(TgsVariant& AKey, int32_t& Tag);

  // GetNextKey without the value: the key's kind (kBinary, kText, kFloat,
  // kDate), its bytes as stored (binary as added, text without trailing
  // blanks, floats and dates in their sortable big-endian form, see
  // AddKey) and their count. The bytes stay valid until the next call.
  bool next_pair(uint8_t& type, const uint8_t*& key, int32_t& length, int32_t& Tag);
  // Puts a key next_pair gave into AKey with the kind it was added with.
  static void key_value(uint8_t type, const uint8_t* key, int32_t length, TgsVariant& AKey);

  // Room for about count keys is taken at once, within the chunk's bound
  // (a hint: more or fewer may be added).
  void expect_keys(int32_t count);
  // Bounds the memory of one chunk (tests use small ones to have many runs).
  // REQUIRES: nothing added yet.
  void limit_chunk_memory(size_t bytes);

  bool FUnique;
  bool FAscend;
  int32_t FCount = 0;
  const uint8_t* FCollateTable;
  int32_t FOutCnt;
  bool FStackNotInit = true;

  // Three-way order of two stored entries (transformed key + 4 tag bytes),
  // ascending; with_tag false compares the keys alone.
  int compare_entries(uint8_t ta, const uint8_t* a, int32_t la, uint8_t tb, const uint8_t* b,
                      int32_t lb, bool with_tag) const;

 private:
  struct ChunkEntry {
    uint64_t prefix;  // first 8 padded key bytes, big-endian, for quick order
    uint32_t offset;  // into chunk_: length, type, bytes
  };

  // A sorted fixed-width chunk kept as it is until retrieval.
  struct SortedBlock {
    std::unique_ptr<uint8_t[]> records;
    size_t count = 0;
    size_t taken = 0;  // records delivered: from the front ascending, the back descending
  };

  uint8_t filler_for(uint8_t type) const;
  uint64_t prefix_of(uint8_t type, const uint8_t* key, int32_t keylen) const;
  void add_record(uint8_t type, const uint8_t* bytes, int32_t length, uint32_t tag);
  size_t chunk_records() const;
  void grow_records(size_t capacity);
  void sort_records_of_chunk();
  void close_chunk();
  void keep_chunk_as_block();
  void cut_run();
  void begin_retrieval();
  bool next_entry(uint8_t& type, const uint8_t*& bytes, int32_t& length);
  const uint8_t* block_head(size_t block) const;
  bool block_less(int a, int b) const;
  bool next_block_record(uint8_t& type, const uint8_t*& key, int32_t& length, int32_t& Tag);
  bool heap_less(int a, int b) const;

  int key_filler_;
  size_t chunk_budget_;
  std::vector<uint8_t> chunk_;
  std::vector<ChunkEntry> entries_;

  // Fixed-width chunk: record_count_ records of record_width_ bytes, each
  // the key padded to FOutCnt bytes, its 4 tag bytes (big-endian), its kind
  // and its unpadded length; the first FOutCnt + 4 bytes are compared.
  bool fixed_;
  // Full chunks of records up to kBlockWidthLimit bytes stay sorted blocks,
  // merged by comparing records at retrieval; wider ones (whose padding
  // would cost more memory than the prefix-compressed runs) become runs.
  bool keep_blocks_;
  size_t record_width_ = 0;
  std::unique_ptr<uint8_t[]> records_;
  size_t record_count_ = 0;
  size_t record_capacity_ = 0;
  size_t shared_ = 0;      // leading bytes every record shares with the first
  bool in_order_ = true;   // every record added so far sorts after the one before
  std::vector<SortedBlock> blocks_;
  bool from_blocks_ = false;  // retrieval reads the sorted blocks, no runs
  const uint8_t* last_record_ = nullptr;  // the last one delivered from them

  std::vector<std::unique_ptr<TgsPageCollection>> FCollectingPages;
  std::vector<int> heap_;  // runs, or sorted blocks, by what they deliver next
  bool heap_built_ = false;

  // The last delivered pair, to drop repeats and (with FUnique) equal keys.
  uint8_t last_[256] = {};
  int32_t last_len_ = -1;
  uint8_t last_type_ = 0;
};

}  // namespace engine
