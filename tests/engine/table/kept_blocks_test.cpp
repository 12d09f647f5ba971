// Kept blocks dropped all at once must never serve a block read before the
// drop, however few or many runs were read since the last one.
#include "engine/table/kept_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

using engine::KeptBlocks;

// A file whose every byte tells the block it lies in and the file's version.
struct FakeFile {
  char version = 'a';
  int reads = 0;
  uint64_t size = UINT64_MAX;
  char byte(uint64_t at) const { return static_cast<char>(version + (at / KeptBlocks::kBlockBytes) % 7); }
  uint32_t read(uint64_t at, char* into, uint32_t n) {
    ++reads;
    if (at >= size) return 0;
    n = static_cast<uint32_t>(std::min<uint64_t>(n, size - at));
    for (uint32_t i = 0; i < n; ++i) into[i] = byte(at + i);
    return n;
  }
};

// A FakeFile that logs where each read began and what it asked for.
struct LoggedFile : FakeFile {
  std::vector<std::pair<uint64_t, uint32_t>> asked;
  uint32_t read(uint64_t at, char* into, uint32_t n) {
    asked.emplace_back(at, n);
    return FakeFile::read(at, into, n);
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

// A view gives the bytes copy gives, in place, or null where they do not
// lie whole in one run of kept blocks; seen then finds the bytes after it
// in that run without a read, and never once a block was kept or dropped
// since (a write of ours, another run read into the arena).
TEST(KeptBlocks, AViewHoldsWhatACopyHoldsAndSeenNothingDroppedSince) {
  constexpr uint64_t kBlock = KeptBlocks::kBlockBytes, kRun = KeptBlocks::kRunBlocks * kBlock;
  struct Case {
    uint64_t pos;
    uint32_t len;
    bool viewed;
  };
  FakeFile file;
  file.size = 2 * kRun + 100;  // the third run holds 100 bytes
  const std::vector<Case> cases = {
      {5, 40, true},                     // inside a block
      {kBlock - 10, 40, true},           // across two blocks of a run
      {kRun - 10, 40, false},            // across two runs
      {2 * kRun + 60, 40, true},         // up to the end of the file
      {2 * kRun + 80, 40, false},        // past it
      {kRun + 3 * kBlock - 1, 2 * static_cast<uint32_t>(kBlock), true},  // over a whole block
  };
  const auto reader = [&](uint64_t at, char* into, uint32_t n) { return file.read(at, into, n); };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at " << c.pos << " for " << c.len);
    KeptBlocks kept;
    const char* view = kept.view(c.pos, c.len, file.size, reader);
    ASSERT_EQ(view != nullptr, c.viewed);
    std::vector<char> copied(c.len);
    const uint32_t got = kept.copy(c.pos, copied.data(), c.len, file.size, reader);
    EXPECT_EQ(got, std::min<uint64_t>(c.len, file.size - c.pos));
    for (uint32_t i = 0; i < got; ++i) ASSERT_EQ(copied[i], file.byte(c.pos + i)) << i;
    if (view == nullptr) continue;
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), view));
    EXPECT_EQ(kept.seen(c.pos, c.len), view);
  }
  // A walk reads on in the stretch a view found, the file not asked.
  KeptBlocks kept;
  const char* first = kept.view(kBlock + 100, 20, file.size, reader);
  ASSERT_NE(first, nullptr);
  const int reads = file.reads;
  const char* next = kept.seen(kRun - 30, 20);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(*next, file.byte(kRun - 30));
  EXPECT_EQ(kept.seen(kRun - 10, 20), nullptr) << "into the next run";
  EXPECT_EQ(kept.seen(kBlock - 10, 20), nullptr) << "before the view's block";
  EXPECT_EQ(file.reads, reads);
  // What drops blocks drops the stretch: a block rewritten is read again.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    ASSERT_NE(kept.view(100, 20, file.size, reader), nullptr);
    ++file.version;
    if (way == 0) kept.forget(5 * kBlock, 1);
    if (way == 1) kept.forget_all();
    if (way == 2) kept.copy(kRun + 5, std::vector<char>(1).data(), 1, file.size, reader);
    EXPECT_EQ(kept.seen(5 * kBlock, 20), nullptr);
    if (way < 2) {
      const char* again = kept.view(5 * kBlock, 20, file.size, reader);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(*again, file.byte(5 * kBlock));
    }
  }
}

// A look (a reader's first read) brings in the first blocks, or with
// `whole` their whole run set aside: a later read of the run asks the file
// for what the run lacks and nothing it holds, and read_past_look tells
// whether the look's own blocks were all the reader wanted.
TEST(KeptBlocks, ALookReadsTheFirstBlocksOrTheirRunAndTheRestOnlyWhenAsked) {
  constexpr uint64_t kBlock = KeptBlocks::kBlockBytes, kRunBlocks = KeptBlocks::kRunBlocks;
  constexpr uint64_t kLook = KeptBlocks::kLookBlocks;
  using Asked = std::vector<std::pair<uint64_t, uint32_t>>;
  for (const bool whole : {false, true}) {
    for (const uint64_t size : {2 * kRunBlocks * kBlock, kBlock + 100}) {
      SCOPED_TRACE(::testing::Message() << (whole ? "whole" : "first blocks") << ", size " << size);
      LoggedFile file;
      file.size = size;
      const auto reader = [&](uint64_t at, char* into, uint32_t n) { return file.read(at, into, n); };
      KeptBlocks kept;
      for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        file.asked.clear();
        char c = 0;
        ASSERT_EQ(kept.look(&c, 1, file.size, reader, whole), 1u);
        EXPECT_EQ(c, file.byte(0));
        const Asked look{{0, static_cast<uint32_t>((whole ? kRunBlocks : kLook) * kBlock)}};
        EXPECT_EQ(file.asked, look);
        ASSERT_NE(kept.view(kBlock + 10, 20, file.size, reader), nullptr) << "the second block came too";
        EXPECT_EQ(file.asked.size(), 1u);
        EXPECT_FALSE(kept.read_past_look());
        // Bytes across the second block and the third.
        const uint64_t across = kLook * kBlock - 10;
        std::vector<char> bytes(20);
        const uint32_t got = kept.copy(across, bytes.data(), 20, file.size, reader);
        if (size < kLook * kBlock) {
          // The file ends in the second block, as the look found.
          EXPECT_EQ(got, 0u);
          EXPECT_EQ(file.asked, look);
        } else {
          ASSERT_EQ(got, 20u);
          for (uint32_t i = 0; i < got; ++i) ASSERT_EQ(bytes[i], file.byte(across + i)) << i;
          Asked rest = look;
          if (!whole) rest.emplace_back(kLook * kBlock, static_cast<uint32_t>((kRunBlocks - kLook) * kBlock));
          EXPECT_EQ(file.asked, rest);
          EXPECT_TRUE(kept.read_past_look());
          const char* last = kept.view((kRunBlocks - 1) * kBlock, 20, file.size, reader);
          ASSERT_NE(last, nullptr);
          EXPECT_EQ(*last, file.byte((kRunBlocks - 1) * kBlock));
          EXPECT_EQ(file.asked, rest) << "the run is whole now";
        }
        // Another user rewrites the file: after the drop it is read anew.
        ++file.version;
        kept.forget_all();
      }
    }
  }
}

// Blocks a whole look set aside go with every drop (a scope's end, a write
// of ours over any block), as kept blocks do: a read after it never finds
// them.
TEST(KeptBlocks, BlocksSetAsideByALookGoWithADrop) {
  constexpr uint64_t kBlock = KeptBlocks::kBlockBytes;
  const std::vector<std::function<void(KeptBlocks&)>> drops = {
      [](KeptBlocks& kept) { kept.forget_all(); },
      [&](KeptBlocks& kept) { kept.forget(9 * kBlock + 3, 1); },
      [&](KeptBlocks& kept) { kept.forget(5, 1); },
  };
  for (size_t d = 0; d < drops.size(); ++d) {
    SCOPED_TRACE(d);
    LoggedFile file;
    file.size = 40 * kBlock;
    const auto reader = [&](uint64_t at, char* into, uint32_t n) { return file.read(at, into, n); };
    KeptBlocks kept;
    char c = 0;
    ASSERT_EQ(kept.look(&c, 1, file.size, reader, true), 1u);
    ++file.version;
    drops[d](kept);
    ASSERT_EQ(kept.copy(9 * kBlock + 3, &c, 1, file.size, reader), 1u);
    EXPECT_EQ(c, file.byte(9 * kBlock));
  }
}

}  // namespace
