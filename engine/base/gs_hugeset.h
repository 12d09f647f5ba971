// TgsHugeSet: a bit set over record numbers, kept for the fast filter.
// Bit n lives in block n / 131072, byte (n / 8) % 16384, bit value
// 1 << (n % 8). Blocks of 16384 bytes are allocated zero-filled, only up to
// the highest bit used. A set of one block holds only whole 64-byte lines of
// it, from 256 bytes up, doubling as the set widens: the set of a small
// table's records is not a 16 KB clear.
//
// Invariants:
//  1. FHighestBit is the highest bit number ever set or asked for (-1 when
//     empty); the block of FHighestBit exists and holds the 64-byte line of
//     its byte.
//  2. No bit above FHighestBit is ever set, so the set operations never see
//     stray bits.
//  3. Every block but the last holds kBlockBytes bytes; the last holds
//     last_bytes_, a multiple of 64 (kBlockBytes when there are several).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class TgsHugeSet {
 public:
  static constexpr int32_t kBlockBytes = 16384;
  static constexpr int32_t kBitsPerBlock = kBlockBytes * 8;

  TgsHugeSet() = default;

  // Frees every block; FHighestBit -1.
  void Clear();
  // Allocates blocks up to the one of bit Value and raises FHighestBit to it;
  // negative values do nothing.
  void ExtendTo(int32_t Value);
  // Value 0 clears, 1 sets, 2 toggles the bit; other values leave it. The set
  // widens to Bit in every case. Negative bits do nothing.
  void ChangeBit(int32_t Bit, int32_t Value);
  // Sets the bits First .. First + 63 whose bits are set in Bits (bit i of
  // Bits is bit First + i), widening to the highest of them; First is a
  // multiple of 64 and not negative. The set a scan builds is written a word
  // at a time.
  void SetBits64(int32_t First, uint64_t Bits);
  // False above FHighestBit (no block is touched) and for negative bits.
  bool BitValue(int32_t Bit) const;
  // The lowest set bit from From to Last, the highest from From down to
  // First; -1 when there is none. Clear stretches are passed a word at a
  // time (a filter's walk to its next record).
  int32_t NextBit(int32_t From, int32_t Last) const;
  int32_t PrevBit(int32_t From, int32_t First) const;
  // Complements bits 0 .. FHighestBit.
  void NegateSet();
  // Widen the lower of the two sets to the other's FHighestBit (the source
  // too), then combine byte by byte into this set.
  void ANDSet(TgsHugeSet& sourceSet);
  void ORSet(TgsHugeSet& sourceSet);
  void XORSet(TgsHugeSet& sourceSet);

  int32_t HighestBit() const { return FHighestBit; }
  int32_t BlockCount() const { return static_cast<int32_t>(FSetList.size()); }

 private:
  struct FreeBytes {
    void operator()(uint8_t* bytes) const noexcept;
  };
  using Block = std::unique_ptr<uint8_t, FreeBytes>;
  static constexpr int32_t kLineBytes = 64;
  static constexpr int32_t kFirstBytes = 256;

  uint8_t* block(int32_t n) const { return FSetList[static_cast<size_t>(n)].get(); }
  int32_t block_bytes(size_t n) const { return n + 1 == FSetList.size() ? last_bytes_ : kBlockBytes; }
  // The last block holds `bytes` bytes, the new ones clear.
  void grow_last(int32_t bytes);
  template <typename Combine>
  void combine(TgsHugeSet& source, Combine op);
  void clear_above_highest();

  std::vector<Block> FSetList;
  int32_t last_bytes_ = 0;
  int32_t FHighestBit = -1;
};

}  // namespace engine
