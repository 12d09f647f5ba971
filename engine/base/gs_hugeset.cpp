#include "engine/base/gs_hugeset.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine {

void TgsHugeSet::Clear() {
  FSetList.clear();
  FHighestBit = -1;
}

void TgsHugeSet::ExtendTo(int32_t Value) {
  // The blocks up to FHighestBit's are there already.
  if (Value <= FHighestBit) return;
  const size_t blocks = static_cast<size_t>(Value / kBitsPerBlock) + 1;
  while (FSetList.size() < blocks) FSetList.push_back(std::make_unique<Block>());
  FHighestBit = std::max(FHighestBit, Value);
}

void TgsHugeSet::ChangeBit(int32_t Bit, int32_t Value) {
  if (Bit < 0) return;
  ExtendTo(Bit);
  uint8_t& byte = (*FSetList[static_cast<size_t>(Bit / kBitsPerBlock)])[(Bit / 8) % kBlockBytes];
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
  ExtendTo(First + 63 - std::countl_zero(Bits));
  // A block holds whole words: the 8 bytes lie in one.
  uint8_t* const bytes = FSetList[static_cast<size_t>(First / kBitsPerBlock)]->data() + (First / 8) % kBlockBytes;
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(bytes[k] | (Bits >> (8 * k)));
}

bool TgsHugeSet::BitValue(int32_t Bit) const {
  if (Bit < 0 || Bit > FHighestBit) return false;
  const uint8_t byte =
      (*FSetList[static_cast<size_t>(Bit / kBitsPerBlock)])[(Bit / 8) % kBlockBytes];
  return (byte >> (Bit % 8)) & 1;
}

namespace {

// Whether the eight bytes at `at` are all clear.
bool clear_word(const uint8_t* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word == 0;
}

}  // namespace

int32_t TgsHugeSet::NextBit(int32_t From, int32_t Last) const {
  From = std::max(From, 0);
  Last = std::min(Last, FHighestBit);
  int32_t n = From;
  while (n <= Last) {
    const int32_t base = n / kBitsPerBlock * kBitsPerBlock;
    const Block& block = *FSetList[static_cast<size_t>(n / kBitsPerBlock)];
    int32_t byte = (n - base) / 8;
    const unsigned first = static_cast<unsigned>(block[static_cast<size_t>(byte)]) >> (n % 8);
    if (first != 0) {
      const int32_t found = n + std::countr_zero(first);
      return found <= Last ? found : -1;
    }
    const int32_t last_byte = std::min(kBlockBytes - 1, (Last - base) / 8);
    for (++byte; byte <= last_byte; ++byte) {
      if (byte % 8 == 0 && byte + 7 <= last_byte && clear_word(block.data() + byte)) {
        byte += 7;
        continue;
      }
      const unsigned bits = block[static_cast<size_t>(byte)];
      if (bits != 0) {
        const int32_t found = base + byte * 8 + std::countr_zero(bits);
        return found <= Last ? found : -1;
      }
    }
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
    const Block& block = *FSetList[static_cast<size_t>(n / kBitsPerBlock)];
    int32_t byte = (n - base) / 8;
    const unsigned first = block[static_cast<size_t>(byte)] & ((2u << (n % 8)) - 1);
    if (first != 0) {
      const int32_t found = base + byte * 8 + std::bit_width(first) - 1;
      return found >= First ? found : -1;
    }
    const int32_t first_byte = std::max(0, (First - base) / 8);
    for (--byte; byte >= first_byte; --byte) {
      if (byte % 8 == 7 && byte - 7 >= first_byte && clear_word(block.data() + byte - 7)) {
        byte -= 7;
        continue;
      }
      const unsigned bits = block[static_cast<size_t>(byte)];
      if (bits != 0) {
        const int32_t found = base + byte * 8 + std::bit_width(bits) - 1;
        return found >= First ? found : -1;
      }
    }
    n = base + first_byte * 8 - 1;
  }
  return -1;
}

void TgsHugeSet::clear_above_highest() {
  if (FHighestBit < 0) return;
  Block& last = *FSetList.back();
  const int32_t bit_in_block = FHighestBit % kBitsPerBlock;
  const int32_t byte = bit_in_block / 8;
  const int keep = bit_in_block % 8 + 1;  // bits kept in the last byte
  last[byte] = static_cast<uint8_t>(last[byte] & ((1u << keep) - 1));
  std::fill(last.begin() + byte + 1, last.end(), uint8_t{0});
}

void TgsHugeSet::NegateSet() {
  for (auto& block : FSetList)
    for (uint8_t& b : *block) b = static_cast<uint8_t>(~b);
  clear_above_highest();
}

template <typename Combine>
void TgsHugeSet::combine(TgsHugeSet& source, Combine op) {
  if (&source == this) {
    for (auto& block : FSetList)
      for (uint8_t& b : *block) b = op(b, b);
    return;
  }
  if (FHighestBit < source.FHighestBit)
    ExtendTo(source.FHighestBit);
  else
    source.ExtendTo(FHighestBit);
  for (size_t i = 0; i < FSetList.size(); ++i) {
    Block& mine = *FSetList[i];
    const Block& theirs = *source.FSetList[i];
    for (int32_t j = 0; j < kBlockBytes; ++j) mine[j] = op(mine[j], theirs[j]);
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
