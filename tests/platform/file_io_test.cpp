// Reads and writes at absolute positions, the fault seam, and writes that
// cannot store every byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fault_seam.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

using platform::File;
using platform::FileAccess;
using platform::FileShare;
namespace seam = platform::fault_seam;
using testing_support::TempDir;

TEST(FileIo, ReadsShortAtTheEndAndNothingBeyondIt) {
  TempDir dir;
  testing_support::write_file(dir.file("f"), "0123456789");
  File f;
  ASSERT_TRUE(f.open(dir.file("f"), FileAccess::ReadOnly, FileShare::DenyNone));
  char buf[8];
  // Eight bytes are asked for at position 6 of 10, so the four that remain are returned. A short
  // count at the end is a normal result, not a failure.
  EXPECT_EQ(f.read_at(buf, 8, 6), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(f.read_at(buf, 8, 10), 0);
  // Reading far past the end gives 0 bytes, not -1.
  EXPECT_EQ(f.read_at(buf, 8, 0xFFFFFFFFull), 0);
  EXPECT_EQ(f.size(), 10);
}

TEST(FileIo, PositionsAbove4GiBDoNotWrap) {
  TempDir dir;
  File f;
  ASSERT_TRUE(f.create(dir.file("big"), FileShare::Exclusive));
  // Cut to 32 bits this position would be 7, which is why byte 7 is read below.
  const uint64_t far = 0x100000000ull + 7;  // sparse: no real space used
  ASSERT_EQ(f.write_at("END", 3, far), 3);
  EXPECT_EQ(f.size(), static_cast<int64_t>(far + 3));
  char buf[3] = {};
  EXPECT_EQ(f.read_at(buf, 3, far), 3);
  EXPECT_EQ(std::string(buf, 3), "END");
  EXPECT_EQ(f.read_at(buf, 1, 7), 1);
  EXPECT_EQ(buf[0], '\0') << "nothing landed at the wrapped position";
  ASSERT_TRUE(f.truncate(far));
  EXPECT_EQ(f.size(), static_cast<int64_t>(far));
}

TEST(FileIo, FaultSeamFailsTheNthCallOnceOrFromThenOn) {
  TempDir dir;
  File f;
  ASSERT_TRUE(f.create(dir.file("f"), FileShare::DenyNone));
  seam::Guard guard;
  // Counting starts when the fault is armed: the first write passes, the second fails with EIO,
  // and the third passes again.
  seam::fail_nth(seam::Op::Write, 2);
  EXPECT_EQ(f.write_at("a", 1, 0), 1);
  EXPECT_EQ(f.write_at("b", 1, 1), -1);
  EXPECT_EQ(f.last_error(), EIO);
  EXPECT_EQ(f.write_at("c", 1, 1), 1) << "once only";

  // With the last argument true the failure persists from the first read on, until reset is
  // called.
  seam::fail_nth(seam::Op::Read, 1, true);
  char c;
  EXPECT_EQ(f.read_at(&c, 1, 0), -1);
  EXPECT_EQ(f.read_at(&c, 1, 0), -1);
  seam::reset();
  EXPECT_EQ(f.read_at(&c, 1, 0), 1);

  seam::fail_nth(seam::Op::Flush, 1);
  EXPECT_FALSE(f.flush());
  EXPECT_TRUE(f.flush());
  seam::fail_nth(seam::Op::Lock, 1);
  EXPECT_FALSE(f.lock(10, 1));
  // Success here also shows that the failed attempt left no lock behind.
  EXPECT_TRUE(f.lock(10, 1));
}

// A file-size limit makes the kernel store only part of a write, as a full
// disk does; the write must then report failure, not success.
TEST(FileIo, PartialWriteIsAnError) {
  TempDir dir;
  const std::string path = dir.file("f");
  // The size limit applies to a whole process, so it is set in a child and cannot disturb the
  // other tests.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exceeding the limit raises a signal that would end the child by default. Ignored, it turns
    // into the EFBIG error checked below.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    File f;
    if (!f.create(path, FileShare::Exclusive)) _exit(2);
    std::string block(200, 'x');
    // The exit code carries the verdict: 0 for the expected failure, 1 for another result, 2 when
    // the file could not be created. _exit keeps the child from running the test program's own
    // cleanup.
    _exit(f.write_at(block.data(), block.size(), 0) == -1 && f.last_error() == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
