#include "sql/results/memmapfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/fault_seam.h"
#include "sql/base/qd_errors.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace {

const auto error_of = &testing_support::error_of<sql::EQandorError>;

std::vector<char> row(int n, std::size_t size) {
  std::vector<char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((n * 31 + i) & 0xFF);
  return bytes;
}

}  // namespace

TEST(MemMapFile, RowsRoundTripPastTheFirstMappingSize) {
  testing_support::TempDir dir;
  const std::string path = dir.file("rows.tmp");
  constexpr std::size_t kRow = 1000;
  constexpr int kRows = 500;  // 500 000 bytes through a 4 096-byte first mapping
  {
    sql::TMemMapFile file(path, sql::fmCreate, 4096, true);
    EXPECT_EQ(file.Size(), 4096);
    for (int n = 0; n < kRows; ++n) {
      file.Seek(file.VirtualSize());
      const std::vector<char> bytes = row(n, kRow);
      file.Write(bytes.data(), kRow);
    }
    EXPECT_EQ(file.VirtualSize(), kRows * static_cast<std::int64_t>(kRow));
    EXPECT_GE(file.Size(), file.VirtualSize());
    // Addressed by offset, in any order.
    for (int n = kRows - 1; n >= 0; n -= 7) {
      std::vector<char> back(kRow);
      file.Seek(n * static_cast<std::int64_t>(kRow));
      file.Read(back.data(), kRow);
      ASSERT_EQ(back, row(n, kRow)) << n;
    }
    // Clearing moves back to 0 but later rows still append after the old.
    file.Seek(0);
    EXPECT_EQ(file.VirtualSize(), kRows * static_cast<std::int64_t>(kRow));
  }
  // What was written is in the file, and a read-only mapping sees it.
  sql::TMemMapFile again(path, sql::fmOpenRead, 0, true);
  EXPECT_GE(again.Size(), kRows * static_cast<std::int64_t>(kRow));
  std::vector<char> back(kRow);
  again.Seek(123 * static_cast<std::int64_t>(kRow));
  again.Read(back.data(), kRow);
  EXPECT_EQ(back, row(123, kRow));
  EXPECT_EQ(error_of([&] { again.Write(back.data(), static_cast<std::int64_t>(again.Size())); }),
            "Position beyond EOF");
}

TEST(MemMapFile, ErrorsCarryTheEngineMessages) {
  testing_support::TempDir dir;
  EXPECT_EQ(error_of([&] { sql::TMemMapFile(dir.file("missing"), sql::fmOpenRead, 0, true); }),
            "Failed to open or create file");
  EXPECT_EQ(error_of([&] {
              sql::TMemMapFile(dir.path().string() + "/no/such/dir/x", sql::fmCreate, 10, true);
            }),
            "Failed to open or create file");
  // An empty file with size 0 has nothing to map.
  EXPECT_EQ(error_of([&] { sql::TMemMapFile(dir.file("empty"), sql::fmCreate, 0, true); }),
            "Failed to create file mapping");
  sql::TMemMapFile file(dir.file("small"), sql::fmCreate, 64, true);
  char buffer[16] = {};
  file.Seek(60);
  EXPECT_EQ(error_of([&] { file.Read(buffer, 16); }), "Position beyond EOF");
  EXPECT_EQ(file.Position(), 60);
  file.Seek(-1);
  EXPECT_EQ(error_of([&] { file.Read(buffer, 1); }), "Position beyond EOF");
  EXPECT_EQ(error_of([&] { file.Write(buffer, 1); }), "Position beyond EOF");
  file.Seek(0);
  file.Write("abc", 3);
  file.Seek(1);
  file.Read(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(file.VirtualSize(), 3);
}

// Growing reserves disk space through the file layer: a write that fails
// there is the engine's error, and the rows written before stay readable.
TEST(MemMapFile, AFailedGrowthKeepsWhatWasWritten) {
  testing_support::TempDir dir;
  sql::TMemMapFile file(dir.file("rows.tmp"), sql::fmCreate, 64, true);
  file.Write("0123456789", 10);
  {
    platform::fault_seam::Guard guard;
    platform::fault_seam::fail_nth(platform::fault_seam::Op::Write, 1);
    const std::vector<char> big(100, 'x');
    EXPECT_EQ(error_of([&] { file.Write(big.data(), 100); }), "Failed to create file mapping");
  }
  EXPECT_EQ(file.Size(), 64);
  char back[10];
  file.Seek(0);
  file.Read(back, 10);
  EXPECT_EQ(std::string(back, 10), "0123456789");
  // The disk has room again: the mapping grows.
  file.Seek(10);
  file.Write(std::string(100, 'y').data(), 100);
  EXPECT_GE(file.Size(), 110);
}

TEST(TemporaryMapFile, RemovedOnEveryExitPath) {
  // The temporary folder is this process's own for the test.
  testing_support::TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  auto count = [&] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      n += entry.path().filename().string().rfind("~qd", 0) == 0;
    }
    return n;
  };
  std::string path;
  {
    sql::TTemporaryMapFile temp(1 << 16);
    path = temp.File().FileName();
    EXPECT_EQ(path.rfind(dir.path().string(), 0), 0u);
    EXPECT_EQ(count(), 1);
    temp.File().Write("x", 1);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // Left by an exception while the file is in use.
  try {
    sql::TTemporaryMapFile temp(16);
    path = temp.File().FileName();
    temp.File().Seek(100);
    char c;
    temp.File().Read(&c, 1);
  } catch (const sql::EQandorError&) {
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // Mapping fails at creation (nothing to map, or no room on disk): no file
  // is left behind.
  EXPECT_THROW(sql::TTemporaryMapFile(0), sql::EQandorError);
  {
    platform::fault_seam::Guard guard;
    platform::fault_seam::fail_nth(platform::fault_seam::Op::Write, 1);
    EXPECT_THROW(sql::TTemporaryMapFile(16), sql::EQandorError);
  }
  EXPECT_EQ(count(), 0);
  unsetenv("TMPDIR");
}
