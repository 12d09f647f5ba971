// An array of plain values kept in chunks of the huge-page size
// (large_block.h) rather than one growing buffer: past the first chunk,
// appending never moves what is stored, so a list of millions of entries is
// filled without copying it again and again into fresh memory. The first
// chunk starts small and grows, so short lists stay small; its first room
// may be lent by the owner (lend_room), so a short list costs no allocation
// of its own.
//
// Elements are addressed 0-based; T must be trivially copyable. Main thread
// only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "sql/results/large_block.h"

namespace sql {

template <class T>
class ChunkedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr std::size_t kPerChunk = LargeBlock::kHugeSize / sizeof(T);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // REQUIRES: index < size().
  T& operator[](std::size_t index) {
    return index < kPerChunk ? first_[index] : chunk(index / kPerChunk)[index % kPerChunk];
  }
  const T& operator[](std::size_t index) const {
    return index < kPerChunk ? first_[index] : chunk(index / kPerChunk)[index % kPerChunk];
  }
  // The first `capacity` values go to `room`, the caller's memory, until
  // the array outgrows it (they are then copied out) or is cleared; the
  // array never frees it. Does nothing when the array has room already.
  // REQUIRES: `room` is aligned for T and stays valid while the array (or
  // the one it was swapped with) holds it.
  void lend_room(T* room, std::size_t capacity) {
    if (capacity_ != 0 || capacity == 0) return;
    first_ = room;
    capacity_ = std::min(capacity, kPerChunk);
    place_next();
  }
  // Inline: a store appends a value for every row it keeps.
  void push_back(const T& value) {
    if (next_ == end_) make_room();
    *next_++ = value;
    ++size_;
  }
  // Removes one element; those after it move down by one.
  // REQUIRES: index < size().
  void erase(std::size_t index) {
    for (std::size_t i = index; i + 1 < size_; ++i) (*this)[i] = (*this)[i + 1];
    --size_;
    place_next();
  }
  // Keeps the first `count` elements; the room after them stays.
  // REQUIRES: count <= size().
  void truncate(std::size_t count) {
    size_ = count;
    place_next();
  }
  void clear() {
    more_.clear();
    own_first_ = LargeBlock();
    first_ = nullptr;
    size_ = capacity_ = 0;
    place_next();
  }
  void swap(ChunkedArray& other) noexcept {
    std::swap(first_, other.first_);
    std::swap(own_first_, other.own_first_);
    more_.swap(other.more_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(next_, other.next_);
    std::swap(end_, other.end_);
  }

 private:
  // The first chunk's first size stays under 1 KB, where the allocator
  // serves without first sorting every freed small block: most lists are
  // short.
  static constexpr std::size_t kFirstCapacity = std::max<std::size_t>(1, 960 / sizeof(T));

  T* chunk(std::size_t n) const { return n == 0 ? first_ : reinterpret_cast<T*>(more_[n - 1].data()); }
  // The slot of element size() and the end of its chunk's room; both null
  // when there is no room. A chunk that erase emptied keeps its room.
  void place_next() {
    if (size_ == capacity_) {
      next_ = end_ = nullptr;
      return;
    }
    const std::size_t n = size_ / kPerChunk;
    T* const first = chunk(n);
    next_ = first + size_ % kPerChunk;
    end_ = first + std::min(capacity_ - n * kPerChunk, kPerChunk);
  }
  void make_room() {
    if (size_ == capacity_) grow();
    place_next();
  }
  void grow() {
    if (capacity_ >= kPerChunk) {
      more_.emplace_back(kPerChunk * sizeof(T));
      capacity_ += kPerChunk;
      return;
    }
    // The first chunk doubles until it is whole.
    const std::size_t capacity = std::min(std::max(kFirstCapacity, 2 * capacity_), kPerChunk);
    LargeBlock bigger(capacity * sizeof(T));
    if (size_ != 0) std::memcpy(bigger.data(), first_, size_ * sizeof(T));
    own_first_ = std::move(bigger);
    first_ = reinterpret_cast<T*>(own_first_.data());
    capacity_ = capacity;
  }

  // Chunk 0 apart from the others: a short list needs no list of chunks.
  T* first_ = nullptr;    // own_first_'s bytes or the room lent
  LargeBlock own_first_;
  std::vector<LargeBlock> more_;  // chunks 1, 2, ...
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  T* next_ = nullptr;  // place_next's
  T* end_ = nullptr;
};

}  // namespace sql
