// Where stored rows live: in memory, one byte string per row, or appended to
// a memory-mapped "~qd" temporary file that grows as needed and is deleted
// with the store (also when the store fails or is destroyed by an exception).
// The sort lists and the result sets keep their row images (qdrow_image.h) in
// one of these; rows are addressed 0-based.
//
// A view returned by row() stays valid until the next change of the store.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/results/chunked_array.h"
#include "sql/results/large_block.h"
#include "sql/results/memmapfile.h"

namespace sql {

class RowStore {
 public:
  virtual ~RowStore() = default;

  // Asked several times a row added, so not a virtual call.
  std::int64_t count() const { return count_; }
  // REQUIRES: 0 <= index < count().
  virtual std::string_view row(std::int64_t index) const = 0;
  virtual void append(std::string_view image) = 0;
  // REQUIRES: 0 <= index < count().
  virtual void replace(std::int64_t index, std::string_view image) = 0;
  virtual void remove(std::int64_t index) = 0;
  virtual void exchange(std::int64_t index1, std::int64_t index2) = 0;
  // Row k becomes the old row order[k]; rows not named are dropped, a row
  // named twice is copied. REQUIRES: every entry is in 0..count()-1.
  virtual void reorder(const std::vector<std::int64_t>& order) = 0;
  virtual void clear() = 0;

 protected:
  RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // The number of rows, set by the store after each change.
  std::int64_t count_ = 0;
};

// Rows packed one after another into large blocks (large_block.h): appending
// a row costs a copy, not an allocation, and reordering moves only the
// places. A row rewritten no longer than its place (or the last one placed,
// while its block has room) stays where it is; a longer one moves to a new
// place. A row's bytes are never shared between two places.
class MemoryRowStore final : public RowStore {
 public:
  std::string_view row(std::int64_t index) const override {
    const Place& place = places_[to_size(index)];
    return {place.data, place.length};
  }
  // Inline: RowCursor appends each row kept here without a virtual call.
  void append(std::string_view image) override {
    places_.push_back(place_copy(image));
    ++count_;
  }
  // A row of `size` bytes appended, its bytes for the caller to write, all
  // of them, before the store is used again: a row made whole at once
  // needs no copy of its own. Throws EQandorError "Row too large" beyond
  // 4 GiB.
  char* append_unwritten(std::size_t size) {
    char* at = allocate(size);
    const auto length = static_cast<std::uint32_t>(size);
    places_.push_back({at, length, length});
    ++count_;
    return at;
  }
  void replace(std::int64_t index, std::string_view image) override;
  void remove(std::int64_t index) override;
  void exchange(std::int64_t index1, std::int64_t index2) override;
  void reorder(const std::vector<std::int64_t>& order) override;
  void clear() override;

 private:
  struct Place {
    char* data;
    std::uint32_t length;
    std::uint32_t capacity;
  };
  static std::size_t to_size(std::int64_t index) { return static_cast<std::size_t>(index); }
  // Room for `size` bytes. Throws EQandorError "Row too large" beyond 4 GiB.
  // Inline while the last block has room: asked for every row appended.
  char* allocate(std::size_t size) {
    if (size > free_left_) new_block(size);
    char* at = free_;
    free_ += size;
    free_left_ -= size;
    return at;
  }
  // A block with room for `size` bytes becomes the last one.
  void new_block(std::size_t size);
  // reorder() of at most kShortOrder rows, no more than there are.
  [[gnu::noinline]] void reorder_in_place(const std::vector<std::int64_t>& order);
  Place place_copy(std::string_view image) {
    char* at = allocate(image.size());
    if (!image.empty()) std::memcpy(at, image.data(), image.size());
    const auto length = static_cast<std::uint32_t>(image.size());
    return {at, length, length};
  }

  // Most results are a few rows: the first block is under 1 KB, where the
  // allocator serves and takes back memory without first sorting every
  // freed small block (as it does for larger requests and frees), and it
  // starts with the room of the first rows' places, so a short result costs
  // one allocation. The next blocks start at 64 KB and double up to the
  // huge-page size.
  static constexpr std::size_t kSmallFirstBlock = 960;
  static constexpr std::size_t kFirstPlaces = 8;
  static constexpr std::size_t kFirstPlacesBytes = kFirstPlaces * sizeof(Place);
  static constexpr std::size_t kFirstBlock = 64 << 10;
  // The longest order reorder() rewrites in place.
  static constexpr std::size_t kShortOrder = 16;

  // Declared before places_, which may hold its first bytes.
  LargeBlock first_block_;
  std::vector<LargeBlock> blocks_;  // the blocks after the first
  ChunkedArray<Place> places_;
  std::size_t next_block_ = kSmallFirstBlock;
  char* free_ = nullptr;       // the first free byte of the last block
  std::size_t free_left_ = 0;  // bytes left after it
};

// Rows appended to a temporary file at its end; only their places are kept
// in memory. A row rewritten longer moves to the end of the file unless it
// already is the last one written.
class FileRowStore final : public RowStore {
 public:
  // A new temporary file with a first mapping of `map_size` bytes.
  // Throws EQandorError "Failed to open or create file", "Failed to create
  // file mapping" or "Failed to map view of file", or platform::Exception when
  // no temporary file can be named.
  explicit FileRowStore(std::int64_t map_size);

  std::string_view row(std::int64_t index) const override;
  void append(std::string_view image) override;
  void replace(std::int64_t index, std::string_view image) override;
  void remove(std::int64_t index) override;
  void exchange(std::int64_t index1, std::int64_t index2) override;
  void reorder(const std::vector<std::int64_t>& order) override;
  // Forgets the rows; later rows are appended after the old bytes.
  void clear() override {
    places_.clear();
    count_ = 0;
  }

  const std::string& file_name() const { return file_.File().FileName(); }

 private:
  struct Place {
    std::int64_t offset;
    std::int64_t length;
  };
  Place write_at_end(std::string_view image);

  // Mutable: reading a row needs the mapping, which only writes change.
  mutable TTemporaryMapFile file_;
  std::vector<Place> places_;
};

// The one row being changed, held as a copy: a changed row is written back
// once, when another row is changed or before the store is used as a whole
// (flush), so filling a wide row costs one write, not one per value. A row
// appended is written only then, once filled. Reads of other rows look at
// the store's own bytes.
class RowCursor {
 public:
  explicit RowCursor(RowStore& store) : store_(store), memory_(dynamic_cast<MemoryRowStore*>(&store)) {}

  // The store's rows and an appended row not yet written.
  std::int64_t count() const { return store_.count() + (appended_ ? 1 : 0); }

  // The image of row `index` (0-based), as a copy. Valid until the next
  // call. REQUIRES: 0 <= index < count().
  const std::string& read(std::int64_t index);
  // The bytes of row `index`, with the changes not yet written back. Valid
  // until the next change of the cursor or the store.
  std::string_view view(std::int64_t index) const {
    return index == index_ ? std::string_view(image_) : store_.row(index);
  }
  // The row to be changed, the row taken up before written back first.
  std::string& edit(std::int64_t index);
  // Appends a blank row of `fixed_size` bytes and takes it up; the store
  // has it from the next flush on. Returns the row to change, as edit().
  std::string& append_blank(std::uint32_t fixed_size);
  // A row of `size` bytes appended straight into the store when it is in
  // memory (MemoryRowStore::append_unwritten: the caller writes all its
  // bytes at once), the row taken up before written back first; nullptr
  // for a file store, where append_blank serves.
  char* append_unwritten(std::size_t size) {
    if (memory_ == nullptr) return nullptr;
    if (changed_) flush();
    return memory_->append_unwritten(size);
  }
  // Writes a changed row back.
  void flush();
  // Writes a changed row back and forgets the copy (the store is about to
  // move or drop rows).
  void release();
  // Forgets the copy and its changes (the rows are being dropped).
  void discard();

 private:
  RowStore& store_;
  // The store when it is in memory, where appending is inline.
  MemoryRowStore* memory_;
  std::string image_;
  std::int64_t index_ = -1;
  bool changed_ = false;
  // The row taken up is appended, not yet in the store (changed_ is set).
  bool appended_ = false;
};

// A memory store, or a file store whose first mapping is `map_size` bytes.
std::unique_ptr<RowStore> make_row_store(bool in_memory, std::int64_t map_size);

}  // namespace sql
