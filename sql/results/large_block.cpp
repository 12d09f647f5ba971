#include "sql/results/large_block.h"

#include <cstdlib>
#include <new>

#include "platform/huge_pages.h"

namespace sql {

LargeBlock::LargeBlock(std::size_t bytes) {
  if (bytes < kHugeSize) {
    bytes_.reset(static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes)));
    if (!bytes_) throw std::bad_alloc();
    size_ = bytes;
    return;
  }
  const std::size_t size = (bytes + kHugeSize - 1) / kHugeSize * kHugeSize;
  if (size < bytes) throw std::bad_alloc();
  bytes_.reset(static_cast<char*>(std::aligned_alloc(kHugeSize, size)));
  if (!bytes_) throw std::bad_alloc();
  size_ = size;
  platform::advise_huge_pages(bytes_.get(), size);
}

void LargeBlock::Free::operator()(char* bytes) const noexcept { std::free(bytes); }

}  // namespace sql
