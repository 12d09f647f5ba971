/*
 * Keeps rows as byte strings, either packed into memory blocks or written one after another to a
 * mapped temporary file, and addresses them through a list of places. Reordering, exchanging and
 * removing rows work on the places, so row bytes stay put, except that a row named twice is
 * copied. Space left behind by a removed or outgrown row is not reused while the other rows live.
 * RowCursor sits in front of a store with a copy of one row and writes it back late, so whoever
 * uses the store directly must flush, release or discard the cursor first.
 */
#include "sql/results/qdrow_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sql/base/qd_errors.h"

namespace sql {

// The check comes before any state changes, because lengths and capacities are kept in 32 bits.
// Whatever is left of the previous block is given up, as free_ moves to the new one.
void MemoryRowStore::new_block(std::size_t size) {
  if (size > UINT32_MAX) throw EQandorError("Row too large");
  if (first_block_.data() == nullptr) {
    // With 16-byte places the first block is 128 bytes of places plus at least 832 for rows, 960
    // in all; a larger first row enlarges it.
    first_block_ = LargeBlock(kFirstPlacesBytes + std::max(size, next_block_ - kFirstPlacesBytes));
    // Unless a row of no bytes already made the places' own room.
    places_.lend_room(reinterpret_cast<Place*>(first_block_.data()), kFirstPlaces);
    free_ = first_block_.data() + kFirstPlacesBytes;
    free_left_ = first_block_.size() - kFirstPlacesBytes;
  } else {
    blocks_.emplace_back(std::max(size, next_block_));
    free_ = blocks_.back().data();
    free_left_ = blocks_.back().size();
  }
  // The sizes asked for run 960 bytes, 64 KB, 128 KB and so on up to kHugeSize; a row larger than
  // the next step gets a block of its own size.
  next_block_ = next_block_ < kFirstBlock ? kFirstBlock : std::min(2 * next_block_, LargeBlock::kHugeSize);
}

void MemoryRowStore::replace(std::int64_t index, std::string_view image) {
  Place& place = places_[to_size(index)];
  const std::size_t length = image.size();
  if (length > place.capacity) {
    // The last place made grows into the free bytes that follow it.
    const std::size_t more = length - place.capacity;
    // Only the place that ends exactly at free_ can grow without running into the bytes of another
    // row.
    if (place.data + place.capacity == free_ && more <= free_left_) {
      free_ += more;
      free_left_ -= more;
      place.capacity = static_cast<std::uint32_t>(length);
    } else {
      place = place_copy(image);
      return;
    }
  }
  if (length != 0) std::memcpy(place.data, image.data(), length);
  // The capacity is left alone when a row shrinks: a 40-byte row rewritten with 25 bytes can later
  // take 38 in the same place.
  place.length = static_cast<std::uint32_t>(length);
}

void MemoryRowStore::remove(std::int64_t index) {
  places_.erase(to_size(index));
  --count_;
}

void MemoryRowStore::exchange(std::int64_t index1, std::int64_t index2) {
  std::swap(places_[to_size(index1)], places_[to_size(index2)]);
}

// Most orders are of a few rows (groups, a short result): rewritten in place
// through the stack, without a new list of places or a list of the rows
// placed, each an allocation. Out of line, so that the long orders' loop
// keeps its registers.
void MemoryRowStore::reorder_in_place(const std::vector<std::int64_t>& order) {
  Place chosen[kShortOrder];
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto before = order.begin() + static_cast<std::ptrdiff_t>(k);
    const Place& place = places_[to_size(order[k])];
    chosen[k] = std::find(order.begin(), before, order[k]) != before ? place_copy({place.data, place.length}) : place;
  }
  for (std::size_t k = 0; k < order.size(); ++k) places_[k] = chosen[k];
  places_.truncate(order.size());
  count_ = static_cast<std::int64_t>(order.size());
}

void MemoryRowStore::reorder(const std::vector<std::int64_t>& order) {
  // The second condition matters when rows repeat: three rows with an order of five entries would
  // write past the end of places_, so they take the general path.
  if (order.size() <= kShortOrder && order.size() <= places_.size()) {
    reorder_in_place(order);
    return;
  }
  ChunkedArray<Place> places;
  // A row named again gets bytes of its own, so that changing one copy
  // never changes the other.
  BlockVector<std::uint8_t> placed(places_.size(), 0);
  for (const std::int64_t index : order) {
    const Place& place = places_[to_size(index)];
    if (placed[to_size(index)]) {
      places.push_back(place_copy({place.data, place.length}));
    } else {
      placed[to_size(index)] = 1;
      places.push_back(place);
    }
  }
  places_.swap(places);
  count_ = static_cast<std::int64_t>(places_.size());
}

// The places go before first_block_ because the first of them may lie inside it. With free_ and
// free_left_ at zero, the next row that has bytes starts a small first block again.
void MemoryRowStore::clear() {
  places_.clear();
  count_ = 0;
  blocks_.clear();
  first_block_ = LargeBlock();
  next_block_ = kSmallFirstBlock;
  free_ = nullptr;
  free_left_ = 0;
}

// ------------------------------------------------------------ FileRowStore

FileRowStore::FileRowStore(std::int64_t map_size) : file_(map_size) {}

// Places hold offsets, not pointers, so they stay right when a write changes the mapping; the
// address is worked out anew on each call.
std::string_view FileRowStore::row(std::int64_t index) const {
  const Place& place = places_[static_cast<std::size_t>(index)];
  return {file_.File().Data() + place.offset, static_cast<std::size_t>(place.length)};
}

FileRowStore::Place FileRowStore::write_at_end(std::string_view image) {
  TMemMapFile& file = file_.File();
  const Place place{file.VirtualSize(), static_cast<std::int64_t>(image.size())};
  file.Seek(place.offset);
  file.Write(image.data(), place.length);
  return place;
}

void FileRowStore::append(std::string_view image) {
  places_.push_back(write_at_end(image));
  ++count_;
}

// A place here has no spare capacity recorded. A row cut from 100 bytes to 60 and then rewritten
// with 80 goes to the end of the file, unless it is the last one written.
void FileRowStore::replace(std::int64_t index, std::string_view image) {
  TMemMapFile& file = file_.File();
  Place& place = places_[static_cast<std::size_t>(index)];
  const auto length = static_cast<std::int64_t>(image.size());
  const bool last_written = place.offset + place.length == file.VirtualSize();
  if (length <= place.length || last_written) {
    file.Seek(place.offset);
    file.Write(image.data(), length);
    place.length = length;
  } else {
    place = write_at_end(image);
  }
}

void FileRowStore::remove(std::int64_t index) {
  places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(index));
  --count_;
}

void FileRowStore::exchange(std::int64_t index1, std::int64_t index2) {
  std::swap(places_[static_cast<std::size_t>(index1)], places_[static_cast<std::size_t>(index2)]);
}

void FileRowStore::reorder(const std::vector<std::int64_t>& order) {
  std::vector<Place> places;
  places.reserve(order.size());
  // A row named again is written anew: two places sharing bytes would
  // change together when one is rewritten in place.
  std::vector<std::uint8_t> placed(places_.size(), 0);
  for (const std::int64_t index : order) {
    const auto at = static_cast<std::size_t>(index);
    if (!placed[at]) {
      placed[at] = true;
      places.push_back(places_[at]);
      continue;
    }
    // The row is copied out first, because its view points into the mapping and the write may
    // change that mapping. places_ keeps the old numbering until the loop ends, so row(index)
    // still finds the old row.
    const std::string copy(row(index));
    places.push_back(write_at_end(copy));
  }
  places_ = std::move(places);
  count_ = static_cast<std::int64_t>(places_.size());
}

// --------------------------------------------------------------- RowCursor

const std::string& RowCursor::read(std::int64_t index) {
  // Asking for the row already held returns the copy with its unwritten changes. Any other row
  // makes the pending one go to the store first, as image_ is about to be overwritten.
  if (index != index_) {
    flush();
    image_.assign(store_.row(index));
    index_ = index;
  }
  return image_;
}

std::string& RowCursor::edit(std::int64_t index) {
  read(index);
  // Set after read(), whose flush may clear the flag for the row held before.
  changed_ = true;
  return image_;
}

std::string& RowCursor::append_blank(std::uint32_t fixed_size) {
  // The flush must come before count() is asked: with 5 rows stored and a sixth pending, it brings
  // the count to 6, which is the 0-based index the new row will have.
  flush();
  // The last row's memory, cleared: most rows are as long as the one before.
  if (image_.size() != fixed_size) image_.resize(fixed_size);
  // resize() zeroes only the bytes it adds, so what remains of the previous row has to be cleared
  // here.
  if (fixed_size != 0) std::memset(image_.data(), 0, fixed_size);
  index_ = store_.count();
  changed_ = true;
  appended_ = true;
  return image_;
}

void RowCursor::flush() {
  if (!changed_) return;
  if (appended_ && memory_ != nullptr) {
    memory_->append(image_);
  } else if (appended_) {
    store_.append(image_);
  } else {
    store_.replace(index_, image_);
  }
  // The flags are cleared only after the store has taken the row, so a throwing store leaves it
  // marked as changed. The copy and index_ stay, and further reads of the row need no store
  // access.
  changed_ = false;
  appended_ = false;
}

void RowCursor::release() {
  flush();
  // Once rows move, the same index may mean another row, so the copy must not be found under it.
  index_ = -1;
}

void RowCursor::discard() {
  changed_ = false;
  appended_ = false;
  index_ = -1;
}

std::unique_ptr<RowStore> make_row_store(bool in_memory, std::int64_t map_size) {
  if (in_memory) return std::make_unique<MemoryRowStore>();
  return std::make_unique<FileRowStore>(map_size);
}

}  // namespace sql
