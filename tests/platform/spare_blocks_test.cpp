#include "platform/spare_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::SpareBlocks;

// A block given back serves the next take of its step once, and no take of
// another step; sizes past the largest (and 0) are never kept.
TEST(SpareBlocks, ABlockGivenBackServesTheNextTakeOfItsStepOnce) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{232},
                                 std::size_t{1032}, SpareBlocks::kLargest}) {
    SCOPED_TRACE(size);
    void* const freed = SpareBlocks::take(size);
    std::memset(freed, 0x5a, size);
    SpareBlocks::give(freed, size);
    // Another size of the same step finds it; a larger step does not.
    const std::size_t same_step =
        (size + SpareBlocks::kStep - 1) / SpareBlocks::kStep * SpareBlocks::kStep;
    void* const larger = SpareBlocks::take(same_step + 1);
    void* const again = SpareBlocks::take(same_step);
    void* const other = SpareBlocks::take(size);
    EXPECT_NE(larger, freed);
    EXPECT_EQ(again, freed);
    EXPECT_NE(other, freed);
    SpareBlocks::give(other, size);
    SpareBlocks::give(again, same_step);
    SpareBlocks::give(larger, same_step + 1);
  }
  for (const std::size_t size : {std::size_t{0}, SpareBlocks::kLargest + 1, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    const std::size_t kept = SpareBlocks::kept_blocks();
    SpareBlocks::give(SpareBlocks::take(size), size);
    EXPECT_EQ(SpareBlocks::kept_blocks(), kept);
  }
  SpareBlocks::give(nullptr, 64);
}

// At most kKeptOfEachSize blocks of a step are kept, the rest freed; each
// thread keeps its own, given back when it ends (the leak check finds one
// that is not).
TEST(SpareBlocks, KeepsAFewOfEachSizeOnEachThread) {
  constexpr std::size_t kSize = 720;
  std::vector<void*> blocks;
  for (std::size_t k = 0; k < SpareBlocks::kKeptOfEachSize + 4; ++k)
    blocks.push_back(SpareBlocks::take(kSize));
  const std::size_t before = SpareBlocks::kept_blocks();
  for (void* block : blocks) SpareBlocks::give(block, kSize);
  EXPECT_EQ(SpareBlocks::kept_blocks(), before + SpareBlocks::kKeptOfEachSize);
  std::thread([] {
    EXPECT_EQ(SpareBlocks::kept_blocks(), 0u);
    SpareBlocks::give(SpareBlocks::take(kSize), kSize);
    SpareBlocks::give(SpareBlocks::take(40), 40);
    EXPECT_EQ(SpareBlocks::kept_blocks(), 2u);
  }).join();
  EXPECT_EQ(SpareBlocks::kept_blocks(), before + SpareBlocks::kKeptOfEachSize);
}

// Objects of classes made from spare blocks, destroyed through their base
// (the block goes back by the derived class's size), made again in turn
// and side by side: each keeps its own values.
struct Node : platform::MadeFromSpareBlocks {
  explicit Node(int v) : value(v) {}
  virtual ~Node() = default;
  virtual int sum() const { return value; }
  int value;
};
struct WideNode final : Node {
  explicit WideNode(int v) : Node(v), text(std::string(40, static_cast<char>('a' + v % 26))) {
    for (int& w : wide) w = v;
  }
  int sum() const override {
    int s = value + static_cast<int>(text.size());
    for (const int w : wide) s += w;
    return s;
  }
  int wide[100];
  std::string text;
};

TEST(SpareBlocks, ObjectsMadeInTurnOrSideBySideKeepTheirOwnValues) {
  for (int round = 0; round < 4; ++round) {
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 24; ++i) {
      if (i % 3 == 0) {
        nodes.push_back(std::make_unique<WideNode>(i + round));
      } else {
        nodes.push_back(std::make_unique<Node>(i + round));
      }
    }
    for (int i = 0; i < 24; ++i) {
      const int v = i + round;
      EXPECT_EQ(nodes[static_cast<std::size_t>(i)]->sum(), i % 3 == 0 ? v * 101 + 40 : v) << i;
    }
    // Half of them go and come back as the other class.
    for (int i = 0; i < 24; i += 2) {
      const int v = i + round;
      nodes[static_cast<std::size_t>(i)].reset();
      nodes[static_cast<std::size_t>(i)] =
          i % 3 == 0 ? std::make_unique<Node>(v)
                     : std::unique_ptr<Node>(std::make_unique<WideNode>(v));
    }
    for (int i = 0; i < 24; ++i) {
      const int v = i + round;
      const bool wide = (i % 2 == 0) != (i % 3 == 0);
      EXPECT_EQ(nodes[static_cast<std::size_t>(i)]->sum(), wide ? v * 101 + 40 : v) << i;
    }
  }
}

}  // namespace
