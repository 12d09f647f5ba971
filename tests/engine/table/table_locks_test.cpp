// The byte ranges each lock protocol takes, read back from the kernel,
// and a second process refused while they are held.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <utility>

#include "engine/base/gs_errors.h"
#include "engine/table/gso_dbasedbf.h"
#include "engine/table/memo_format.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

using Range = std::pair<uint64_t, uint64_t>;  // first and last byte

// The byte ranges of the locks the kernel holds on the file for other open
// file descriptions (this process's engine handles included), found by
// asking it, range by range, which lock a write lock over the range would
// meet. (Reading /proc/locks missed entries while the other tests of a
// parallel run took and freed locks between its pieces.)
void find_locks(int fd, uint64_t first, uint64_t last, std::set<Range>& out) {
  if (first > last) return;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(first);
  probe.l_len = last == UINT64_MAX ? 0 : static_cast<off_t>(last - first + 1);
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return;
  const auto start = static_cast<uint64_t>(probe.l_start);
  const uint64_t end = probe.l_len == 0 ? UINT64_MAX : start + static_cast<uint64_t>(probe.l_len) - 1;
  out.insert({start, end});
  if (start > first) find_locks(fd, first, start - 1, out);
  if (end < last) find_locks(fd, end + 1, last, out);
}

std::set<Range> kernel_locks(const std::string& path) {
  std::set<Range> out;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  find_locks(fd, 0, UINT64_MAX, out);
  ::close(fd);
  return out;
}

// Runs `attempt` in a child process; true when it reported a refusal.
bool refused_in_other_process(const std::function<bool()>& attempt) {
  const pid_t pid = fork();
  if (pid == 0) {
    bool refused = true;
    try {
      refused = !attempt();
    } catch (const ECorvaneError&) {
      refused = true;
    } catch (...) {
      _exit(3);
    }
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Protocol {
  GSsetLokProtocol protocol;
  const char* name;
  uint64_t record3;  // record lock position of record 3
  Range file;        // file lock
  uint64_t append;   // append lock byte
  Range memo;        // memo lock
};

// The table: header 97 bytes, records of 24 bytes.
const std::vector<table_testing::FieldSpec> kFields = {{"NAME", 'C', 13}, {"NOTES", 'M', 10}};

}  // namespace

TEST(TableLocks, EachProtocolLocksItsRangesAndKeepsOtherProcessesOut) {
  const Protocol protocols[] = {
      {GSsetLokProtocol::Default,
       "Default",
       0x40000000u + 97 + 48,
       {0x40000000u, 0x40000000u + 0x3FFFFFFFu - 1},
       0x7FFFFFFEu,
       {0x40000000u, 0x40000000u}},
      {GSsetLokProtocol::FoxLock,
       "FoxLock",
       0x40000000u + 97 + 48,
       {0x40000000u, 0x40000000u + 0x3FFFFFFFu - 1},
       0x7FFFFFFEu,
       {0x40000000u, 0x40000000u}},
      {GSsetLokProtocol::DB4Lock,
       "DB4Lock",
       0xEFFFFFFFu - 3 - 1,
       {0x40000000u, 0x40000000ull + 0xB0000000u - 1},
       0xEFFFFFFFu,
       {0xEFFFFFFEu, 0xEFFFFFFFu}},
      {GSsetLokProtocol::ClipLock,
       "ClipLock",
       1000000003u,
       {1000000000u, 1999999999u},
       1000000000u,
       {1000000000u, 1000000000u}},
  };
  for (const Protocol& p : protocols) {
    SCOPED_TRACE(p.name);
    testing_support::TempDir dir;
    const std::string path = dir.file("t.dbf");
    table_testing::write_table(path, kVersionDBase3Memo, kFields, {"a", "b", "c"});
    testing_support::write_file(dir.file("t.dbt"), gs_new_memo_file(kVersionDBase3Memo, "T"));
    GSO_dBaseDBF t(path, "", true, true);
    t.gsSetLockProtocol(p.protocol);
    ASSERT_EQ(t.HeadLen, 97);
    ASSERT_EQ(t.RecLen, 24);
    auto other = [&](const std::function<bool(GSO_dBaseDBF&)>& f) {
      return refused_in_other_process([&] {
        GSO_dBaseDBF o(path, "", true, true);
        o.gsSetLockProtocol(p.protocol);
        o.dfAccessMSecDelay = 0;  // one attempt
        return f(o);
      });
    };

    // Record lock of record 3.
    t.gsGetRec(3);
    ASSERT_TRUE(t.gsRLock());
    EXPECT_EQ(kernel_locks(path), (std::set<Range>{{p.record3, p.record3}}));
    EXPECT_TRUE(other([](GSO_dBaseDBF& o) {
      o.gsGetRec(3);
      return o.gsRLock();
    }));
    EXPECT_TRUE(t.gsRLock());  // the same record again nests
    t.gsLockOff();
    t.gsLockOff();
    EXPECT_TRUE(kernel_locks(path).empty());
    EXPECT_FALSE(other([](GSO_dBaseDBF& o) {
      o.gsGetRec(3);
      return o.gsRLock();
    }));

    // File lock; record locks only nest on it.
    ASSERT_TRUE(t.gsFLock());
    EXPECT_EQ(kernel_locks(path), (std::set<Range>{p.file}));
    EXPECT_TRUE(t.gsRLock());
    EXPECT_EQ(kernel_locks(path).size(), 1u);
    EXPECT_TRUE(other([](GSO_dBaseDBF& o) { return o.gsFLock(); }));
    EXPECT_TRUE(other([](GSO_dBaseDBF& o) { return o.gsLockAppend(); }));
    t.gsLockOff();
    t.gsLockOff();
    EXPECT_FALSE(t.FileIsLocked);

    // Full-file lock: the same region under every protocol.
    ASSERT_TRUE(t.gsLockFullFile());
    EXPECT_EQ(kernel_locks(path), (std::set<Range>{{0, 0x7FFFFFFE}}));
    EXPECT_TRUE(t.FileFullyLocked());
    t.gsLockOff();

    // Append lock, beside a record lock.
    t.gsGetRec(2);
    ASSERT_TRUE(t.gsRLock());
    ASSERT_TRUE(t.gsLockAppend());
    EXPECT_TRUE(kernel_locks(path).count({p.append, p.append}));
    EXPECT_EQ(kernel_locks(path).size(), 2u);
    EXPECT_TRUE(other([](GSO_dBaseDBF& o) {
      o.gsAppend();
      return true;
    }));
    EXPECT_TRUE(t.gsUnlockAppend());
    t.gsLockOff();
    EXPECT_TRUE(kernel_locks(path).empty());

    // Memo lock, on the memo file.
    GSobjMemo* memo = t.gsMemoObject();
    ASSERT_NE(memo, nullptr);
    memo->moMemoLock();
    EXPECT_EQ(kernel_locks(memo->dfFileName), (std::set<Range>{p.memo}));
    memo->gsForceUnlock();
    t.gsCloseDiskFile();
  }
}

TEST(TableLocks, AppendLockGivesUpWithTheEngineMessage) {
  testing_support::TempDir dir;
  const std::string path = dir.file("t.dbf");
  table_testing::write_table(path, kVersionDBase3, {{"NAME", 'C', 5}}, {"a"});
  GSO_dBaseDBF holder(path, "", true, true);
  ASSERT_TRUE(holder.gsLockAppend());
  GSO_dBaseDBF t(path, "", true, true);
  t.dfAccessMiliSeconds = 100;
  t.dfAccessMSecDelay = 20;
  try {
    t.gsAppend();
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_EQ(std::string(e.what()), "Can not Lock file " + path);
  }
  t.dfAccessMSecDelay = 0;  // refused after one attempt, never a division by zero
  EXPECT_THROW(t.gsAppend(), ECorvaneError);
  EXPECT_EQ(t.NumRecs, 1);
  holder.gsUnlockAppend();
  t.gsAppend();
  EXPECT_EQ(t.NumRecs, 2);
}
