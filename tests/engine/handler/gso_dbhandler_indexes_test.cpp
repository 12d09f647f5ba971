// Table handler: opening index files, choosing the order, building and
// removing tags and files, the fixed limits, and every write keeping three
// index files of different formats consistent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "engine/base/gs_errors.h"
#include "engine/handler/gso_dbhandler.h"
#include "platform/fault_seam.h"
#include "tests/engine/handler/dbhandler_test_support.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/support/index_walk.h"

using namespace engine;
using handler_test::visit;
using handler_test::visit_names;
using handler_test::write_people;
using testing_support::TempDir;
using testing_support::walk_mdx_tag;
using testing_support::walk_ndx_file;

namespace {

// Lives in memory-backed /dev/shm when that folder exists and a new folder can be made in it, and
// in an ordinary TempDir otherwise. Exactly one of path_ and fallback_ is set by the constructor,
// and the other two methods choose by that.
class FastDir {
 public:
  FastDir() {
    // mkdtemp overwrites the six X's in this very buffer, so after it succeeds the string holds
    // the name of the folder created. It must therefore be a writable string, not a literal.
    std::string pattern = "/dev/shm/tabulon-handler-XXXXXX";
    if (std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern.data()))
      path_ = pattern;
    else
      fallback_ = std::make_unique<TempDir>();
  }
  ~FastDir() {
    // The error code keeps remove_all from throwing, since an exception leaving a destructor would
    // end the whole test program. With the fallback in use path_ is empty and there is nothing to
    // remove here.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const {
    return fallback_ ? fallback_->file(name) : (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<TempDir> fallback_;
};

// Upper bound of the slot loop in the failed-writes test, which opens four index files. Slots are
// numbered from 1, so the loop runs up to and including this value.
constexpr int kMaxIndexFilesInTest = 4;

// Out of alphabetical order on purpose of the expectations below: by name the records come as 2,
// 4, 3, 1, 5. write_people gives them the amounts 10, 20, 30, 40, 50, so ascending amounts are the
// same as record order and descending ones are 5 to 1.
const std::vector<std::string> kNames = {"DORA", "ALMA", "CARL", "BERT", "EMIL"};

// Gives each test a new folder with the five-record table in it. Tests build their own index
// files, so the state of one never reaches the next.
class HandlerIndexes : public ::testing::Test {
 protected:
  void SetUp() override { write_people(dir.file("people.dbf"), kNames); }
  // Opens the table exclusively, the last argument being the shared flag. Tests that need two
  // handlers at once construct shared ones themselves.
  std::unique_ptr<GSO_dBHandler> open() {
    return std::make_unique<GSO_dBHandler>(dir.file("people.dbf"), "", true, false);
  }
  // A tag that admits repeated keys.
  static void build(GSO_dBHandler& t, const std::string& file, const std::string& tag,
                    const std::string& key, GSsetSortStatus order = GSsetSortStatus::Ascending) {
    t.gsIndexTo(file, tag, key, "", GSsetIndexUnique::Duplicates, order);
  }
  // Outlives the handlers, which are locals of the test bodies, so their files are closed before
  // the folder goes.
  TempDir dir;
};

TEST_F(HandlerIndexes, ListsOfIndexFilesOpenAndSelectTheTag) {
  auto t = open();
  build(*t, "people.cdx", "byname", "NAME");
  build(*t, "people.mdx", "byamt", "AMOUNT", GSsetSortStatus::Descending);
  // The empty tag name suits a single-tag file, which names its tag after itself; the missing
  // extension becomes .ndx.
  build(*t, "names", "", "NAME");
  EXPECT_TRUE(std::filesystem::exists(dir.file("names.ndx")));

  // Commas and semicolons both separate names, a trailing one adds no file, and neither file nor
  // tag names heed case. The files take slots 1 and 2 in the order listed.
  EXPECT_EQ(t->gsIndex("people.cdx, PEOPLE.MDX;", "BYamt"), 0);
  EXPECT_EQ(t->gsIndexFileIsOpen("people.cdx"), 1);
  EXPECT_EQ(t->gsIndexFileIsOpen("people.mdx"), 2);
  EXPECT_EQ(t->PrimaryTagName, "BYAMT");
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{5, 4, 3, 2, 1}));
  // Tags are numbered through the open files in slot order: the one tag of the .cdx is 1, the one
  // of the .mdx is 2, and past the last the result is null.
  EXPECT_EQ(t->gsIndexPointer(1)->TagName, "BYNAME");
  EXPECT_EQ(t->gsIndexPointer(2)->TagName, "BYAMT");
  EXPECT_EQ(t->gsIndexPointer(3), nullptr);
  EXPECT_EQ(t->gsIndexExpressionFind("NAME", false, false), t->gsIndexPointer(1));

  // The same file twice stops at the second mention; no tag is selected.
  EXPECT_EQ(t->gsIndex("people.cdx;people.cdx", "BYNAME"), -1);
  EXPECT_EQ(t->IndexMaster, nullptr);

  // A list that names no file at all gives 1, apart from the 0 of success and the -1 of a file
  // named twice.
  EXPECT_EQ(t->gsIndex(" ;", "BYNAME"), 1);
  EXPECT_EQ(t->gsIndex("\"people.cdx\";", "BYNAME"), 0);
  EXPECT_EQ(t->PrimaryTagName, "BYNAME");

  // A name without extension is an .ndx beside the table.
  EXPECT_EQ(t->gsIndex("names", "names"), 0);
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"ALMA", "BERT", "CARL", "DORA", "EMIL"}));

  // Unknown tags are refused and the order stays.
  EXPECT_THROW(t->gsSetTagTo("nope", true), ECorvaneError);
  EXPECT_EQ(t->PrimaryTagName, "NAMES");
  // An empty tag name is no unknown tag: it drops the order, and the walk below goes by record
  // number again.
  EXPECT_EQ(t->gsSetTagTo("", true), 0);
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(HandlerIndexes, IndexFilesAreFoundWithoutRegardToCase) {
  {
    // The block ends the first handler, which holds the table exclusively, before the second one
    // opens it.
    auto t = open();
    build(*t, "PEOPLE.CDX", "BYNAME", "NAME");
  }
  auto t = open();
  EXPECT_EQ(t->gsIndex("people.cdx", "byname"), 0);
  // The handler goes by the name found on disk, not by the spelling it was asked for.
  EXPECT_EQ(t->index_file(1)->GetFileName(), dir.file("PEOPLE.CDX"));
}

TEST_F(HandlerIndexes, BuildingATagKeepsWhatWasOpenCurrent) {
  auto t = open();
  build(*t, "people.cdx", "byname", "NAME");
  ASSERT_EQ(t->gsIndex("people.cdx", "byname"), 0);
  t->gsGetRec(3);
  build(*t, "people.mdx", "byamt", "AMOUNT");
  // The compound file is open again with its order and record.
  ASSERT_EQ(t->gsIndexFileIsOpen("people.cdx"), 1);
  EXPECT_EQ(t->PrimaryTagName, "BYNAME");
  EXPECT_EQ(t->RecNumber, 3);
  // ... so a later write reaches it.
  t->gsBlank();
  // AARON sorts before ALMA, so if the reopened .cdx is really being maintained the new record 6
  // must head the walk.
  t->gsFieldPut("NAME", "AARON");
  t->gsAppend();
  EXPECT_EQ(visit(*t).front(), 6);
  // check_tree returns a description of what is wrong with the tree, so an empty text means it
  // holds together.
  EXPECT_EQ(index_test::check_tree(*t->IndexMaster), "");
}

TEST_F(HandlerIndexes, OrderValuesBuildTheDirectionTheyName) {
  const struct {
    GSsetSortStatus order;
    bool ascending;
  } cases[] = {
      {GSsetSortStatus::Ascending, true},     {GSsetSortStatus::SortUp, true},
      {GSsetSortStatus::SortDictUp, true},    {GSsetSortStatus::AscendingGeneral, true},
      {GSsetSortStatus::Descending, false},   {GSsetSortStatus::SortDown, false},
      {GSsetSortStatus::SortDictDown, false}, {GSsetSortStatus::DescendingGeneral, false},
  };
  const std::vector<std::string> up = {"ALMA", "BERT", "CARL", "DORA", "EMIL"};
  const std::vector<std::string> down(up.rbegin(), up.rend());
  for (const char* file : {"o.cdx", "o.mdx", "o.ntx"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(file) + " order " + std::to_string(static_cast<int>(c.order)));
      // Each order must build its file from nothing; a tag left from the previous case could hide
      // one that was not rebuilt.
      std::filesystem::remove(dir.file(file));
      auto t = open();
      t->gsIndexTo(file, "T", "NAME", "", GSsetIndexUnique::Duplicates, c.order);
      // A single-tag file names its tag after itself.
      ASSERT_EQ(t->gsIndex(file, std::string(file).ends_with(".ntx") ? "o" : "T"), 0);
      EXPECT_EQ(visit_names(*t), c.ascending ? up : down);
    }
  }
}

TEST_F(HandlerIndexes, FixedLimitsAreRefused) {
  auto t = open();
  // Seventeen characters is one too many for a tag. The same goes for the file
  // seventeen_letters.ndx below, whose base name would become its tag. In both cases no file may
  // be left behind by the refusal.
  EXPECT_THROW(t->gsIndexTo("people.cdx", std::string(17, 'T'), "NAME", "",
                            GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending),
               ECorvaneError);
  EXPECT_FALSE(std::filesystem::exists(dir.file("people.cdx")));
  EXPECT_THROW(build(*t, "seventeen_letters.ndx", "", "NAME"), ECorvaneError);
  EXPECT_FALSE(std::filesystem::exists(dir.file("seventeen_letters.ndx")));
  EXPECT_THROW(t->gsSetTagTo(std::string(17, 'T'), true), ECorvaneError);
  EXPECT_THROW(t->gsIndex(std::string(260, 'x'), ""), ECorvaneError);

  build(*t, "n0", "", "NAME");
  // Copies give 64 valid files, n0 to n63, without building each one.
  for (int i = 1; i <= 63; ++i)
    std::filesystem::copy_file(dir.file("n0.ndx"), dir.file("n" + std::to_string(i) + ".ndx"));
  // n0 takes slot 1 and n62 slot 63, which fills the table's slots, so n63 has to be refused and
  // must not count as open.
  for (int i = 0; i < 63; ++i) ASSERT_EQ(t->gsIndexRoute("n" + std::to_string(i)), 0);
  EXPECT_THROW(t->gsIndexRoute("n63"), ECorvaneError);
  EXPECT_EQ(t->gsIndexFileIsOpen("n63"), 0);
  EXPECT_EQ(t->gsIndexFileIsOpen("n62"), 63);
  std::unique_ptr<GSobjIndexFile> extra;
  EXPECT_EQ(t->gsIndexInsert(extra), -1);
}

TEST_F(HandlerIndexes, RemovingTagsAndFiles) {
  auto t = open();
  build(*t, "people.cdx", "a", "NAME");
  build(*t, "people.cdx", "b", "AMOUNT");
  ASSERT_EQ(t->gsIndex("people.cdx", "a"), 0);
  // With an empty file name the tag is looked for in the open files. Taking away the tag that
  // gives the order also clears IndexMaster, which would otherwise point to a tag that is gone.
  EXPECT_EQ(t->gsIndexTagRemove("", "a"), 0);
  EXPECT_EQ(t->IndexMaster, nullptr);
  // A tag that is not found gives 1 and changes nothing; it does not throw.
  EXPECT_EQ(t->gsIndexTagRemove("", "nothing"), 1);
  EXPECT_EQ(t->gsIndexTagRemove("", "b"), 0);
  // The file lost its last tag and was closed.
  EXPECT_EQ(t->gsIndexFileIsOpen("people.cdx"), 0);

  // The file is already closed here, so this shows that a file need not be open to be deleted. The
  // second call finds nothing to delete and gives 1.
  EXPECT_EQ(t->gsIndexFileKill("people.cdx"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("people.cdx")));
  EXPECT_EQ(t->gsIndexFileKill("people.cdx"), 1);

  // What cannot be deleted is reported and left alone.
  std::filesystem::create_directory(dir.file("stuck.ndx"));
  // A directory with something in it cannot be removed by a plain delete, which makes the failure
  // certain whatever rights the test runs with.
  testing_support::write_file(dir.file("stuck.ndx/inside"), "keep");
  EXPECT_THROW(t->gsIndexFileKill("stuck.ndx"), ECorvaneError);
  EXPECT_EQ(testing_support::read_file(dir.file("stuck.ndx/inside")), "keep");
}

// A file left in a later slot, the ones before it closed, is still found,
// ordered by, written and closed like any other; a file opened next takes
// the first free slot.
TEST_F(HandlerIndexes, AFileInALaterSlotServesAsAnyOther) {
  {
    auto t = open();
    build(*t, "first.ndx", "", "NAME");
    // Closes first.ndx before the compound file is built, so that the two can be opened together
    // later in a chosen order.
    t->gsIndexClear();
    build(*t, "people.cdx", "byname", "NAME");
    build(*t, "people.cdx", "byamt", "AMOUNT");
    t->gsCloseDiskFile();
  }
  auto t = open();
  ASSERT_EQ(t->gsIndex("first.ndx,people.cdx", ""), 0);
  // Empties slot 1 and leaves people.cdx in slot 2: files do not move up when one before them
  // closes.
  ASSERT_EQ(t->gsIndexFileRemove("first.ndx"), 0);
  EXPECT_EQ(t->gsIndexFileIsOpen("people.cdx"), 2);
  ASSERT_NE(t->gsIndexPointer(2), nullptr);
  // This number counts tags, not slots. The empty slot is passed over and people.cdx holds BYAMT
  // as 1 and BYNAME as 2, hence the null for 3 and the 2 that gsSetTagTo returns. Once byamt is
  // removed below, BYNAME becomes 1 and 2 is null.
  EXPECT_EQ(t->gsIndexPointer(2)->TagName, "BYNAME");
  EXPECT_EQ(t->gsIndexPointer(3), nullptr);
  EXPECT_EQ(t->gsSetTagTo("byname", false), 2);
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{2, 4, 3, 1, 5}));
  t->gsBlank();
  t->gsFieldPut("NAME", "ABE");
  t->gsAppend();
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{6, 2, 4, 3, 1, 5}));
  EXPECT_EQ(t->gsIndexTagRemove("", "byamt"), 0);
  EXPECT_EQ(t->gsIndexPointer(2), nullptr);
  // The reopened file takes the empty slot 1, so its tag now comes first and BYNAME moves from 1
  // to 2.
  EXPECT_EQ(t->gsIndexRoute("first.ndx"), 0);
  EXPECT_EQ(t->gsIndexFileIsOpen("first.ndx"), 1);
  EXPECT_EQ(t->gsIndexPointer(1)->TagName, "first");
  EXPECT_EQ(t->gsIndexPointer(2)->TagName, "BYNAME");
  // The last tag of people.cdx goes, and the file closes with it; only the tag of first.ndx
  // remains.
  ASSERT_EQ(t->gsIndexTagRemove("", "byname"), 0);
  EXPECT_EQ(t->gsIndexFileIsOpen("people.cdx"), 0);
  EXPECT_EQ(t->gsIndexPointer(2), nullptr);
}

// Rewrites held back on an exclusive table reach the file before any key
// of theirs does; those of fields no tag reads wait for the end.
TEST_F(HandlerIndexes, DeferredRewritesReachTheFileBeforeTheirKeys) {
  auto t = open();
  build(*t, "people.cdx", "byname", "NAME");
  ASSERT_EQ(t->gsIndex("people.cdx", "byname"), 0);
  // Reads the file from disk, past any buffer of the handler. The 1 skips the deletion mark ahead
  // of the first field: with records of 20 bytes, the name of record 2 starts 21 bytes after the
  // header.
  const auto name_in_file = [&](int32_t n) {
    const std::string bytes = testing_support::read_file(dir.file("people.dbf"));
    return bytes.substr(static_cast<size_t>(t->HeadLen + t->RecLen * (n - 1) + 1), 5);
  };
  t->begin_deferred_writes();
  t->gsGetRec(2);
  t->gsFieldPut("NAME", "ANNA");  // moves its key
  t->gsPutRec(2);
  EXPECT_EQ(name_in_file(2), "ANNA ");
  t->gsGetRec(3);
  // No open tag reads AMOUNT, so this rewrite may stay in memory. The test does not look at the
  // file here, and checks the value only after the end of the deferral.
  t->gsNumberPut("AMOUNT", 99);  // no key
  t->gsPutRec(3);
  t->gsGetRec(4);
  // This change does move a key, so record 4 must be in the file as soon as gsPutRec returns,
  // whatever is still held for record 3.
  t->gsFieldPut("NAME", "AARON");
  t->gsPutRec(4);
  EXPECT_EQ(name_in_file(4), "AARON");
  t->end_deferred_writes();
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"AARON", "ANNA", "CARL", "DORA", "EMIL"}));
  t->gsCloseDiskFile();
  // A new handler has only the file to go by, so reading 99 proves that the held rewrite was
  // written out.
  GSO_dBHandler reopened(dir.file("people.dbf"), "", false, true);
  reopened.gsGetRec(3);
  EXPECT_EQ(reopened.gsNumberGet("AMOUNT"), 99);
}

TEST_F(HandlerIndexes, SameRecordOnATagThatExcludesItLandsOnTheFirst) {
  auto t = open();
  // The condition keeps records 3, 4 and 5, with amounts 30, 40 and 50; by name they come as BERT
  // 4, CARL 3, EMIL 5.
  t->gsIndexTo("people.cdx", "big", "NAME", "AMOUNT > 25", GSsetIndexUnique::Duplicates,
               GSsetSortStatus::Ascending);
  ASSERT_EQ(t->gsIndex("people.cdx", ""), 0);
  t->gsGetRec(3);  // CARL, 30: in the tag
  // With true the current record is kept if the tag holds it. Record 3 does; record 1, tried next,
  // does not.
  t->gsSetTagTo("big", true);
  EXPECT_EQ(t->RecNumber, 3);
  t->gsSetTagTo("", true);
  t->gsGetRec(1);  // DORA, 10: left out
  t->gsSetTagTo("big", true);
  EXPECT_EQ(t->RecNumber, 4);  // BERT, the first of the tag
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{4, 3, 5}));
}

TEST_F(HandlerIndexes, ReindexRebuildsEveryOpenFile) {
  auto t = open();
  build(*t, "people.cdx", "byname", "NAME");
  build(*t, "people.mdx", "byamt", "AMOUNT", GSsetSortStatus::Descending);
  ASSERT_EQ(t->gsIndex("people.cdx;people.mdx", "byamt"), 0);
  // The order chosen before is kept, but the position is not: the handler stands on the first
  // record of the tag, here 5 with the amount 50.
  t->gsReIndex();
  EXPECT_EQ(t->PrimaryTagName, "BYAMT");
  EXPECT_EQ(t->RecNumber, 5);
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{5, 4, 3, 2, 1}));
  std::string key;
  EXPECT_EQ(t->gsGetKey(recFirst, key), 5);
}

TEST_F(HandlerIndexes, KeysDuplicatesRenameAndLockProtocol) {
  auto t = open();
  build(*t, "people.cdx", "byname", "NAME");
  build(*t, "other.ndx", "", "AMOUNT");
  ASSERT_EQ(t->gsIndex("people.cdx;other.ndx", "byname"), 0);
  // The name is given without its padding and still matches the ten-character key, while a mere
  // beginning of it does not. The result is a record number, 0 for no match and -1 for an unknown
  // tag.
  EXPECT_EQ(t->gsHuntDuplicate("BYNAME", "CARL"), 3);
  EXPECT_EQ(t->gsHuntDuplicate("byname", "CAR"), 0);  // compared exactly
  EXPECT_EQ(t->gsHuntDuplicate("nosuch", "CARL"), -1);
  t->gsGetRec(4);
  TgsVariant key;
  // Evaluates tag 1 on the current record 4, so the key comes padded to the width of the field.
  // Only two tags are open, so 3 gives false.
  EXPECT_TRUE(t->gsIndexKeyValue(1, key));
  EXPECT_EQ(key.GetString(), "BERT      ");
  EXPECT_FALSE(t->gsIndexKeyValue(3, key));

  TgsExpHandler expr(t->DBFExpLink.get(), "NAME+STR(AMOUNT,8,2)");
  // Builds a key from given values instead of a record: ZED is padded to 10 characters and 12.5 is
  // put in 8 with 2 decimals, ten blanks between them in all. The current record must come out of
  // it unchanged, as the two checks after it show.
  t->gsBuildKey({platform::Variant("ZED"), platform::Variant(12.5)}, 2, key, expr);
  EXPECT_EQ(key.GetString(), "ZED          12.50");
  EXPECT_EQ(t->RecNumber, 4);
  EXPECT_EQ(t->gsFieldGet("NAME"), "BERT      ");

  t->gsSetLockProtocol(GSsetLokProtocol::ClipLock);
  // A change of protocol has to reach the index files already open, or table and indexes would
  // lock by different rules.
  EXPECT_EQ(t->index_file(1)->dfLockStyle, GSsetLokProtocol::ClipLock);
  EXPECT_EQ(t->index_file(2)->dfLockStyle, GSsetLokProtocol::ClipLock);

  // The index named like the table follows it; the other stays.
  EXPECT_TRUE(t->gsRename(dir.file("renamed.dbf")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("renamed.cdx")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("people.cdx")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("other.ndx")));
  // Walking by name after the rename shows that the handler still works through the index under
  // its new name.
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"ALMA", "BERT", "CARL", "DORA", "EMIL"}));
}

// A read scope asks a shared index file whether another open changed it
// once, at its first read: a key added before the scope is found, later
// finds read nothing (every read fails there), and what the other open
// changes meanwhile gives no wrong record and is seen by the next scope.
// The file is asked anew in a later slot too, the slots before it emptied.
TEST_F(HandlerIndexes, AReadScopeAsksASharedIndexFileOnce) {
  for (const bool later_slot : {false, true}) {
    SCOPED_TRACE(later_slot ? "a later slot" : "the first slot");
    // Each round changes names and adds records, so the table and both index files are made anew.
    write_people(dir.file("people.dbf"), kNames);
    for (const char* file : {"first.ndx", "people.cdx"}) std::filesystem::remove(dir.file(file));
    {
      auto t = open();
      build(*t, "first.ndx", "", "NAME");
      t->gsIndexClear();
      build(*t, "people.cdx", "byname", "NAME");
      t->gsCloseDiskFile();
    }
    // Opens a second or third shared handler on the same files. With after_another set, first.ndx
    // takes slot 1 and is then closed, which leaves people.cdx alone in slot 2.
    const auto shared = [&](bool after_another) {
      auto t = std::make_unique<GSO_dBHandler>(dir.file("people.dbf"), "", true, true);
      EXPECT_EQ(t->gsIndex(after_another ? "first.ndx,people.cdx" : "people.cdx", "byname"), 0);
      if (after_another) {
        EXPECT_EQ(t->gsIndexFileRemove("first.ndx"), 0);
      }
      return t;
    };
    auto a = shared(later_slot), b = shared(false);
    // Record numbers start at 1, so 0 can stand for not found.
    const auto found = [](GSO_dBHandler& t, const std::string& name) { return t.gsFind(name) ? t.RecNumber : 0; };
    const auto add = [](GSO_dBHandler& t, const std::string& name) {
      t.gsBlank();
      t.gsFieldPut("NAME", name);
      t.gsAppend();
    };
    EXPECT_EQ(found(*a, "CARL"), 3);
    add(*b, "FRED");  // 6
    a->begin_read_scope();
    EXPECT_EQ(found(*a, "FRED"), 6);
    {
      platform::fault_seam::Guard guard;
      // Fails from the first read on, so both finds below can succeed only from what the scope
      // already holds in memory, the record included. The guard's block ends before the other
      // handler goes on.
      platform::fault_seam::fail_nth(platform::fault_seam::Op::Read, 1, true);
      EXPECT_EQ(found(*a, "CARL"), 3);
      EXPECT_EQ(found(*a, "FRED"), 6);
    }
    b->gsGetRec(1);
    b->gsFieldPut("NAME", "GUS");  // was DORA
    b->gsPutRec(1);
    add(*b, "HAL");  // 7
    for (const std::string name : {"DORA", "GUS", "HAL"}) {
      SCOPED_TRACE(name);
      // Inside the scope the index may be out of date, so missing a name is allowed. Landing on a
      // record that never had the name asked for is not.
      if (found(*a, name) == 0) continue;
      const std::string seen = a->gsFieldGet("NAME");
      EXPECT_TRUE((a->RecNumber == 1 && (seen == "DORA      " || seen == "GUS       ")) ||
                  (a->RecNumber == 7 && seen == "HAL       "))
          << a->RecNumber << " " << seen;
    }
    a->end_read_scope();
    a->begin_read_scope();
    // The new scope asks the file again: the key of DORA is gone, and record 1 is found under GUS.
    EXPECT_EQ(found(*a, "DORA"), 0);
    EXPECT_EQ(found(*a, "GUS"), 1);
    EXPECT_EQ(found(*a, "HAL"), 7);
    EXPECT_EQ(visit_names(*a), (std::vector<std::string>{"ALMA", "BERT", "CARL", "EMIL", "FRED", "GUS", "HAL"}));
    a->end_read_scope();
  }
}

// Records read in turn inside a read scope keep no image of themselves:
// a write after them still replaces the keys of what the file held, in
// every open file, as it does after reads that keep one.
TEST_F(HandlerIndexes, AWriteAfterReadsInTurnReplacesTheKeysTheRecordHeld) {
  for (const bool shared : {false, true}) {
    for (const bool scoped : {false, true}) {
      SCOPED_TRACE(std::string(shared ? "shared" : "exclusive") + (scoped ? ", in a scope" : ""));
      // Each of the four rounds starts from the same table and new index files, since the writes
      // below change both.
      write_people(dir.file("people.dbf"), kNames);
      std::filesystem::remove(dir.file("people.cdx"));
      std::filesystem::remove(dir.file("people.mdx"));
      {
        auto t = open();
        build(*t, "people.cdx", "byname", "NAME");
        build(*t, "people.mdx", "byamt", "AMOUNT", GSsetSortStatus::Descending);
        t->gsCloseDiskFile();
      }
      GSO_dBHandler t(dir.file("people.dbf"), "", true, shared);
      ASSERT_EQ(t.gsIndex("people.cdx;people.mdx", ""), 0);
      if (scoped) t.begin_read_scope();
      t.gsGetRec(recFirst);
      while (t.RecNumber < 3) ASSERT_TRUE(t.gsGetNextInTurn(false));
      EXPECT_EQ(t.gsFieldGet("NAME"), "CARL      ");
      // Both fields are changed so that both files must drop an old key: CARL in the .cdx and 30
      // in the .mdx.
      t.gsFieldPut("NAME", "ZED");
      t.gsNumberPut("AMOUNT", 5);
      t.gsPutRec(3);
      // The next record read in turn is written by number, its image read
      // from the file.
      ASSERT_TRUE(t.gsGetNextInTurn(false));
      t.gsFieldPut("NAME", "ADA");
      t.gsPutRec(4);
      if (scoped) t.end_read_scope();
      t.gsSetTagTo("byname", false);
      // An old key left behind would still be found here, since the write has no image from the
      // read to tell it which key to remove.
      EXPECT_FALSE(t.gsFind("CARL"));
      EXPECT_FALSE(t.gsFind("BERT"));
      ASSERT_TRUE(t.gsFind("ZED"));
      EXPECT_EQ(t.RecNumber, 3);
      EXPECT_EQ(visit_names(t), (std::vector<std::string>{"ADA", "ALMA", "DORA", "EMIL", "ZED"}));
      t.gsSetTagTo("byamt", false);
      // Descending amounts are now 50, 40, 20, 10 and 5, the last being record 3, so its old place
      // at 30 is gone.
      EXPECT_EQ(visit(t), (std::vector<int32_t>{5, 4, 2, 1, 3}));
      t.gsCloseDiskFile();
      // Opened with no index, so the names come in record order and show what was really written.
      GSO_dBHandler reopened(dir.file("people.dbf"), "", false, true);
      EXPECT_EQ(visit_names(reopened), (std::vector<std::string>{"DORA", "ALMA", "ZED", "ADA", "EMIL"}));
    }
  }
}

TEST_F(HandlerIndexes, BadIndexFilesAreRefusedWithoutTakingASlot) {
  auto t = open();
  // This file does exist, but its extension is of no index format, and it is reported in the same
  // way as a missing one.
  testing_support::write_file(dir.file("other.idx"), std::string(1024, '\0'));
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"missing.cdx", "File %s could not be found"}, {"other.idx", "File %s could not be found"},
      {"bad.cdx", "Index file %s is corrupted"},     {"bad.mdx", "Index file %s is corrupted"},
      {"bad.ndx", "Index file %s is corrupted"},     {"bad.ntx", "Index file %s is corrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).starts_with("bad"))
      testing_support::write_file(dir.file(c.name), std::string(700, '\x7f'));
    try {
      t->gsIndexRoute(c.name);
      ADD_FAILURE() << "opened";
    } catch (const ECorvaneError& e) {
      // The message is compared up to the place of the file name: "File " or "Index file ". That
      // is enough to tell a file not found from a corrupted one.
      const std::string prefix = std::string(c.message).substr(0, std::string(c.message).find('%'));
      EXPECT_TRUE(std::string(e.what()).starts_with(prefix)) << e.what();
    }
    // Slot 1 must still be empty after each refusal, or a later file would be pushed to another
    // slot.
    EXPECT_EQ(t->index_file(1), nullptr);
  }
}

TEST_F(HandlerIndexes, KeyPercentBothWays) {
  auto t = open();
  build(*t, "people.cdx", "byname", "NAME");
  ASSERT_EQ(t->gsIndex("people.cdx", "byname"), 0);
  // The share is the place in the tag divided by the number of its keys, 3 / 5 = 0.6 here.
  EXPECT_DOUBLE_EQ(t->gsGetIndexPercent(3, true), 3.0 / 5);  // CARL is third of five
  // The other way round: 0.8 of five keys is the fourth, and 1.0 below is the last, EMIL.
  t->gsSetIndexPercent(0.8, true);
  EXPECT_EQ(t->RecNumber, 1);  // DORA, the fourth
  t->gsSetIndexPercent(1.0, false);
  EXPECT_EQ(t->RecNumber, 5);
  t->gsSetTagTo("", true);
  // Without an order there is no place to measure, and the answer is 0.
  EXPECT_EQ(t->gsGetIndexPercent(3, true), 0);
}

TEST_F(HandlerIndexes, MemoryIndexesOrderAndStayCurrent) {
  auto t = open();
  EXPECT_THROW(t->gsMemoryIndexAdd(" ", "NAME", "", GSsetIndexUnique::Duplicates,
                                   GSsetSortStatus::Ascending),
               ECorvaneError);
  EXPECT_THROW(
      t->gsMemoryIndexAdd("m", " ", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending),
      ECorvaneError);
  t->gsGetRec(2);
  // The name is trimmed and put in capitals. The condition leaves out record 1 with its 10, and
  // the new index becomes the order at once, moving from record 2 to its first record, 5.
  EXPECT_TRUE(t->gsMemoryIndexAdd(" byAmt ", "AMOUNT", "AMOUNT > 15", GSsetIndexUnique::Duplicates,
                                  GSsetSortStatus::Descending));
  EXPECT_EQ(t->PrimaryTagName, "BYAMT");
  EXPECT_EQ(t->RecNumber, 5);
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{5, 4, 3, 2}));

  t->gsBlank();
  t->gsFieldPut("NAME", "FRED");
  // 99 is above every other amount, so the appended record must come first in the descending
  // order.
  t->gsNumberPut("AMOUNT", 99);
  t->gsAppend();
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{6, 5, 4, 3, 2}));

  // Building a tag on disk keeps the memory index and its order.
  build(*t, "people.cdx", "byname", "NAME");
  EXPECT_EQ(t->PrimaryTagName, "BYAMT");
  EXPECT_EQ(visit(*t), (std::vector<int32_t>{6, 5, 4, 3, 2}));
  // Made again under the same name, it replaces the old one.
  EXPECT_TRUE(t->gsMemoryIndexAdd("byamt", "NAME", "", GSsetIndexUnique::Duplicates,
                                  GSsetSortStatus::Ascending));
  EXPECT_EQ(visit_names(*t),
            (std::vector<std::string>{"ALMA", "BERT", "CARL", "DORA", "EMIL", "FRED"}));
  // A memory index has no file, so it is closed by its tag name; being the current order, it takes
  // the order with it.
  EXPECT_EQ(t->gsIndexFileRemove("BYAMT"), 0);
  EXPECT_EQ(t->IndexMaster, nullptr);
}

// A write that fails at any step raises a clean error and leaves the table
// whole, the index locks released and every index rebuildable.
TEST_F(HandlerIndexes, FailedWritesLeaveTheTableWholeAndTheLocksFree) {
  namespace seam = platform::fault_seam;
  // Opened shared, so that writes take index locks, which the loop below checks are released.
  auto t = std::make_unique<GSO_dBHandler>(dir.file("people.dbf"), "", true, true);
  build(*t, "people.cdx", "byname", "NAME");
  build(*t, "people.mdx", "byamt", "AMOUNT");
  build(*t, "names.ndx", "", "NAME");
  build(*t, "amounts.ntx", "", "AMOUNT");
  ASSERT_EQ(t->gsIndex("people.cdx;people.mdx;names.ndx;amounts.ntx", "byname"), 0);
  int failures = 0;
  // The failure moves one write further each round, so it strikes at a different step of the
  // operation. Where n is more than the writes an operation needs, the operation simply succeeds.
  for (int n = 1; n <= 60; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    const int32_t before = t->NumRecs;
    {
      seam::Guard guard;
      seam::fail_nth(seam::Op::Write, n, true);
      try {
        // Odd rounds append and even rounds rewrite an existing record, picked by n and kept
        // within 1 to NumRecs: with 5 records, n = 4 gives record 5.
        if (n % 2) {
          t->gsBlank();
          t->gsFieldPut("NAME", "W" + std::to_string(n));
          t->gsAppend();
        } else {
          t->gsGetRec(1 + n % t->NumRecs);
          t->gsFieldPut("NAME", "U" + std::to_string(n));
          t->gsPutRec(t->RecNumber);
        }
      } catch (const ECorvaneError&) {
        ++failures;
      }
    }
    // A failed append may stop before or after the record is counted, so both totals are accepted,
    // but nothing else.
    EXPECT_TRUE(t->NumRecs == before || t->NumRecs == before + 1);
    for (int i = 1; i <= kMaxIndexFilesInTest; ++i) {
      if (GSobjIndexFile* ix = t->index_file(i)) {
        EXPECT_EQ(ix->DiskFile->dfLockRec, 0) << i;
      }
    }
  }
  // Without this the test would pass even if the injected failures never struck.
  EXPECT_GT(failures, 0);
  // A write that failed midway can leave an index behind the table, so the trees are rebuilt
  // before they are compared.
  t->gsReIndex();
  // The shared handler must be gone before open() takes the table exclusively.
  t.reset();
  t = open();
  ASSERT_EQ(t->gsIndex("people.cdx;people.mdx;names.ndx;amounts.ntx", "byname"), 0);
  const std::vector<int32_t> by_name = visit(*t);
  EXPECT_EQ(by_name.size(), static_cast<size_t>(t->NumRecs));
  t->gsSetTagTo("names", false);
  // This tag has the same key in another format, so the walks must agree record for record, equal
  // names included.
  EXPECT_EQ(visit(*t), by_name);
  t->gsSetTagTo("byamt", false);
  const std::vector<int32_t> by_amount = visit(*t);
  EXPECT_EQ(by_amount.size(), static_cast<size_t>(t->NumRecs));
  t->gsSetTagTo("amounts", false);
  EXPECT_EQ(visit(*t).size(), static_cast<size_t>(t->NumRecs));
  EXPECT_EQ(index_test::check_tree(*t->gsIndexPointer(1)), "");
}

// Every write on a table with a compound, a multiple, a single and a memory
// index open leaves each tag an exact sort of the table.
TEST(HandlerIndexConsistency, RandomWritesKeepEveryOpenIndexTrue) {
  // Every append flushes four files: a memory-backed folder keeps the
  // 10,000 writes quick where there is one.
  FastDir dir;
  // Starts from a table with no records, so the trees of the files grow from empty.
  write_people(dir.file("t.dbf"), {});
  GSO_dBHandler t(dir.file("t.dbf"), "", true, false);
  t.gsIndexTo("t.cdx", "name", "NAME", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  // Deleting or undeleting a record must remove or add its key here, while the other tags keep it.
  t.gsIndexTo("t.cdx", "live", "NAME", ".NOT. DELETED()", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  t.gsIndexTo("t.mdx", "amt", "AMOUNT", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Descending);
  t.gsIndexTo("t.ndx", "", "NAME", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending);
  ASSERT_EQ(t.gsIndex("t.cdx, t.mdx, t.ndx", ""), 0);
  t.gsMemoryIndexAdd("mem", "NAME", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Descending);
  t.gsSetTagTo("amt", true);

  // A fixed seed gives the same sequence on every run, and the trace prints it with a failure.
  const unsigned seed = 20261212;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // One to six letters out of only A to F, so equal keys and shared beginnings come up often.
  auto name = [&] {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 6);
    return s;
  };
  for (int op = 0; op < 10000; ++op) {
    // The first 50 operations are all appends, so later ones have records to work on. After that
    // each kind has one chance in four, which brings the table to about 2,500 records.
    const unsigned kind = t.NumRecs < 50 ? 0 : rng() % 4;
    if (kind == 0) {
      t.gsBlank();
      t.gsFieldPut("NAME", name());
      t.gsNumberPut("AMOUNT", static_cast<double>(rng() % 100000) / 100);
      t.gsAppend();
    } else {
      t.gsGetRec(1 + static_cast<int32_t>(rng() % static_cast<unsigned>(t.NumRecs)));
      if (kind == 1) {
        t.gsFieldPut("NAME", name());
        // The amount changes in only half of the rewrites, so some of them move name keys and
        // leave the amount tag alone.
        if (rng() % 2) t.gsNumberPut("AMOUNT", static_cast<double>(rng() % 100000) / 100);
        t.gsPutRec(t.RecNumber);
      } else if (kind == 2) {
        t.gsDeleteRec();
      } else {
        t.gsUndelete();
      }
    }
  }

  // The model: a plain sort of the table's keys; records of equal keys may
  // come in any order, but each record exactly once.
  t.gsSetTagTo("", true);
  // One element more than there are records, so that record numbers serve as indexes directly and
  // element 0 stays unused.
  std::vector<std::string> names(static_cast<size_t>(t.NumRecs) + 1);
  std::vector<double> amounts(names.size());
  std::vector<bool> deleted(names.size());
  for (int32_t r = 1; r <= t.NumRecs; ++r) {
    t.gsGetRec(r);
    names[static_cast<size_t>(r)] = t.gsFieldGet("NAME");
    amounts[static_cast<size_t>(r)] = t.gsNumberGet("AMOUNT");
    deleted[static_cast<size_t>(r)] = t.gsDelFlag();
  }
  // "t" is the tag of t.ndx, named after its file. "amt" is not marked descending although it was
  // built so, because key_of already turns its amounts round.
  const struct {
    const char* tag;
    bool by_amount, only_live, descending;
  } tags[] = {{"name", false, false, false},
              {"live", false, true, false},
              {"amt", true, false, false},
              {"t", false, false, false},
              {"mem", false, false, true}};
  for (const auto& c : tags) {
    SCOPED_TRACE(c.tag);
    std::vector<std::string> expected, walked;
    std::vector<int32_t> expected_records;
    for (int32_t r = 1; r <= t.NumRecs; ++r) {
      if (c.only_live && deleted[static_cast<size_t>(r)]) continue;
      expected_records.push_back(r);
    }
    auto key_of = [&](int32_t r) {
      if (!c.by_amount) return names[static_cast<size_t>(r)];
      // Descending amounts as text that sorts ascending.
      const auto v =
          static_cast<long long>(100000000 - amounts[static_cast<size_t>(r)] * 100 + 0.5);
      // Takes the amount in hundredths from 100000000, so 999.99 gives 000099900001 and 0 gives
      // 000100000000: the larger amount sorts first. Padding to 12 digits is needed because text
      // of unequal length would not compare as numbers do.
      std::string digits = std::to_string(v);
      return std::string(12 - digits.size(), '0') + digits;
    };
    for (int32_t r : expected_records) expected.push_back(key_of(r));
    std::sort(expected.begin(), expected.end());
    if (c.descending) std::reverse(expected.begin(), expected.end());
    t.gsSetTagTo(c.tag, false);
    // Each format's own tree checker.
    const std::string file = t.IndexMaster->Owner->GetFileName();
    if (file.ends_with(".mdx"))
      EXPECT_EQ(describe(walk_mdx_tag(testing_support::read_file(file), "AMT")), "");
    else if (file.ends_with(".ndx"))
      EXPECT_EQ(describe(walk_ndx_file(testing_support::read_file(file))), "");
    else
      EXPECT_EQ(index_test::check_tree(*t.IndexMaster), "");
    std::vector<int32_t> records = visit(t);
    // Keys are compared instead of record numbers, since the model does not fix the order among
    // equal ones. The sorted record numbers are then compared too, which shows a record missing,
    // doubled or wrongly kept by the condition.
    for (int32_t r : records) walked.push_back(key_of(r));
    EXPECT_EQ(walked, expected);
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, expected_records);
  }
}

}  // namespace
