#include "sql/results/large_block.h"

#include <cstdlib>
#include <new>

#include "platform/huge_pages.h"
#include "platform/spare_blocks.h"

namespace sql {
namespace {

// Smaller blocks (a short result's first block and places) are the
// thread's spare blocks of their size.
constexpr std::size_t kKeptFrom = 1024;
static_assert(kKeptFrom <= platform::SpareBlocks::kLargest);

// Freed blocks by age, the newest last. A fixed number of entries, so that
// keeping a block never allocates (it happens in a destructor).
class KeptBlocks {
 public:
  ~KeptBlocks();

  std::size_t bytes() const { return bytes_; }
  // A kept block of exactly `size` bytes, no longer kept; nullptr if none.
  char* take(std::size_t size) noexcept {
    for (std::size_t k = count_; k-- > 0;) {
      if (blocks_[k].size != size) continue;
      char* const bytes = blocks_[k].bytes;
      drop(k);
      return bytes;
    }
    return nullptr;
  }
  // Keeps the block, freeing the oldest ones past the limits; frees it
  // instead when it is too small or too large to keep.
  void keep(char* bytes, std::size_t size) noexcept {
    if (size > LargeBlock::kKeptLimit) {
      std::free(bytes);
      return;
    }
    while (count_ == kEntries || bytes_ + size > LargeBlock::kKeptLimit) {
      std::free(blocks_[0].bytes);
      drop(0);
    }
    blocks_[count_++] = {bytes, size};
    bytes_ += size;
  }

 private:
  struct Block {
    char* bytes;
    std::size_t size;
  };
  // More than the different sizes a few results' stores and lists of places
  // grow through, so that the limit in bytes is what frees.
  static constexpr std::size_t kEntries = 64;

  void drop(std::size_t k) noexcept {
    bytes_ -= blocks_[k].size;
    for (; k + 1 < count_; ++k) blocks_[k] = blocks_[k + 1];
    --count_;
  }

  Block blocks_[kEntries];
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

// Set when the thread's kept blocks are gone: a block freed later (by an
// object that outlives them) goes straight back to the allocator.
thread_local bool kept_gone = false;
thread_local KeptBlocks kept;

KeptBlocks::~KeptBlocks() {
  for (std::size_t k = 0; k < count_; ++k) std::free(blocks_[k].bytes);
  count_ = bytes_ = 0;
  kept_gone = true;
}

char* take_kept(std::size_t size) noexcept { return kept_gone ? nullptr : kept.take(size); }

}  // namespace

LargeBlock::LargeBlock(std::size_t bytes) : bytes_(allocate(bytes)), size_(block_size(bytes)) {}

char* LargeBlock::allocate(std::size_t bytes) {
  const std::size_t size = block_size(bytes);
  if (size == 0 && bytes != 0) throw std::bad_alloc();
  if (size < kKeptFrom) return static_cast<char*>(platform::SpareBlocks::take(size));
  if (char* reused = take_kept(size)) return reused;
  if (bytes < kHugeSize) {
    auto* const data = static_cast<char*>(std::malloc(bytes));
    if (data == nullptr) throw std::bad_alloc();
    return data;
  }
  auto* const data = static_cast<char*>(std::aligned_alloc(kHugeSize, size));
  if (data == nullptr) throw std::bad_alloc();
  platform::advise_huge_pages(data, size);
  return data;
}

void LargeBlock::deallocate(char* data, std::size_t bytes) noexcept {
  if (data == nullptr) return;
  if (bytes < kKeptFrom) {
    platform::SpareBlocks::give(data, bytes);
  } else if (kept_gone) {
    std::free(data);
  } else {
    kept.keep(data, block_size(bytes));
  }
}

void LargeBlock::release() noexcept {
  deallocate(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

std::size_t LargeBlock::kept_bytes() noexcept { return kept_gone ? 0 : kept.bytes(); }

}  // namespace sql
