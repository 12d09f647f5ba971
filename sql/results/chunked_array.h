// An array of plain values kept in chunks of the huge-page size
// (large_block.h) rather than one growing buffer: past the first chunk,
// appending never moves what is stored, so a list of millions of entries is
// filled without copying it again and again into fresh memory. The first
// chunk starts small and grows, so short lists stay small.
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
  T& operator[](std::size_t index) { return chunk(index / kPerChunk)[index % kPerChunk]; }
  const T& operator[](std::size_t index) const {
    return chunk(index / kPerChunk)[index % kPerChunk];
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
    chunks_.clear();
    size_ = capacity_ = 0;
    place_next();
  }
  void swap(ChunkedArray& other) noexcept {
    chunks_.swap(other.chunks_);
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

  T* chunk(std::size_t n) const { return reinterpret_cast<T*>(chunks_[n].data()); }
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
      chunks_.emplace_back(kPerChunk * sizeof(T));
      capacity_ += kPerChunk;
      return;
    }
    // The first chunk doubles until it is whole.
    const std::size_t capacity = std::min(std::max(kFirstCapacity, 2 * capacity_), kPerChunk);
    LargeBlock bigger(capacity * sizeof(T));
    if (size_ != 0) std::memcpy(bigger.data(), chunks_[0].data(), size_ * sizeof(T));
    if (chunks_.empty()) {
      chunks_.push_back(std::move(bigger));
    } else {
      chunks_[0] = std::move(bigger);
    }
    capacity_ = capacity;
  }

  std::vector<LargeBlock> chunks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  T* next_ = nullptr;  // place_next's
  T* end_ = nullptr;
};

}  // namespace sql
