// Replacing a table and its memo file as a unit: every rename and folder sync
// of the swap made to fail in turn, and the pair in place must be the old one
// or the new one, never mixed; a half-swapped pair left by a crash settles.
#include "engine/handler/table_swap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/base/gs_errors.h"
#include "platform/fault_seam.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace seam = platform::fault_seam;
namespace fs = std::filesystem;

namespace {

struct Pairs {
  TablePair target, replacement;
};

Pairs make_pairs(const TempDir& dir, bool with_memo) {
  Pairs p{{dir.file("T.DBF"), with_memo ? dir.file("T.DBT") : ""},
          {dir.file("new.dbf"), with_memo ? dir.file("new.dbt") : ""}};
  write_file(p.target.table, "old table");
  write_file(p.replacement.table, "new table");
  if (with_memo) {
    write_file(p.target.memo, "old memo");
    write_file(p.replacement.memo, "new memo");
  }
  return p;
}

// "old", "new", or a description of the mixture found.
std::string pair_state(const TablePair& t) {
  auto content = [](const std::string& path) {
    return fs::exists(path) ? read_file(path) : std::string("(missing)");
  };
  const std::string table = content(t.table);
  if (t.memo.empty()) return table == "old table" ? "old" : table == "new table" ? "new" : table;
  const std::string memo = content(t.memo);
  if (table == "old table" && memo == "old memo") return "old";
  if (table == "new table" && memo == "new memo") return "new";
  return table + " / " + memo;
}

bool backups_left(const TablePair& t) {
  return fs::exists(gs_swap_backup_name(t.table)) ||
         (!t.memo.empty() && fs::exists(gs_swap_backup_name(t.memo)));
}

}  // namespace

TEST(TableSwap, SwapsPairAndLeavesNoBackups) {
  for (bool with_memo : {true, false}) {
    TempDir dir;
    const Pairs p = make_pairs(dir, with_memo);
    gs_replace_table_pair(p.target, p.replacement, "Pack");
    EXPECT_EQ(pair_state(p.target), "new");
    EXPECT_FALSE(fs::exists(p.replacement.table));
    EXPECT_FALSE(backups_left(p.target));
  }
}

TEST(TableSwap, FailureAtEveryStepLeavesOldOrNewPair) {
  struct Case {
    seam::Op op;
    int steps;  // renames: 4 forward; flushes: 2 folder syncs
  };
  for (bool with_memo : {true, false}) {
    for (const Case& c : {Case{seam::Op::Rename, with_memo ? 4 : 2}, Case{seam::Op::Flush, 2}}) {
      for (int n = 1; n <= c.steps; ++n) {
        for (bool sticky : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "memo " << with_memo << " op " << static_cast<int>(c.op) << " step " << n
                       << " sticky " << sticky);
          TempDir dir;
          const Pairs p = make_pairs(dir, with_memo);
          {
            seam::Guard guard;
            seam::fail_nth(c.op, n, sticky);
            EXPECT_THROW(gs_replace_table_pair(p.target, p.replacement, "Pack"), ECorvaneError);
          }
          if (sticky && c.op == seam::Op::Rename) {
            // Moving back failed as well: a recovery (as after a crash)
            // settles the pair.
            gs_recover_table_pair(p.target);
          }
          EXPECT_EQ(pair_state(p.target), "old");
          EXPECT_FALSE(backups_left(p.target));
          // Unless the recovery had to drop it, the replacement is still
          // there to retry with.
          if (!fs::exists(p.replacement.table)) continue;
          gs_replace_table_pair(p.target, p.replacement, "Pack");
          EXPECT_EQ(pair_state(p.target), "new");
        }
      }
    }
  }
}

TEST(TableSwap, RecoverySettlesEveryCrashPoint) {
  // The states a crash can leave between the steps of the swap.
  struct Case {
    const char* what;
    bool table_moved, memo_moved, new_table_in, new_memo_in;
    const char* expected;
  };
  const Case cases[] = {
      {"table moved aside", true, false, false, false, "old"},
      {"both moved aside", true, true, false, false, "old"},
      {"new table in place", true, true, true, false, "old"},
      {"new pair in place, backups left", true, true, true, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Pairs p = make_pairs(dir, true);
    if (c.table_moved) fs::rename(p.target.table, gs_swap_backup_name(p.target.table));
    if (c.memo_moved) fs::rename(p.target.memo, gs_swap_backup_name(p.target.memo));
    if (c.new_table_in) fs::rename(p.replacement.table, p.target.table);
    if (c.new_memo_in) fs::rename(p.replacement.memo, p.target.memo);
    EXPECT_TRUE(gs_recover_table_pair(p.target));
    EXPECT_EQ(pair_state(p.target), c.expected);
    EXPECT_FALSE(backups_left(p.target));
  }
  TempDir dir;
  const Pairs p = make_pairs(dir, true);
  EXPECT_FALSE(gs_recover_table_pair(p.target));
}

TEST(TableSwap, RecoveryLeavesASwapStillRunningAlone) {
  TempDir dir;
  const Pairs p = make_pairs(dir, true);
  fs::rename(p.target.table, gs_swap_backup_name(p.target.table));
  // The swapping side holds its old files open exclusively.
  platform::File swapping;
  ASSERT_TRUE(swapping.open(gs_swap_backup_name(p.target.table), platform::FileAccess::ReadWrite,
                            platform::FileShare::Exclusive));
  EXPECT_FALSE(gs_recover_table_pair(p.target));
  EXPECT_FALSE(gs_recover_interrupted_swap(p.target.table));
  EXPECT_FALSE(fs::exists(p.target.table));
  swapping.close();
  // Once nobody holds it, it was a crash: the open settles it.
  EXPECT_TRUE(gs_recover_interrupted_swap(p.target.table));
  EXPECT_EQ(pair_state(p.target), "old");
}

TEST(TableSwap, RefusesBeforeTouchingAnything) {
  TempDir dir;
  const Pairs p = make_pairs(dir, true);
  {
    // Someone holds the memo file open exclusively.
    platform::File holder;
    ASSERT_TRUE(holder.open(p.target.memo, platform::FileAccess::ReadWrite,
                            platform::FileShare::Exclusive));
    try {
      gs_replace_table_pair(p.target, p.replacement, "Pack");
      FAIL();
    } catch (const ECorvaneError& e) {
      EXPECT_EQ(std::string(e.what()), "Pack requires full access to file " + p.target.memo);
    }
    EXPECT_EQ(pair_state(p.target), "old");
  }
  // A replacement memo that is missing.
  fs::remove(p.replacement.memo);
  EXPECT_THROW(gs_replace_table_pair(p.target, p.replacement, "Pack"), ECorvaneError);
  EXPECT_EQ(read_file(p.target.table), "old table");
  EXPECT_EQ(read_file(p.replacement.table), "new table");
}

TEST(TableSwap, SameFileWhateverTheSpelling) {
  TempDir dir;
  const std::string a = dir.file("A.DBF");
  write_file(a, "x");
  write_file(dir.file("b.dbf"), "x");
  fs::create_directory(dir.file("sub"));
  fs::create_hard_link(a, dir.file("hard.dbf"));
  fs::create_symlink(a, dir.file("soft.dbf"));
  struct Case {
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {a, true},
      {dir.file("sub/../A.DBF"), true},
      {dir.file("./A.DBF"), true},
      {dir.file("hard.dbf"), true},
      {dir.file("soft.dbf"), true},
      {dir.file("b.dbf"), false},
      {dir.file("missing.dbf"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(gs_same_file(a, c.other), c.same);
  }
  // Relative spelling from the folder itself.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_TRUE(gs_same_file("A.DBF", a));
  fs::current_path(cwd);
}
