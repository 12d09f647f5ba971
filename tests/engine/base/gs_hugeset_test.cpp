// TgsHugeSet: block growth, bit placement and the set operations, against a
// plain vector<bool> model.
#include "engine/base/gs_hugeset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace engine;

TEST(TgsHugeSet, GrowsByBlocksAndAnswersAboveTheHighestBit) {
  TgsHugeSet set;
  EXPECT_EQ(set.HighestBit(), -1);
  EXPECT_FALSE(set.BitValue(0));
  set.ChangeBit(131072, 1);
  EXPECT_EQ(set.BlockCount(), 2);
  EXPECT_EQ(set.HighestBit(), 131072);
  EXPECT_TRUE(set.BitValue(131072));
  EXPECT_FALSE(set.BitValue(131073));
  EXPECT_FALSE(set.BitValue(2000000000));
  EXPECT_EQ(set.BlockCount(), 2);
  set.ChangeBit(131072, 2);
  EXPECT_FALSE(set.BitValue(131072));
  set.ChangeBit(5, 7);  // other values leave the bit
  EXPECT_FALSE(set.BitValue(5));
  set.ChangeBit(-1, 1);
  EXPECT_EQ(set.HighestBit(), 131072);
  set.Clear();
  EXPECT_EQ(set.BlockCount(), 0);
}

TEST(TgsHugeSet, NegateLeavesNoStrayBitsAboveTheHighest) {
  TgsHugeSet set;
  set.ChangeBit(2, 1);
  set.ExtendTo(9);
  set.NegateSet();
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(set.BitValue(i), i != 2) << i;
  // Widening afterwards must not reveal the complemented tail of the block.
  set.ExtendTo(200000);
  for (int i = 10; i < 200000; i += 997) EXPECT_FALSE(set.BitValue(i)) << i;
  EXPECT_FALSE(set.BitValue(10));
  EXPECT_FALSE(set.BitValue(15));
  EXPECT_FALSE(set.BitValue(131071));
}

TEST(TgsHugeSet, SetOperationsMatchAModel) {
  std::mt19937 rng(20240601);
  SCOPED_TRACE("seed 20240601");
  for (int round = 0; round < 3; ++round) {
    TgsHugeSet a, b;
    std::vector<bool> ma(300000), mb(300000);
    const int na = 100 + static_cast<int>(rng() % 290000), nb = static_cast<int>(rng() % 290000);
    for (int i = 0; i < 2000; ++i) {
      const int x = static_cast<int>(rng() % static_cast<unsigned>(na + 1));
      const int y = static_cast<int>(rng() % static_cast<unsigned>(nb + 1));
      a.ChangeBit(x, 1), ma[x] = true;
      b.ChangeBit(y, 1), mb[y] = true;
    }
    a.ExtendTo(na);
    b.ExtendTo(nb);
    TgsHugeSet and_set, or_set, xor_set;
    and_set.ORSet(a), or_set.ORSet(a), xor_set.ORSet(a);
    and_set.ANDSet(b);
    or_set.ORSet(b);
    xor_set.XORSet(b);
    a.NegateSet();
    const int top = std::max(na, nb);
    for (int i = 0; i <= top + 10; ++i) {
      ASSERT_EQ(and_set.BitValue(i), ma[i] && mb[i]) << i;
      ASSERT_EQ(or_set.BitValue(i), ma[i] || mb[i]) << i;
      ASSERT_EQ(xor_set.BitValue(i), ma[i] != mb[i]) << i;
      ASSERT_EQ(a.BitValue(i), i <= na && !ma[i]) << i;
    }
  }
}

// The next and previous set bits against the bits set (sorted), around byte,
// word and block edges, with sparse and dense sets and bounds inside and beyond the set.
TEST(TgsHugeSet, NextAndPreviousBitsMatchAWalk) {
  const std::vector<std::vector<int>> patterns = {
      {},
      {0},
      {7, 8, 63, 64, 65},
      {131071, 131072, 262143},
      {5, 131072 + 5, 200000},
  };
  for (const std::vector<int>& bits : patterns) {
    TgsHugeSet set;
    for (int b : bits) set.ChangeBit(b, 1);
    set.ExtendTo(262200);
    const auto next = [&](int from, int last) {
      for (int b : bits)
        if (b >= from && b <= last) return b;
      return -1;
    };
    const auto prev = [&](int from, int first) {
      for (auto b = bits.rbegin(); b != bits.rend(); ++b)
        if (*b <= from && *b >= first) return *b;
      return -1;
    };
    const int points[] = {-3, 0, 1, 6, 7, 8, 9, 63, 64, 65, 66, 1000, 131070, 131071, 131072, 131073,
                          199999, 200000, 262142, 262143, 262200, 300000};
    for (int from : points) {
      for (int bound : points) {
        EXPECT_EQ(set.NextBit(from, bound), next(from, bound)) << "next " << from << ".." << bound;
        EXPECT_EQ(set.PrevBit(from, bound), prev(from, bound)) << "prev " << from << ".." << bound;
      }
    }
  }
}
