/*
 * Sorts pairs of a key and a 32-bit tag: they are collected in chunks bounded by a memory budget,
 * then handed out in one forward pass. Short keys without a collation table become padded records
 * of fixed width; the others keep their own length and are compared as if padded. A full chunk is
 * sorted and set aside, as a block of records or as a prefix-compressed run, and a heap merges
 * these at retrieval. The first request for a key ends the collecting, and adding keys after it
 * raises an error. Repeated pairs are dropped, and with FUnique repeated keys too.
 */
#include "engine/index/gs_sort.h"

#include <algorithm>
#include <cstring>

#include "engine/base/gs_errors.h"
#include "engine/index/record_radix_sort.h"

namespace engine {

namespace {

constexpr int32_t kChunkBudget = TgsSort::kMemReq * TgsSort::kMaxPages;

// Makes a double sort by plain byte comparison: high byte first, the sign bit set on positive
// values, every bit inverted on negative ones so that larger magnitudes come lower. 1.0 (3F F0 00)
// becomes BF F0 00, -1.0 (BF F0 00) becomes 40 0F FF and -2.0 (C0 00 00) becomes 3F FF FF, which
// gives the order -2.0, -1.0, 1.0.
void transform_float(const uint8_t* le, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = le[7 - i];
  if (out[0] & 0x80) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  } else {
    out[0] |= 0x80;
  }
}

// Restores the heap order below slot i; less(a, b): a delivers before b.
template <typename Less>
void sift_down(std::vector<int>& heap, size_t i, Less less) {
  const size_t n = heap.size();
  for (;;) {
    size_t best = i;
    const size_t l = 2 * i + 1, r = l + 1;
    if (l < n && less(heap[l], heap[best])) best = l;
    if (r < n && less(heap[r], heap[best])) best = r;
    if (best == i) return;
    std::swap(heap[i], heap[best]);
    i = best;
  }
}

void untransform_float(const uint8_t* be, uint8_t* le) {
  uint8_t tmp[8];
  std::memcpy(tmp, be, 8);
  if (tmp[0] & 0x80) {
    tmp[0] &= 0x7F;
  } else {
    for (auto& b : tmp) b = static_cast<uint8_t>(~b);
  }
  for (int i = 0; i < 8; ++i) le[i] = tmp[7 - i];
}

}  // namespace

// ---- runs -------------------------------------------------------------

void TgsPageCollection::append(uint8_t type, const uint8_t* bytes, int32_t length) {
  // An entry is stored as type, full length, count of new bytes and those bytes, without what it
  // shares with the entry before it. After 41 42 00 00 00 01, the entry 41 43 00 00 00 02 shares
  // one byte and is stored as type, 6, 5 and its last five bytes.
  int32_t shared = 0;
  const int32_t limit = std::min(length, last_len_);
  while (shared < limit && last_[shared] == bytes[shared]) ++shared;
  const int32_t n = length - shared;
  // The test takes the full length although fewer bytes may be written, and keeps one byte for the
  // closing 0. Sharing carries on across pages, so pages can be read only in order.
  if (FPageList.empty() || FPagePos + length + 3 > kPageSize - 1) {
    if (!FPageList.empty()) FPageList.back()[static_cast<size_t>(FPagePos)] = 0;
    FPageList.push_back(std::make_unique<uint8_t[]>(kPageSize));
    FPagePos = 0;
  }
  uint8_t* page = FPageList.back().get();
  page[FPagePos] = type;
  page[FPagePos + 1] = static_cast<uint8_t>(length);
  page[FPagePos + 2] = static_cast<uint8_t>(n);
  std::memcpy(page + FPagePos + 3, bytes + shared, static_cast<size_t>(n));
  FPagePos += 3 + n;
  // A type of 0 ends the page, so no entry may have that type; the next append writes over this
  // mark.
  page[FPagePos] = 0;
  std::memcpy(last_, bytes, static_cast<size_t>(length));
  last_len_ = length;
}

// Loads the first entry at once, because the merge compares the heads of the runs. FPagePos is -1
// for an empty or finished run.
void TgsPageCollection::rewind() {
  page_index_ = 0;
  FPagePos = FPageList.empty() ? -1 : 0;
  FCurLen = 0;
  if (FPagePos == 0 && FPageList[0][0] == 0) FPagePos = -1;
  if (FPagePos >= 0) advance();
}

bool TgsPageCollection::advance() {
  if (FPagePos < 0) return false;
  const uint8_t* page = FPageList[page_index_].get();
  if (page[FPagePos] == 0) {
    if (++page_index_ >= FPageList.size()) {
      FPagePos = -1;
      FPageList.clear();
      return false;
    }
    // A finished page is freed at once: runs are read once.
    FPageList[page_index_ - 1].reset();
    page = FPageList[page_index_].get();
    FPagePos = 0;
  }
  FCurType = page[FPagePos];
  const int32_t length = page[FPagePos + 1];
  const int32_t n = page[FPagePos + 2];
  // FCurKey still holds the previous entry, so only the differing tail is written over it: with
  // length 6 and n 5, byte 0 stays.
  std::memcpy(FCurKey + (length - n), page + FPagePos + 3, static_cast<size_t>(n));
  FCurLen = length;
  FPagePos += 3 + n;
  cur_prefix_ = FOwner->prefix_of(FCurType, FCurKey, length - 4);
  return true;
}

// ---- sorter -----------------------------------------------------------

TgsSort::TgsSort(int32_t AKeyLen, bool Uniq, bool Ascnd, const uint8_t* ACollateTable,
                 int KeyFiller)
    : FUnique(Uniq),
      FAscend(Ascnd),
      FCollateTable(ACollateTable),
      FOutCnt(AKeyLen),
      key_filler_(KeyFiller),
      fixed_(ACollateTable == nullptr && AKeyLen <= kFixedKeyLimit),
      keep_blocks_(static_cast<size_t>(AKeyLen) + 6 <= kBlockWidthLimit) {
  if (AKeyLen < 1 || AKeyLen > kMaxKeyLength)
    gsRaiseError(GSMsg::SortKeyLength, {int64_t{kMaxKeyLength}, int64_t{AKeyLen}});
  chunk_budget_ = fixed_ ? kFixedChunkBudget : static_cast<size_t>(kChunkBudget);
  // A record is the padded key, 4 tag bytes, the type and the key's unpadded length: 16 bytes for
  // a key length of 10.
  record_width_ = static_cast<size_t>(FOutCnt) + 6;
  if (!fixed_) chunk_.reserve(chunk_budget_);
}

void TgsSort::limit_chunk_memory(size_t bytes) { chunk_budget_ = bytes; }

TgsSort::~TgsSort() = default;

uint8_t TgsSort::filler_for(uint8_t type) const {
  if (key_filler_ >= 0) return static_cast<uint8_t>(key_filler_);
  return type == kText ? 0x20 : 0x00;
}

// Both lengths include the 4 tag bytes. A shorter key is read as if filled up to FOutCnt: with
// blank fillers AB sorts before ABC, because 20 is below 43 at the third byte. When with_tag is
// set, equal keys are decided by their tags, compared as unsigned numbers since the high byte
// comes first.
int TgsSort::compare_entries(uint8_t ta, const uint8_t* a, int32_t la, uint8_t tb, const uint8_t* b,
                             int32_t lb, bool with_tag) const {
  const int32_t ka = la - 4, kb = lb - 4;
  const uint8_t* ma = (FCollateTable && ta == kText) ? FCollateTable : nullptr;
  const uint8_t* mb = (FCollateTable && tb == kText) ? FCollateTable : nullptr;
  const auto byte_a = [&](int32_t i) -> uint8_t {
    const uint8_t c = i < ka ? a[i] : filler_for(ta);
    return ma ? ma[c] : c;
  };
  const auto byte_b = [&](int32_t i) -> uint8_t {
    const uint8_t c = i < kb ? b[i] : filler_for(tb);
    return mb ? mb[c] : c;
  };
  const int32_t common = std::min(ka, kb);
  int32_t i = 0;
  if (!ma && !mb) {
    const int r = std::memcmp(a, b, static_cast<size_t>(common));
    if (r != 0) return r < 0 ? -1 : 1;
    i = common;
  }
  // Past both keys only the fillers remain; they decide alone.
  const int32_t width = std::min(FOutCnt, std::max(ka, kb) + 1);
  for (; i < width; ++i) {
    const uint8_t x = byte_a(i), y = byte_b(i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (!with_tag) return 0;
  const int r = std::memcmp(a + ka, b + kb, 4);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Packs the first 8 filled and collated bytes into a number, high byte first. Unequal prefixes
// give the same order as compare_entries; equal ones decide nothing. AB with a blank filler, no
// collation and FOutCnt 3 gives hexadecimal 4142200000000000.
uint64_t TgsSort::prefix_of(uint8_t type, const uint8_t* key, int32_t keylen) const {
  const uint8_t* map = (FCollateTable && type == kText) ? FCollateTable : nullptr;
  const uint8_t fill = filler_for(type);
  uint64_t p = 0;
  for (int32_t i = 0; i < 8; ++i) {
    uint8_t c = 0;
    if (i < FOutCnt) {
      c = i < keylen ? key[i] : fill;
      if (map) c = map[c];
    }
    p = (p << 8) | c;
  }
  return p;
}

void TgsSort::AddKey(const TgsVariant& AKey, int32_t Tag) {
  if (!FStackNotInit) gsRaiseError(GSMsg::SortKeysAfterRetrieval);
  if (AKey.SizeVar > FOutCnt)
    gsRaiseError(GSMsg::SortKeyLength, {int64_t{FOutCnt}, int64_t{AKey.SizeVar}});
  uint8_t bytes[kMaxKeyLength + 8];
  int32_t length = 0;
  uint8_t type = 0;
  const uint8_t* src = AKey.VarBuf.get();
  switch (AKey.TypeVar) {
    case gsvtText:
      type = kText;
      // Trailing blanks are cut, so AB with or without them is one key, and key_value hands the
      // text back without them.
      length = AKey.SizeVar;
      while (length > 0 && src[length - 1] == ' ') --length;
      if (length > 0) std::memcpy(bytes, src, static_cast<size_t>(length));
      break;
    case gsvtFloat: {
      type = kFloat;
      uint8_t le[8] = {};
      if (AKey.SizeVar > 0) std::memcpy(le, src, static_cast<size_t>(std::min(AKey.SizeVar, 8)));
      transform_float(le, bytes);
      length = 8;
      break;
    }
    case gsvtDate: {
      type = kDate;
      const uint32_t day = static_cast<uint32_t>(AKey.GetDate());
      for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(day >> (8 * (3 - i)));
      length = 4;
      break;
    }
    case gsvtBinary:
      type = kBinary;
      length = AKey.SizeVar;
      if (length > 0) std::memcpy(bytes, src, static_cast<size_t>(length));
      break;
    default:
      gsRaiseError(GSMsg::VariantNotSortable);
  }
  // A float takes 8 bytes and a date 4 whatever SizeVar says, so the encoded length is checked as
  // well: a float never fits an FOutCnt of 6.
  if (length > FOutCnt) gsRaiseError(GSMsg::SortKeyLength, {int64_t{FOutCnt}, int64_t{length}});
  const uint32_t tag = static_cast<uint32_t>(Tag);
  if (fixed_) {
    add_record(type, bytes, length, tag);
    ++FCount;
    return;
  }
  for (int i = 0; i < 4; ++i) bytes[length + i] = static_cast<uint8_t>(tag >> (8 * (3 - i)));
  const int32_t total = length + 4;

  // Counts the key bytes and the entry table together. The run is cut before the new key is
  // stored; an empty chunk takes its key even when that alone exceeds the budget.
  const size_t need =
      chunk_.size() + static_cast<size_t>(total) + 2 + (entries_.size() + 1) * sizeof(ChunkEntry);
  if (need > chunk_budget_ && !entries_.empty()) cut_run();
  const uint32_t offset = static_cast<uint32_t>(chunk_.size());
  chunk_.push_back(static_cast<uint8_t>(total));
  chunk_.push_back(type);
  chunk_.insert(chunk_.end(), bytes, bytes + total);
  entries_.push_back({prefix_of(type, bytes, length), offset});
  ++FCount;
}

void TgsSort::add_record(uint8_t type, const uint8_t* bytes, int32_t length, uint32_t tag) {
  const size_t width = record_width_;
  const size_t key_width = static_cast<size_t>(FOutCnt);
  const size_t most = chunk_records();
  if (record_count_ == most) close_chunk();
  if (record_count_ == record_capacity_) {
    // A chunk after a full one is sized full at once.
    const bool first = blocks_.empty() && FCollectingPages.empty();
    grow_records(first ? std::min(most, std::max<size_t>(4096, 2 * record_capacity_)) : most);
  }
  uint8_t* r = records_.get() + record_count_ * width;
  std::memcpy(r, bytes, static_cast<size_t>(length));
  // With the padding in place and the tag right behind it, one memcmp over FOutCnt + 4 bytes
  // decides the order of two records.
  std::memset(r + length, filler_for(type), key_width - static_cast<size_t>(length));
  for (size_t i = 0; i < 4; ++i) r[key_width + i] = static_cast<uint8_t>(tag >> (8 * (3 - i)));
  r[key_width + 4] = type;
  r[key_width + 5] = static_cast<uint8_t>(length);
  const size_t compared = key_width + 4;
  if (record_count_ == 0) {
    // shared_ is the number of leading bytes equal in all records of the chunk, later passed to
    // the radix sort. It starts at the full compared width and can only shrink.
    shared_ = compared;
  } else {
    const uint8_t* first = records_.get();
    size_t s = 0;
    while (s < shared_ && first[s] == r[s]) ++s;
    shared_ = s;
    // Records arriving in ascending order need no sort. The test is the same for a descending
    // sorter, which reads the sorted records from the end.
    if (in_order_ && std::memcmp(r - width, r, compared) > 0) in_order_ = false;
  }
  ++record_count_;
}

// The records and the radix sort's room for as many share the budget.
size_t TgsSort::chunk_records() const {
  // At least one record, so that a tiny budget still makes progress. With 16-byte records a budget
  // of 3200 bytes gives 100.
  return std::max<size_t>(1, chunk_budget_ / (2 * record_width_));
}

void TgsSort::grow_records(size_t capacity) {
  if (capacity <= record_capacity_) return;
  auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity * record_width_);
  if (record_count_ > 0) std::memcpy(grown.get(), records_.get(), record_count_ * record_width_);
  records_ = std::move(grown);
  record_capacity_ = capacity;
}

// Only a hint that saves regrowing: add_record makes up for a count that is too low, and one that
// is too high is capped at one chunk. It has no effect on keys of variable length or once
// retrieval has begun.
void TgsSort::expect_keys(int32_t count) {
  if (!fixed_ || !FStackNotInit || count <= 0) return;
  grow_records(std::min(chunk_records(), static_cast<size_t>(count)));
}

void TgsSort::sort_records_of_chunk() {
  if (in_order_ || record_count_ < 2) return;
  const size_t width = record_width_;
  auto room = std::make_unique_for_overwrite<uint8_t[]>(record_count_ * width);
  sort_records(records_.get(), room.get(), record_count_, width,
               static_cast<size_t>(FOutCnt) + 4, shared_);
  in_order_ = true;
}

void TgsSort::close_chunk() {
  if (keep_blocks_)
    keep_chunk_as_block();
  else
    cut_run();
}

void TgsSort::keep_chunk_as_block() {
  sort_records_of_chunk();
  blocks_.push_back({std::move(records_), record_count_, 0});
  record_capacity_ = record_count_ = 0;
  in_order_ = true;
}

void TgsSort::cut_run() {
  auto run = std::make_unique<TgsPageCollection>(this);
  if (fixed_) {
    sort_records_of_chunk();
    const size_t width = record_width_;
    const size_t key_width = static_cast<size_t>(FOutCnt);
    uint8_t entry[kMaxKeyLength + 8];
    const uint8_t* prev = nullptr;
    for (size_t k = 0; k < record_count_; ++k) {
      const size_t i = FAscend ? k : record_count_ - 1 - k;
      const uint8_t* r = records_.get() + i * width;
      // Compares the padded key and the tag alone, so records differing just in stored length
      // count as one. FUnique is left to next_pair, because equal keys may also lie in other runs.
      if (prev && std::memcmp(prev, r, key_width + 4) == 0) continue;
      const int32_t length = r[key_width + 5];
      std::memcpy(entry, r, static_cast<size_t>(length));
      std::memcpy(entry + length, r + key_width, 4);
      run->append(r[key_width + 4], entry, length + 4);
      prev = r;
    }
    record_count_ = 0;
    in_order_ = true;
  } else {
    const uint8_t* base = chunk_.data();
    const bool ascend = FAscend;
    std::sort(entries_.begin(), entries_.end(), [&](const ChunkEntry& x, const ChunkEntry& y) {
      if (x.prefix != y.prefix) return ascend ? x.prefix < y.prefix : x.prefix > y.prefix;
      const uint8_t* a = base + x.offset;
      const uint8_t* b = base + y.offset;
      const int c = compare_entries(a[1], a + 2, a[0], b[1], b + 2, b[0], true);
      return ascend ? c < 0 : c > 0;
    });
    const uint8_t* prev = nullptr;
    for (const ChunkEntry& e : entries_) {
      const uint8_t* p = base + e.offset;
      if (prev && compare_entries(prev[1], prev + 2, prev[0], p[1], p + 2, p[0], true) == 0)
        continue;
      run->append(p[1], p + 2, p[0]);
      prev = p;
    }
    chunk_.clear();
    entries_.clear();
  }
  run->rewind();
  FCollectingPages.push_back(std::move(run));
}

void TgsSort::begin_retrieval() {
  if (!FStackNotInit) return;
  FStackNotInit = false;
  // This path also serves records too wide for keep_blocks_, as long as they never filled a chunk
  // and so no run was cut.
  if (fixed_ && FCollectingPages.empty()) {
    // Sorted blocks are delivered where they lie; one block (every key fit
    // one chunk) needs no merge at all.
    if (record_count_ > 0) keep_chunk_as_block();
    from_blocks_ = true;
    heap_.clear();
    if (blocks_.size() > 1) {
      for (size_t i = 0; i < blocks_.size(); ++i) heap_.push_back(static_cast<int>(i));
      for (size_t i = heap_.size() / 2; i-- > 0;)
        sift_down(heap_, i, [this](int a, int b) { return block_less(a, b); });
    }
    return;
  }
  // The last, partly filled chunk becomes a run too, so the merge deals with runs alone and the
  // collecting buffers can be freed before it.
  if (fixed_ ? record_count_ > 0 : !entries_.empty()) cut_run();
  records_.reset();
  record_capacity_ = 0;
  std::vector<uint8_t>().swap(chunk_);
  std::vector<ChunkEntry>().swap(entries_);
  heap_.clear();
  for (size_t i = 0; i < FCollectingPages.size(); ++i)
    if (!FCollectingPages[i]->exhausted()) heap_.push_back(static_cast<int>(i));
  for (size_t i = heap_.size() / 2; i-- > 0;)
    sift_down(heap_, i, [this](int a, int b) { return heap_less(a, b); });
}

// Whether run a delivers before run b: lower key first (ascending), an
// earlier run on a tie.
bool TgsSort::heap_less(int a, int b) const {
  const TgsPageCollection& x = *FCollectingPages[static_cast<size_t>(a)];
  const TgsPageCollection& y = *FCollectingPages[static_cast<size_t>(b)];
  if (x.cur_prefix_ != y.cur_prefix_)
    return FAscend ? x.cur_prefix_ < y.cur_prefix_ : x.cur_prefix_ > y.cur_prefix_;
  int c = compare_entries(x.FCurType, x.FCurKey, x.FCurLen, y.FCurType, y.FCurKey, y.FCurLen, true);
  if (!FAscend) c = -c;
  return c != 0 ? c < 0 : a < b;
}

bool TgsSort::next_entry(uint8_t& type, const uint8_t*& bytes, int32_t& length) {
  // The previous head's run advances only now, so the bytes handed out
  // stay valid until the next call.
  if (heap_built_ && !heap_.empty()) {
    TgsPageCollection& top = *FCollectingPages[static_cast<size_t>(heap_[0])];
    if (!top.advance()) {
      // The last run in the heap takes the slot of the finished one, and the sift below moves it
      // into place.
      heap_[0] = heap_.back();
      heap_.pop_back();
    }
    if (!heap_.empty()) sift_down(heap_, 0, [this](int a, int b) { return heap_less(a, b); });
  }
  heap_built_ = true;
  if (heap_.empty()) return false;
  const TgsPageCollection& top = *FCollectingPages[static_cast<size_t>(heap_[0])];
  type = top.FCurType;
  bytes = top.FCurKey;
  length = top.FCurLen;
  return true;
}

void TgsSort::key_value(uint8_t type, const uint8_t* key, int32_t length, TgsVariant& AKey) {
  switch (type) {
    case kText:
      AKey.PutString(
          std::string_view(reinterpret_cast<const char*>(key), static_cast<size_t>(length)));
      break;
    case kFloat: {
      uint8_t le[8];
      untransform_float(key, le);
      double v;
      std::memcpy(&v, le, 8);
      AKey.PutFloat(v);
      break;
    }
    case kDate:
      AKey.PutDate(static_cast<int32_t>((static_cast<uint32_t>(key[0]) << 24) |
                                        (static_cast<uint32_t>(key[1]) << 16) |
                                        (static_cast<uint32_t>(key[2]) << 8) | key[3]));
      break;
    default:
      AKey.PutBinary(key, length);
      break;
  }
}

// Does not go back to the start: retrieval is a single pass, and after other calls this gives the
// next pair.
bool TgsSort::GetFirstKey(TgsVariant& AKey, int32_t& Tag) { return GetNextKey(AKey, Tag); }

bool TgsSort::GetNextKey(TgsVariant& AKey, int32_t& Tag) {
  uint8_t type;
  const uint8_t* key;
  int32_t length;
  if (!next_pair(type, key, length, Tag)) return false;
  key_value(type, key, length, AKey);
  return true;
}

namespace {

int32_t tag_at(const uint8_t* t) {
  return static_cast<int32_t>((static_cast<uint32_t>(t[0]) << 24) |
                              (static_cast<uint32_t>(t[1]) << 16) |
                              (static_cast<uint32_t>(t[2]) << 8) | t[3]);
}

}  // namespace

// The record a block delivers next.
const uint8_t* TgsSort::block_head(size_t block) const {
  const SortedBlock& b = blocks_[block];
  // Blocks lie in ascending order, so a descending sort takes them from the end: of 5 records with
  // 1 taken, index 3 is next. A block with every record taken has no head and must have left the
  // heap.
  const size_t i = FAscend ? b.taken : b.count - 1 - b.taken;
  return b.records.get() + i * record_width_;
}

// Whether block a delivers before block b: the lower record first
// (ascending), an earlier block on a tie.
bool TgsSort::block_less(int a, int b) const {
  const int c = std::memcmp(block_head(static_cast<size_t>(a)), block_head(static_cast<size_t>(b)),
                            static_cast<size_t>(FOutCnt) + 4);
  if (c != 0) return FAscend ? c < 0 : c > 0;
  return a < b;
}

bool TgsSort::next_block_record(uint8_t& type, const uint8_t*& key, int32_t& length,
                                int32_t& Tag) {
  const size_t key_width = static_cast<size_t>(FOutCnt);
  // Repeats of a pair, and with FUnique of a key, come one after another.
  const size_t compared = FUnique ? key_width : key_width + 4;
  const bool merged = blocks_.size() > 1;
  for (;;) {
    size_t block = 0;
    if (merged) {
      if (heap_.empty()) return false;
      block = static_cast<size_t>(heap_[0]);
    } else if (blocks_.empty() || blocks_[0].taken == blocks_[0].count) {
      return false;
    }
    const uint8_t* r = block_head(block);
    SortedBlock& b = blocks_[block];
    if (merged) {
      if (++b.taken == b.count) {
        heap_[0] = heap_.back();
        heap_.pop_back();
      }
      if (!heap_.empty()) sift_down(heap_, 0, [this](int x, int y) { return block_less(x, y); });
    } else {
      ++b.taken;
    }
    // With FUnique the first pair of a key wins: the lowest tag when ascending, the highest when
    // descending, as unsigned numbers.
    if (last_record_ && std::memcmp(last_record_, r, compared) == 0) continue;
    last_record_ = r;
    type = r[key_width + 4];
    key = r;
    length = r[key_width + 5];
    Tag = tag_at(r + key_width);
    return true;
  }
}

bool TgsSort::next_pair(uint8_t& type, const uint8_t*& key, int32_t& length, int32_t& Tag) {
  begin_retrieval();
  if (from_blocks_) return next_block_record(type, key, length, Tag);
  const uint8_t* bytes;
  int32_t total;
  while (next_entry(type, bytes, total)) {
    // Catches repeats that lie in different runs, which cut_run could not see. With FUnique the
    // tag is left out of the comparison, so later pairs of a key are dropped.
    if (last_len_ >= 0 &&
        compare_entries(last_type_, last_, last_len_, type, bytes, total, !FUnique) == 0)
      continue;
    // A copy is needed because the following next_entry call overwrites the bytes of the run it
    // advances.
    std::memcpy(last_, bytes, static_cast<size_t>(total));
    last_len_ = total;
    last_type_ = type;
    key = bytes;
    length = total - 4;
    Tag = tag_at(bytes + length);
    return true;
  }
  return false;
}

}  // namespace engine
