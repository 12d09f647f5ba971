// The table file: opening and its refusals, record movement, writes and
// appends, when the header reaches the disk, and appends that fail half way.
#include "engine/table/gso_dbasedbf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "engine/table/memo_format.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using table_testing::FieldSpec;
using table_testing::write_table;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace seam = platform::fault_seam;

namespace {

const std::vector<FieldSpec> kFields = {{"NAME", 'C', 10}, {"QTY", 'N', 5}};

std::vector<std::string> rows(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("row" + std::to_string(i));
  return out;
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

int32_t header_count(const std::string& path) {
  const std::string bytes = read_file(path);
  return coding::get_i32(reinterpret_cast<const unsigned char*>(bytes.data()) + 4);
}

std::string record_text(const GSO_dBaseDBF& t) {
  return std::string(t.CurRecord + 1, static_cast<size_t>(t.RecLen - 1));
}

void set_record(GSO_dBaseDBF& t, const std::string& text) {
  std::string r = text;
  r.resize(static_cast<size_t>(t.RecLen - 1), ' ');
  std::copy(r.begin(), r.end(), t.CurRecord + 1);
}

}  // namespace

TEST(TableFile, OpensByNameWithoutExtensionAndValidates) {
  TempDir dir;
  write_table(dir.file("orders.dbf"), kVersionDBase3, kFields, rows(3));
  GSO_dBaseDBF t(dir.file("orders"), "", false, false);
  EXPECT_EQ(t.dfFileName, dir.file("orders.dbf"));
  EXPECT_EQ(t.dAlias, "ORDERS");
  EXPECT_EQ(t.NumRecs, 3);
  EXPECT_EQ(t.NumFields, 2);
  EXPECT_EQ(t.RecLen, 16);
  EXPECT_EQ(t.HeadLen, 97);
  EXPECT_TRUE(t.File_TOF);
  EXPECT_EQ(t.RecNumber, 0);
  EXPECT_EQ(t.dState, dbBrowse);
  EXPECT_EQ(t.CurRecHold.back(), '\x1A');
}

TEST(TableFile, RefusesBadFilesWithTheEngineMessages) {
  const std::string good = table_testing::table_bytes(kVersionDBase3, kFields, rows(2));
  auto with = [&](size_t at, unsigned char v) {
    std::string b = good;
    b[at] = static_cast<char>(v);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string password;
    std::string message;  // %s is the file name
  };
  std::string negative_count = good;
  coding::put_i32(reinterpret_cast<unsigned char*>(negative_count.data()) + 4, -5);
  std::string lying_location = good;
  coding::put_u16(reinterpret_cast<unsigned char*>(lying_location.data()) + 8, 60000);
  std::string zero_length = good;
  coding::put_u16(reinterpret_cast<unsigned char*>(zero_length.data()) + 10, 0);
  const Case cases[] = {
      {"version 0x05", with(0, 0x05), "", "Table Header for %s is invalid"},
      {"short header", good.substr(0, 20), "", "Error on Read of file %s"},
      {"descriptors cut", good.substr(0, 50), "", "Error on Read of file %s"},
      {"negative count", negative_count, "", "Table Header for %s is invalid"},
      {"location past the end", lying_location, "", "Error on Read of file %s"},
      {"record length 0", zero_length, "", "Table Header for %s is invalid"},
      {"password for plain", good, "pw", "A Password is included for unencrypted file %s"},
      {"no password", table_testing::table_bytes(kVersionDBase3, kFields, rows(1), "pw"), "",
       "No Password for encrypted file %s"},
      {"wrong password", table_testing::table_bytes(kVersionDBase3, kFields, rows(1), "pw"),
       "other", "Invalid Password for encrypted file %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    write_file(path, c.bytes);
    std::string want = c.message;
    want.replace(want.find("%s"), 2, path);
    EXPECT_EQ(message_of([&] { GSO_dBaseDBF t(path, c.password, true, false); }), want);
  }
  TempDir dir;
  EXPECT_EQ(message_of([&] { GSO_dBaseDBF t(dir.file("none"), "", true, false); }),
            "File " + dir.file("none.DBF") + " could not be found");
}

TEST(TableFile, MovesThroughRecordsWithMovementCodes) {
  TempDir dir;
  write_table(dir.file("t.dbf"), kVersionDBase3, kFields, rows(3));
  GSO_dBaseDBF t(dir.file("t.dbf"), "", false, true);
  t.gsGetRec(recNext);  // no current record yet: the first
  EXPECT_EQ(t.RecNumber, 1);
  EXPECT_EQ(record_text(t).substr(0, 4), "row1");
  t.gsGetRec(recPrevious);
  EXPECT_TRUE(t.File_TOF);
  EXPECT_EQ(t.RecNumber, 1);
  t.gsGetRec(recLast);
  EXPECT_EQ(t.RecNumber, 3);
  t.gsGetRec(recNext);
  EXPECT_TRUE(t.File_EOF);
  EXPECT_EQ(t.RecNumber, 3);
  EXPECT_EQ(record_text(t).substr(0, 4), "row3");
  t.gsGetRec(0);
  EXPECT_EQ(t.RecNumber, 3);
  t.gsGetRec(recFirst);
  t.gsGetRec(recSame);
  EXPECT_EQ(t.RecNumber, 1);
  EXPECT_EQ(t.OrigRecNumber, 1);
  EXPECT_EQ(message_of([&] { t.gsGetRec(5); }), "Record number 5 is not in table " + t.dfFileName);
  EXPECT_EQ(message_of([&] { t.gsGetRec(-9); }),
            "Record number -9 is not in table " + t.dfFileName);

  write_table(dir.file("e.dbf"), kVersionDBase3, kFields, {});
  GSO_dBaseDBF empty(dir.file("e.dbf"), "", false, false);
  empty.gsGetRec(recFirst);
  EXPECT_TRUE(empty.File_EOF);
  EXPECT_TRUE(empty.File_TOF);
}

TEST(TableFile, WritesAndAppendsPlainAndEnciphered) {
  for (const std::string password : {"", "key"}) {
    SCOPED_TRACE("password '" + password + "'");
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    write_table(path, kVersionDBase3, kFields, rows(2), password);
    {
      GSO_dBaseDBF t(path, password, true, false);
      t.gsGetRec(2);
      set_record(t, "changed");
      t.gsPutRec(2);
      EXPECT_EQ(t.OrigRecNumber, 2);
      set_record(t, "appended");
      t.gsAppend();
      EXPECT_EQ(t.NumRecs, 3);
      EXPECT_EQ(t.RecNumber, 3);
      EXPECT_EQ(header_count(path), 3);
      EXPECT_EQ(message_of([&] { t.gsPutRec(4); }),
                "Record number 4 is not in table " + t.dfFileName);
      t.gsCloseDiskFile();
    }
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.size(), 97u + 3 * 16 + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(bytes.find("appended") == std::string::npos, !password.empty());
    GSO_dBaseDBF t(path, password, false, false);
    t.gsGetRec(2);
    EXPECT_EQ(record_text(t).substr(0, 7), "changed");
    t.gsGetRec(3);
    EXPECT_EQ(record_text(t).substr(0, 8), "appended");
    EXPECT_FALSE(t.gsDelFlag());
  }
}

TEST(TableFile, HeaderWaitsForTheLastFileLockLevelOrTheClose) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(2));
  {
    GSO_dBaseDBF t(path, "", true, true);
    ASSERT_TRUE(t.gsFLock());
    ASSERT_TRUE(t.gsFLock());
    t.gsAppend();
    EXPECT_EQ(header_count(path), 2);  // postponed under the file lock
    t.gsLockOff();
    EXPECT_TRUE(t.FileIsLocked);
    EXPECT_EQ(header_count(path), 2);
    t.gsLockOff();
    EXPECT_FALSE(t.FileIsLocked);
    EXPECT_EQ(header_count(path), 3);
    // Appends under a file lock that is never released are counted at close.
    ASSERT_TRUE(t.gsFLock());
    t.gsAppend();
    t.gsAppend();
    EXPECT_EQ(header_count(path), 3);
    t.gsCloseDiskFile();
  }
  EXPECT_EQ(header_count(path), 5);
}

TEST(TableFile, FailedAppendsLeaveNoGapAndLoseNothing) {
  struct Case {
    const char* name;
    seam::Op op;
    int nth;
  };
  // Writes of an append: the record, then the header; then the flush, after
  // which the record is in the table whatever the flush says.
  const Case cases[] = {{"record write", seam::Op::Write, 1},
                        {"header write", seam::Op::Write, 2},
                        {"flush", seam::Op::Flush, 1},
                        {"append lock", seam::Op::Lock, 1}};
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? " shared" : " exclusive"));
      if (c.op == seam::Op::Lock && !shared) continue;  // no lock taken when exclusive
      TempDir dir;
      const std::string path = dir.file("t.dbf");
      write_table(path, kVersionDBase3, kFields, rows(2));
      GSO_dBaseDBF t(path, "", true, shared);
      t.dfDiskRetries = 0;
      t.dfAccessMSecDelay = 0;  // one lock attempt
      set_record(t, "lost");
      {
        seam::Guard guard;
        seam::fail_nth(c.op, c.nth, true);
        EXPECT_THROW(t.gsAppend(), ECorvaneError);
      }
      const bool only_flush_failed = c.op == seam::Op::Flush;
      EXPECT_EQ(t.NumRecs, only_flush_failed ? 3 : 2);
      set_record(t, "kept");
      t.gsAppend();
      const int32_t want = only_flush_failed ? 4 : 3;
      EXPECT_EQ(t.NumRecs, want);
      t.gsCloseDiskFile();
      EXPECT_EQ(header_count(path), want);
      GSO_dBaseDBF again(path, "", false, false);
      again.gsGetRec(want);
      EXPECT_EQ(record_text(again).substr(0, 4), "kept");
      if (only_flush_failed) {
        again.gsGetRec(3);
        EXPECT_EQ(record_text(again).substr(0, 4), "lost");
        again.gsGetRec(want);
      }
      again.gsGetRec(recNext);
      EXPECT_TRUE(again.File_EOF);
    }
  }
}

TEST(TableFile, TruncatedTableReadsWhatItHasAndRaisesForTheRest) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  std::string bytes = table_testing::table_bytes(kVersionDBase3, kFields, rows(10));
  bytes.resize(97 + 5 * 16 + 7);
  write_file(path, bytes);
  GSO_dBaseDBF t(path, "", false, false);
  EXPECT_EQ(t.NumRecs, 10);
  t.gsGetRec(5);
  EXPECT_EQ(record_text(t).substr(0, 4), "row5");
  EXPECT_EQ(message_of([&] { t.gsGetRec(6); }), "Error on Read of file " + path);
  EXPECT_EQ(t.RecNumber, 5);
}

TEST(TableFile, ExternalChangesAreSeenInSharedMode) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(2));
  GSO_dBaseDBF a(path, "", true, true);
  GSO_dBaseDBF b(path, "", true, true);
  b.gsAppend();
  EXPECT_EQ(a.gsExternalChange(), 2);
  EXPECT_EQ(a.NumRecs, 3);
  a.gsGetRec(1);
  platform::sleep_ms(3);  // update stamps count milliseconds
  a.gsPutRec(1);
  EXPECT_EQ(a.gsExternalChange(), 3);  // our write, and its stamp differs from ours
  EXPECT_EQ(a.gsExternalChange(), 0);
  a.gsGetRec(recLast);
  b.gsAppend();
  a.gsGetRec(recNext);  // runs past the known count: the header is read again
  EXPECT_EQ(a.RecNumber, 4);
  EXPECT_FALSE(a.File_EOF);
}

// A read scope holds a shared table as it was when the scope first looked:
// what another open changed before is seen, what it changes meanwhile never
// gives a wrong record nor ends a walk early and is seen by the next scope,
// and our own writes are seen at once. 5000 records of 16 bytes reach past
// the first read-ahead window and into kept blocks.
TEST(TableFile, AReadScopeSeesWhatOthersChangedBeforeItAndOurWritesAtOnce) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(5000));
  GSO_dBaseDBF a(path, "", true, true);
  GSO_dBaseDBF b(path, "", true, true);
  const auto name = [](GSO_dBaseDBF& t, int32_t n) {
    t.gsGetRec(n);
    const std::string text = record_text(t);
    return text.substr(0, text.find(' '));
  };
  const auto walk = [](GSO_dBaseDBF& t) {
    int32_t count = 0;
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsGetRec(recNext)) ++count;
    return count;
  };
  const auto change = [&](GSO_dBaseDBF& t, int32_t n, const std::string& text) {
    t.gsGetRec(n);
    set_record(t, text);
    t.gsPutRec(n);
  };

  b.gsGetRec(1);
  set_record(b, "before");
  b.gsAppend();  // 5001, before any scope of a's
  a.begin_read_scope();
  EXPECT_EQ(walk(a), 5001);
  EXPECT_EQ(name(a, 4700), "row4700");
  change(b, 2, "other2");
  change(b, 4700, "other4700");
  set_record(b, "during");
  b.gsAppend();  // 5002
  for (const int32_t n : {2, 4700}) {
    const std::string seen = name(a, n);
    EXPECT_TRUE(seen == "row" + std::to_string(n) || seen == "other" + std::to_string(n)) << seen;
  }
  EXPECT_EQ(walk(a), 5001);  // the count the scope read: no later record, none lost
  EXPECT_EQ(name(a, 5002), "during");  // asked by number (an index key): read, not refused
  a.end_read_scope();

  a.begin_read_scope();
  EXPECT_EQ(name(a, 2), "other2");
  EXPECT_EQ(name(a, 4700), "other4700");
  EXPECT_EQ(walk(a), 5002);
  change(a, 3, "ours3");
  change(a, 4800, "ours4800");
  EXPECT_EQ(name(a, 3), "ours3");
  EXPECT_EQ(name(a, 4800), "ours4800");
  set_record(a, "ours");
  a.gsAppend();
  EXPECT_EQ(walk(a), 5003);
  EXPECT_EQ(name(a, recLast), "ours");
  a.end_read_scope();
  EXPECT_EQ(name(b, 4800), "ours4800");
}

// Inside a scope the table is read once at its first look and in windows
// after it: a walk over every record and past its end, again after an
// inner scope ended, asks the file no more (a third read fails here). The
// next scope looks again; outside any, the table reads as it always did.
TEST(TableFile, AReadScopeReadsTheHeaderOnceAndTheRecordsInWindows) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(5000));  // 80 KB of records
  GSO_dBaseDBF t(path, "", false, true);
  seam::Guard guard;
  for (int scope = 0; scope < 2; ++scope) {
    SCOPED_TRACE(scope);
    t.begin_read_scope();
    t.begin_read_scope();
    seam::fail_nth(seam::Op::Read, 3, true);
    int32_t count = 0;
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsGetRec(recNext)) ++count;
    EXPECT_EQ(count, 5000);
    t.end_read_scope();
    EXPECT_TRUE(t.read_scope_held());
    for (int i = 0; i < 3; ++i) t.gsGetRec(recNext);
    EXPECT_TRUE(t.File_EOF);
    EXPECT_EQ(record_text(t).substr(0, 7), "row5000");
    t.end_read_scope();
    EXPECT_FALSE(t.read_scope_held());
    seam::reset();
  }
  seam::fail_nth(seam::Op::Read, 1, true);
  EXPECT_EQ(message_of([&] { t.gsGetRec(1); }), "Error 5 in Read of file " + path + " at block 97");
}

// A scope's look reads the table's first blocks, or their whole run when
// the scope before read past those blocks: a walk then reads each run once,
// a statement that reads a record or two copies no run it does not need.
// Whichever the look read, the records are the file's as it was at the look
// (another user changes record 600, past the first blocks, before each).
TEST(TableFile, AReadScopeLooksAtTheWholeFirstRunOnlyAfterAScopeThatReadPastItsFirstBlocks) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(5000));  // 80 KB of records: two runs of blocks
  GSO_dBaseDBF a(path, "", false, true);
  GSO_dBaseDBF b(path, "", true, true);
  seam::Guard guard;
  struct Step {
    std::vector<int32_t> records;  // none: a walk
    long reads;
  };
  const Step steps[] = {
      {{}, 2},          // the first look takes the whole run, the walk the second
      {{600}, 1},       // a whole run after a walk: record 600 in it
      {{400}, 1},       // and after a scope that read past the first blocks
      {{400, 600}, 2},  // the first blocks only, then the rest of their run
      {{400}, 1},
      {{}, 3},  // the first blocks, the rest of their run, the second run
      {{}, 2},
  };
  const auto name = [&] {
    const std::string text = record_text(a);
    return text.substr(0, text.find(' '));
  };
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(step++);
    const std::string other = "other" + std::to_string(step);
    b.gsGetRec(600);
    set_record(b, other);
    b.gsPutRec(600);
    const long before = seam::calls(seam::Op::Read);
    a.begin_read_scope();
    if (s.records.empty()) {
      int32_t count = 0;
      for (a.gsGetRec(recFirst); !a.File_EOF; a.gsGetRec(recNext)) {
        ++count;
        if (a.RecNumber == 600) {
          EXPECT_EQ(name(), other);
        }
      }
      EXPECT_EQ(count, 5000);
    }
    for (const int32_t n : s.records) {
      a.gsGetRec(n);
      EXPECT_EQ(name(), n == 600 ? other : "row" + std::to_string(n)) << n;
    }
    a.end_read_scope();
    EXPECT_EQ(seam::calls(seam::Op::Read) - before, s.reads);
  }
}

// Stamps count milliseconds, and writes come faster than that: each one
// must still leave a stamp other than the one it found.
TEST(TableFile, EveryWriteLeavesAStampOthersSeeAsAChange) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(2));
  auto stamp_in_file = [&] {
    const std::string bytes = read_file(path);
    return coding::get_i32(reinterpret_cast<const unsigned char*>(bytes.data()) + 16);
  };
  {
    GSO_dBaseDBF a(path, "", true, true);
    GSO_dBaseDBF b(path, "", true, true);
    a.gsExternalChange();
    for (int i = 0; i < 200; ++i) {
      SCOPED_TRACE(i);
      b.gsGetRec(1);
      if (i % 2 == 0)
        b.gsPutRec(1);
      else
        b.gsAppend();
      ASSERT_EQ(a.gsExternalChange(), 2);
    }
  }
  GSO_dBaseDBF alone(path, "", true, false);
  int32_t last = stamp_in_file();
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    alone.gsGetRec(1);
    alone.gsPutRec(1);
    const int32_t now = stamp_in_file();
    ASSERT_NE(now, last);
    last = now;
  }
}

// A record count the file does not hold is refused by appends, which would
// otherwise write the new record as far out as the count says.
TEST(TableFile, AppendsRefuseACountTheFileDoesNotHold) {
  for (const int32_t count : {3, 10'000'000, 2'147'483'600}) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (shared ? " shared" : " exclusive"));
      TempDir dir;
      const std::string path = dir.file("t.dbf");
      std::string bytes = table_testing::table_bytes(kVersionDBase3, kFields, rows(2));
      coding::put_i32(reinterpret_cast<unsigned char*>(bytes.data()) + 4, count);
      write_file(path, bytes);
      GSO_dBaseDBF t(path, "", true, shared);
      EXPECT_EQ(message_of([&] { t.gsAppend(); }), "Table Header for " + path + " is invalid");
      EXPECT_EQ(t.NumRecs, count);
      t.gsCloseDiskFile();
      EXPECT_EQ(read_file(path), bytes);
    }
  }
}

TEST(TableFile, SequentialReadsOfAnExclusiveTableSeeEveryWriteOfOurs) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(5000));
  GSO_dBaseDBF t(path, "", true, false);
  for (int n = 1; n <= 3000; ++n) {
    t.gsGetRec(recNext);
    ASSERT_EQ(record_text(t).substr(0, 7), ("row" + std::to_string(n) + "   ").substr(0, 7));
  }
  t.gsGetRec(2999);
  set_record(t, "new2999");
  t.gsPutRec(2999);
  t.gsGetRec(recFirst);
  for (int n = 1; n < 2998; ++n) t.gsGetRec(recNext);  // to 2998
  t.gsGetRec(recNext);
  EXPECT_EQ(record_text(t).substr(0, 7), "new2999");
  set_record(t, "appended");
  t.gsAppend();
  t.gsGetRec(5000);
  t.gsGetRec(recNext);
  EXPECT_EQ(record_text(t).substr(0, 8), "appended");
  t.gsGetRec(recNext);
  EXPECT_TRUE(t.File_EOF);
}

// Rewrites held back on an exclusive table: every read of ours sees them,
// and the file has all of them (and a fresh stamp) when the deferral ends or
// the table closes. A shared table writes each record at once.
TEST(TableFile, DeferredRewritesReachTheFileByTheEndOrTheClose) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_table(path, kVersionDBase3, kFields, rows(5000));
  // Read past the table's exclusive open, as the bytes stand.
  const auto in_file = [&](int32_t n) {
    const std::string bytes = read_file(path);
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t at = coding::get_u16(header + 8) + coding::get_u16(header + 10) * static_cast<size_t>(n - 1);
    return bytes.substr(at + 1, 8);
  };
  const auto stamp_in_file = [&] {
    return coding::get_i32(reinterpret_cast<const unsigned char*>(read_file(path).data()) + 16);
  };
  const auto rewrite = [](GSO_dBaseDBF& t, int32_t n) {
    t.gsGetRec(n);
    set_record(t, "new" + std::to_string(n));
    t.gsPutRec(n);
  };
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "ended");
    write_table(path, kVersionDBase3, kFields, rows(5000));
    const int32_t stamp = stamp_in_file();
    GSO_dBaseDBF t(path, "", true, false);
    t.begin_deferred_writes();
    for (int32_t n = 1; n <= 3000; ++n) rewrite(t, n);
    rewrite(t, 4500);  // out of turn, then back
    rewrite(t, 7);
    t.gsGetRec(2000);
    EXPECT_EQ(record_text(t).substr(0, 7), "new2000");
    t.gsGetRec(4500);
    EXPECT_EQ(record_text(t).substr(0, 7), "new4500");
    if (close) {
      t.gsCloseDiskFile();
    } else {
      t.end_deferred_writes();
    }
    for (const int32_t n : {1, 7, 1456, 1457, 2999, 3000, 4500})
      EXPECT_EQ(in_file(n), ("new" + std::to_string(n) + "    ").substr(0, 8)) << n;
    EXPECT_EQ(in_file(3001), "row3001 ");
    EXPECT_NE(stamp_in_file(), stamp);
  }

  GSO_dBaseDBF shared(path, "", true, true);
  shared.begin_deferred_writes();
  shared.gsGetRec(9);
  set_record(shared, "shared9");
  shared.gsPutRec(9);
  EXPECT_EQ(in_file(9), "shared9 ");
}

TEST(TableFile, RenamesTheTableWithItsMemoFile) {
  TempDir dir;
  write_table(dir.file("t.dbf"), kVersionDBase4Memo, {{"NAME", 'C', 5}, {"NOTES", 'M', 10}}, {"a"});
  write_file(dir.file("T.DBT"), gs_new_memo_file(kVersionDBase4Memo, "T"));
  GSO_dBaseDBF t(dir.file("t.dbf"), "", true, false);
  GSobjMemo* memo = t.gsMemoObject();
  ASSERT_NE(memo, nullptr);
  int32_t block = 0, cb = 4;
  block = memo->moMemoWrite("text", block, cb);
  // A name that is taken: nothing moves, both files stay usable.
  write_file(dir.file("taken.dbf"), "x");
  EXPECT_THROW(t.gsRename(dir.file("taken.dbf")), ECorvaneError);
  EXPECT_EQ(memo->moReadText(block), "text");
  EXPECT_TRUE(t.gsRename(dir.file("renamed.dbf")));
  EXPECT_EQ(t.dfFileName, dir.file("renamed.dbf"));
  EXPECT_EQ(memo->dfFileName, dir.file("renamed.DBT"));
  EXPECT_EQ(memo->moReadText(block), "text");
  t.gsGetRec(1);
  EXPECT_EQ(record_text(t).substr(0, 1), "a");
}
