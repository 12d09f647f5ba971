#include "sql/results/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
#include <vector>

namespace {

using sql::LargeBlock;

// A freed block is handed to the next block of its size, never to two at
// once; a small block is a spare block of the thread, handed again too.
TEST(LargeBlock, AFreedBlockServesTheNextOfItsSizeOnce) {
  for (const std::size_t size : {std::size_t{100000}, LargeBlock::kHugeSize}) {
    SCOPED_TRACE(size);
    char* freed = nullptr;
    {
      LargeBlock block(size);
      freed = block.data();
    }
    LargeBlock again(size);
    LargeBlock other(size);
    EXPECT_EQ(again.data(), freed);
    EXPECT_NE(other.data(), freed);
    EXPECT_EQ(again.size(), size);
  }
  const std::size_t before = LargeBlock::kept_bytes();
  char* small_freed = nullptr;
  {
    LargeBlock small(960);
    small_freed = small.data();
  }
  EXPECT_EQ(LargeBlock::kept_bytes(), before);
  LargeBlock small_again(960);
  EXPECT_EQ(small_again.data(), small_freed);
}

// Freed blocks beyond the limit go back: the oldest first, and one larger
// than the limit at once. A block too large to make throws and takes none.
TEST(LargeBlock, KeepsNoMoreThanTheLimit) {
  {
    std::vector<LargeBlock> blocks;
    for (std::size_t k = 0; k < LargeBlock::kKeptLimit / LargeBlock::kHugeSize + 8; ++k)
      blocks.emplace_back(3 << 20);
  }
  EXPECT_LE(LargeBlock::kept_bytes(), LargeBlock::kKeptLimit);
  EXPECT_GT(LargeBlock::kept_bytes(), LargeBlock::kKeptLimit - (4 << 20));
  const std::size_t full = LargeBlock::kept_bytes();
  { LargeBlock huge(LargeBlock::kKeptLimit + 1); }
  EXPECT_EQ(LargeBlock::kept_bytes(), full);
  EXPECT_THROW(LargeBlock(SIZE_MAX - 1), std::bad_alloc);
  EXPECT_EQ(LargeBlock::kept_bytes(), full);
  // Each thread keeps its own, given back when it ends.
  std::thread([] {
    EXPECT_EQ(LargeBlock::kept_bytes(), 0u);
    { LargeBlock block(1 << 20); }
    EXPECT_EQ(LargeBlock::kept_bytes(), std::size_t{1} << 20);
  }).join();
  EXPECT_EQ(LargeBlock::kept_bytes(), full);
}

// A vector through the blocks grows past the huge-page size and back into
// kept blocks: each holds its own values, and a block handed again is one
// of the size asked (asan finds a shorter one).
TEST(BlockVector, GrowsIntoFreshAndKeptBlocksAlike) {
  constexpr std::int64_t kCount = 1'000'000;
  for (int round = 0; round < 3; ++round) {
    sql::BlockVector<std::int64_t> held;
    for (std::int64_t i = 0; i < kCount; ++i) held.push_back(i * 3 + round);
    sql::BlockVector<std::int64_t> other(static_cast<std::size_t>(kCount / 2), -round);
    other.resize(static_cast<std::size_t>(kCount), 7);
    for (std::int64_t i = 0; i < kCount; ++i)
      ASSERT_EQ(held[static_cast<std::size_t>(i)], i * 3 + round) << i;
    EXPECT_EQ(other.front(), -round);
    EXPECT_EQ(other.back(), 7);
  }
}

}  // namespace
