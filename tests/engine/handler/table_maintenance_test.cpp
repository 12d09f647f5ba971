// Whole-table maintenance on the table file: pack through a copy, password
// set / changed / removed, zap with memo files, and the password step of
// table creation; failures injected into every write and flush of a rewrite
// leave the old table, readable as before.
#include "engine/handler/table_maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/table/memo_format.h"
#include "engine/handler/table_swap.h"
#include "platform/fault_seam.h"
#include "tests/engine/handler/maintenance_tables.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using namespace maintenance_testing;
using testing_support::read_file;
using testing_support::TempDir;
namespace seam = platform::fault_seam;
namespace fs = std::filesystem;

namespace {

const gsDBFTypes kFamilies[] = {gsDBFTypes::DBaseIII, gsDBFTypes::DBaseIV, gsDBFTypes::FoxPro2};

std::string memo_path(const std::string& table) {
  for (const char* ext : {".DBT", ".FPT"}) {
    const std::string m = gs_change_ext(table, ext);
    if (fs::exists(m)) return m;
  }
  return {};
}

// Only the table, its memo file and nothing else stay in the folder.
size_t files_in(const TempDir& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
  return n;
}

uint32_t big_endian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return v;
}

}  // namespace

TEST(TableMaintenance, PackKeepsLiveRecordsAndTheirMemos) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
  };
  std::vector<Row> all_deleted = sample_rows(5, false);
  for (Row& r : all_deleted) r.deleted = true;
  const Case cases[] = {
      {"every third deleted", sample_rows(40, true)},
      {"every record deleted", all_deleted},
      {"nothing deleted", sample_rows(7, false)},
      {"empty table", {}},
  };
  for (gsDBFTypes family : kFamilies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", family " << static_cast<int>(family));
      TempDir dir;
      const std::string path = dir.file("PACKME.DBF");
      make_table(path, family, c.rows);
      {
        GSO_dBaseFld t(path, "", true, false);
        gs_rewrite_table(t, "", true, "Pack");
        EXPECT_EQ(t.NumRecs, static_cast<int32_t>(live_rows(c.rows).size()));
        // The object works on the new file at once.
        if (t.NumRecs > 0) {
          t.gsGetRec(1);
          EXPECT_EQ(t.memo_text(t.gsFieldNo("NOTE")), live_rows(c.rows)[0].note);
        }
        t.gsCloseDiskFile();
      }
      EXPECT_EQ(read_rows(path), live_rows(c.rows));
      EXPECT_EQ(files_in(dir), 2u);
      // Records go, and so do their memos: the new memo file holds only the
      // live ones.
      if (live_rows(c.rows).empty()) {
        const std::string memo = read_file(memo_path(path));
        EXPECT_LE(memo.size(), 513u);
      }
    }
  }
}

TEST(TableMaintenance, OpeningATableSettlesASwapACrashStopped) {
  // The states a crash can leave between the renames of a pack's swap; the
  // next open finds the old pair or the new one, never a mixture.
  struct Case {
    const char* what;
    int renames_done;  // of: table aside, memo aside, new table in, new memo in
    bool packed;
  };
  const Case cases[] = {
      {"table aside", 1, false},
      {"both aside", 2, false},
      {"new table in", 3, false},
      {"new pair in, backups left", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.file("T.DBF");
    const std::vector<Row> rows = sample_rows(10, true);
    make_table(path, gsDBFTypes::DBaseIII, rows);
    make_table(dir.file("NEW.DBF"), gsDBFTypes::DBaseIII, live_rows(rows));
    const std::pair<std::string, std::string> renames[] = {
        {path, gs_swap_backup_name(path)},
        {dir.file("T.DBT"), gs_swap_backup_name(dir.file("T.DBT"))},
        {dir.file("NEW.DBF"), path},
        {dir.file("NEW.DBT"), dir.file("T.DBT")},
    };
    for (int i = 0; i < c.renames_done; ++i) fs::rename(renames[i].first, renames[i].second);
    EXPECT_EQ(read_rows(path), c.packed ? live_rows(rows) : rows);
    EXPECT_FALSE(fs::exists(gs_swap_backup_name(path)));
    EXPECT_FALSE(fs::exists(gs_swap_backup_name(dir.file("T.DBT"))));
  }
}

TEST(TableMaintenance, PackRefusesASharedTable) {
  TempDir dir;
  const std::string path = dir.file("SHARED.DBF");
  make_table(path, gsDBFTypes::DBaseIII, sample_rows(3, true));
  GSO_dBaseFld t(path, "", true, true);
  try {
    gs_rewrite_table(t, "", true, "Pack");
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_EQ(std::string(e.what()), "Pack requires full access to file " + t.dfFileName);
  }
  for (const char* op : {"SetPassword", "Zap"}) {
    SCOPED_TRACE(op);
    try {
      if (std::string(op) == "Zap")
        gs_zap_table_file(t);
      else
        gs_change_table_password(t, "secret");
      FAIL();
    } catch (const ECorvaneError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string(op) + " requires full access to file " + t.dfFileName);
    }
  }
}

TEST(TableMaintenance, FailedRewriteLeavesTheOldTable) {
  // Every write, flush and rename of a pack and of a password change made to
  // fail in turn, until the operation goes through.
  for (bool password_change : {false, true}) {
    for (seam::Op op : {seam::Op::Write, seam::Op::Flush, seam::Op::Rename}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "password " << password_change << " op "
                                        << static_cast<int>(op) << " n " << n);
        ASSERT_LT(n, 500);
        TempDir dir;
        const std::string path = dir.file("T.DBF");
        const std::vector<Row> rows = sample_rows(12, true);
        make_table(path, gsDBFTypes::FoxPro2, rows, "old");
        bool failed = false;
        {
          GSO_dBaseFld t(path, "old", true, false);
          seam::Guard guard;
          // Reads and writes are retried by the file object: they fail for
          // good from the nth on.
          seam::fail_nth(op, n, op != seam::Op::Rename);
          try {
            if (password_change)
              gs_change_table_password(t, "new");
            else
              gs_rewrite_table(t, "old", true, "Pack");
          } catch (const ECorvaneError&) {
            failed = true;
          }
          seam::reset();
          t.gsCloseDiskFile();
        }
        const std::string now = failed || !password_change ? "old" : "new";
        const std::vector<Row> expected = failed || password_change ? rows : live_rows(rows);
        EXPECT_EQ(read_rows(path, now), expected);
        EXPECT_EQ(files_in(dir), 2u);
        if (!failed) {
          EXPECT_GT(n, 1);  // the operation did pass through this kind of step
          break;
        }
      }
    }
  }
}

TEST(TableMaintenance, PasswordSetChangedRemovedAndWrongRefused) {
  struct Step {
    const char* what;
    std::string password;  // the new one
    bool rewritten;
  };
  const Step steps[] = {
      {"plain stays plain", "", false},
      {"set", "alpha", true},
      {"same password changes nothing", "alpha", false},
      {"changed", "beta42", true},
      {"removed", "", true},
  };
  for (gsDBFTypes family : kFamilies) {
    SCOPED_TRACE(static_cast<int>(family));
    TempDir dir;
    const std::string path = dir.file("SECRET.DBF");
    const std::vector<Row> rows = sample_rows(20, true);
    make_table(path, family, rows);
    std::string current;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      const std::string before = read_file(path);
      {
        GSO_dBaseFld t(path, current, true, false);
        EXPECT_EQ(gs_change_table_password(t, s.password), s.rewritten);
        EXPECT_EQ(t.gsvIsEncrypted, !s.password.empty());
        t.gsCloseDiskFile();
      }
      if (!s.rewritten) {
        EXPECT_EQ(read_file(path), before);
      }
      current = s.password;
      // Header byte 15 tells whether the table is enciphered.
      EXPECT_EQ(read_file(path).at(15) != 0, !current.empty());
      // Every record, deleted ones included, keeps its number and memo.
      EXPECT_EQ(read_rows(path, current), rows);
      if (!current.empty()) {
        EXPECT_THROW(read_rows(path, ""), ECorvaneEncryption);
        EXPECT_THROW(read_rows(path, current + "x"), ECorvaneEncryption);
        // Records and memo texts are not stored in the clear.
        EXPECT_EQ(read_file(path).find("row1"), std::string::npos);
        EXPECT_EQ(read_file(memo_path(path)).find("#1"), std::string::npos);
      } else {
        EXPECT_THROW(read_rows(path, "alpha"), ECorvaneEncryption);
      }
    }
  }
}

TEST(TableMaintenance, CreationWithPasswordEnciphersTheNewTable) {
  for (gsDBFTypes family : kFamilies) {
    SCOPED_TRACE(static_cast<int>(family));
    TempDir dir;
    const std::string path = dir.file("NEW.DBF");
    EXPECT_TRUE(CreateDBFFromList(path, "pw", family, {"NAME;C;10;0", "ID;N;6;0", "NOTE;M;10;0"}));
    EXPECT_NE(read_file(path).at(15), 0);
    EXPECT_EQ(read_file(path).find("NAME"), std::string::npos);
    EXPECT_THROW(GSO_dBaseFld(path, "", false, false), ECorvaneEncryption);
    EXPECT_TRUE(read_rows(path, "pw").empty());
    EXPECT_EQ(files_in(dir), 2u);
  }
  // A failure while enciphering leaves no table behind.
  TempDir dir;
  const std::string path = dir.file("NEW.DBF");
  {
    seam::Guard guard;
    seam::fail_nth(seam::Op::Rename, 3, true);
    EXPECT_THROW(CreateDBFFromList(path, "pw", gsDBFTypes::FoxPro2, {"NOTE;M;10;0"}),
                 ECorvaneError);
  }
  EXPECT_EQ(files_in(dir), 0u);
  for (const auto& e : fs::directory_iterator(dir.path())) ADD_FAILURE() << e.path();
}

TEST(TableMaintenance, ZapEmptiesTableAndMemoFile) {
  struct Case {
    gsDBFTypes family;
    int fox_block_size;  // 0: as created
    uint32_t next_free;
  };
  const Case cases[] = {
      {gsDBFTypes::DBaseIII, 0, 1},   {gsDBFTypes::DBaseIV, 0, 1},
      {gsDBFTypes::FoxPro2, 0, 8},     // 64-byte blocks
      {gsDBFTypes::FoxPro2, 512, 1},   // 512-byte blocks
      {gsDBFTypes::FoxPro2, 100, 6},   // ceil(512 / 100)
      {gsDBFTypes::FoxPro2, 1024, 1},  // the header inside the first block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.family) << " " << c.fox_block_size);
    TempDir dir;
    const std::string path = dir.file("ZAP.DBF");
    make_table(path, c.family, {});
    if (c.fox_block_size) {
      std::string memo = read_file(memo_path(path));
      memo[6] = static_cast<char>(c.fox_block_size >> 8);
      memo[7] = static_cast<char>(c.fox_block_size & 0xFF);
      testing_support::write_file(memo_path(path), memo);
    }
    {
      GSO_dBaseFld t(path, "", true, false);
      for (const Row& r : sample_rows(9, true)) {
        t.gsBlank();
        t.gsStringPut("NAME", r.name);
        int32_t count = static_cast<int32_t>(r.note.size());
        if (count) t.gsMemoSave("NOTE", r.note.data(), count);
        t.gsAppend();
      }
      gs_zap_table_file(t);
      EXPECT_EQ(t.NumRecs, 0);
      t.gsCloseDiskFile();
    }
    const std::string table = read_file(path);
    EXPECT_EQ(table.size(), static_cast<size_t>(static_cast<uint8_t>(table[8]) |
                                                static_cast<uint8_t>(table[9]) << 8) +
                                1);
    EXPECT_EQ(table.back(), static_cast<char>(kEofByte));
    const std::string memo = read_file(memo_path(path));
    EXPECT_EQ(memo.size(), 512u);
    const uint32_t next_free =
        c.family == gsDBFTypes::FoxPro2 ? big_endian(memo, 0) : static_cast<uint8_t>(memo[0]);
    EXPECT_EQ(next_free, c.next_free);
    // The emptied pair takes new records and memos again.
    make_table(dir.file("OTHER.DBF"), c.family, {});
    {
      GSO_dBaseFld t(path, "", true, false);
      t.gsBlank();
      t.gsStringPut("NAME", "again");
      const std::string note = "after zap";
      int32_t count = static_cast<int32_t>(note.size());
      t.gsMemoSave("NOTE", note.data(), count);
      t.gsAppend();
      t.gsCloseDiskFile();
    }
    const std::vector<Row> back = read_rows(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].note, "after zap");
  }
}
