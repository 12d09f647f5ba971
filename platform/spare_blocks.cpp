#include "platform/spare_blocks.h"

#include <cstdint>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABULON_SPARE_BLOCKS_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TABULON_SPARE_BLOCKS_POISON 1
#endif
#ifdef TABULON_SPARE_BLOCKS_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace platform {
namespace {

constexpr std::size_t kSizes = SpareBlocks::kLargest / SpareBlocks::kStep;

inline void hide(void* block, std::size_t bytes) noexcept {
#ifdef TABULON_SPARE_BLOCKS_POISON
  ASAN_POISON_MEMORY_REGION(block, bytes);
#else
  (void)block;
  (void)bytes;
#endif
}

inline void show(void* block, std::size_t bytes) noexcept {
#ifdef TABULON_SPARE_BLOCKS_POISON
  ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
  (void)block;
  (void)bytes;
#endif
}

// The kept blocks of each step (0-based: 1..16 bytes are step 0), the
// newest last. Fixed arrays, so that keeping a block never allocates (it
// happens in destructors), and nothing to construct: the thread reaches
// them without a guard. Who frees them at the thread's end is made on the
// first block kept.
struct KeptBlocks {
  void* blocks[kSizes][SpareBlocks::kKeptOfEachSize];
  std::uint8_t count[kSizes];
  std::size_t bytes;
  bool freer_made;
  // Set when the thread's kept blocks are gone: a block freed later (by an
  // object that outlives them) goes straight back to the allocator.
  bool gone;
};
constinit thread_local KeptBlocks kept{};

struct KeptBlocksFreer {
  ~KeptBlocksFreer() {
    for (std::size_t s = 0; s < kSizes; ++s) {
      while (kept.count[s] > 0) {
        void* const block = kept.blocks[s][--kept.count[s]];
        show(block, (s + 1) * SpareBlocks::kStep);
        ::operator delete(block);
      }
    }
    kept.bytes = 0;
    kept.gone = true;
  }
};

[[gnu::noinline]] void make_freer() {
  thread_local KeptBlocksFreer freer;
  (void)freer;
  kept.freer_made = true;
}

}  // namespace

void* SpareBlocks::take(std::size_t bytes) {
  const std::size_t step = (bytes - 1) / kStep;  // bytes 0 wraps past kSizes
  if (step < kSizes) {
    KeptBlocks& k = kept;
    if (k.count[step] != 0) {
      void* const block = k.blocks[step][--k.count[step]];
      k.bytes -= (step + 1) * kStep;
      show(block, (step + 1) * kStep);
      return block;
    }
    return ::operator new((step + 1) * kStep);
  }
  return ::operator new(bytes);
}

void SpareBlocks::give(void* block, std::size_t bytes) noexcept {
  const std::size_t step = (bytes - 1) / kStep;
  KeptBlocks& k = kept;
  if (step < kSizes && block != nullptr && k.count[step] < kKeptOfEachSize &&
      k.bytes + (step + 1) * kStep <= kKeptLimit && !k.gone) {
    if (!k.freer_made) make_freer();
    hide(block, (step + 1) * kStep);
    k.blocks[step][k.count[step]++] = block;
    k.bytes += (step + 1) * kStep;
    return;
  }
  ::operator delete(block);
}

std::size_t SpareBlocks::kept_blocks() noexcept {
  std::size_t blocks = 0;
  for (const std::uint8_t count : kept.count) blocks += count;
  return blocks;
}

}  // namespace platform
