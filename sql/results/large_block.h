// Blocks of memory for the stores that hold a result's rows. A block of at
// least the huge-page size is aligned to it and advised to use huge pages
// where the system has them: filling fresh memory costs mostly its page
// faults, and a huge page takes one fault where small pages take 512.
// Smaller blocks are ordinary memory, so small results stay small.
//
// For the same reason a freed block of 1 KB or more is kept, up to
// kKeptLimit bytes in all, for the next block of its size: a statement run
// again fills the blocks its last result left instead of memory the
// allocator has given back to the system and must fault in anew. A smaller
// block is one of the thread's spare blocks (platform/spare_blocks.h).
//
// Main thread only (like the stores that use them); each thread keeps its
// own freed blocks and gives them back when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace sql {

class LargeBlock {
 public:
  static constexpr std::size_t kHugeSize = std::size_t{2} << 20;
  // The freed blocks a thread keeps, in bytes. Keeping costs memory the
  // system could use elsewhere, so only enough for a large result of the
  // console (a few hundred thousand rows) to be refilled without faults;
  // larger results are rare, and their blocks beyond it are freed as before.
  // A block larger than the limit is never kept; the oldest kept ones make
  // room for a newer one.
  static constexpr std::size_t kKeptLimit = std::size_t{32} << 20;

  LargeBlock() = default;
  // `bytes` bytes, uninitialised (they may hold an earlier block's bytes);
  // from kHugeSize up, rounded up to a multiple of it. Throws std::bad_alloc.
  explicit LargeBlock(std::size_t bytes);
  LargeBlock(LargeBlock&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  LargeBlock& operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = std::exchange(other.bytes_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~LargeBlock() { release(); }

  char* data() const { return bytes_; }
  std::size_t size() const { return size_; }

  // The bytes of the freed blocks this thread keeps.
  static std::size_t kept_bytes() noexcept;

  // A block's bytes without a LargeBlock to own them, for BlockAllocator:
  // `bytes` bytes as the constructor makes them; each given back once with
  // the same `bytes`.
  static char* allocate(std::size_t bytes);
  static void deallocate(char* data, std::size_t bytes) noexcept;

 private:
  // The size of the block made for `bytes` bytes; 0 when too large.
  static std::size_t block_size(std::size_t bytes) noexcept {
    return bytes < kHugeSize
               ? bytes
               : (bytes + kHugeSize - 1 < bytes ? 0
                                                : (bytes + kHugeSize - 1) / kHugeSize * kHugeSize);
  }
  // Keeps the bytes for a later block or frees them.
  void release() noexcept;

  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// For the vectors of a row each that a statement makes and drops (a sort's
// entries, the rows' views): past the huge-page size their memory is made
// as a LargeBlock's, so filling a million entries takes a few faults instead
// of thousands, and the next statement may refill the same blocks.
template <class T>
class BlockAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t));

 public:
  using value_type = T;

  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return reinterpret_cast<T*>(LargeBlock::allocate(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept {
    LargeBlock::deallocate(reinterpret_cast<char*>(data), n * sizeof(T));
  }

  template <class U>
  bool operator==(const BlockAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using BlockVector = std::vector<T, BlockAllocator<T>>;

}  // namespace sql
