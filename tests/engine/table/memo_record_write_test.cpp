// A record saved with a changed memo: the old memo's blocks may be reused
// only once the record no longer pointing at them is on disk. When the
// record write fails, the record on disk keeps its old memo, whatever is
// written to the memo file afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/corvane_dataset.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/table/gso_dbasefld.h"
#include "engine/table/gso_dbfbuild.h"
#include "engine/table/gsobj_memo.h"
#include "platform/exception.h"
#include "platform/fault_seam.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;
namespace seam = platform::fault_seam;

namespace {

std::string text_of(size_t n, char first) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 20);
  return s;
}

// Fits one block of a new memo file; the replacement needs several, so
// the old block is given up.
const std::string kMemo1 = text_of(100, 'A');
const std::string kMemo2 = text_of(100, 'a');
const std::string kMemo3 = text_of(100, '0');
const std::string kLonger = text_of(3000, 'K');

struct Format {
  const char* name;
  gsDBFTypes type;
};
const Format kFormats[] = {{"dBASE IV", gsDBFTypes::DBaseIV}, {"FoxPro", gsDBFTypes::FoxPro2}};

std::unique_ptr<GSO_dBaseFld> open_fld(const std::string& path) {
  auto t = std::make_unique<GSO_dBaseFld>(path, "", true, false);
  t->dfDiskRetries = 0;
  if (GSobjMemo* memo = t->gsMemoObject()) memo->dfDiskRetries = 0;
  return t;
}

// Two records: NOTE kMemo1 and kMemo2.
std::string make_table(const TempDir& dir, gsDBFTypes type) {
  const std::string path = dir.file("notes.dbf");
  EXPECT_TRUE(CreateDBFFromList(path, "", type, {"ID;N;3;0", "NOTE;M;10;0"}));
  auto t = open_fld(path);
  for (const std::string* memo : {&kMemo1, &kMemo2}) {
    t->gsBlank();
    t->gsStringPut("NOTE", *memo);
    t->gsAppend();
  }
  t->gsCloseDiskFile();
  return path;
}

// Appends a record with kMemo3, which takes the first free blocks.
void append_third(const std::string& path) {
  auto t = open_fld(path);
  t->gsBlank();
  t->gsStringPut("NOTE", kMemo3);
  t->gsAppend();
  t->gsCloseDiskFile();
}

// The memos of the records by name ("M1", "M2", "M3", "longer"), or
// "damaged" for a text that is none of them (or cannot be read).
std::vector<std::string> stored_memos(const std::string& path) {
  GSO_dBaseFld t(path, "", false, true);
  std::vector<std::string> memos;
  for (int32_t r = 1; r <= t.NumRecs; ++r) {
    t.gsGetRec(r);
    std::string text;
    try {
      text = t.gsStringGet("NOTE");
    } catch (const platform::Exception&) {
      text = "(unreadable)";
    }
    memos.push_back(text == kMemo1    ? "M1"
                    : text == kMemo2  ? "M2"
                    : text == kMemo3  ? "M3"
                    : text == kLonger ? "longer"
                                      : "damaged");
  }
  t.gsCloseDiskFile();
  return memos;
}

// Runs `save` with the nth write from now on failing, for n = 1, 2, ...
// until it succeeds, then once with no failure (n = 0); after each run a
// third record's memo is written (into the first free blocks) and every
// record must still read its own memo.
void check_every_failure_point(gsDBFTypes type,
                               const std::function<void(const std::string&)>& save) {
  bool failed = true;
  for (int n = 1;; n = failed ? n + 1 : 0) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 40) << "the save never succeeded";
    TempDir dir;
    const std::string path = make_table(dir, type);
    failed = false;
    {
      seam::Guard guard;
      if (n > 0) seam::fail_nth(seam::Op::Write, n, true);
      try {
        save(path);
      } catch (const platform::Exception&) {
        failed = true;
      }
    }
    const auto memo_file = std::filesystem::path(path).replace_extension(
        type == gsDBFTypes::FoxPro2 ? ".fpt" : ".dbt");
    const auto size_before = std::filesystem::file_size(memo_file);
    append_third(path);
    // Once the record is saved undisturbed, the blocks it gave up are
    // reused.
    if (n == 0 && type == gsDBFTypes::DBaseIV) {
      EXPECT_EQ(std::filesystem::file_size(memo_file), size_before);
    }
    // A save that failed after its record was written may leave either
    // memo in the record, but whole.
    const std::vector<std::string> memos = stored_memos(path);
    ASSERT_EQ(memos.size(), 3u);
    if (failed) {
      EXPECT_TRUE(memos[0] == "M1" || memos[0] == "longer") << memos[0];
    } else {
      EXPECT_EQ(memos[0], "longer");
    }
    EXPECT_EQ(memos[1], "M2");
    EXPECT_EQ(memos[2], "M3");
    if (n == 0) return;
  }
}

}  // namespace

TEST(MemoRecordWrite, AFailedPutRecLeavesTheOldMemoInUse) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    check_every_failure_point(format.type, [](const std::string& path) {
      auto t = open_fld(path);
      struct Close {
        GSO_dBaseFld& t;
        ~Close() {
          seam::reset();
          try {
            t.gsCloseDiskFile();
          } catch (const platform::Exception&) {
          }
        }
      } close{*t};
      t->gsGetRec(1);
      t->gsStringPut("NOTE", kLonger);
      t->gsPutRec(1);
    });
  }
}

TEST(MemoRecordWrite, AFailedPostLeavesTheOldMemoInUse) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    check_every_failure_point(format.type, [](const std::string& path) {
      TCorvaneDataSet ds;
      ds.SetDatabaseName(std::filesystem::path(path).parent_path().string());
      ds.SetTableName("notes");
      ds.Open();
      ds.DBFHandle()->dfDiskRetries = 0;
      ds.DBFHandle()->gsMemoObject()->dfDiskRetries = 0;
      struct Close {
        TCorvaneDataSet& ds;
        ~Close() {
          seam::reset();
          try {
            if (ds.State() == platform::TDataSetState::dsEdit) ds.Cancel();
            ds.Close();
          } catch (const platform::Exception&) {
          }
        }
      } close{ds};
      ds.Edit();
      ds.FieldByName("NOTE").SetAsString(kLonger);
      ds.Post();
    });
  }
}

// A memo changed in a record that is left without being saved (the table
// moves on to the next record) keeps its old blocks: the record on disk
// still points at them, and the next record's save frees only its own.
TEST(MemoRecordWrite, AMemoChangedInARecordLeftUnsavedKeepsItsBlocks) {
  TempDir dir;
  const std::string path = make_table(dir, gsDBFTypes::DBaseIV);
  {
    GSO_dBHandler t(path, "", true, false);
    t.gsGetRec(recFirst);
    t.gsStringPut("NOTE", kLonger);
    t.gsGetRec(recNext);
    ASSERT_EQ(t.RecNumber, 2);
    t.gsPutRec(2);
    t.gsCloseDiskFile();
  }
  append_third(path);
  EXPECT_EQ(stored_memos(path), (std::vector<std::string>{"M1", "M2", "M3"}));
}
