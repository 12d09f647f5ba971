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
  static constexpr uint64_t kRunBlocks = 16;  // blocks a read brings in
  // At most this many bytes of blocks: a table of this size is kept whole.
  static constexpr uint64_t kMaxBytes = uint64_t{128} << 20;

  // Bytes [pos, pos + len) into `into` from kept blocks, a block missing
  // read first, with the run of kRunBlocks blocks it lies in, by
  // `read(position, buffer, bytes)`, which gives the count read (short at
  // the end of the file). `file_bytes`, the file's
  // size as its owner knows it, sizes the arena. The count given: short
  // when the file ends first.
  template <typename Read>
  uint32_t copy(uint64_t pos, char* into, uint32_t len, uint64_t file_bytes, Read&& read);
  // A reader's first look at the file: bytes [0, len) as copy gives them,
  // block 0 missing read with the first kLookBlocks blocks only (a reader
  // that seeks a few records copies no more of the file than them; a later
  // read of the run reads what it lacks), or with `whole` with the rest of
  // their run in the same read, set aside until a read asks for one of its
  // blocks. REQUIRES: len <= kLookBlocks * kBlockBytes.
  static constexpr uint64_t kLookBlocks = 2;
  template <typename Read>
  uint32_t look(char* into, uint32_t len, uint64_t file_bytes, Read&& read, bool whole);
  // Whether a read since the last look asked for a block of the look's run
  // past its first kLookBlocks: whether a whole run would have served it.
  bool read_past_look() const { return read_past_look_; }
  // Bytes [pos, pos + len) (len > 0) where they lie in kept blocks, side by
  // side in one run, that run read first when missing, as copy reads it;
  // null where the blocks do not hold them all (the file ends first, a write
  // dropped a block, they cross into the next run): copy gives them then.
  template <typename Read>
  const char* view(uint64_t pos, uint32_t len, uint64_t file_bytes, Read&& read);
  // Bytes [pos, pos + len) where the blocks the last view lay in hold them,
  // with the blocks after it in its run that are there too; null otherwise
  // (anything kept or dropped since drops that stretch). A walk's next
  // records are found here at the cost of a comparison.
  const char* seen(uint64_t pos, uint32_t len) const {
    return pos >= seen_from_ && pos + len <= seen_to_ ? seen_at_ + (pos - seen_from_) : nullptr;
  }
  // A write covered [pos, pos + len): the blocks it touches go.
  void forget(uint64_t pos, uint64_t len);
  // Drops every block and the arena.
  void clear();
  // Drops every block, keeping the arena for the next reads. Costs the runs
  // read since the last drop, not the arena: a read scope drops its blocks
  // twice a statement, and the slots of a large table's arena number tens
  // of thousands.
  void forget_all();

 private:
  static constexpr uint64_t kNone = UINT64_MAX;
  // Sizes the arena for a file of `file_bytes` (only ever larger).
  void size_for(uint64_t file_bytes);
  // Reads the run of kRunBlocks blocks `block` lies in into their slots,
  // from its first block the run does not hold whole, to `blocks` past
  // `block` at most; blocks a look set aside are kept instead.
  template <typename Read>
  void read_run(uint64_t block, Read& read, uint64_t blocks = kRunBlocks);

  struct Free {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
  };
  std::unique_ptr<char, Free> arena_;
  std::vector<uint64_t> held_;    // per slot: the block it holds, or kNone
  std::vector<uint32_t> valid_;   // per slot: bytes of it the file held
  // The first slots of the runs read since the last forget_all, while fewer
  // than the arena has; past that every slot may hold a block.
  std::vector<uint64_t> runs_read_;
  bool every_slot_read_ = false;
  uint64_t mask_ = 0;
  // The stretch of file bytes [seen_from_, seen_to_) the last view found
  // whole in the arena at seen_at_; empty once blocks are kept or dropped.
  uint64_t seen_from_ = 0, seen_to_ = 0;
  const char* seen_at_ = nullptr;
  // Blocks [kLookBlocks, parked_to_) of the first run, read by a whole look
  // and in their slots, not yet held; none when parked_to_ is 0.
  uint64_t parked_to_ = 0;
  bool read_past_look_ = false;
};

template <typename Read>
void KeptBlocks::read_run(uint64_t block, Read& read, uint64_t blocks) {
  // The run of blocks around it comes in one read: a table sought all
  // over is then read in a sixteenth of the calls. A run never wraps
  // round the arena (both are multiples of its length). Its first blocks,
  // already there whole (a shorter read brought them), are not read again.
  const uint64_t first = block - block % kRunBlocks;
  if (first == 0 && block >= kLookBlocks) {
    read_past_look_ = true;
    if (block < parked_to_) {
      // The look read them with its own blocks (slot b holds block b: an
      // arena has a run of slots at least).
      for (uint64_t b = kLookBlocks; b < parked_to_; ++b) held_[b] = b;
      parked_to_ = 0;
      seen_to_ = 0;
      return;
    }
  }
  // Set-aside blocks this read overwrites are gone.
  if ((first & mask_) == 0) parked_to_ = 0;
  const uint64_t run_end = first + kRunBlocks;
  uint64_t from = first;
  while (from < block && held_[from & mask_] == from && valid_[from & mask_] == kBlockBytes) ++from;
  const uint64_t to = std::min(run_end, std::max(from, block) + std::max<uint64_t>(blocks, 1));
  seen_to_ = 0;
  std::fill(held_.begin() + static_cast<std::ptrdiff_t>(from & mask_),
            held_.begin() + static_cast<std::ptrdiff_t>(first & mask_) + static_cast<std::ptrdiff_t>(kRunBlocks),
            kNone);
  if (from == first) {
    if (every_slot_read_ || runs_read_.size() >= held_.size() / kRunBlocks) {
      every_slot_read_ = true;
    } else {
      runs_read_.push_back(first & mask_);
    }
  }
  const int64_t got = read(from * kBlockBytes, arena_.get() + (from & mask_) * kBlockBytes,
                           static_cast<uint32_t>((to - from) * kBlockBytes));
  for (uint64_t b = from; b < to; ++b) {
    const int64_t left = got - static_cast<int64_t>((b - from) * kBlockBytes);
    valid_[b & mask_] = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, kBlockBytes));
    held_[b & mask_] = b;
  }
}

template <typename Read>
uint32_t KeptBlocks::copy(uint64_t pos, char* into, uint32_t len, uint64_t file_bytes,
                          Read&& read) {
  if (held_.size() * kBlockBytes < std::min(file_bytes, kMaxBytes)) size_for(file_bytes);
  uint32_t done = 0;
  while (done < len) {
    const uint64_t at = pos + done;
    const uint64_t block = at / kBlockBytes;
    const uint64_t slot = block & mask_;
    if (held_[slot] != block) read_run(block, read);
    const auto offset = static_cast<uint32_t>(at % kBlockBytes);
    if (offset >= valid_[slot]) break;
    const uint32_t n = std::min(len - done, valid_[slot] - offset);
    std::memcpy(into + done, arena_.get() + slot * kBlockBytes + offset, n);
    done += n;
    if (valid_[slot] < kBlockBytes) break;  // the file ends in this block
  }
  return done;
}

template <typename Read>
uint32_t KeptBlocks::look(char* into, uint32_t len, uint64_t file_bytes, Read&& read, bool whole) {
  if (held_.size() * kBlockBytes < std::min(file_bytes, kMaxBytes)) size_for(file_bytes);
  read_past_look_ = false;
  if (held_[0] != 0) {
    read_run(0, read, whole ? kRunBlocks : kLookBlocks);
    if (whole) {
      std::fill(held_.begin() + static_cast<std::ptrdiff_t>(kLookBlocks),
                held_.begin() + static_cast<std::ptrdiff_t>(kRunBlocks), kNone);
      parked_to_ = kRunBlocks;
    }
  }
  return copy(0, into, len, file_bytes, read);
}

template <typename Read>
const char* KeptBlocks::view(uint64_t pos, uint32_t len, uint64_t file_bytes, Read&& read) {
  const uint64_t first = pos / kBlockBytes, last = (pos + len - 1) / kBlockBytes;
  if (first / kRunBlocks != last / kRunBlocks) return nullptr;
  if (held_.size() * kBlockBytes < std::min(file_bytes, kMaxBytes)) size_for(file_bytes);
  if (held_[first & mask_] != first) read_run(first, read);
  // The blocks from the first on, each whole but the last the file ends
  // in, as far as they are there in the run.
  uint64_t b = first;
  uint64_t to = first * kBlockBytes;
  const uint64_t run_end = first - first % kRunBlocks + kRunBlocks;
  while (b < run_end && held_[b & mask_] == b) {
    to += valid_[b & mask_];
    if (valid_[b & mask_] < kBlockBytes) break;
    ++b;
  }
  if (pos + len > to) return nullptr;
  seen_from_ = first * kBlockBytes;
  seen_to_ = to;
  seen_at_ = arena_.get() + (first & mask_) * kBlockBytes;
  return seen_at_ + (pos - seen_from_);
}

}  // namespace engine
