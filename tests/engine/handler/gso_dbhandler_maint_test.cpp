// The table handler's whole-table operations with their order, filter and
// index files: pack with memos and three index files, copy with a filter
// and a tag order, sort with equal keys, zap, and the password with an open
// index file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/base/gs_errors.h"
#include "engine/handler/gso_dbhandler.h"
#include "platform/fault_seam.h"
#include "tests/engine/handler/dbhandler_test_support.h"
#include "tests/engine/handler/maintenance_tables.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using namespace maintenance_testing;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Names repeat (every name twice) so that keys are equal in pairs.
std::vector<Row> rows_with_twins(int n, bool with_deleted) {
  // IDs run from 1, so with the integer division records 1 and 2 get N1, 3 and 4 get N2, 13 and 14
  // get N0, and 15 and 16 get N1 again. One digit after the N keeps text order and number order
  // the same.
  std::vector<Row> rows = sample_rows(n, with_deleted);
  for (Row& r : rows) r.name = "N" + std::to_string((r.id + 1) / 2 % 7);
  return rows;
}

std::vector<int> ids(const std::vector<Row>& rows) {
  std::vector<int> out;
  for (const Row& r : rows) out.push_back(r.id);
  return out;
}

// The IDs of the records the handler visits in its current order.
std::vector<int> visit_ids(GSO_dBHandler& t) {
  // The walk is finished before the first read by number, so these reads cannot disturb it.
  // std::stoi skips the blanks in front of a right-aligned number.
  std::vector<int> out;
  for (int32_t r : handler_test::visit(t)) {
    t.gsGetRec(r);
    out.push_back(std::stoi(t.gsFieldGet("ID")));
  }
  return out;
}

// Rows ordered by a key, equal keys by ID (as they were read).
template <typename Key>
std::vector<int> ids_by(std::vector<Row> rows, Key key, bool descending = false) {
  // Descending swaps the comparison instead of reversing the result, so rows with equal keys stay
  // in input order in both directions.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return descending ? key(b) < key(a) : key(a) < key(b);
  });
  return ids(rows);
}

// Builds one index file of each kind and opens them together with BYNAMED in control. The first
// two get no tag name here and are later addressed as BYID and BYNAME. BYNAMED adds the ID to the
// name, so its keys are unique and its descending order has no ties.
void build_three_indexes(GSO_dBHandler& t) {
  t.gsIndexTo("byid.ndx", "", "ID", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending);
  t.gsIndexTo("byname.ntx", "", "NAME", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  t.gsIndexTo("T.cdx", "BYNAMED", "NAME+STR(ID,6)", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Descending);
  // A failed ASSERT returns from this helper only; the calling test runs on.
  ASSERT_EQ(t.gsIndex("byid.ndx;byname.ntx;T.cdx", "BYNAMED"), 0);
}

// Walks the table once along each tag and compares the IDs met with an order worked out from the
// rows alone. The rows must be in record order and be just those the handler shows, so a filter
// that hides some of them has to be off. The handler is left on BYNAMED, the last tag tried.
void expect_indexes_match(GSO_dBHandler& t, const std::vector<Row>& rows) {
  // Adding 1000000 gives each ID seven digits, so text compares as numbers do: 1000009 sorts
  // before 1000010, whereas a bare "10" would sort before "9".
  auto name_id = [](const Row& r) { return r.name + std::to_string(1000000 + r.id); };
  const struct {
    const char* tag;
    std::vector<int> expected;
  } tags[] = {
      {"BYID", ids_by(rows, [](const Row& r) { return r.id; })},
      {"BYNAME", ids_by(rows, [](const Row& r) { return r.name; })},
      {"BYNAMED", ids_by(rows, name_id, true)},
  };
  for (const auto& tag : tags) {
    SCOPED_TRACE(tag.tag);
    t.gsSetTagTo(tag.tag, false);
    EXPECT_EQ(visit_ids(t), tag.expected);
  }
}

}  // namespace

// Runs both kinds of pack on two table families: gsPack where some records go, gsPackMemo where
// none is left. The view set up before the pack is checked first, then the tags, then the closed
// files through new handlers.
TEST(HandlerMaintenance, PackRebuildsThreeIndexesAndTheFilterSet) {
  struct Case {
    const char* what;
    bool all_deleted;
  };
  for (const Case& c : {Case{"every third deleted", false}, Case{"all deleted", true}}) {
    for (gsDBFTypes family : {gsDBFTypes::DBaseIV, gsDBFTypes::FoxPro2}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << static_cast<int>(family));
      TempDir dir;
      const std::string path = dir.file("T.DBF");
      std::vector<Row> rows = rows_with_twins(30, true);
      if (c.all_deleted)
        for (Row& r : rows) r.deleted = true;
      make_table(path, family, rows);
      // The expected result is taken from the rows in memory, so it does not depend on the handler
      // under test.
      const std::vector<Row> live = live_rows(rows);
      {
        GSO_dBHandler t(path, "", true, false);
        build_three_indexes(t);
        t.UseDeletedRec = false;
        t.gsSetFilterExpr("ID > 10", false, false, false);
        t.gsSetFilterActive(true);
        if (c.all_deleted)
          t.gsPackMemo();
        else
          t.gsPack();
        EXPECT_EQ(t.NumRecs, static_cast<int32_t>(live.size()));
        // Order, filter and visibility are as before the pack.
        EXPECT_EQ(t.PrimaryTagName, "BYNAMED");
        EXPECT_TRUE(t.FFilterLive);
        EXPECT_FALSE(t.UseDeletedRec);
        std::vector<Row> over10;
        for (const Row& r : live)
          if (r.id > 10) over10.push_back(r);
        // Without a tag the records come in natural order, which is the order over10 was gathered
        // in.
        t.gsSetTagTo("", false);
        EXPECT_EQ(visit_ids(t), ids(over10));
        // The tag walks are compared with all live rows, so the filter must be off first.
        t.gsSetFilterActive(false);
        expect_indexes_match(t, live);
        t.gsCloseDiskFile();
      }
      EXPECT_EQ(read_rows(path), live);
      // The rebuilt files are still right when opened afresh.
      GSO_dBHandler again(path, "", false, false);
      // No controlling tag is asked for, as expect_indexes_match selects each one itself.
      ASSERT_EQ(again.gsIndex("byid.ndx;byname.ntx;T.cdx", ""), 0);
      expect_indexes_match(again, live);
      again.gsCloseDiskFile();
    }
  }
}

TEST(HandlerMaintenance, CopyTakesFilterAndTagOrder) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  const std::vector<Row> rows = rows_with_twins(25, true);
  make_table(path, gsDBFTypes::FoxPro2, rows);
  GSO_dBHandler t(path, "", true, false);
  build_three_indexes(t);
  t.UseDeletedRec = false;
  t.gsSetFilterExpr("ID < 20", false, false, false);
  t.gsSetFilterActive(true);
  // The copy is expected to hold the same rows whichever record is in hand when it starts.
  t.gsGetRec(5);
  struct Case {
    const char* tag;
    std::string password;
  };
  std::vector<Row> expected_rows;
  for (const Row& r : live_rows(rows))
    if (r.id < 20) expected_rows.push_back(r);
  // One copy follows a tag and has no password, the other runs in natural order and is enciphered.
  for (const Case& c : {Case{"BYNAMED", ""}, Case{"", "pw"}}) {
    SCOPED_TRACE(c.tag);
    t.gsSetTagTo(c.tag, true);
    const std::string target = dir.file(std::string("copy") + (c.tag[0] ? "1" : "2") + ".dbf");
    t.gsCopyFile(target, c.password);
    const std::vector<Row> copied = read_rows(target, c.password);
    auto name_id = [](const Row& r) { return r.name + std::to_string(1000000 + r.id); };
    // BYNAMED descends over name and ID together, so where 11 and 12, both N6, are live, 12 is
    // copied first.
    const std::vector<int> expected_ids =
        c.tag[0] ? ids_by(expected_rows, name_id, true) : ids(expected_rows);
    EXPECT_EQ(ids(copied), expected_ids);
    // Memos come along.
    for (const Row& r : copied) EXPECT_EQ(r.note, rows[static_cast<size_t>(r.id - 1)].note) << r.id;
  }
  // Copying onto the table or its memo file, whatever the spelling, is
  // refused and destroys nothing.
  fs::create_directory(dir.file("sub"));
  // Both targets name the source's own files by a detour, so comparing the path strings alone
  // would not recognise them. The sub directory has to exist for the first one to resolve.
  for (const std::string& target : {dir.file("sub/../T.DBF"), dir.file("./T.FPT")}) {
    SCOPED_TRACE(target);
    EXPECT_THROW(t.gsCopyFile(target, ""), ECorvaneError);
    EXPECT_THROW(t.gsSortFile(target, "", "NAME", GSsetSortStatus::SortUp), ECorvaneError);
  }
  t.gsCloseDiskFile();
  // The full row list, deleted records included, shows that the refused calls changed nothing in
  // the source.
  EXPECT_EQ(read_rows(path), rows);
}

TEST(HandlerMaintenance, SortWritesEqualKeysAndFollowsTheDirection) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  const std::vector<Row> rows = rows_with_twins(20, true);
  make_table(path, gsDBFTypes::DBaseIII, rows);
  GSO_dBHandler t(path, "", true, false);
  t.UseDeletedRec = false;
  const std::vector<Row> live = live_rows(rows);
  auto by_name = [](const Row& r) { return r.name; };
  struct Case {
    GSsetSortStatus order;
    bool descending;
  };
  const Case cases[] = {
      {GSsetSortStatus::SortUp, false},
      {GSsetSortStatus::Ascending, false},
      {GSsetSortStatus::SortDown, true},
      {GSsetSortStatus::Descending, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    // The target has no extension and the result is read back with ".dbf" added. Each pass writes
    // over the file of the pass before.
    const std::string target = dir.file("sorted");
    t.gsGetRec(3);
    // The blanks around the key are deliberate: they must not change the result. Record 3 has to
    // be in hand again afterwards.
    t.gsSortFile(target, "", " NAME ", c.order);
    EXPECT_EQ(t.RecNumber, 3);
    const std::vector<Row> sorted = read_rows(target + ".dbf");
    // Every record, both of each pair of equal keys, with its memo.
    ASSERT_EQ(sorted.size(), live.size());
    std::vector<std::string> names;
    for (const Row& r : sorted) {
      names.push_back(r.name);
      EXPECT_EQ(r.note, rows[static_cast<size_t>(r.id - 1)].note);
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    if (c.descending) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Equal keys by record number in the direction of the sort: a
    // descending sort is the ascending one reversed.
    std::vector<int> ascending = ids_by(live, by_name);
    // The whole list is reversed because ids_by would keep ties ascending. Were 1, 2, 15 and 16
    // all live under N1, a descending sort must give 16, 15, 2, 1.
    if (c.descending) std::reverse(ascending.begin(), ascending.end());
    EXPECT_EQ(ids(sorted), ascending);
  }
  // Key length and bad keys are refused before any file is written.
  try {
    // One byte over the limit of 240. The text is no valid field name either, so the message
    // checked below shows that the length is tested first.
    t.gsSortFile(dir.file("bad"), "", std::string(241, 'N'), GSsetSortStatus::SortUp);
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Sort key length must be 1-240 bytes, is 241");
  }
  EXPECT_THROW(t.gsSortFile(dir.file("bad"), "", "   ", GSsetSortStatus::SortUp), ECorvaneError);
  EXPECT_THROW(t.gsSortFile(dir.file("bad"), "", "NOSUCHFIELD+", GSsetSortStatus::SortUp),
               platform::Exception);
  EXPECT_FALSE(fs::exists(dir.file("bad.dbf")));
  t.gsCloseDiskFile();
}

TEST(HandlerMaintenance, ZapEmptiesMemoAndIndexes) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  make_table(path, gsDBFTypes::FoxPro2, rows_with_twins(12, false));
  {
    GSO_dBHandler t(path, "", true, false);
    build_three_indexes(t);
    t.gsZap();
    EXPECT_EQ(t.NumRecs, 0);
    // An empty row list means that a walk along each of the three tags must meet no record.
    expect_indexes_match(t, {});
    // The emptied table and its indexes take records again.
    const std::vector<Row> fresh = {{"ZED", 7, "memo after zap", false}};
    t.gsBlank();
    t.gsStringPut("NAME", "ZED");
    t.gsStringPut("ID", "7");
    // The byte length of the memo text. The memo is saved while the new record is still in the
    // buffer, before gsAppend writes it.
    int32_t count = 14;
    t.gsMemoSave("NOTE", "memo after zap", count);
    t.gsAppend();
    expect_indexes_match(t, fresh);
    t.gsCloseDiskFile();
    EXPECT_EQ(read_rows(path), fresh);
  }
  // What remains is the 512-byte header and one 64-byte block, which holds the 8-byte block head
  // and the 14 bytes of text. The space of the twelve earlier records' memos is gone.
  EXPECT_EQ(fs::file_size(dir.file("T.FPT")), 512u + 64u);
}

// Takes one table from plain to "first", to "second" and back to plain. Each round opens it with
// the password the round before left, so a file still under an older password would show up.
TEST(HandlerMaintenance, PasswordFollowsIntoTheIndexFiles) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  const std::vector<Row> rows = rows_with_twins(15, true);
  make_table(path, gsDBFTypes::DBaseIV, rows);
  std::string current;
  for (const std::string next : {"first", "second", ""}) {
    SCOPED_TRACE(next);
    {
      GSO_dBHandler t(path, current, true, false);
      // Only the first round builds the index files; later rounds must open those the previous
      // password change left behind.
      if (current.empty() && next == "first") {
        build_three_indexes(t);
      } else {
        ASSERT_EQ(t.gsIndex("byid.ndx;byname.ntx;T.cdx", "BYNAME"), 0);
      }
      // BYNAMED is in control in the first round and BYNAME in the later ones, so the name is
      // noted rather than written out.
      const std::string tag = t.PrimaryTagName;
      t.gsGetRec(4);
      t.gsSetPassword(next);
      EXPECT_EQ(t.RecNumber, 4);
      EXPECT_EQ(t.PrimaryTagName, tag);
      t.gsCloseDiskFile();
    }
    current = next;
    EXPECT_EQ(read_rows(path, current), rows);
    GSO_dBHandler again(path, current, false, false);
    ASSERT_EQ(again.gsIndex("byid.ndx;byname.ntx;T.cdx", ""), 0);
    expect_indexes_match(again, rows);
    again.gsCloseDiskFile();
    // After the last round the table is plain again, so a wrong password is tried only while one
    // is set.
    if (!current.empty()) {
      EXPECT_THROW(GSO_dBHandler(path, "wrong", false, false), ECorvaneEncryption);
    }
  }
}

TEST(HandlerMaintenance, CopyRecordBringsItsMemoIntoTheOtherMemoFile) {
  TempDir dir;
  const std::vector<Row> rows = sample_rows(6, false);
  make_table(dir.file("A.DBF"), gsDBFTypes::FoxPro2, rows);
  make_table(dir.file("B.DBF"), gsDBFTypes::FoxPro2, {rows[0]});
  {
    GSO_dBHandler a(dir.file("A.DBF"), "", true, false);
    GSO_dBHandler b(dir.file("B.DBF"), "", true, false);
    // Record n is rows[n - 1], and each copy goes to the end of B: after its own first row come
    // rows[2], rows[4] and rows[3].
    for (int32_t n : {3, 5, 4}) {  // record 4 has no memo
      a.gsGetRec(n);
      a.gsCopyRecord(b);
    }
    b.gsCloseDiskFile();
    a.gsCloseDiskFile();
  }
  const std::vector<Row> expected = {rows[0], rows[2], rows[4], rows[3]};
  EXPECT_EQ(read_rows(dir.file("B.DBF")), expected);
  EXPECT_EQ(read_rows(dir.file("A.DBF")), rows);
}

// Makes the first, second, third and fourth rename of a pack fail in turn, each on a fresh table.
// The pack must throw for each n, so it has to make at least four renames here.
TEST(HandlerMaintenance, FailedPackLeavesTableAndIndexesAsTheyWere) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    TempDir dir;
    const std::string path = dir.file("T.DBF");
    const std::vector<Row> rows = rows_with_twins(16, true);
    make_table(path, gsDBFTypes::DBaseIV, rows);
    GSO_dBHandler t(path, "", true, false);
    build_three_indexes(t);
    {
      // The guard's block ends before the second pack, which must run with no fault set.
      platform::fault_seam::Guard guard;
      platform::fault_seam::fail_nth(platform::fault_seam::Op::Rename, n);
      EXPECT_THROW(t.gsPack(), ECorvaneError);
    }
    EXPECT_EQ(t.NumRecs, 16);
    EXPECT_EQ(t.PrimaryTagName, "BYNAMED");
    // Deleted records are still shown here, so all 16 rows must be found along each tag.
    expect_indexes_match(t, rows);
    // The table still takes the pack once nothing fails.
    t.gsPack();
    expect_indexes_match(t, live_rows(rows));
    t.gsCloseDiskFile();
    EXPECT_EQ(read_rows(path), live_rows(rows));
  }
}
