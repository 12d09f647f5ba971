// The table dataset's index side: tags built and selected, ranges, finds by
// key, locate and lookup, master/detail and dBASE filters.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "platform/data_link.h"
#include "platform/fault_seam.h"
#include "tests/engine/dataset/corvane_people_table.h"

namespace {

using namespace engine;
using corvane_testing::CorvaneIndexes;
using corvane_testing::error_of;
using corvane_testing::row;
using platform::TLocateOption;
using platform::TLocateOptions;
using platform::Variant;

TEST_F(CorvaneIndexes, BuiltTagsCountOnlyOnceTheirFileIsOpen) {
  TCorvaneDataSet& ds = *ds_;
  EXPECT_EQ(ds.IndexCount(), 0);
  EXPECT_EQ(ds.IndexCurrent(), "");
  // Opens the file and selects the tag in one call, matching "nc" to NC without regard to case.
  ds.Index("people.cdx", "nc");
  EXPECT_EQ(ds.IndexCount(), 3);
  struct Case {
    int n;
    std::string name, expression;
    bool unique, ascending;
    int key_length;
  } cases[] = {{1, "AMT", "AMT", true, false, 8},  // a compound file's tags by name
               {2, "NAME", "NAME", false, true, 10},
               {3, "NC", "NAME+CITY", false, true, 20},
               {4, "", "", false, true, 0},
               {0, "", "", false, true, 0}};
  // Numbers run from 1 to 3 here; 0 and 4 lie outside and must give neutral answers instead of an
  // error: empty texts, not unique, ascending, length 0. NC's length is its two ten-character
  // fields together, 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ds.IndexTagName(c.n), c.name);
    EXPECT_EQ(ds.IndexExpression(c.n), c.expression);
    EXPECT_EQ(ds.IndexUnique(c.n), c.unique);
    EXPECT_EQ(ds.IndexAscending(c.n), c.ascending);
    EXPECT_EQ(ds.IndexKeyLength(c.n), c.key_length);
    EXPECT_EQ(ds.IndexFileName(c.n).empty(), c.name.empty());
  }
  EXPECT_EQ(ds.IndexCurrent(), "NC");
  EXPECT_EQ(ds.IndexCurrentOrder(), 3);
  EXPECT_EQ(walk(ds), "Adams;Brown;Clark;Smith;Smith;Smythe;");
  EXPECT_EQ(walk(ds, "CITY"), "Bergen;Bergen;Trondheim;Bergen;Oslo;Oslo;");
  ds.First();
  // Key parts keep their full field width, so "Adams" and "Bergen" are each padded to ten
  // characters.
  EXPECT_EQ(ds.IndexKeyValue(3), "Adams     Bergen    ");
  EXPECT_EQ(ds.IndexKeyValue(9), "");

  const std::vector<TgsIndexDef>& defs = ds.IndexDefs();
  ASSERT_EQ(defs.size(), 3u);
  // A key that merely joins fields is reported as a field list with semicolons; one that calls a
  // function, like UPPER(CITY) below, stays an expression.
  EXPECT_EQ(defs[2].Fields, "NAME;CITY");
  EXPECT_FALSE(defs[2].IsExpression);
  EXPECT_TRUE(defs[0].Descending);

  // Built into a file that is open, the tag shows at once.
  ds.IndexOn("people.cdx", "UP", "UPPER(CITY)", "AMT > 15", TgsIndexUnique::Duplicates,
             TgsSortStatus::Ascending);
  EXPECT_EQ(ds.IndexCount(), 4);
  // Quotes, a trailing semicolon and the case of the tag are all accepted, and naming a file that
  // is already open must not count its tags twice.
  ds.Index("\"people.cdx\";", "up");
  EXPECT_EQ(ds.IndexCount(), 4);
  EXPECT_EQ(ds.IndexFilter(4), "AMT > 15");
  EXPECT_TRUE(ds.IndexDefs()[3].IsExpression);
  EXPECT_EQ(ds.IndexDefs()[3].Fields, "UPPER(CITY)");
  // Five rows, not six: the condition AMT > 15 keeps record 1, Smith of Oslo, out of the tag.
  EXPECT_EQ(walk(ds, "CITY"), "Bergen;Bergen;Bergen;Oslo;Trondheim;");

  platform::TStringList tags;
  ds.GetIndexTagList(tags);
  EXPECT_EQ(tags.Count(), 4);
  ds.Close();
  tags.Clear();
  ds.GetIndexTagList(tags);  // opens for the moment
  EXPECT_EQ(tags.Count(), 4);
  EXPECT_FALSE(ds.Active());
}

TEST_F(CorvaneIndexes, IndexNameKeepsTheRecordAndRefusesUnknownTags) {
  TCorvaneDataSet& ds = *ds_;
  platform::TStringList files;
  files.Add("people.cdx");
  ds.SetIndexFiles(files);
  // Opening index files selects no order by itself; the records stay in natural order until a tag
  // is named.
  EXPECT_EQ(ds.IndexName(), "");
  ds.SetRecNo(4);  // Brown
  ds.SetIndexName("name");
  EXPECT_EQ(ds.IndexCurrent(), "NAME");
  EXPECT_EQ(here(ds), "Brown/Bergen");
  ds.Next();
  EXPECT_EQ(here(ds), "Clark/Trondheim");

  // A refused tag must leave the name, the order and the position alone: the next move still goes
  // from Clark to Smith in NAME order.
  EXPECT_EQ(error_of([&] { ds.SetIndexName("nosuch"); }), "Cannot find index tag nosuch");
  EXPECT_EQ(ds.IndexName(), "name");
  EXPECT_EQ(ds.IndexCurrent(), "NAME");
  ds.Next();
  EXPECT_EQ(here(ds), "Smith/Oslo");

  // A tag whose FOR condition leaves the record out starts from its top.
  ds.IndexOn("people.cdx", "BIG", "NAME", "AMT > 35", TgsIndexUnique::Duplicates,
             TgsSortStatus::Ascending);
  ds.SetIndexFiles(files);
  ds.SetIndexName("NAME");
  ds.First();  // Adams, 20
  ds.SetIndexName("BIG");
  EXPECT_EQ(here(ds), "Brown/Bergen");

  ds.SetTagTo("");
  EXPECT_EQ(walk(ds), "Smith;Adams;Smythe;Brown;Smith;Clark;");

  // The same file twice is refused; a missing one names its full path.
  files.Add("PEOPLE.CDX");
  // The names differ only in case and still count as the same file.
  EXPECT_NE(error_of([&] { ds.SetIndexFiles(files); }).find("already open"), std::string::npos);
  platform::TStringList missing;
  missing.Add("nothere");
  // A name given without an extension is looked for with .NDX added.
  EXPECT_EQ(error_of([&] { ds.SetIndexFiles(missing); }),
            "Cannot find file " + dir_.file("nothere.NDX"));
}

// Giving back the order a run found is setting it, as the caller sees it:
// the same record, ends, events and moves from there. The natural order
// entered on a record put back from a kept buffer reads nothing: with every
// read failing, it still succeeds.
TEST_F(CorvaneIndexes, GivingBackAnOrderIsSettingItWithoutReadingTheRecordPutBack) {
  namespace seam = platform::fault_seam;
  platform::TStringList files;
  files.Add("people.cdx");
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    bool put_back;  // on record 4 from a kept buffer, else past the end
    bool reads;
  };
  const Case cases[] = {
      {"natural order, a record put back", "NAME", "", true, false},
      {"natural order, past the end", "NAME", "", false, true},
      {"a tag, a record put back", "", "NAME", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string seen[2];
    // Each case runs twice on a newly opened dataset, first with SetIndexName as the model and
    // then with give_back_index_name. What can be seen of each run is written into a string, and
    // the two strings must be equal.
    for (const bool giving_back : {false, true}) {
      auto ds = open("people");
      ds->SetIndexFiles(files);
      ds->SetIndexName(c.from);
      if (c.put_back) {
        ds->SetRecNo(4);  // Brown
        const platform::TRecordBuffer kept = ds->CurrentRecordBuffer();
        // Moving away first makes the step back to the kept buffer a real change of position.
        ds->Last();
        ds->GotoRecordBuffer(kept);
      } else {
        ds->Last();
        ds->Next();
      }
      int scrolls = 0;
      // Attached only after the starting position is set, so the count covers the change of order
      // alone.
      ds->AfterScroll = [&](platform::TDataSet&) { ++scrolls; };
      {
        seam::Guard guard;
        // The fault repeats, so a single read attempted while the order is given back would fail.
        // The enclosing block ends the guard before the moves below.
        if (giving_back && !c.reads) seam::fail_nth(seam::Op::Read, 1, true);
        giving_back ? ds->give_back_index_name(c.to) : ds->SetIndexName(c.to);
      }
      std::string& s = seen[giving_back];
      s = ds->IndexName() + "|" + ds->IndexCurrent() + "|" + std::to_string(scrolls) + "|" +
          std::to_string(ds->Bof()) + std::to_string(ds->Eof()) + "|";
      const auto note = [&] { s += std::to_string(ds->RecNo()) + " " + here(*ds) + ";"; };
      note();
      // Two steps forward and three back pass the starting record on both sides. From record 4 in
      // natural order the numbers noted are 4, 5, 6, 5, 4, 3.
      for (int i = 0; i < 2; ++i) ds->Next(), note();
      for (int i = 0; i < 3; ++i) ds->Prior(), note();
      // scrolls is destroyed before ds, so the handler that refers to it must not stay attached.
      ds->AfterScroll = nullptr;
      ds->Close();
    }
    EXPECT_EQ(seen[1], seen[0]);
  }
}

// Record 3's NAME is changed behind the tag's back: the tag still holds its
// old key, so the record cannot be found in the tag's order.
TEST_F(CorvaneIndexes, RecordNumbersLandOnTheirRecordWhenTheTagLacksItsKey) {
  ds_->Close();
  const std::string path = dir_.file("people.dbf");
  std::string bytes = testing_support::read_file(path);
  // In a DBF header, bytes 8 and 9 hold the header's length and bytes 10 and 11 the record length,
  // low byte first. Going through uint8_t keeps a byte above 0x7F from turning negative.
  const size_t head = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const size_t length = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  auto record_at = [&](const std::string& file, int n) {
    return file.substr(head + length * static_cast<size_t>(n - 1), length);
  };
  // Two record lengths past the header is record 3, and one more byte skips its deletion flag. The
  // new text is exactly ten characters, NAME's width, so nothing after it shifts.
  bytes.replace(head + 2 * length + 1, 10, "Zed       ");
  testing_support::write_file(path, bytes);

  TCorvaneDataSet& ds = *ds_;
  ds.Open();
  ds.Index("people.cdx", "NAME");
  // Seeking by the key now in the record, "Zed", would find nothing in the tag, so the move has to
  // land by record number.
  ds.SetRecNo(3);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(here(ds), "Zed/Oslo");
  ds.Edit();
  ds.FieldByName("CITY").SetAsString("Moss");
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 3);
  const platform::TBookmark third = ds.GetBookmark();
  ds.First();
  ds.GotoBookmark(third);
  EXPECT_EQ(here(ds), "Zed/Moss");
  ds.Delete();
  ds.Close();

  const std::string after = testing_support::read_file(path);
  // Record 3 must carry the deletion mark and the posted city, and the other five must match the
  // patched file byte for byte. An edit or delete that landed on a neighbour would show here.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    if (n == 3) {
      EXPECT_EQ(record_at(after, n), "*" + row("Zed", "Moss", 30));
    } else {
      EXPECT_EQ(record_at(after, n), record_at(bytes, n));
    }
  }

  // A record the dataset does not show is refused, and the cursor stays.
  ds.Open();
  ds.Index("people.cdx", "NAME");
  ds.First();
  // Record 3 is deleted by now, so both its number and its bookmark are refused.
  EXPECT_EQ(error_of([&] { ds.SetRecNo(3); }), "Record request beyond range of table");
  EXPECT_EQ(error_of([&] { ds.GotoBookmark(third); }), "Bookmark is invalid for table people.DBF");
  EXPECT_EQ(here(ds), "Adams/Bergen");
  ds.SetFilter("AMT > 45");
  ds.SetFiltered(true);
  // Record 2 exists, but its AMT of 20 fails the filter, so it is refused like a number outside
  // the table. Record 5, with 50, passes.
  EXPECT_EQ(error_of([&] { ds.SetRecNo(2); }), "Record request beyond range of table");
  EXPECT_EQ(ds.RecNo(), 6);  // Clark, the filter's first in NAME order
  ds.SetRecNo(5);
  EXPECT_EQ(here(ds), "Smith/Bergen");
}

TEST_F(CorvaneIndexes, APostThatKeepsTheTagsKeyStaysOnItsRecord) {
  TCorvaneDataSet& ds = *ds_;
  ds.Index("people.cdx", "NAME");
  ds.SetRecNo(2);  // Adams, the first in NAME order
  ds.Edit();
  ds.FieldByName("CITY").SetAsString("Moss");
  // The tag's key is NAME alone, so changing CITY leaves the record's place in the order as it
  // was, and the next record is still Brown.
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  EXPECT_EQ(here(ds), "Brown/Bergen");
}

TEST_F(CorvaneIndexes, RangesWithEveryBoundFlag) {
  TCorvaneDataSet& ds = *ds_;
  ds.SetRange("A", "Z");  // no tag: nothing changes, no move
  ds.SetRecNo(3);
  ds.SetRange("A", "B");
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(walk(ds), "Smith;Adams;Smythe;Brown;Smith;Clark;");

  ds.Index("people.cdx", "NAME");
  struct Case {
    std::string lo, hi;
    bool lo_in, hi_in, partial;
    std::string expected;
  } cases[] = {
      {"Brown", "Smith", true, true, false, "Brown;Clark;Smith;Smith;"},
      {"Brown", "Smith", false, true, false, "Clark;Smith;Smith;"},
      {"Brown", "Smith", true, false, false, "Brown;Clark;"},
      {"Brown", "Smith", false, false, false, "Clark;"},
      {"Sm", "Sm", true, true, true, "Smith;Smith;Smythe;"},
      {"Sm", "Sm", true, true, false, ""},
      {"", "Brown", true, true, false, "Adams;Brown;"},
      {"Smith", "", true, true, false, "Smith;Smith;Smythe;"},
      {"", "", true, true, false, "Adams;Brown;Clark;Smith;Smith;Smythe;"},
  };
  // An empty bound leaves that side open. With "Sm" on both sides, the partial flag takes in the
  // keys that begin with it; without the flag no key equals "Sm" and the range is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo + ".." + c.hi);
    ds.SetRangeEx(c.lo, c.hi, c.lo_in, c.hi_in, c.partial);
    EXPECT_EQ(walk(ds), c.expected);
  }
  ds.SetRange("C", "Smith");
  // No key equals "C", so the range begins at the first key after it, and setting the range moves
  // there.
  EXPECT_EQ(here(ds), "Clark/Trondheim");
  EXPECT_EQ(walk(ds), "Clark;Smith;Smith;");
  ds.SetRange("", "");
  EXPECT_EQ(walk(ds), "Adams;Brown;Clark;Smith;Smith;Smythe;");
}

TEST_F(CorvaneIndexes, FindsByKeyTextValuesAndKeyBuffer) {
  TCorvaneDataSet& ds = *ds_;
  EXPECT_EQ(error_of([&] { ds.FindKey(Variant("Smith")); }),
            "No index is assigned for Find operation");
  EXPECT_EQ(error_of([&] { ds.Find("Smith", false, false); }),
            "No index is assigned for Find operation");
  ds.Index("people.cdx", "NC");

  // Fewer values than key fields: the first key that begins with them.
  struct Case {
    Variant values;
    bool found;
    std::string at;
  } cases[] = {
      {Variant("Smith"), true, "Smith/Bergen"},
      {Variant::FromArray({Variant("Smith"), Variant("Oslo")}), true, "Smith/Oslo"},
      {Variant::FromArray({Variant("Smith"), Variant("Os")}), true, "Smith/Oslo"},
      {Variant("Sm"), true, "Smith/Bergen"},
      {Variant("Jones"), false, "Adams/Bergen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // Starting from Adams each time shows that a search that fails leaves the record where it was.
    ds.First();
    EXPECT_EQ(ds.FindKey(c.values), c.found);
    EXPECT_EQ(here(ds), c.at);
  }
  ds.First();
  ds.FindNearest(Variant("Jones"));
  // With no key for Jones the next higher one is taken. Zed lies beyond the last key, so the
  // search below ends on the last record.
  EXPECT_EQ(here(ds), "Smith/Bergen");
  ds.FindNearest(Variant("Zed"));
  EXPECT_EQ(here(ds), "Smythe/Oslo");

  EXPECT_TRUE(ds.Find("Brown", false, false));
  EXPECT_EQ(here(ds), "Brown/Bergen");
  EXPECT_FALSE(ds.Find("Brow", true, false));  // exact: no partial key
  // Unlike FindKey, a Find that fails without the near flag does not stay on its record but ends
  // past the last one.
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Find("Brow", false, false));
  EXPECT_FALSE(ds.Find("Cz", false, true));  // near: the next key
  EXPECT_EQ(here(ds), "Smith/Bergen");
  // Tells whether the key exists without moving to it: the dataset stays on Smith.
  EXPECT_TRUE(ds.FindThisRecord("Adams", false, false));
  EXPECT_EQ(here(ds), "Smith/Bergen");

  EXPECT_EQ(error_of([&] { ds.GotoKey(); }), "No index key has been created");
  ds.SetKey();
  EXPECT_EQ(ds.State(), platform::TDataSetState::dsSetKey);
  ds.FieldByName("NAME").SetAsString("Smith");
  ds.FieldByName("CITY").SetAsString("Oslo");
  // While a key is being filled in, only fields of the current tag, NC, can be set.
  EXPECT_EQ(error_of([&] { ds.FieldByName("AMT").SetAsInteger(5); }),
            "Field 'AMT' is not indexed and cannot be modified");
  EXPECT_TRUE(ds.GotoKey());
  EXPECT_EQ(ds.State(), platform::TDataSetState::dsBrowse);
  EXPECT_EQ(here(ds), "Smith/Oslo");
  ds.EditKey();
  // EditKey goes on from the values of the last key, where SetKey began a new one.
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Smith");
  ds.FieldByName("NAME").SetAsString("Cl");
  // Here Post only ends the key entry; the search itself is left to GotoNearest, which takes "Cl"
  // to the next higher key, Clark.
  ds.Post();
  EXPECT_EQ(ds.State(), platform::TDataSetState::dsBrowse);
  ds.GotoNearest();
  EXPECT_EQ(here(ds), "Clark/Trondheim");

  // Numeric keys of a descending tag.
  ds.SetIndexName("AMT");
  EXPECT_TRUE(ds.FindKey(Variant(int64_t{30})));
  EXPECT_EQ(here(ds), "Smythe/Oslo");

  // A key whose first record the filter hides: the record found and shown
  // is the next one the filter lets through.
  ds.SetIndexName("NC");
  ds.SetOnFilterRecord([](platform::TDataSet& d, bool& accept) {
    accept = d.FieldByName("CITY").AsString() != "Bergen";
  });
  ds.SetFiltered(true);
  EXPECT_TRUE(ds.FindKey(Variant("Smith")));
  EXPECT_EQ(here(ds), "Smith/Oslo");
  ds.FindNearest(Variant("Sa"));
  EXPECT_EQ(here(ds), "Smith/Oslo");
  ds.SetFiltered(false);

  // A text beyond ASCII is sought in the table's code page.
  ds.First();
  ds.Edit();
  ds.FieldByName("CITY").SetAsString("Zürich");
  ds.Post();
  // Finding it also shows that the post above moved the record's key in NC from Bergen to the new
  // city. The plain "u" below must not match.
  EXPECT_TRUE(ds.FindKey(Variant::FromArray({Variant("Adams"), Variant("Zürich")})));
  EXPECT_EQ(here(ds), "Adams/Zürich");
  EXPECT_FALSE(ds.FindKey(Variant::FromArray({Variant("Adams"), Variant("Zurich")})));
}

TEST_F(CorvaneIndexes, LocateAndLookupByOneOrSeveralFields) {
  TCorvaneDataSet& ds = *ds_;
  using O = TLocateOption;
  struct Case {
    std::string fields;
    Variant values;
    TLocateOptions options;
    bool found;
    std::string at;
  } cases[] = {
      {"NAME", Variant("Brown"), {}, true, "Brown/Bergen"},
      {"NAME", Variant("brown"), {}, false, "Adams/Bergen"},
      {"NAME", Variant("brown"), {O::loCaseInsensitive}, true, "Brown/Bergen"},
      {"NAME", Variant("Smy"), {O::loPartialKey}, true, "Smythe/Oslo"},
      {"NAME", Variant("smy"), {O::loPartialKey, O::loCaseInsensitive}, true, "Smythe/Oslo"},
      {"NAME", Variant("Smy"), {}, false, "Adams/Bergen"},
      {"NAME;CITY",
       Variant::FromArray({Variant("Smith"), Variant("Bergen")}),
       {},
       true,
       "Smith/Bergen"},
      {" name ; city",
       Variant::FromArray({Variant("SMITH"), Variant("os")}),
       {O::loCaseInsensitive, O::loPartialKey},
       true,
       "Smith/Oslo"},
      {"NAME;CITY",
       Variant::FromArray({Variant("Smith"), Variant("Trondheim")}),
       {},
       false,
       "Adams/Bergen"},
  };
  // Natural order and a tag on one of the searched fields must give the same answers. Starting on
  // Adams makes a failed search visible as no movement.
  for (bool indexed : {false, true}) {
    if (indexed) ds.Index("people.cdx", "NAME");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.fields + (indexed ? " with a tag" : ""));
      ds.SetRecNo(2);  // Adams
      EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.found);
      EXPECT_EQ(here(ds), c.at);
    }
  }
  // The next match after a record.
  ds.SetIndexName("");
  ASSERT_TRUE(ds.Locate("NAME", Variant("Smith"), {}));
  EXPECT_EQ(ds.RecNo(), 1);
  // The search begins after the current record, so it goes from record 1 to record 5. When nothing
  // more matches, the position stays.
  EXPECT_TRUE(ds.LocateNext("NAME", Variant("Smith"), {}, -1));
  EXPECT_EQ(ds.RecNo(), 5);
  EXPECT_FALSE(ds.LocateNext("NAME", Variant("Smith"), {}, -1));
  EXPECT_EQ(ds.RecNo(), 5);

  ds.SetRecNo(2);
  EXPECT_EQ(ds.Lookup("NAME;CITY", Variant::FromArray({Variant("Smith"), Variant("Bergen")}), "AMT")
                .AsInt64(),
            50);
  // Several result fields come back as an array in the order they were named; a single one comes
  // back as a plain value.
  const Variant both = ds.Lookup("CITY", Variant("Trondheim"), "NAME;AMT");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.Elements()[0].AsString(), "Clark");
  EXPECT_EQ(both.Elements()[1].AsInt64(), 60);
  EXPECT_TRUE(ds.Lookup("NAME", Variant("smith"), "AMT").IsNull());  // case counts
  // The lookups above must not move the dataset, and the next step from Adams must still go to
  // record 3.
  EXPECT_EQ(here(ds), "Adams/Bergen");
  ds.Next();
  EXPECT_EQ(here(ds), "Smythe/Oslo");
}

TEST_F(CorvaneIndexes, DetailFollowsItsMasterButNotWhileItInserts) {
  table_testing::write_table(dir_.file("cities.dbf"), 0x03, {{"CITY", 'C', 10}},
                             {"Oslo", "Bergen", "Paris"});
  auto master = open("cities");
  platform::TDataSource source(master.get());
  TCorvaneDataSet& detail = *ds_;
  detail.SetMasterFields("CITY");
  EXPECT_EQ(error_of([&] { detail.SetMasterSource(&source); }),
            "Master/Detail relation failed, no index open for people.DBF");
  // Removes the source whose link was refused before an index is opened and the link is made
  // again.
  detail.SetMasterSource(nullptr);

  detail.IndexOn("people.cdx", "CN", "CITY+NAME", "", TgsIndexUnique::Duplicates,
                 TgsSortStatus::Ascending);
  detail.Index("people.cdx", "CN");
  detail.SetMasterSource(&source);
  // The tag's keys begin with CITY, so the master's city selects the run of keys that start with
  // it. Paris, the third city, has no people and gives an empty detail.
  EXPECT_EQ(walk(detail), "Smith;Smythe;");
  master->Next();
  EXPECT_EQ(walk(detail), "Adams;Brown;Smith;");
  master->Next();
  EXPECT_EQ(walk(detail), "");
  master->First();
  EXPECT_EQ(walk(detail), "Smith;Smythe;");

  master->Append();
  // The master's new record has no city yet. The detail keeps showing Oslo's people until the post
  // supplies one.
  EXPECT_EQ(walk(detail), "Smith;Smythe;");
  master->FieldByName("CITY").SetAsString("Trondheim");
  master->Post();
  EXPECT_EQ(walk(detail), "Clark;");

  // Whole keys only with ExactDetail: the city's key is the city padded.
  detail.SetExactDetail(true);
  master->First();
  // A key in CN holds city and name, twenty characters, so a city by itself never equals a whole
  // key.
  EXPECT_EQ(walk(detail), "");
  detail.SetExactDetail(false);

  // Three master fields cannot be matched to a tag built on two.
  EXPECT_EQ(error_of([&] { detail.SetMasterFields("CITY;CITY;CITY"); }),
            "Master/Detail relation failed, field missmatch for people.DBF");
  detail.SetMasterFields("CITY");

  platform::TDataSource detail_source(&detail);
  EXPECT_EQ(error_of([&] { master->SetMasterSource(&detail_source); }),
            "Circular datalinks are not allowed");

  master->Close();  // the link is cut: every record again
  // The order is still CN, so the records come by city and then by name.
  EXPECT_EQ(walk(detail), "Adams;Brown;Smith;Smith;Smythe;Clark;");
  // source is a local that ends before the dataset does, so the link must be removed here.
  detail.SetMasterSource(nullptr);
}

TEST_F(CorvaneIndexes, FiltersAreDbaseExpressions) {
  TCorvaneDataSet& ds = *ds_;
  using F = platform::TFilterOption;
  struct Case {
    std::string expression;
    platform::TFilterOptions options;
    std::string expected;
  } cases[] = {
      {"AMT > 25 .AND. CITY = \"Oslo\"", {}, "Smythe;"},
      {"NAME = \"Smith\"", {}, "Smith;Smith;"},
      {"NAME = \"smith\"", {F::foCaseInsensitive}, "Smith;Smith;"},
      {"NAME = \"Sm*\"", {}, "Smith;Smythe;Smith;"},
      {"NAME = \"Sm*\"", {F::foNoPartialCompare}, ""},
      {"TRIM(UPPER(CITY)) $ \"BERGEN OSLO\"", {}, "Smith;Adams;Smythe;Brown;Smith;"},
      {"DELETED()", {}, ""},
  };
  ds.SetFiltered(true);
  // A trailing * matches by beginning unless foNoPartialCompare is set. TRIM is needed in the $
  // case because CITY is padded to ten characters, and "BERGEN    " does not occur in "BERGEN
  // OSLO".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ds.SetFilterOptions(c.options);
    ds.SetFilter(c.expression);
    EXPECT_EQ(walk(ds), c.expected);
  }
  ds.SetFilterOptions({});
  ds.SetFilter("AMT < 30");
  EXPECT_EQ(walk(ds), "Smith;Adams;");
  // One expression is incomplete and the other yields a number where a condition is needed. Both
  // are refused, and the filter set before must stay in force.
  EXPECT_NE(error_of([&] { ds.SetFilter("AMT +"); }), "<no error>");
  EXPECT_NE(error_of([&] { ds.SetFilter("AMT"); }), "<no error>");
  EXPECT_EQ(ds.Filter(), "AMT < 30");
  EXPECT_EQ(walk(ds), "Smith;Adams;");

  ds.SetFiltered(false);
  EXPECT_EQ(walk(ds), "Smith;Adams;Smythe;Brown;Smith;Clark;");
  ds.SetFilter("AMT > 45");  // kept for when the filter is on
  EXPECT_EQ(walk(ds), "Smith;Adams;Smythe;Brown;Smith;Clark;");
  ds.Index("people.cdx", "NAME");
  ds.SetFiltered(true);
  EXPECT_EQ(walk(ds), "Clark;Smith;");
  // A posted change leaves or joins the filter at once.
  ds.First();
  ds.Edit();
  ds.FieldByName("AMT").SetAsInteger(1);
  ds.Post();
  // Clark was first in the filter with 60; at 1 the record no longer passes AMT > 45, which leaves
  // only the Smith with 50.
  EXPECT_EQ(walk(ds), "Smith;");
}

}  // namespace
