// Memory for the small objects a statement makes once and drops at its end
// (its parser, its bindings, its result set, its expression nodes, its
// fields): a freed block of up to kLargest bytes is kept on the thread, a
// few of each size in steps of 16 bytes, and handed to the next object of
// its size. A query is made, run and destroyed for every statement, and
// each of those objects cost an allocation and a free of the general
// allocator (~150 instructions together) where a kept block costs ~15.
//
// Blocks are ordinary memory of ::operator new: an object made from a kept
// block may be freed anywhere, on any thread. Each thread keeps at most
// kKeptLimit bytes and gives them back when it ends; a block freed after
// that goes straight back to the allocator. Under AddressSanitizer a kept
// block is poisoned until it is handed out again, so that a read through a
// stale pointer still fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

class SpareBlocks {
 public:
  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kLargest = 2048;
  // Blocks kept of each size, and bytes kept in all, on a thread.
  static constexpr std::size_t kKeptOfEachSize = 8;
  static constexpr std::size_t kKeptLimit = std::size_t{256} << 10;

  // `bytes` bytes, uninitialised (an earlier object's bytes, maybe), as
  // ::operator new makes them. Throws std::bad_alloc.
  static void* take(std::size_t bytes);
  // Gives back a block from take() of the same `bytes` (or of another size
  // of its step: 20 and 30 bytes are one step); nullptr does nothing. Keeps
  // it for the next take or frees it.
  static void give(void* block, std::size_t bytes) noexcept;

  // The blocks this thread keeps (for tests).
  static std::size_t kept_blocks() noexcept;
};

// A base that makes each object of a class (and of the classes derived from
// it) from SpareBlocks. For classes made and destroyed once or a few times a
// statement; arrays (new[]) are not covered.
struct MadeFromSpareBlocks {
  static void* operator new(std::size_t bytes) { return SpareBlocks::take(bytes); }
  static void operator delete(void* block, std::size_t bytes) noexcept {
    SpareBlocks::give(block, bytes);
  }
};

// The same for the storage of a container a statement makes and drops (the
// list of a dataset's fields, a result's columns). Storage past kLargest
// bytes comes from ::operator new as ever.
template <class T>
class SpareAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t));

 public:
  using value_type = T;

  SpareAllocator() = default;
  template <class U>
  SpareAllocator(const SpareAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(SpareBlocks::take(n * sizeof(T)));
  }
  void deallocate(T* data, std::size_t n) noexcept { SpareBlocks::give(data, n * sizeof(T)); }

  template <class U>
  bool operator==(const SpareAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace platform
