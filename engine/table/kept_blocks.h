// KeptBlocks: copies of a file's blocks kept in memory for its random
// reads. A table opened exclusively is changed by nobody else, so a block
// once read stays true until this process writes it; a find that lands on a
// random record then copies it from memory instead of asking the system.
//
// The blocks lie in one arena, direct-mapped by number (a slot holds the
// last block kept there), sized for the file up to kMaxBytes; the owner
// drops what a write covers. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {

class KeptBlocks {
 public:
  static constexpr uint32_t kBlockBytes = 4096;
  // At most this many bytes of blocks: a table of this size is kept whole.
  static constexpr uint64_t kMaxBytes = uint64_t{128} << 20;

  // Bytes [pos, pos + len) into `into` from kept blocks, a block missing
  // read first by `read(block position, buffer, kBlockBytes)`, which gives
  // the count read (short at the end of the file). `file_bytes`, the file's
  // size as its owner knows it, sizes the arena. The count given: short
  // when the file ends first.
  template <typename Read>
  uint32_t copy(uint64_t pos, char* into, uint32_t len, uint64_t file_bytes, Read&& read);
  // A write covered [pos, pos + len): the blocks it touches go.
  void forget(uint64_t pos, uint64_t len);
  // Drops every block and the arena.
  void clear();

 private:
  static constexpr uint64_t kNone = UINT64_MAX;
  // Sizes the arena for a file of `file_bytes` (only ever larger).
  void size_for(uint64_t file_bytes);

  struct Free {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
  };
  std::unique_ptr<char, Free> arena_;
  std::vector<uint64_t> held_;    // per slot: the block it holds, or kNone
  std::vector<uint32_t> valid_;   // per slot: bytes of it the file held
  uint64_t mask_ = 0;
};

template <typename Read>
uint32_t KeptBlocks::copy(uint64_t pos, char* into, uint32_t len, uint64_t file_bytes,
                          Read&& read) {
  if (held_.size() * kBlockBytes < std::min(file_bytes, kMaxBytes)) size_for(file_bytes);
  uint32_t done = 0;
  while (done < len) {
    const uint64_t at = pos + done;
    const uint64_t block = at / kBlockBytes;
    const uint64_t slot = block & mask_;
    char* bytes = arena_.get() + slot * kBlockBytes;
    if (held_[slot] != block) {
      held_[slot] = kNone;  // unusable should the read throw
      const int32_t got = read(block * kBlockBytes, bytes, kBlockBytes);
      valid_[slot] = static_cast<uint32_t>(got > 0 ? got : 0);
      held_[slot] = block;
    }
    const auto offset = static_cast<uint32_t>(at % kBlockBytes);
    if (offset >= valid_[slot]) break;
    const uint32_t n = std::min(len - done, valid_[slot] - offset);
    std::memcpy(into + done, bytes + offset, n);
    done += n;
    if (valid_[slot] < kBlockBytes) break;  // the file ends in this block
  }
  return done;
}

}  // namespace engine
