/*
 * Stores, walks, complements and merges a growable bit map held in separately allocated blocks.
 * Writers first go through ExtendTo, which allocates clear memory and only then raises
 * FHighestBit; readers clamp to FHighestBit instead, so they never touch memory that is not there.
 * FSetList, last_bytes_ and FHighestBit change together, because block_bytes derives a block's
 * size from its place in the list. Combining two sets first brings both to the same FHighestBit,
 * so the source may grow as well, though its bits stay the same.
 */
#include "engine/base/gs_hugeset.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine {

// The blocks come from realloc and calloc, so they must go back through free, not delete.
void TgsHugeSet::FreeBytes::operator()(uint8_t* bytes) const noexcept { std::free(bytes); }

void TgsHugeSet::Clear() {
  FSetList.clear();
  // A stale size here would make the next ExtendTo believe its new, still null block is large
  // enough and skip the allocation.
  last_bytes_ = 0;
  FHighestBit = -1;
}

void TgsHugeSet::grow_last(int32_t bytes) {
  Block& last = FSetList.back();
  // On failure realloc leaves the old block alone and `last` still owns it, so the set is
  // unchanged when bad_alloc is thrown. A null block, as ExtendTo adds for an empty set, is simply
  // allocated.
  auto* const grown = static_cast<uint8_t*>(std::realloc(last.get(), static_cast<size_t>(bytes)));
  if (grown == nullptr) throw std::bad_alloc();
  // After success the old pointer is already freed or reused by realloc; release drops it so that
  // reset does not free it a second time.
  static_cast<void>(last.release());
  last.reset(grown);
  // realloc leaves the added bytes undefined, and stray ones would break invariant 2.
  std::memset(grown + last_bytes_, 0, static_cast<size_t>(bytes - last_bytes_));
  last_bytes_ = bytes;
}

void TgsHugeSet::ExtendTo(int32_t Value) {
  // The blocks up to FHighestBit's are there already.
  if (Value <= FHighestBit) return;
  const size_t blocks = static_cast<size_t>(Value / kBitsPerBlock) + 1;
  if (blocks == 1) {
    // Doubling: a set filled bit by bit upwards is not copied once a line.
    const int32_t needed = (Value / 8 / kLineBytes + 1) * kLineBytes;
    if (FSetList.empty()) FSetList.emplace_back();
    // For example, bit 100 needs 64 bytes but gets 256; bit 2048 then needs 320 and gets 512,
    // twice the old size.
    if (needed > last_bytes_)
      grow_last(std::max(needed, std::min(std::max(2 * last_bytes_, kFirstBytes), kBlockBytes)));
  } else {
    // The short last block is about to stop being the last, and block_bytes counts every earlier
    // block as full, so it must grow before others are appended.
    if (!FSetList.empty() && last_bytes_ < kBlockBytes) grow_last(kBlockBytes);
    while (FSetList.size() < blocks) {
      FSetList.emplace_back(static_cast<uint8_t*>(std::calloc(1, kBlockBytes)));
      if (!FSetList.back()) {
        // Takes the null entry out again, so the list holds no block without memory after the
        // throw.
        FSetList.pop_back();
        throw std::bad_alloc();
      }
    }
    last_bytes_ = kBlockBytes;
  }
  // Raised last: if an allocation above throws, the old bound still describes memory that exists.
  FHighestBit = Value;
}

void TgsHugeSet::ChangeBit(int32_t Bit, int32_t Value) {
  if (Bit < 0) return;
  ExtendTo(Bit);
  // Bit 131080, for instance, is in block 1, byte 16385 % 16384 = 1, with mask 1.
  uint8_t& byte = block(Bit / kBitsPerBlock)[(Bit / 8) % kBlockBytes];
  const auto mask = static_cast<uint8_t>(1u << (Bit % 8));
  switch (Value) {
    case 0:
      byte = static_cast<uint8_t>(byte & ~mask);
      break;
    case 1:
      byte = static_cast<uint8_t>(byte | mask);
      break;
    case 2:
      byte = static_cast<uint8_t>(byte ^ mask);
      break;
    default:
      break;
  }
}

void TgsHugeSet::SetBits64(int32_t First, uint64_t Bits) {
  if (Bits == 0 || First < 0) return;
  // The highest set bit of Bits decides the width: First 64 with Bits 5 has 61 leading zeros and
  // widens to bit 66, not to 127.
  ExtendTo(First + 63 - std::countl_zero(Bits));
  // A block holds whole words: the 8 bytes lie in one.
  uint8_t* const bytes = block(First / kBitsPerBlock) + (First / 8) % kBlockBytes;
  // Shifting byte by byte keeps bit i at First + i whatever the byte order of the machine.
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(bytes[k] | (Bits >> (8 * k)));
}

bool TgsHugeSet::BitValue(int32_t Bit) const {
  if (Bit < 0 || Bit > FHighestBit) return false;
  const uint8_t byte = block(Bit / kBitsPerBlock)[(Bit / 8) % kBlockBytes];
  return (byte >> (Bit % 8)) & 1;
}

namespace {

// Whether the eight bytes at `at` are all clear.
bool clear_word(const uint8_t* at) {
  // Copying avoids an unaligned or aliased read; a test for zero does not depend on byte order.
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word == 0;
}

}  // namespace

int32_t TgsHugeSet::NextBit(int32_t From, int32_t Last) const {
  From = std::max(From, 0);
  Last = std::min(Last, FHighestBit);
  // The next bit mostly lies in From's own word (a filter's walk from one
  // record to the next): bit k is bit k % 8 of byte k / 8, so a word read
  // in little-endian order holds the bits in their order. The word lies in
  // the block (whole lines of From's byte are there).
  if (std::endian::native == std::endian::little && From <= Last) {
    const int32_t in_block = From % kBitsPerBlock;
    uint64_t word = 0;
    std::memcpy(&word, block(From / kBitsPerBlock) + in_block / 64 * 8, sizeof word);
    // Drops the bits below From, so the count of trailing zeros is the distance from From. With
    // From 70, bytes 8 to 15 are read and shifted by 6.
    word >>= in_block % 64;
    if (word != 0) {
      const int32_t found = From + std::countr_zero(word);
      // The lowest set bit found lies beyond Last, so no other can lie within the range. A zero
      // word instead falls through to the loop below, which starts at From again.
      return found <= Last ? found : -1;
    }
  }
  int32_t n = From;
  while (n <= Last) {
    const int32_t base = n / kBitsPerBlock * kBitsPerBlock;
    const uint8_t* const bytes = block(n / kBitsPerBlock);
    int32_t byte = (n - base) / 8;
    const unsigned first = static_cast<unsigned>(bytes[byte]) >> (n % 8);
    if (first != 0) {
      const int32_t found = n + std::countr_zero(first);
      return found <= Last ? found : -1;
    }
    // Stops at the block's end or at Last's byte, whichever comes first, which also keeps the
    // reads inside a short last block.
    const int32_t last_byte = std::min(kBlockBytes - 1, (Last - base) / 8);
    for (++byte; byte <= last_byte; ++byte) {
      if (byte % 8 == 0 && byte + 7 <= last_byte && clear_word(bytes + byte)) {
        // The loop's own increment adds the eighth byte.
        byte += 7;
        continue;
      }
      const unsigned bits = bytes[byte];
      if (bits != 0) {
        const int32_t found = base + byte * 8 + std::countr_zero(bits);
        return found <= Last ? found : -1;
      }
    }
    // Becomes the first bit of the next block, or a number above Last that ends the loop.
    n = base + (last_byte + 1) * 8;
  }
  return -1;
}

int32_t TgsHugeSet::PrevBit(int32_t From, int32_t First) const {
  First = std::max(First, 0);
  From = std::min(From, FHighestBit);
  int32_t n = From;
  while (n >= First) {
    const int32_t base = n / kBitsPerBlock * kBitsPerBlock;
    const uint8_t* const bytes = block(n / kBitsPerBlock);
    int32_t byte = (n - base) / 8;
    // Keeps bits 0 to n % 8 of the byte: for n = 10 the mask is 7. The highest one left is then
    // bit_width - 1.
    const unsigned first = bytes[byte] & ((2u << (n % 8)) - 1);
    if (first != 0) {
      const int32_t found = base + byte * 8 + std::bit_width(first) - 1;
      return found >= First ? found : -1;
    }
    // When First lies in an earlier block the difference is negative and the scan runs down to
    // byte 0.
    const int32_t first_byte = std::max(0, (First - base) / 8);
    for (--byte; byte >= first_byte; --byte) {
      if (byte % 8 == 7 && byte - 7 >= first_byte && clear_word(bytes + byte - 7)) {
        byte -= 7;
        continue;
      }
      const unsigned bits = bytes[byte];
      if (bits != 0) {
        const int32_t found = base + byte * 8 + std::bit_width(bits) - 1;
        return found >= First ? found : -1;
      }
    }
    // Steps to the last bit of the block before, or below First, which ends the loop.
    n = base + first_byte * 8 - 1;
  }
  return -1;
}

void TgsHugeSet::clear_above_highest() {
  if (FHighestBit < 0) return;
  uint8_t* const last = FSetList.back().get();
  const int32_t bit_in_block = FHighestBit % kBitsPerBlock;
  const int32_t byte = bit_in_block / 8;
  const int keep = bit_in_block % 8 + 1;  // bits kept in the last byte
  // With FHighestBit 9, byte 1 keeps 2 bits through mask 3.
  last[byte] = static_cast<uint8_t>(last[byte] & ((1u << keep) - 1));
  std::fill(last + byte + 1, last + last_bytes_, uint8_t{0});
}

void TgsHugeSet::NegateSet() {
  for (size_t i = 0; i < FSetList.size(); ++i) {
    uint8_t* const bytes = FSetList[i].get();
    for (int32_t j = 0; j < block_bytes(i); ++j) bytes[j] = static_cast<uint8_t>(~bytes[j]);
  }
  // The loop also flipped the unused bits past FHighestBit to 1; they must be cleared again for
  // invariant 2.
  clear_above_highest();
}

template <typename Combine>
void TgsHugeSet::combine(TgsHugeSet& source, Combine op) {
  // With itself as source, AND and OR change nothing and XOR clears every bit, while FHighestBit
  // stays as it was.
  if (&source == this) {
    for (size_t i = 0; i < FSetList.size(); ++i) {
      uint8_t* const bytes = FSetList[i].get();
      for (int32_t j = 0; j < block_bytes(i); ++j) bytes[j] = op(bytes[j], bytes[j]);
    }
    return;
  }
  if (FHighestBit < source.FHighestBit)
    ExtendTo(source.FHighestBit);
  else
    source.ExtendTo(FHighestBit);
  // Both now end at the same bit; a last block may hold more lines than the
  // other's, all clear in both (invariant 2), and every combination of two
  // clear bytes is clear.
  for (size_t i = 0; i < FSetList.size(); ++i) {
    uint8_t* const mine = FSetList[i].get();
    const uint8_t* const theirs = source.FSetList[i].get();
    const int32_t bytes = std::min(block_bytes(i), source.block_bytes(i));
    for (int32_t j = 0; j < bytes; ++j) mine[j] = op(mine[j], theirs[j]);
  }
}

void TgsHugeSet::ANDSet(TgsHugeSet& sourceSet) {
  combine(sourceSet, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); });
}
void TgsHugeSet::ORSet(TgsHugeSet& sourceSet) {
  combine(sourceSet, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
}
void TgsHugeSet::XORSet(TgsHugeSet& sourceSet) {
  combine(sourceSet, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
}

}  // namespace engine
