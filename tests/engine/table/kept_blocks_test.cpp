// Kept blocks dropped all at once must never serve a block read before the
// drop, however few or many runs were read since the last one.
#include "engine/table/kept_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using engine::KeptBlocks;

// A file whose every byte tells the block it lies in and the file's version.
struct FakeFile {
  char version = 'a';
  int reads = 0;
  uint32_t read(uint64_t at, char* into, uint32_t n) {
    ++reads;
    for (uint32_t i = 0; i < n; ++i) into[i] = static_cast<char>(version + ((at + i) / KeptBlocks::kBlockBytes) % 7);
    return n;
  }
};

char byte_at(KeptBlocks& kept, FakeFile& file, uint64_t block, uint64_t file_bytes) {
  char c = 0;
  kept.copy(block * KeptBlocks::kBlockBytes + 5, &c, 1, file_bytes,
            [&](uint64_t at, char* into, uint32_t n) { return file.read(at, into, n); });
  return c;
}

TEST(KeptBlocks, ForgetAllDropsEveryBlockReadSinceWhateverTheirNumber) {
  constexpr uint64_t kRun = KeptBlocks::kRunBlocks;
  // An arena of two runs' slots; block lists of fewer runs than it holds,
  // as many, and more (runs read over runs of the same slots).
  const std::vector<std::vector<uint64_t>> cases = {
      {3}, {3, kRun + 1}, {0, kRun, 2 * kRun, 3 * kRun + 9}, {1, 2 * kRun + 1, 1, 4 * kRun, kRun + 2}};
  const uint64_t file_bytes = (kRun + 4) * KeptBlocks::kBlockBytes;
  for (const auto& blocks : cases) {
    KeptBlocks kept;
    FakeFile file;
    for (int pass = 0; pass < 3; ++pass) {
      for (uint64_t b : blocks) {
        SCOPED_TRACE(::testing::Message() << "pass " << pass << " block " << b);
        EXPECT_EQ(byte_at(kept, file, b, file_bytes), static_cast<char>(file.version + b % 7));
      }
      const int reads = file.reads;
      EXPECT_EQ(byte_at(kept, file, blocks.back(), file_bytes), static_cast<char>(file.version + blocks.back() % 7));
      EXPECT_EQ(file.reads, reads) << "the block last read is kept";
      // Another user rewrites the file; the drop must let it be seen.
      ++file.version;
      kept.forget_all();
    }
  }
}

}  // namespace
