/*
 * Checks the disk file object against real files in a temporary directory, from opening and
 * sharing through region locks, truncation, renaming and retries to shutdown. Two objects opened
 * on one name play two competing users, so a lock or share conflict shows up inside a single
 * process. Expected failures are compared as message text through a small helper. Most tests start
 * from the same ten bytes, which is where sizes such as 10 come from, and an object must be opened
 * before it is used.
 */
#include "engine/base/gso_diskfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/base/gs_errors.h"
#include "platform/fault_seam.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;
namespace seam = platform::fault_seam;

namespace {

// Only ECorvaneError is turned into text; an exception of another type passes through and fails
// the test. A call that succeeds gives "(no error)", so an expected message cannot match by
// accident.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvaneError& e) {
    return e.what();
  }
  return "(no error)";
}

// dir must stay declared before name, whose initializer uses it. Tests declare the fixture ahead
// of their file objects, so those are destroyed before the directory is.
struct Fixture {
  TempDir dir;
  std::string name = dir.file("T.DBF");
  Fixture() { testing_support::write_file(name, "0123456789"); }
};

}  // namespace

TEST(GsoDiskFile, OpensCreatesAndListsItself) {
  Fixture fx;
  GSO_DiskFile missing(fx.dir.file("none.dbf"), true, true);
  EXPECT_TRUE(missing.dfClosed);
  EXPECT_EQ(message_of([&] { missing.gsReset(); }),
            "File " + fx.dir.file("none.dbf") + " could not be found");

  GSO_DiskFile file(fx.name, true, true);
  file.gsReset();
  EXPECT_FALSE(file.dfClosed);
  EXPECT_GE(gsFileCollection().IndexOfItem(&file), 0);
  EXPECT_EQ(file.gsFileSize(), 10);
  char buf[8];
  // Offset 6 of ten bytes leaves four to read, yet the position moves by the eight asked for: 6 +
  // 8 = 14.
  EXPECT_EQ(file.gsRead(6, buf, 8), 4) << "short at the end, no error";
  EXPECT_EQ(file.dfFilePosn, 14u);
  file.gsWrite(0x100000000ull, "Z", 1);
  EXPECT_EQ(file.gsFileSize(), 0x100000001ll) << "no wrap above 4 GiB";
  file.gsCloseDiskFile();
  EXPECT_EQ(gsFileCollection().IndexOfItem(&file), -1);

  GSO_DiskFile fresh(fx.dir.file("new.dbf"), true, false);
  fresh.gsReWrite();
  EXPECT_TRUE(fresh.dfFileExst);
  EXPECT_EQ(fresh.gsFileSize(), 0);
}

TEST(GsoDiskFile, ShareModesBetweenObjects) {
  Fixture fx;
  GSO_DiskFile shared(fx.name, true, true);
  shared.gsReset();
  GSO_DiskFile exclusive(fx.name, true, false);
  EXPECT_EQ(message_of([&] { exclusive.gsReset(); }), "Access denied to file " + fx.name);
  GSO_DiskFile recreate(fx.name, true, false);
  // The refusal has to come before the file is emptied, which the unchanged size of 10 proves.
  EXPECT_EQ(message_of([&] { recreate.gsReWrite(); }), "Could not create file " + fx.name);
  EXPECT_EQ(shared.gsFileSize(), 10) << "nothing emptied";
}

TEST(GsoDiskFile, LockRegionNestsAndConflicts) {
  Fixture fx;
  GSO_DiskFile a(fx.name, true, true), b(fx.name, true, true);
  a.gsReset();
  b.gsReset();
  ASSERT_TRUE(a.gsLockRecord(100, 1));
  // Locking the same region again only raises the count, so it takes two unlocks before b can have
  // it. A different region is refused with an error, not with false.
  ASSERT_TRUE(a.gsLockRecord(100, 1));
  EXPECT_EQ(a.dfLockRec, 2);
  EXPECT_FALSE(b.gsLockRecord(100, 1));
  EXPECT_EQ(b.dfLockRec, 0);
  EXPECT_EQ(message_of([&] { a.gsLockRecord(200, 1); }), "Another lock active on file " + fx.name);
  a.gsUnLock();
  EXPECT_FALSE(b.gsLockRecord(100, 1)) << "one level still held";
  a.gsUnLock();
  EXPECT_TRUE(b.gsLockRecord(100, 1));
  EXPECT_TRUE(a.gsUnLock()) << "third unlock changes nothing";
  EXPECT_EQ(a.dfLockRec, 0);
  b.gsUnLock();

  // Offsets far beyond the end of the file, as lock protocols use them.
  ASSERT_TRUE(a.gsLockRecord(0xEFFFFFFFull, 1));
  EXPECT_FALSE(b.gsLockRecord(0xEFFFFFFFull, 1));
  // Raises the count from 1 to 3 without locking anything more; closing must release the region
  // whatever the count says.
  a.IncLockCount();
  a.IncLockCount();
  a.gsCloseDiskFile();  // nested three deep: still released
  EXPECT_TRUE(b.gsLockRecord(0xEFFFFFFFull, 1));
  b.gsForceUnlock();
}

TEST(GsoDiskFile, ExclusiveFilesOnlyCount) {
  Fixture fx;
  GSO_DiskFile file(fx.name, true, false);
  file.gsReset();
  EXPECT_TRUE(file.FileFullyLocked());
  EXPECT_TRUE(file.gsLockRecord(100, 1));
  EXPECT_TRUE(file.gsLockRecord(200, 1)) << "no region check without sharing";
  EXPECT_TRUE(file.gsLockFile());
  // Two record locks were counted; the file lock on an exclusive file added nothing.
  EXPECT_EQ(file.dfLockRec, 2);
  file.gsTruncate(4);
  EXPECT_EQ(file.gsFileSize(), 4);
}

TEST(GsoDiskFile, TruncateNeedsTheFullLock) {
  Fixture fx;
  GSO_DiskFile file(fx.name, true, true);
  file.gsReset();
  EXPECT_EQ(message_of([&] { file.gsTruncate(3); }),
            "Truncate requires full access to file " + fx.name);
  ASSERT_TRUE(file.gsLockFile());
  EXPECT_TRUE(file.FileFullyLocked());
  file.gsTruncate(3);
  EXPECT_EQ(file.gsFileSize(), 3);
  // Opened unshared but without write access, so it shows that exclusive use alone does not permit
  // truncation. It is opened only after file is closed, since the two would conflict.
  GSO_DiskFile reader(fx.name, false, false);
  file.gsCloseDiskFile();
  reader.gsReset();
  EXPECT_EQ(message_of([&] { reader.gsTruncate(1); }),
            "Truncate requires full access to file " + fx.name);
}

TEST(GsoDiskFile, RenameMovesOrKeepsTheOldNameOpen) {
  Fixture fx;
  testing_support::write_file(fx.dir.file("TAKEN.DBF"), "x");
  GSO_DiskFile file(fx.name, true, true);
  file.gsReset();
  EXPECT_EQ(message_of([&] { file.gsRename(fx.dir.file("TAKEN.DBF")); }),
            "Error on Rename of file " + fx.name);
  EXPECT_FALSE(file.dfClosed) << "still open under the old name";
  EXPECT_EQ(file.dfFileName, fx.name);
  EXPECT_EQ(testing_support::read_file(fx.dir.file("TAKEN.DBF")), "x") << "never replaced";
  EXPECT_EQ(file.gsFileSize(), 10);

  EXPECT_TRUE(file.gsRename(fx.dir.file("MOVED.DBF")));
  EXPECT_EQ(file.dfFileName, fx.dir.file("MOVED.DBF"));
  EXPECT_FALSE(file.dfClosed);
  EXPECT_FALSE(std::filesystem::exists(fx.name));
}

TEST(GsoDiskFile, FailuresAfterRetriesRaise) {
  Fixture fx;
  GSO_DiskFile file(fx.name, true, true);
  file.gsReset();
  file.dfAccessMSecDelay = 1;
  seam::Guard guard;
  seam::fail_nth(seam::Op::Write, 1);
  file.gsWrite(0, "A", 1);  // one failure is absorbed by the retries
  EXPECT_TRUE(file.dfHasWritten);
  // With the last argument true the fault repeats, so the retries run out and the error reaches
  // the caller.
  seam::fail_nth(seam::Op::Write, 1, true);
  EXPECT_EQ(message_of([&] { file.gsWrite(5, "B", 1); }),
            "Error 5 in Write of file " + fx.name + " at block 5");
  EXPECT_FALSE(file.dfHasWritten);
  seam::fail_nth(seam::Op::Read, 1, true);
  char c;
  EXPECT_EQ(message_of([&] { file.gsRead(0x100000000ull, &c, 1); }),
            "Error 5 in Read of file " + fx.name + " at block 4294967296");
  seam::fail_nth(seam::Op::Flush, 1);
  EXPECT_EQ(message_of([&] { file.gsFlush(); }), "Error on Flush for file " + fx.name);
  // The repeating read and write faults are still armed here and must go before the file is used
  // normally again.
  seam::reset();
  file.gsFlush();
  EXPECT_FALSE(file.dfHasWritten);
  EXPECT_EQ(testing_support::read_file(fx.name), "A123456789")
      << "the failed write left nothing behind";
}

TEST(GsoDiskFile, NameExpansion) {
  const std::string cwd = std::filesystem::current_path().string();
  // Plain relative names get the current directory in front. A network path, or a prefix of
  // several letters before the colon, comes back unchanged, while ".." in an absolute path is
  // folded away.
  EXPECT_EQ(gsExpandFileName("t.dbf"), cwd + "/t.dbf");
  EXPECT_EQ(gsExpandFileName("C:t.dbf"), cwd + "/C:t.dbf") << "drive-relative: expanded";
  EXPECT_EQ(gsExpandFileName("\\\\server\\share\\t.dbf"), "\\\\server\\share\\t.dbf");
  EXPECT_EQ(gsExpandFileName("abc:t.dbf"), "abc:t.dbf");
  EXPECT_EQ(gsExpandFileName("/a/b/../t.dbf"), "/a/t.dbf");
}

TEST(GsoDiskFile, ShutdownReleasesLocksOfFilesStillOpen) {
  Fixture fx;
  auto* left_open = new GSO_DiskFile(fx.name, true, true);
  left_open->gsReset();
  ASSERT_TRUE(left_open->gsLockRecord(50, 1));
  // Shutdown closes the object but does not delete it: the test still reads dfClosed afterwards
  // and frees the object itself.
  gsShutdownOpenFiles();
  EXPECT_TRUE(left_open->dfClosed);
  GSO_DiskFile other(fx.name, true, true);
  other.gsReset();
  EXPECT_TRUE(other.gsLockRecord(50, 1));
  delete left_open;
}
