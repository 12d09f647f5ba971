// A shared file read at its head through a mapped view must read as the
// file does: others' writes at once, growth past what was seen, the end
// where it now lies, and a file cut under the view without a SIGBUS.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/fault_seam.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::File;
using platform::FileAccess;
using platform::FileShare;
namespace seam = platform::fault_seam;
using testing_support::TempDir;

std::string read(File& f, size_t count, uint64_t position) {
  std::string bytes(count, '?');
  const int64_t got = f.read_at(bytes.data(), count, position);
  if (got < 0) return "failed";
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

// Opens `path` shared and reads its head twice, which maps the view; skips
// where the temporary folder is not on a local disk (no view is made there).
#define OPEN_VIEWED(file, path)                                                     \
  ASSERT_TRUE(file.open(path, FileAccess::ReadWrite, FileShare::DenyNone));        \
  read(file, 4, 0);                                                                 \
  read(file, 4, 0);                                                                 \
  if (!file.reads_head_through_view()) GTEST_SKIP() << "no view on this file system"

TEST(FileHeadView, ReadsWhatOthersWroteAndWhereTheFileNowEnds) {
  TempDir dir;
  const std::string path = dir.file("t");
  testing_support::write_file(path, std::string(5000, 'a'));
  File viewed, other;
  OPEN_VIEWED(viewed, path);
  ASSERT_TRUE(other.open(path, FileAccess::ReadWrite, FileShare::DenyNone));

  ASSERT_EQ(other.write_at("NEW", 3, 4096), 3);
  EXPECT_EQ(read(viewed, 5, 4095), "aNEWa") << "another handle's write, across a page";
  EXPECT_EQ(read(viewed, 10, 4995), "aaaaa") << "short at the end";
  EXPECT_EQ(read(viewed, 4, 5000), "");

  ASSERT_EQ(other.write_at("MORE", 4, 5000), 4);
  EXPECT_EQ(read(viewed, 10, 4998), "aaMORE") << "grown past what was seen";
  EXPECT_EQ(read(viewed, 2, 5002), "RE");

  ASSERT_EQ(viewed.write_at("own", 3, 6000), 3);
  EXPECT_EQ(read(viewed, 4, 5999), std::string("\0own", 4)) << "its own write past the end";

  // The fault seam fails a read the view would serve, as any other.
  seam::Guard guard;
  seam::fail_nth(seam::Op::Read, 1);
  EXPECT_EQ(read(viewed, 4, 0), "failed");
  EXPECT_EQ(read(viewed, 4, 0), "aaaa");
}

TEST(FileHeadView, AFileCutUnderTheViewReadsAsTheFileNowIs) {
  TempDir dir;
  const std::string path = dir.file("t");
  testing_support::write_file(path, std::string(3 * 4096, 'b'));
  File viewed, other;
  OPEN_VIEWED(viewed, path);
  ASSERT_TRUE(other.open(path, FileAccess::ReadWrite, FileShare::DenyNone));
  EXPECT_EQ(read(viewed, 3, 8192), "bbb");

  // Its pages gone, the view's copy fails and the file is read instead.
  ASSERT_TRUE(other.truncate(4096));
  EXPECT_EQ(read(viewed, 3, 8192), "");
  EXPECT_EQ(read(viewed, 3, 4094), "bb");
  ASSERT_TRUE(other.truncate(0));
  EXPECT_EQ(read(viewed, 3, 0), "");

  ASSERT_EQ(other.write_at("again", 5, 0), 5);
  EXPECT_EQ(read(viewed, 9, 0), "again");
  EXPECT_EQ(read(viewed, 5, 0), "again");
  // Cut by the viewing handle itself, nothing past the cut is read.
  ASSERT_TRUE(viewed.truncate(2));
  EXPECT_EQ(read(viewed, 5, 0), "ag");
}

// The handler the views install hands every other SIGBUS on: a program's
// own fault still ends it.
TEST(FileHeadViewDeathTest, ABusErrorElsewhereStillEndsTheProgram) {
  TempDir dir;
  const std::string path = dir.file("t");
  testing_support::write_file(path, std::string(8192, 'c'));
  File viewed;
  OPEN_VIEWED(viewed, path);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        File own;
        own.open(path, FileAccess::ReadWrite, FileShare::DenyNone);
        void* at = mmap(nullptr, 8192, PROT_READ, MAP_SHARED, own.fd(), 0);
        own.truncate(0);
        volatile char c = static_cast<const char*>(at)[4096];
        (void)c;
      },
      "");
}

}  // namespace
