// Byte-range locks and share modes between handles of one process and
// between two processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

using platform::File;
using platform::FileAccess;
using platform::FileShare;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Uses EXPECT because ASSERT returns without a value, which a function returning a File cannot do.
// After a failed open the caller gets a handle that is not open.
File open_shared(const std::string& path, FileAccess access = FileAccess::ReadWrite) {
  File f;
  EXPECT_TRUE(f.open(path, access, FileShare::DenyNone)) << path;
  return f;
}

// Beyond the range of a signed 32-bit offset; the next one needs more than 32 bits altogether.
constexpr uint64_t kFar = 0xEFFFFFFFull;
constexpr uint64_t kBeyond4G = 0x100000000ull + 12345;

}  // namespace

TEST(FileLock, TwoHandlesInOneProcessConflict) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_file(path, "abc");
  File a = open_shared(path), b = open_shared(path);
  // The locked ranges lie mostly or wholly beyond the three bytes of the file: a lock marks
  // positions and needs no data there.
  struct Case {
    uint64_t pos, len;
  } cases[] = {{100, 1}, {kFar, 1}, {kBeyond4G, 10}, {0, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    ASSERT_TRUE(a.lock(c.pos, c.len));
    EXPECT_FALSE(b.lock(c.pos, c.len));
    // Starts on the last locked byte, so a single shared byte is enough to conflict. For position
    // 100 and length 1 it covers 100 to 104.
    EXPECT_FALSE(b.lock(c.pos + c.len - 1, 5)) << "overlapping tail";
    // The range ends before position + length, so that byte belongs to nobody yet.
    EXPECT_TRUE(b.lock(c.pos + c.len, 1)) << "adjacent region is free";
    EXPECT_TRUE(b.unlock(c.pos + c.len, 1));
    ASSERT_TRUE(a.unlock(c.pos, c.len));
    EXPECT_TRUE(b.lock(c.pos, c.len));
    EXPECT_TRUE(b.unlock(c.pos, c.len));
  }
}

// Plain fcntl locks let one owner lock a region again or release part of it. Here a handle
// conflicts with itself, and a release must name exactly the region that was locked.
TEST(FileLock, WindowsStrictnessOnOneHandle) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_file(path, "");
  File a = open_shared(path);
  ASSERT_TRUE(a.lock(100, 10));
  EXPECT_FALSE(a.lock(100, 10)) << "the same region twice";
  EXPECT_FALSE(a.lock(105, 1)) << "inside a held region";
  EXPECT_FALSE(a.unlock(100, 5)) << "part of a held region";
  EXPECT_FALSE(a.unlock(300, 1)) << "a region never held";
  EXPECT_FALSE(a.lock(200, 0)) << "zero length";
  // Position plus length passes the largest signed 64-bit file offset and must be refused, not
  // wrapped.
  EXPECT_FALSE(a.lock(0x7FFFFFFFFFFFFFFFull, 2)) << "past 2^63";
  // The refused calls above must not have changed the held region, so it can still be released
  // whole.
  EXPECT_TRUE(a.unlock(100, 10));
  EXPECT_FALSE(a.unlock(100, 10)) << "already released";
}

TEST(FileLock, ClosingOneHandleKeepsTheOthersLocks) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_file(path, "x");
  File holder = open_shared(path), other = open_shared(path), probe = open_shared(path);
  ASSERT_TRUE(holder.lock(kFar, 1));
  other.close();  // a classic POSIX lock would vanish here
  EXPECT_FALSE(probe.lock(kFar, 1));
  holder.close();
  // Closing the handle that holds the lock does release it, without an explicit unlock.
  EXPECT_TRUE(probe.lock(kFar, 1));
}

// An exclusive fcntl lock normally needs a descriptor open for writing, so exclusion between
// read-only handles deserves its own check.
TEST(FileLock, ReadOnlyHandlesStillExcludeEachOther) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_file(path, "x");
  File a = open_shared(path, FileAccess::ReadOnly), b = open_shared(path, FileAccess::ReadOnly);
  ASSERT_TRUE(a.lock(50, 1));
  EXPECT_FALSE(b.lock(50, 1));
  char c = 'y';
  EXPECT_EQ(a.write_at(&c, 1, 0), -1) << "read-only handle refuses writes";
}

TEST(FileShareMode, ExclusiveAndSharedOpens) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_file(path, "data");
  {
    File shared = open_shared(path);
    File second;
    EXPECT_TRUE(second.open(path, FileAccess::ReadOnly, FileShare::DenyNone));
    File exclusive;
    EXPECT_FALSE(exclusive.open(path, FileAccess::ReadWrite, FileShare::Exclusive));
    EXPECT_EQ(exclusive.last_error(), EACCES);
    File creator;
    // The share check has to come before the file is emptied; the other order would destroy data
    // that another handle is using.
    EXPECT_FALSE(creator.create(path, FileShare::Exclusive));
    EXPECT_EQ(testing_support::read_file(path), "data")
        << "a refused create must not empty the file";
  }
  File exclusive;
  // Both shared handles were closed at the end of the block above, which is what makes the
  // exclusive open possible. From here on even a read-only shared open is refused.
  ASSERT_TRUE(exclusive.open(path, FileAccess::ReadWrite, FileShare::Exclusive));
  File shared;
  EXPECT_FALSE(shared.open(path, FileAccess::ReadOnly, FileShare::DenyNone));
}

TEST(FileRename, RefusesToReplaceAnExistingFile) {
  TempDir dir;
  write_file(dir.file("a"), "A");
  write_file(dir.file("b"), "B");
  int error = 0;
  // The target must keep its content and the error must be EEXIST, so a caller can tell a name
  // already taken from other failures.
  EXPECT_FALSE(File::rename_no_replace(dir.file("a"), dir.file("b"), &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(testing_support::read_file(dir.file("b")), "B");
  EXPECT_TRUE(File::rename_no_replace(dir.file("a"), dir.file("c")));
  EXPECT_EQ(testing_support::read_file(dir.file("c")), "A");
}

// The child process reports each result as one byte on a pipe; the parent
// drives it step by step through another pipe.
TEST(FileLock, AcrossTwoProcesses) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_file(path, "x");
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  // The fork comes before any handle is opened, so the child's lock belongs to its own open of the
  // file and not to one shared with the parent.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    File f;
    char ok = f.open(path, FileAccess::ReadWrite, FileShare::DenyNone) && f.lock(kBeyond4G, 4)
                  ? 'y'
                  : 'n';
    (void)!write(to_parent[1], &ok, 1);
    char go;
    (void)!read(to_child[0], &go, 1);  // parent has probed; now release by exiting
    // Leaves without unlocking on purpose: the system drops the lock when it closes the dead
    // process's files.
    _exit(0);
  }
  char ok = 0;
  // Blocks until the child reports, so the probes below cannot run before its lock is in place.
  ASSERT_EQ(read(to_parent[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  File mine = open_shared(path);
  EXPECT_FALSE(mine.lock(kBeyond4G, 4)) << "the child's lock is seen";
  // The child holds four bytes, so +3 is its last one and +4 the first that is free.
  EXPECT_FALSE(mine.lock(kBeyond4G + 3, 1));
  EXPECT_TRUE(mine.lock(kBeyond4G + 4, 1));
  File exclusive;
  EXPECT_FALSE(exclusive.open(path, FileAccess::ReadWrite, FileShare::Exclusive))
      << "child holds it shared";
  char go = 'g';
  ASSERT_EQ(write(to_child[1], &go, 1), 1);
  int status = 0;
  // The child must be gone before the next lock is tried; without the wait its lock might still be
  // held.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(mine.lock(kBeyond4G, 4)) << "the lock died with the child";
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}
