// Table handler: moving through records past deleted ones and the filter,
// ranges with every bound flag, the record cache, finds, locates and
// field searches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "engine/handler/field_search.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/index/index_disk_file.h"
#include "platform/fault_seam.h"
#include "tests/engine/handler/dbhandler_test_support.h"

using namespace engine;
using handler_test::visit;
using handler_test::visit_names;
using handler_test::write_people;
using testing_support::TempDir;

namespace {

using Records = std::vector<int32_t>;

TEST(HandlerNavigation, FirstLastAndSkipOverDeletedRecords) {
  TempDir dir;
  write_people(dir.file("t.dbf"), {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
               {1, 2, 6, 10});
  GSO_dBHandler t(dir.file("t.dbf"), "", true, false);
  EXPECT_EQ(visit(t), (Records{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  t.UseDeletedRec = false;
  EXPECT_EQ(visit(t), (Records{3, 4, 5, 7, 8, 9}));
  EXPECT_EQ(visit(t, true), (Records{9, 8, 7, 5, 4, 3}));
  t.gsGetRec(recFirst);
  EXPECT_EQ(t.RecNumber, 3);
  t.gsSkip(3);
  EXPECT_EQ(t.RecNumber, 7);
  t.gsSkip(-10);
  EXPECT_TRUE(t.File_TOF);
  EXPECT_EQ(t.gsRecordCount(true), 6);
  EXPECT_EQ(t.gsRecordCount(false), 10);

  // Nothing hidden: skips jump straight to the target.
  t.UseDeletedRec = true;
  t.gsGetRec(8);
  t.gsSkip(5);
  EXPECT_EQ(t.RecNumber, 10);
  EXPECT_TRUE(t.File_EOF);
  t.gsSkip(-4);
  EXPECT_EQ(t.RecNumber, 6);
  EXPECT_FALSE(t.File_EOF || t.File_TOF);

  // A number beyond the table: blank buffer and the end flag.
  t.gsGetRec(11);
  EXPECT_TRUE(t.File_EOF);
  EXPECT_EQ(t.gsFieldGet("NAME"), std::string(10, ' '));
}

TEST(HandlerNavigation, AnAllDeletedTableShowsNothing) {
  TempDir dir;
  write_people(dir.file("t.dbf"), {"A", "B", "C"}, {1, 2, 3});
  GSO_dBHandler t(dir.file("t.dbf"), "", true, false);
  t.UseDeletedRec = false;
  t.gsGetRec(recLast);
  EXPECT_TRUE(t.File_TOF);
  t.gsGetRec(recFirst);
  EXPECT_TRUE(t.File_EOF);
  EXPECT_FALSE(t.gsvRecRead);
  t.gsIndexTo("t.cdx", "n", "NAME", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending);
  ASSERT_EQ(t.gsIndex("t.cdx", "n"), 0);
  EXPECT_EQ(visit(t), Records{});
  EXPECT_EQ(visit(t, true), Records{});
}

class HandlerOrdered : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records 1..8 hold names in an order other than the key order.
    write_people(dir.file("t.dbf"), {"DD", "AA", "CC", "BB", "EE", "AB", "CA", "FF"}, {3});
    t = std::make_unique<GSO_dBHandler>(dir.file("t.dbf"), "", true, false);
    t->gsIndexTo("t.cdx", "name", "NAME", "", GSsetIndexUnique::Duplicates,
                 GSsetSortStatus::Ascending);
    ASSERT_EQ(t->gsIndex("t.cdx", "name"), 0);
  }
  TempDir dir;
  std::unique_ptr<GSO_dBHandler> t;
};

TEST_F(HandlerOrdered, RangesWithEveryBoundFlag) {
  const struct {
    const char *lo, *hi;
    bool lo_in, hi_in, partial;
    std::vector<std::string> names;
  } cases[] = {
      {"AB", "DD", true, true, false, {"AB", "BB", "CA", "CC", "DD"}},
      {"AB", "DD", false, true, false, {"BB", "CA", "CC", "DD"}},
      {"AB", "DD", true, false, false, {"AB", "BB", "CA", "CC"}},
      {"AB", "DD", false, false, false, {"BB", "CA", "CC"}},
      {"B", "C", true, true, true, {"BB", "CA", "CC"}},
      {"B", "C", true, true, false, {"BB"}},
      {"", "BB", true, true, false, {"AA", "AB", "BB"}},
      {"EE", "", false, true, false, {"FF"}},
      {"X", "", true, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lo) + ".." + c.hi + (c.lo_in ? " lo-in" : "") +
                 (c.hi_in ? " hi-in" : "") + (c.partial ? " partial" : ""));
    EXPECT_TRUE(t->gsSetRange(c.lo, c.hi, c.lo_in, c.hi_in, c.partial));
    EXPECT_EQ(visit_names(*t), c.names);
  }
  t->gsResetRange();
  EXPECT_EQ(visit(*t).size(), 8u);
  t->gsSetTagTo("", true);
  t->gsGetRec(4);
  EXPECT_FALSE(t->gsSetRange("A", "B", true, true, false));
  EXPECT_EQ(t->RecNumber, 4);
}

TEST_F(HandlerOrdered, FilterRangeAndDeletedVisibilityCombine) {
  // Amounts are 10 x record number: the filter keeps records 3..7.
  t->gsSetFilterExpr("AMOUNT >= 30 .AND. AMOUNT <= 70", false, false, false);
  t->gsSetFilterActive(true);
  ASSERT_TRUE(t->FFilterOn);
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"AB", "BB", "CA", "CC", "EE"}));
  t->UseDeletedRec = false;  // CC (record 3) is deleted
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"AB", "BB", "CA", "EE"}));
  t->gsSetRange("B", "D", true, true, true);
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"BB", "CA"}));
  t->UseDeletedRec = true;
  EXPECT_EQ(visit_names(*t), (std::vector<std::string>{"BB", "CA", "CC"}));
  t->gsResetRange();
  t->gsSetTagTo("", true);
  EXPECT_EQ(visit(*t), (Records{3, 4, 5, 6, 7}));
  EXPECT_EQ(visit(*t, true), (Records{7, 6, 5, 4, 3}));
  t->gsSkip(-2);
  t->gsGetRec(7);
  t->gsSkip(-2);
  EXPECT_EQ(t->RecNumber, 5);

  // A write keeps the set true.
  t->gsGetRec(8);
  t->gsNumberPut("AMOUNT", 50);
  t->gsPutRec(8);
  EXPECT_EQ(visit(*t), (Records{3, 4, 5, 6, 7, 8}));
  // Off: everything; on again: the same set without a new scan.
  t->gsSetFilterActive(false);
  EXPECT_EQ(visit(*t).size(), 8u);
  t->gsSetFilterActive(true);
  EXPECT_EQ(visit(*t).size(), 6u);

  // The same expression and options keep the set; a refresh scans anew.
  const TgsHugeSet* set = t->filter_set();
  t->gsSetFilterExpr("AMOUNT >= 30 .AND. AMOUNT <= 70", false, false, false);
  EXPECT_EQ(t->filter_set(), set);
  t->gsRefreshFilter();
  EXPECT_NE(t->filter_set(), set);
  EXPECT_EQ(visit(*t).size(), 6u);

  EXPECT_THROW(t->gsSetFilterExpr("AMOUNT + 1", false, false, false), ECorvaneError);
  EXPECT_FALSE(t->FFilterOn);
  EXPECT_EQ(visit(*t).size(), 8u);
}

TEST_F(HandlerOrdered, FindsExactAndNear) {
  t->gsvExactMatch = false;
  EXPECT_TRUE(t->gsFind("C"));
  EXPECT_EQ(t->RecNumber, 7);  // CA
  t->gsvExactMatch = true;
  EXPECT_FALSE(t->gsFind("C"));
  EXPECT_TRUE(t->File_EOF);
  t->gsvFindNear = true;
  EXPECT_FALSE(t->gsFind("C"));
  EXPECT_EQ(t->RecNumber, 7);
  EXPECT_FALSE(t->File_EOF);
  EXPECT_TRUE(t->gsFind("CC"));
  EXPECT_EQ(t->RecNumber, 3);
  // The deleted CC hidden: near lands on the following DD.
  t->UseDeletedRec = false;
  EXPECT_FALSE(t->gsFind("CC"));
  EXPECT_EQ(t->RecNumber, 1);
  t->gsvFindNear = false;
  EXPECT_FALSE(t->gsFind("ZZ"));
  EXPECT_TRUE(t->File_EOF);
}

TEST_F(HandlerOrdered, LocatesWithAndWithoutATag) {
  using platform::Variant;
  // Through the NAME tag.
  EXPECT_TRUE(t->gsLocateRecord("name", Variant("BB"), false, false, 0));
  EXPECT_EQ(t->RecNumber, 4);
  EXPECT_EQ(t->PrimaryTagName, "NAME");
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("C"), false, true, 0));
  EXPECT_EQ(t->RecNumber, 7);  // the first C in key order
  EXPECT_FALSE(t->gsLocateRecord("NAME", Variant("C"), false, false, 0));
  // By a scan: other fields, a next match, any case.
  EXPECT_TRUE(t->gsLocateRecord("AMOUNT", Variant(50.0), false, false, 0));
  EXPECT_EQ(t->RecNumber, 5);
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("C"), false, true, 3));
  EXPECT_EQ(t->RecNumber, 7);  // after record 3 in natural order
  EXPECT_TRUE(t->gsLocateRecord("NAME;AMOUNT", Variant::FromArray({Variant("FF"), Variant(80.0)}),
                                false, false, 0));
  EXPECT_EQ(t->RecNumber, 8);

  // Mixed case: a tag compares bytes, so only the scan finds it.
  t->gsGetRec(2);
  t->gsFieldPut("NAME", "Aa");
  t->gsPutRec(2);
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("AA"), true, false, 0));
  EXPECT_EQ(t->RecNumber, 2);

  // Under a range only records inside it are found.
  t->gsFieldPut("NAME", "EE");
  t->gsPutRec(2);  // records 2 and 5 are both EE now; 2 is physically first
  t->gsSetTagTo("", true);
  t->gsIndexTo("t.cdx", "amt", "AMOUNT", "", GSsetIndexUnique::Duplicates,
               GSsetSortStatus::Ascending);
  t->gsSetTagTo("amt", true);
  t->gsSetRange("      40.00", "      60.00", true, true, false);
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("EE"), false, false, 0));
  EXPECT_EQ(t->RecNumber, 5);
  EXPECT_FALSE(t->gsLocateRecord("NAME", Variant("FF"), false, false, 0));
}

TEST_F(HandlerOrdered, ALocateNeverSearchesAWiderTagWithBlanksForTheOtherFields) {
  using platform::Variant;
  // A controlling tag whose key begins with NAME but holds more: the located
  // record's AMOUNT is not blank, so only a search by NAME alone finds it.
  t->gsIndexTo("t.cdx", "wide", "NAME+STR(AMOUNT,10,2)", "", GSsetIndexUnique::Duplicates,
               GSsetSortStatus::Ascending);
  t->gsSetTagTo("wide", true);
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("BB"), false, false, 0));
  EXPECT_EQ(t->RecNumber, 4);
  EXPECT_EQ(t->PrimaryTagName, "WIDE");
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("C"), false, true, 0));
  EXPECT_EQ(t->gsFieldGet("NAME").substr(0, 1), "C");
}

TEST(HandlerSearch, FieldSearchesWithWildcards) {
  constexpr uint16_t kNoCase = kSearchNoCase, kWild = kSearchWildcards;
  TempDir dir;
  write_people(dir.file("t.dbf"), {"HELLO", "WORLD", "HELP", "SHELL"});
  GSO_dBHandler t(dir.file("t.dbf"), "", true, false);
  const struct {
    uint16_t mode;
    const char* text;
    uint16_t field;
    int32_t from;
    int32_t result, record;
  } cases[] = {
      {kNoCase, "ell", 0, 0, 2, 1},                  // anywhere, any case
      {0, "ell", 0, 0, 0, 0},                        // case counts
      {kNoCase | kSearchFieldStart, "HEL", 0, 0, 1, 1},  // the start only
      {kNoCase | kSearchFieldStart, "ELL", 0, 0, 0, 0},
      {kNoCase | kSearchAtStart, "ELL", 0, 0, 0, 0},     // at the start
      {kNoCase, "ell", 0, 1, 3, 4},                      // after record 1
      {kNoCase | kWild, "*ELL", 0, 0, 3, 4},             // leading *: anywhere, but to the end
      {kNoCase | kWild, "HEL*", 0, 0, 1, 1},
      {kNoCase | kWild, "HE?P", 0, 0, 1, 3},
      {kNoCase | kWild, "*L?", 0, 0, 4, 2},
      {kNoCase | kWild, "WORLD", 0, 0, 1, 2},
      {kNoCase | kWild, "WOR", 0, 0, 0, 0},
      {kNoCase | kWild, "**", 0, 0, 0, 0},  // nothing left to search for
      {kNoCase, "30", 2, 0, 1, 3},          // a number in the numeric field
      {kNoCase, "T", 3, 0, 1, 1},           // a logical when that field is named
      {kNoCase, "T", 0, 0, 0, 0},           // logicals are left out of all-field searches
      {kNoCase, "x", 9, 0, 0, 0},           // no such field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
    t.SearchMode = c.mode;
    uint16_t field = c.field;
    int32_t from = c.from;
    t.gsGetRec(2);
    EXPECT_EQ(t.gsSearchDBF(c.text, field, from, 0), c.result);
    if (c.result != 0) {
      EXPECT_EQ(from, c.record);
      EXPECT_EQ(t.RecNumber, c.record);
    } else {
      EXPECT_EQ(t.RecNumber, 2);
    }
  }
  uint16_t field = 0;
  int32_t from = 0;
  t.SearchMode = kSearchNoCase;
  EXPECT_EQ(t.gsSearchDBF("SHELL", field, from, 3), 0);  // stops at record 3
}

// A locate or a search that fails part-way puts the order, the record
// cache, the table state and the find switches back as they were.
TEST_F(HandlerOrdered, AFailedLocateOrSearchPutsTheViewBack) {
  namespace seam = platform::fault_seam;
  using platform::Variant;
  GSobjIndexTag* const order = t->IndexMaster;
  ASSERT_NE(order, nullptr);
  t->gsvExactMatch = false;
  t->gsvFindNear = true;
  t->SearchMode = kSearchNoCase;
  const dbFileState state = t->dState;
  const std::function<void()> actions[] = {
      [&] { t->gsLocateRecord("NAME", Variant("BB"), false, false, 0); },  // through a tag
      [&] { t->gsLocateRecord("AMOUNT", Variant(50.0), false, false, 0); },  // by a scan
      [&] {
        uint16_t field = 0;
        int32_t from = 0;
        t->gsSearchDBF("ZZ", field, from, 0);
      },
  };
  int failures = 0;
  for (size_t a = 0; a < std::size(actions); ++a) {
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(testing::Message() << "action " << a << ", read " << n);
      {
        // Pages kept from an earlier find, and the index file's blocks kept
        // for its reads, would spare the tag its reads.
        order->drop_path();
        for (int f = 1; f <= GSO_dBHandler::kMaxIndexFiles; ++f)
          if (GSobjIndexFile* ix = t->index_file(f))
            if (auto* file = dynamic_cast<IndexDiskFile*>(ix->DiskFile.get())) file->forget_all();
        seam::Guard guard;
        seam::fail_nth(seam::Op::Read, n, true);
        try {
          actions[a]();
        } catch (const platform::Exception&) {
          ++failures;
        }
      }
      EXPECT_EQ(t->IndexMaster, order);
      EXPECT_FALSE(t->CacheRead);
      EXPECT_EQ(t->dState, state);
      EXPECT_FALSE(t->gsvExactMatch);
      EXPECT_TRUE(t->gsvFindNear);
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_TRUE(t->gsLocateRecord("NAME", Variant("BB"), false, false, 0));
  EXPECT_EQ(t->RecNumber, 4);
}

TEST(HandlerCache, ReadsFromTheCacheAndNeverPastTheEnd) {
  TempDir dir;
  write_people(dir.file("t.dbf"), {"A", "B", "C", "D"});
  {
    GSO_dBHandler t(dir.file("t.dbf"), "", true, true);
    t.gsSetDBFCache(true);
    EXPECT_EQ(t.CacheSize, GSO_dBHandler::kCacheBytes - GSO_dBHandler::kCacheBytes % t.RecLen);
    EXPECT_EQ(visit(t), (Records{1, 2, 3, 4}));
    // The window holds the records the header counts, not the end-of-file
    // byte after them.
    EXPECT_EQ(t.CacheLast - t.CacheFirst, int64_t{4} * t.RecLen);
    // A write shows in the cached bytes.
    t.gsGetRec(2);
    t.gsFieldPut("NAME", "BETA");
    t.gsPutRec(2);
    t.gsGetRec(1);
    t.gsGetRec(2);
    EXPECT_EQ(t.gsFieldGet("NAME"), "BETA      ");
    t.gsSetDBFCacheAllowed(false);
    t.gsSetDBFCache(true);
    EXPECT_FALSE(t.CacheRead);
  }
  // The last record cut short: the table reports it, no stray bytes.
  std::string bytes = testing_support::read_file(dir.file("t.dbf"));
  bytes.resize(bytes.size() - 8);
  testing_support::write_file(dir.file("t.dbf"), bytes);
  GSO_dBHandler t(dir.file("t.dbf"), "", true, true);
  t.gsSetDBFCache(true);
  t.gsGetRec(3);
  EXPECT_THROW(t.gsGetRec(4), ECorvaneError);
}

// The record in hand as "N:NAME", each step a read owes flagged where it
// was not done (the original image and its number taken, the change marks
// cleared, the record read, the record read unmodified).
std::string state_of_record(GSO_dBHandler& t) {
  std::string name = t.gsFieldGet("NAME");
  name.erase(name.find_last_not_of(' ') + 1);
  const bool image = std::equal(t.OrigRec.begin(), t.OrigRec.begin() + t.RecLen, t.CurRecord);
  const bool marks = std::any_of(t.CurRecChg.begin(), t.CurRecChg.end(), [](uint8_t c) { return c; });
  return std::to_string(t.RecNumber) + ":" + name + (image ? "" : " image?") +
         (t.OrigRecNumber == t.RecNumber ? "" : " orig?") + (marks ? " marks?" : "") +
         (t.gsvRecRead ? "" : " unread?") + (t.RecModified ? " modified?" : "");
}

// A table handler that notes every read event and visibility test.
class NotingHandler : public GSO_dBHandler {
 public:
  using GSO_dBHandler::GSO_dBHandler;
  bool gsDBFEvent(dbFileEvent Event, int32_t Action) override {
    if (Event == dbPreRead) log += "pre(" + std::to_string(Action) + ")";
    if (Event == dbPostRead) log += "post(" + std::to_string(Action) + "=" + std::to_string(RecNumber) + ")";
    return GSO_dBHandler::gsDBFEvent(Event, Action);
  }
  bool gsTestFilter() override {
    log += "test(" + std::to_string(RecNumber) + ")";
    return GSO_dBHandler::gsTestFilter() && RecNumber != hidden;
  }
  // "<log> " and the record's state_of_record; the log is emptied.
  std::string account_of_record() {
    std::string account = log + " " + state_of_record(*this);
    log.clear();
    return account;
  }
  std::string log;
  int32_t hidden = 0;
};

// Another user's changes to the six records of the scans below, made once
// the scanning handler has read its window: D and F renamed DD and FF, E
// deleted where asked, and G appended.
void another_user_changes_d_f_and_appends_g(GSO_dBHandler& other, bool delete_e) {
  other.gsGetRec(4);
  other.gsFieldPut("NAME", "DD");
  other.gsPutRec(4);
  if (delete_e) {
    other.gsGetRec(5);
    other.gsDeleteRec();
  }
  other.gsGetRec(6);
  other.gsFieldPut("NAME", "FF");
  other.gsPutRec(6);
  other.gsBlank();
  other.gsFieldPut("NAME", "G");
  other.gsAppend();
}

// The next record of a scan in natural order comes straight from the record
// cache's window, with every step of the table's own read of a record: its
// events, its original image, its fields' change marks cleared, deleted and
// hidden records passed over (each still read and told), another user's
// change seen where the window is read again or a read must go to the file,
// and records another user appended seen at the end. The same scan with
// read locks asked for (the general read) gives the same account.
TEST(HandlerCache, TheNextRecordFromTheWindowKeepsEveryStepOfARead) {
  auto scan = [](bool general) {
    TempDir dir;
    write_people(dir.file("t.dbf"), {"A", "B", "C", "D", "E", "F"}, {3});
    NotingHandler t(dir.file("t.dbf"), "", true, true);
    GSO_dBHandler other(dir.file("t.dbf"), "", true, true);
    t.UseDeletedRec = false;
    t.UseReadLockIndex = general;  // no index file: no lock taken, the general read
    t.hidden = 5;
    t.gsSetDBFCache(true);
    t.gsGetRec(recFirst);
    another_user_changes_d_f_and_appends_g(other, false);
    std::string account;
    while (!t.File_EOF) {
      account += t.account_of_record() + "\n";
      // A change in hand is not saved by a move, and a read under a record
      // lock goes to the file.
      t.gsFieldPut("NAME", "X");
      t.ReadFromFile = t.RecNumber == 4;
      t.gsGetRec(recNext);
      t.ReadFromFile = false;
    }
    account += t.log + " end";
    t.gsCloseDiskFile();
    other.gsCloseDiskFile();
    return account;
  };
  const std::string window = scan(false);
  EXPECT_EQ(window, scan(true));
  const std::string pre = "pre(" + std::to_string(recNext) + ")";
  // D from the window as it was read; F read from the file past hidden E;
  // G appended, seen once the end counted is reached; past it, no read.
  EXPECT_EQ(window, "pre(" + std::to_string(recFirst) + ")post(1=1)test(1) 1:A\n" +
                        pre + "post(2=2)test(2) 2:B\n" +
                        pre + "post(3=3)" + pre + "post(4=4)test(4) 4:D\n" +
                        pre + "post(5=5)test(5)" + pre + "post(6=6)test(6) 6:FF\n" +
                        pre + "post(7=7)test(7) 7:G\n end");
}

// Along a filter's set the next record is the set's next, read by its
// number with every step of the general walk's read: deleted and hidden
// records of the set read, told and passed over, records outside the set
// never read, another user's change seen, with the record cache on or off.
TEST(HandlerCache, TheNextRecordOfAFilterKeepsEveryStepOfARead) {
  auto scan = [](bool general, bool cache) {
    TempDir dir;
    write_people(dir.file("t.dbf"), {"A", "B", "C", "D", "E", "F", "G"}, {3});
    NotingHandler t(dir.file("t.dbf"), "", true, true);
    GSO_dBHandler other(dir.file("t.dbf"), "", true, true);
    t.UseDeletedRec = false;
    t.UseReadLockIndex = general;  // no index file: no lock taken, the general read
    t.hidden = 5;
    t.gsSetDBFCache(cache);
    t.gsSetFilterExpr("NAME <> \"B\" .AND. NAME <> \"F\"", false, false, false);
    t.gsSetFilterActive(true);
    t.log.clear();  // the set's making, a scan of its own
    t.gsGetRec(recFirst);
    other.gsGetRec(4);
    other.gsFieldPut("NAME", "DD");
    other.gsPutRec(4);
    std::string account;
    while (!t.File_EOF) {
      account += t.account_of_record() + (t.ResyncIndex ? " resync?" : "") + "\n";
      t.gsFieldPut("NAME", "X");
      t.ReadFromFile = t.RecNumber == 4;
      t.gsGetRec(recNext);
      t.ReadFromFile = false;
    }
    account += t.log + " end";
    t.gsCloseDiskFile();
    other.gsCloseDiskFile();
    return account;
  };
  for (const bool cache : {false, true}) {
    SCOPED_TRACE(cache);
    const std::string walk = scan(false, cache);
    EXPECT_EQ(walk, scan(true, cache));
    // E, hidden while the set was made, has no bit; nor has B or F.
    EXPECT_EQ(walk, std::string("pre(1)post(1=1)test(1) 1:A\n") + "pre(3)post(3=3)pre(4)post(4=4)test(4) 4:" +
                        (cache ? "D" : "DD") + "\npre(7)post(7=7)test(7) 7:G\n end");
  }
}

// A handler whose read events and visibility test are its own takes those
// steps in place on a scan's next record, in natural order and along a
// filter's set: the same account as the general read (the record read
// unmodified, its image, its marks, deleted and filtered records passed
// over, the window's bytes, the file's where a read must go there, another
// user's append at the end). The reads by number are
// ARecordReadByItsNumberKeepsEveryStepOfARead's.
TEST(HandlerCache, TheNextRecordReadInPlaceKeepsEveryStepOfARead) {
  auto scan = [](bool general, bool filtered) {
    TempDir dir;
    write_people(dir.file("t.dbf"), {"A", "B", "C", "D", "E", "F"}, {3});
    GSO_dBHandler t(dir.file("t.dbf"), "", true, true);
    GSO_dBHandler other(dir.file("t.dbf"), "", true, true);
    t.UseDeletedRec = false;
    t.UseReadLockIndex = general;  // no index file: no lock taken, the general read
    t.gsSetDBFCache(true);
    if (filtered) {
      t.gsSetFilterExpr("NAME <> \"B\"", false, false, false);
      t.gsSetFilterActive(true);
    }
    t.gsGetRec(recFirst);
    // Once the window is read and the filter's set made.
    another_user_changes_d_f_and_appends_g(other, true);
    std::string account;
    while (!t.File_EOF) {
      account += state_of_record(t) + (t.ResyncIndex ? " resync?" : "") + "\n";
      // A change in hand is not saved by a move, and a read under a record
      // lock goes to the file.
      t.gsFieldPut("NAME", "X");
      t.ReadFromFile = t.RecNumber == 4;
      t.gsGetRec(recNext);
      t.ReadFromFile = false;
    }
    t.gsCloseDiskFile();
    other.gsCloseDiskFile();
    return account;
  };
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered);
    const std::string in_place = scan(false, filtered);
    EXPECT_EQ(in_place, scan(true, filtered));
    // D from the window as it was read, E and F from the file: E deleted
    // (its bit in the set notwithstanding), F changed; G, appended after
    // the set was made, has no bit in it.
    EXPECT_EQ(in_place, std::string("1:A\n") + (filtered ? "" : "2:B\n") + "4:D\n6:FF\n" + (filtered ? "" : "7:G\n"));
  }
}

// A record read by its number (a plan's candidate) takes the same steps as
// the general read of it, window or not: its events, its original image,
// its fields' change marks cleared, the filter set's verdict on it synced,
// deleted and hidden records read as they are, the window's bytes where it
// holds them, the file where a read must go there, and a record another
// user appended read once the header says it is there.
TEST(HandlerCache, ARecordReadByItsNumberKeepsEveryStepOfARead) {
  auto reads = [](bool general, bool cache) {
    TempDir dir;
    write_people(dir.file("t.dbf"), {"A", "B", "C", "D", "E", "F"}, {3});
    NotingHandler t(dir.file("t.dbf"), "", true, true);
    GSO_dBHandler other(dir.file("t.dbf"), "", true, true);
    t.UseDeletedRec = false;
    t.UseReadLockIndex = general;  // no index file: no lock taken, the general read
    t.gsSetDBFCache(cache);
    t.gsSetFilterExpr("NAME <> \"B\"", false, false, false);
    t.gsSetFilterActive(true);
    t.hidden = 5;
    t.log.clear();
    std::string account;
    for (const int32_t n : {1, 4, 2, 3, 5, 6, 4, 7}) {
      t.ReadFromFile = n == 6;
      t.gsGetRec(n);
      t.ReadFromFile = false;
      account += t.account_of_record() + (t.ResyncIndex ? " resync" : "");
      account += t.gsRecordVisible() ? " shown\n" : " hidden\n";
      t.log.clear();
      // A change in hand is not saved by the next read.
      t.gsFieldPut("NAME", "X");
      if (n == 1) {
        another_user_changes_d_f_and_appends_g(other, false);
      }
    }
    t.gsCloseDiskFile();
    other.gsCloseDiskFile();
    return account;
  };
  for (const bool cache : {false, true}) {
    SCOPED_TRACE(cache);
    const std::string in_turn = reads(false, cache);
    EXPECT_EQ(in_turn, reads(true, cache));
    // D from the window as it was read (F's read from the file refreshes
    // only F's bytes there); B and G have no bit in the set, deleted C and
    // hidden E have theirs.
    const std::string d = cache ? "D" : "DD";
    EXPECT_EQ(in_turn, "pre(1)post(1=1) 1:A shown\n"
                       "pre(4)post(4=4) 4:" + d + " shown\n"
                       "pre(2)post(2=2) 2:B resync hidden\n"
                       "pre(3)post(3=3) 3:C hidden\n"
                       "pre(5)post(5=5) 5:E hidden\n"
                       "pre(6)post(6=6) 6:FF shown\n"
                       "pre(4)post(4=4) 4:" + d + " shown\n"
                       "pre(7)post(7=7) 7:G resync hidden\n");
  }
}

// Records of an enciphered table taken from the window are deciphered as
// the table's own read deciphers them.
TEST(HandlerCache, AnEncipheredTableReadFromTheWindowIsDeciphered) {
  TempDir dir;
  std::vector<std::string> rows;
  for (const char* name : {"ANNA", "BERT", "CARL"}) rows.push_back(handler_test::person(name, 1));
  table_testing::write_table(dir.file("t.dbf"), kVersionDBase3, handler_test::people_fields(), rows, "pass1234");
  GSO_dBHandler t(dir.file("t.dbf"), "pass1234", true, true);
  t.gsSetDBFCache(true);
  std::vector<std::string> names;
  for (t.gsGetRec(recFirst); !t.File_EOF; t.gsGetRec(recNext)) {
    std::string name = t.gsFieldGet("NAME");
    names.push_back(name.erase(name.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ANNA", "BERT", "CARL"}));
  t.gsCloseDiskFile();
}

// Inside a read scope a scan's records come from the scope's kept blocks as
// the file holds them (deciphered; records across blocks and across the
// runs the blocks are read in), with the record cache on or off, in one
// read of the file a run; a write of ours is read back, never the bytes kept
// before it (its run read again). Outside the scope the table reads as it always did.
TEST(HandlerCache, InAReadScopeAScanReadsTheKeptBlocksOnceAndOurWrites) {
  namespace seam = platform::fault_seam;
  seam::Guard guard;
  constexpr int32_t kRecords = 7000;  // 20-byte records: three runs of 64 KB
  std::vector<std::string> rows, expected;
  for (int32_t i = 1; i <= kRecords; ++i) {
    expected.push_back("P" + std::to_string(i));
    rows.push_back(handler_test::person(expected.back(), 1));
  }
  for (const std::string password : {"", "pass1234"}) {
    for (const bool cache : {false, true}) {
      SCOPED_TRACE(password + (cache ? " cache on" : " cache off"));
      TempDir dir;
      table_testing::write_table(dir.file("t.dbf"), kVersionDBase3, handler_test::people_fields(), rows, password);
      GSO_dBHandler t(dir.file("t.dbf"), password, true, true);
      t.gsSetDBFCache(cache);
      const auto name = [&] {
        std::string n = t.gsFieldGet("NAME");
        return n.erase(n.find_last_not_of(' ') + 1);
      };
      std::vector<std::string> names = expected;
      t.begin_read_scope();
      // Each run once, and the run of each block we write once more.
      seam::fail_nth(seam::Op::Read, password.empty() ? 6 : 4, true);
      std::vector<std::string> seen;
      for (t.gsGetRec(recFirst); !t.File_EOF; t.gsGetRec(recNext)) {
        seen.push_back(name());
        // Our own write of the next record, among blocks the scan reads on
        // in (a plain table: the bytes written are the stored ones).
        if (password.empty() && (t.RecNumber == 150 || t.RecNumber == 3276)) {
          std::string record = " " + handler_test::person("OURS" + std::to_string(t.RecNumber + 1), 1);
          t.gsWrite(static_cast<uint64_t>(t.HeadLen) + static_cast<uint64_t>(t.RecLen) * static_cast<uint64_t>(t.RecNumber),
                    record.data(), static_cast<uint32_t>(record.size()));
          names[static_cast<size_t>(t.RecNumber)] = "OURS" + std::to_string(t.RecNumber + 1);
        }
      }
      seam::reset();
      t.end_read_scope();
      EXPECT_EQ(seen, names);
      EXPECT_EQ(visit_names(t), names) << "outside the scope";
      t.gsCloseDiskFile();
    }
  }
}

// Steps along a tag read records singly, the cache put off for them: it is
// on again after each step and after a read by number, off only where it
// was off before.
TEST(HandlerCache, StepsAlongATagGiveTheCacheBack) {
  TempDir dir;
  write_people(dir.file("t.dbf"), {"C", "A", "B"});
  GSO_dBHandler t(dir.file("t.dbf"), "", true, true);
  t.gsIndexTo("t.cdx", "n", "NAME", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending);
  ASSERT_EQ(t.gsIndex("t.cdx", "n"), 0);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    t.gsSetDBFCache(on);
    Records seen;
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsGetRec(recNext)) {
      seen.push_back(t.RecNumber);
      EXPECT_EQ(t.CacheRead, on);
    }
    EXPECT_EQ(seen, (Records{2, 3, 1}));
    t.gsGetRec(recLast);
    t.gsGetRec(recPrevious);
    EXPECT_EQ(t.RecNumber, 3);
    EXPECT_EQ(t.CacheRead, on);
    t.gsGetRec(1);
    EXPECT_EQ(t.gsFieldGet("NAME"), "C         ");
    EXPECT_EQ(t.CacheRead, on);
  }
}

// Records around the 2 GiB offset of a sparse file: the cache's window
// crosses it, and its bounds must not wrap.
TEST(HandlerCache, RecordsAcrossTwoGibibytesReadThroughTheCache) {
  TempDir dir;
  const std::string path = dir.file("t.dbf");
  write_people(path, {"A"});
  std::string bytes = testing_support::read_file(path);
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  const int64_t location = head[8] | head[9] << 8, length = head[10] | head[11] << 8;
  const int64_t two_gib = int64_t{1} << 31;
  // The record that starts closest below 2 GiB, and the ones around it.
  const int32_t middle = static_cast<int32_t>((two_gib - location) / length) + 1;
  const int32_t count = middle + 2;
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char n[4];
    coding::put_i32(n, count);
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(n), 4);
    for (int32_t r = middle - 2; r <= count; ++r) {
      f.seekp(location + length * (r - 1));
      f << " " << handler_test::person("R" + std::to_string(r), 1);
    }
  }
  GSO_dBHandler t(path, "", false, true);
  t.gsSetDBFCache(true);
  for (int32_t r = middle - 2; r <= count; ++r) {
    SCOPED_TRACE(r);
    t.gsGetRec(r);
    EXPECT_EQ(t.gsFieldGet("NAME"), handler_test::person("R" + std::to_string(r), 1).substr(0, 10));
  }
}

}  // namespace
