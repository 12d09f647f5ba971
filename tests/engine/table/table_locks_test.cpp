// The byte ranges each lock protocol takes, read back from the kernel's
// lock table (/proc/locks), and a second process refused while they are
// held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "engine/base/gs_errors.h"
#include "engine/table/gso_dbasedbf.h"
#include "engine/table/memo_format.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

using Range = std::pair<uint64_t, uint64_t>;  // first and last byte

// The open-file-description locks the kernel holds on the file.
std::set<Range> kernel_locks(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  std::ifstream in("/proc/locks");
  std::set<Range> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string id, kind, mode, access, pid, device, start, end;
    row >> id >> kind;
    if (kind == "->") row >> kind;  // a waiter
    row >> mode >> access >> pid >> device >> start >> end;
    if (kind != "OFDLCK") continue;
    const std::string inode = device.substr(device.rfind(':') + 1);
    if (inode != std::to_string(st.st_ino)) continue;
    out.insert({std::stoull(start), end == "EOF" ? UINT64_MAX : std::stoull(end)});
  }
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
