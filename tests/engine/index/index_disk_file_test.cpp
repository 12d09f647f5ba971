// The index file's reads from kept blocks: on an exclusive open every read
// after a write, a truncation or a write past the end shows the file as it
// is now; a shared open reads what another user wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/index/index_disk_file.h"
#include "tests/support/temp_dir.h"

using engine::IndexDiskFile;
using testing_support::TempDir;

namespace {

std::string read_at(IndexDiskFile& f, uint64_t at, uint32_t len) {
  std::string bytes(len, '?');
  bytes.resize(static_cast<size_t>(f.gsRead(at, bytes.data(), len)));
  return bytes;
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(IndexDiskFile, ExclusiveReadsFollowEveryChangeOfOurs) {
  TempDir dir;
  const std::string name = dir.file("t.cdx");
  write_file(name, std::string(8192, 'a') + std::string(8192, 'b'));
  IndexDiskFile f(name, true, false);
  f.gsReset();
  EXPECT_EQ(read_at(f, 4000, 200), std::string(200, 'a'));
  EXPECT_EQ(read_at(f, 8190, 4), "aabb");

  f.gsWrite(8191, "XY", 2);  // across two blocks already kept
  EXPECT_EQ(read_at(f, 8188, 6), "aaaXYb");

  f.gsTruncate(6000);
  EXPECT_EQ(read_at(f, 5998, 10), "aa");  // short: the file ends there
  EXPECT_EQ(read_at(f, 9000, 10), "");

  f.gsWrite(12288, "end", 3);  // past the end: zeros between
  EXPECT_EQ(read_at(f, 5998, 4), std::string("aa") + std::string(2, '\0'));
  EXPECT_EQ(read_at(f, 12286, 10), std::string(2, '\0') + "end");

  f.gsCloseDiskFile();
  write_file(name, "fresh");  // closed: whatever the file holds next
  f.gsReset();
  EXPECT_EQ(read_at(f, 0, 10), "fresh");
  f.gsCloseDiskFile();
}

TEST(IndexDiskFile, SharedReadsSeeAnotherUsersWrites) {
  TempDir dir;
  const std::string name = dir.file("t.cdx");
  write_file(name, std::string(4096, 'a'));
  IndexDiskFile f(name, false, true);
  f.gsReset();
  EXPECT_EQ(read_at(f, 10, 3), "aaa");
  {
    std::fstream other(name, std::ios::binary | std::ios::in | std::ios::out);
    other.seekp(10);
    other << "XYZ";
  }
  EXPECT_EQ(read_at(f, 10, 3), "XYZ");
  f.gsCloseDiskFile();
}
