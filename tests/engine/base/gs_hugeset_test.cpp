// TgsHugeSet: block growth, bit placement and the set operations, against a
// plain vector<bool> model.
#include "engine/base/gs_hugeset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace engine;

// A block covers 131072 bits, so bit 131072 is the first of the second block and setting it brings
// the block count to two.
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
  // The value 2 flips the bit, here from 1 to 0. HighestBit stays at 131072 afterwards, since it
  // marks how far the set reaches and not the highest bit that is 1.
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
  // Widens the set to bits 0 to 9 without setting any, which fixes the range that NegateSet flips.
  set.ExtendTo(9);
  set.NegateSet();
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(set.BitValue(i), i != 2) << i;
  // Widening afterwards must not reveal the complemented tail of the block.
  set.ExtendTo(200000);
  for (int i = 10; i < 200000; i += 997) EXPECT_FALSE(set.BitValue(i)) << i;
  // 10 and 15 lie just above the old top, in the same byte as bit 9, and 131071 is the last bit of
  // the first block.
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
    // na lies between 100 and 290099, so reading 10 bits past the larger top stays inside the
    // 300000 entries of the models; nb may be 0.
    const int na = 100 + static_cast<int>(rng() % 290000), nb = static_cast<int>(rng() % 290000);
    for (int i = 0; i < 2000; ++i) {
      const int x = static_cast<int>(rng() % static_cast<unsigned>(na + 1));
      const int y = static_cast<int>(rng() % static_cast<unsigned>(nb + 1));
      a.ChangeBit(x, 1), ma[x] = true;
      b.ChangeBit(y, 1), mb[y] = true;
    }
    // The random bits may miss na and nb, yet NegateSet and the comparison below depend on these
    // exact tops.
    a.ExtendTo(na);
    b.ExtendTo(nb);
    TgsHugeSet and_set, or_set, xor_set;
    // ORing into an empty set serves as a copy, taken before a is negated below.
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
    // The third block starts at 262144, so with every pattern, even the empty one, the set ends
    // inside it, and the point 300000 lies beyond the set.
    set.ExtendTo(262200);
    // Both bounds are inclusive, and a bound on the wrong side of from gives -1, as no bit can
    // pass both tests.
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

// Sets of one block hold only the lines their highest bit needs and grow
// by doubling: sets built in different ways (bit by bit upwards, a word at
// the edge of a line, widened at once, at random, past the first block)
// must read, negate, walk and combine with each other as the model does,
// their last blocks holding different numbers of lines.
TEST(TgsHugeSet, SetsGrownInDifferentWaysMatchAModel) {
  // 128 bits past the block edge at 131072, which leaves room for bit 131077, the highest that
  // build sets.
  static constexpr int kTop = 131200;
  struct Built {
    TgsHugeSet set;
    std::vector<bool> model = std::vector<bool>(kTop);
    int highest = -1;
    void change(int bit, int value) {
      set.ChangeBit(bit, value);
      model[bit] = value == 1 ? true : value == 0 ? false : !model[bit];
      // The top moves up even when the value clears the bit, and it never moves down.
      highest = std::max(highest, bit);
    }
    void word(int first, uint64_t bits) {
      set.SetBits64(first, bits);
      // Only one bits count: the word written at 1984 sets bits 1984 and 2047 and puts the top at
      // 2047, while its zero bits clear nothing.
      for (int i = 0; i < 64; ++i)
        if ((bits >> i) & 1) model[first + i] = true, highest = std::max(highest, first + i);
    }
    void extend(int to) {
      set.ExtendTo(to);
      highest = std::max(highest, to);
    }
  };
  const char* const names[] = {"upwards bit by bit", "words at a line's edge", "widened at once", "at random",
                               "past the first block", "one line, no bit", "empty"};
  const auto build = [](int kind, Built& b) {
    // The fixed seed makes each call for a kind yield the same set, so a kind combined with itself
    // meets an equal partner.
    std::mt19937 rng(20261214);
    switch (kind) {
      case 0:
        for (int bit = 0; bit <= 3000; bit += 7) b.change(bit, 1);
        break;
      case 1:
        b.word(1984, 0x8000000000000001u);
        b.word(2048, 0x3u);
        b.word(0, 0xF0u);
        break;
      case 2:
        b.extend(5000);
        b.change(4999, 1);
        b.change(3, 1);
        break;
      case 3:
        for (int i = 0; i < 400; ++i) b.change(static_cast<int>(rng() % 20000), static_cast<int>(rng() % 3));
        break;
      case 4:
        b.change(100, 1);
        b.change(131072 + 5, 1);
        break;
      case 5:
        b.extend(63);
        break;
      default:
        break;
    }
  };
  // A failed ASSERT leaves only this lambda, so the loops that call it carry on with the next
  // case.
  const auto check = [](const TgsHugeSet& set, const std::vector<bool>& model, int highest) {
    ASSERT_EQ(set.HighestBit(), highest);
    // Reads up to 999 bits past the top to catch stray ones, but stops at the end of the model.
    for (int i = 0; i < std::min(kTop, highest + 1000); ++i) ASSERT_EQ(set.BitValue(i), model[i]) << i;
    for (int from : {0, 1, 63, 64, 2047, 2048, 4999, 5000, 19999, 131071, 131077}) {
      int next = -1, prev = -1;
      for (int i = from; i < kTop && next < 0; ++i)
        if (model[i]) next = i;
      for (int i = std::min(from, kTop - 1); i >= 0 && prev < 0; --i)
        if (model[i]) prev = i;
      ASSERT_EQ(set.NextBit(from, kTop), next) << "next from " << from;
      ASSERT_EQ(set.PrevBit(from, 0), prev) << "prev from " << from;
    }
  };
  constexpr int kKinds = 7;
  for (int a = 0; a < kKinds; ++a) {
    SCOPED_TRACE(names[a]);
    Built one;
    build(a, one);
    check(one.set, one.model, one.highest);
    one.set.NegateSet();
    // Only bits up to the top flip; for the empty set the top is -1, so nothing changes.
    for (int i = 0; i <= one.highest; ++i) one.model[i] = !one.model[i];
    SCOPED_TRACE("negated");
    check(one.set, one.model, one.highest);
  }
  for (int a = 0; a < kKinds; ++a) {
    for (int b = 0; b < kKinds; ++b) {
      SCOPED_TRACE(std::string(names[a]) + " with " + names[b]);
      for (int op = 0; op < 3; ++op) {
        // Built anew for each operation, because the operation overwrites the left-hand set.
        Built mine, theirs;
        build(a, mine);
        build(b, theirs);
        std::vector<bool> model(kTop);
        for (int i = 0; i < kTop; ++i) {
          const bool x = mine.model[i], y = theirs.model[i];
          model[i] = op == 0 ? x && y : op == 1 ? x || y : x != y;
        }
        if (op == 0) mine.set.ANDSet(theirs.set);
        if (op == 1) mine.set.ORSet(theirs.set);
        if (op == 2) mine.set.XORSet(theirs.set);
        SCOPED_TRACE("op " + std::to_string(op));
        // Even AND keeps the wider of the two reaches: the one-line set combined with the empty
        // one still has its top at 63.
        check(mine.set, model, std::max(mine.highest, theirs.highest));
      }
    }
  }
}
