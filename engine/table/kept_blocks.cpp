#include "engine/table/kept_blocks.h"

#include <new>

namespace engine {

void KeptBlocks::size_for(uint64_t file_bytes) {
  constexpr uint64_t kMaxSlots = kMaxBytes / kBlockBytes;
  const uint64_t blocks = std::min(file_bytes / kBlockBytes + 1, kMaxSlots);
  uint64_t count = std::max<uint64_t>(held_.size(), kRunBlocks);
  while (count < blocks) count *= 2;
  if (count == held_.size()) return;
  seen_to_ = 0;
  parked_to_ = 0;
  // A file grown past its arena: a larger one, empty (the blocks are read
  // again as they are asked for).
  // Ordinary pages: huge ones cut the misses of later reads a little, but
  // the first touch of each can cost a compaction of the system's memory,
  // which a table read once pays in full.
  char* arena = static_cast<char*>(std::malloc(count * kBlockBytes));
  if (!arena) throw std::bad_alloc();
  arena_.reset(arena);
  held_.assign(count, kNone);
  valid_.assign(count, 0);
  mask_ = count - 1;
  runs_read_.clear();
  every_slot_read_ = false;
}

void KeptBlocks::forget_all() {
  seen_to_ = 0;
  parked_to_ = 0;
  if (every_slot_read_) {
    std::fill(held_.begin(), held_.end(), kNone);
  } else {
    for (const uint64_t first_slot : runs_read_)
      std::fill_n(held_.begin() + static_cast<std::ptrdiff_t>(first_slot), kRunBlocks, kNone);
  }
  runs_read_.clear();
  every_slot_read_ = false;
}

void KeptBlocks::forget(uint64_t pos, uint64_t len) {
  if (held_.empty() || len == 0) return;
  seen_to_ = 0;
  parked_to_ = 0;
  const uint64_t first = pos / kBlockBytes, last = (pos + len - 1) / kBlockBytes;
  // A long write (a whole rewrite) empties every slot at once.
  if (last - first >= held_.size()) {
    std::fill(held_.begin(), held_.end(), kNone);
    return;
  }
  for (uint64_t b = first; b <= last; ++b)
    if (held_[b & mask_] == b) held_[b & mask_] = kNone;
}

void KeptBlocks::clear() {
  seen_to_ = 0;
  parked_to_ = 0;
  arena_.reset();
  std::vector<uint64_t>().swap(held_);
  std::vector<uint32_t>().swap(valid_);
  std::vector<uint64_t>().swap(runs_read_);
  every_slot_read_ = false;
  mask_ = 0;
}

}  // namespace engine
