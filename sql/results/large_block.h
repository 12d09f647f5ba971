// Blocks of memory for the stores that hold a result's rows. A block of at
// least the huge-page size is aligned to it and advised to use huge pages
// where the system has them: filling fresh memory costs mostly its page
// faults, and a huge page takes one fault where small pages take 512.
// Smaller blocks are ordinary memory, so small results stay small.
//
// Main thread only (like the stores that use them).
#pragma once

#include <cstddef>
#include <memory>

namespace sql {

class LargeBlock {
 public:
  static constexpr std::size_t kHugeSize = std::size_t{2} << 20;

  LargeBlock() = default;
  // `bytes` bytes, uninitialised; from kHugeSize up, rounded up to a
  // multiple of it. Throws std::bad_alloc.
  explicit LargeBlock(std::size_t bytes);

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* bytes) const noexcept;
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace sql
