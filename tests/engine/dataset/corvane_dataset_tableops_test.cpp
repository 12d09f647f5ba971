// The table dataset's public table operations: field access by name and
// number, locks, flushing, search, index file upkeep, renaming and creating.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbasefld.h"
#include "tests/engine/dataset/corvane_people_table.h"

namespace {

using namespace engine;
using corvane_testing::error_of;
using platform::TDataSetState;
using platform::Variant;

// Runs the table dataset's operations against a small people table and checks the outcome from two
// sides: what the dataset shows, and what another reader of the same files finds. The fixture
// supplies an open dataset and a slot for a second one, which plays the other user or opens a
// table just made. Raw bytes come from a separate table handler, so they show what reached the
// disk and not what the dataset holds in its buffer. Several tests run as one chain of steps,
// where later expectations build on earlier edits, indexes or closes.
class CorvaneTableOps : public corvane_testing::CorvaneIndexes {
 protected:
  // Opens its own handler for the call, positions it with gsGetRec before the field is read, and
  // returns the field at full width with its padding, so AMT 20 comes back as "    20".
  std::string stored(int32_t recno, const std::string& field) {
    GSO_dBaseFld table(dir_.file("people.dbf"), "", false, true);
    table.gsGetRec(recno);
    std::string value = table.gsFieldGet(field);
    table.gsCloseDiskFile();
    return value;
  }
};

TEST_F(CorvaneTableOps, EveryPutNeedsAnEditInsertOrKeyState) {
  TCorvaneDataSet& ds = *ds_;
  ds.SetRecNo(2);
  const std::string before = stored(2, "NAME") + stored(2, "AMT");
  const struct {
    const char* what;
    std::function<void()> put;
  } puts[] = {
      {"FieldPut", [&] { ds.FieldPut("NAME", "X"); }},
      {"FieldPutN", [&] { ds.FieldPutN(1, "X"); }},
      {"FloatPut", [&] { ds.FloatPut("AMT", 1.5); }},
      {"FloatPutN", [&] { ds.FloatPutN(3, 1.5); }},
      {"IntegerPut", [&] { ds.IntegerPut("AMT", 7); }},
      {"IntegerPutN", [&] { ds.IntegerPutN(3, 7); }},
      {"StringPut", [&] { ds.StringPut("NAME", "X"); }},
      {"StringPutN", [&] { ds.StringPutN(1, "X"); }},
      {"LogicPut", [&] { ds.LogicPut("NAME", true); }},
      {"DatePut", [&] { ds.DatePut("NAME", 2451545); }},
      {"DatePutN", [&] { ds.DatePutN(1, 2451545); }},
  };
  // LogicPut and DatePut aim at NAME, a text field, and still give the mode error, so the state is
  // checked before the field's type matters.
  for (const auto& p : puts) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(error_of(p.put), "Dataset not in edit or insert mode");
  }
  // Leaving record 2 and coming back shows it afresh, so a value slipped in by a refused put would
  // not pass for the stored one.
  ds.Next();
  ds.Prior();
  EXPECT_EQ(ds.FieldGet("NAME"), "Adams     ");
  EXPECT_EQ(stored(2, "NAME") + stored(2, "AMT"), before);

  ds.Edit();
  ds.StringPut("NAME", "Åsa");
  // Field numbers count from 1: NAME is 1, CITY 2 and AMT 3.
  ds.IntegerPutN(3, 77);
  EXPECT_EQ(ds.StringGet("NAME"), "Åsa");
  EXPECT_EQ(ds.IntegerGet("AMT"), 77);
  EXPECT_EQ(stored(2, "AMT"), "    20");  // nothing on disk before Post
  ds.Post();
  EXPECT_EQ(stored(2, "AMT"), "    77");
  // Å takes two bytes in the program's UTF-8 text but one in the table, so three characters and
  // seven blanks fill the ten bytes.
  EXPECT_EQ(stored(2, "NAME"), "\x8Fsa       ");  // OEM code page
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Åsa");

  ds.Append();
  ds.FieldPutN(1, "Dunn");
  ds.FloatPut("AMT", 12.4);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 7);
  EXPECT_EQ(stored(7, "NAME"), "Dunn      ");
  // AMT keeps no decimals, so the 12.4 put above reads back as 12.
  EXPECT_EQ(ds.FloatGetN(3), 12);

  // The key state writes the key buffer, never a record.
  ds.Index("people.cdx", "NAME");
  ds.SetKey();
  ds.StringPut("NAME", "Clark");
  ASSERT_TRUE(ds.GotoKey());
  EXPECT_EQ(ds.StringGetN(2), "Trondheim");
  EXPECT_EQ(ds.RecNo(), 6);
}

TEST_F(CorvaneTableOps, LocksAreSharedWithOtherUsers) {
  TCorvaneDataSet& a = *ds_;
  other_ = open("people");
  TCorvaneDataSet& b = *other_;
  a.SetRecNo(3);
  EXPECT_TRUE(a.RLock());
  b.SetRecNo(3);
  // The lock covers one record: b is refused on record 3 but may edit record 4 just below.
  EXPECT_EQ(error_of([&] { b.Edit(); }), "Record is locked by another user");
  b.SetRecNo(4);
  EXPECT_EQ(error_of([&] { b.Edit(); }), "<no error>");
  b.Cancel();
  a.Unlock();
  b.SetRecNo(3);
  EXPECT_TRUE(b.RLock());
  b.Unlock();
  EXPECT_TRUE(a.FLock());
  // A file lock shuts out record locks as well as a second file lock, until a lets go.
  EXPECT_FALSE(b.RLock());
  EXPECT_FALSE(b.FLock());
  a.Unlock();
  EXPECT_TRUE(b.FLock());
  b.Unlock();

  // What one user writes, the other sees as an external change.
  b.ExternalChange();
  a.SetRecNo(1);
  a.Edit();
  a.IntegerPut("AMT", 11);
  a.Post();
  a.FlushDBF();
  EXPECT_TRUE(b.ExternalChange());
  int32_t dt = -1, tm = -1, us = -1;
  // The three results start at -1, so a positive date shows that the call filled it in.
  b.ReturnDateTimeUser(dt, tm, us);
  EXPECT_GT(dt, 0);
}

TEST_F(CorvaneTableOps, SearchHuntAndIndexFileUpkeep) {
  TCorvaneDataSet& ds = *ds_;
  // Both variables go in as the starting point and come out as the place of the hit: field 2,
  // record 6. The search ignores case, since "trondheim" finds "Trondheim".
  uint16_t field = 0;
  int32_t from = 1;
  EXPECT_NE(ds.SearchDBF("trondheim", field, from, 6), 0);
  EXPECT_EQ(field, 2);
  EXPECT_EQ(from, 6);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Clark");
  field = 0;
  from = 1;
  EXPECT_EQ(ds.SearchDBF("Paris", field, from, 6), 0);
  // A search without a hit leaves the cursor on the record shown before.
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Clark");

  EXPECT_EQ(ds.HuntDuplicate("NAME", "Brown"), -1);  // no file open
  ds.IndexFileInclude("people.cdx");
  EXPECT_EQ(ds.IndexCount(), 3);
  // With the index open the result is the number of the record holding the key, here 4; the key is
  // given padded to the field's ten bytes.
  EXPECT_EQ(ds.HuntDuplicate("NAME", "Brown     "), 4);
  ds.IndexTagRemove("", "AMT");
  EXPECT_EQ(ds.IndexCount(), 2);
  ds.SetIndexName("NAME");
  ds.Reindex();
  EXPECT_EQ(walk(ds), "Adams;Brown;Clark;Smith;Smith;Smythe;");
  ds.IndexFileRemove("people.cdx");
  EXPECT_EQ(ds.IndexCount(), 0);
  // With no index left, the walk falls back to record number order.
  EXPECT_EQ(walk(ds), "Smith;Adams;Smythe;Brown;Smith;Clark;");

  ds.IndexOn("city.ndx", "", "CITY", "", TgsIndexUnique::Unique, TgsSortStatus::Ascending);
  platform::TStringList names;
  // people.cdx is listed although it was removed from the dataset above, so removing an index file
  // closes it without deleting it.
  ds.GetIndexNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "people.cdx");
  EXPECT_EQ(names[1], "city.ndx");

  EXPECT_TRUE(ds.MemoryIndexAdd("byamt", "AMT", "AMT > 15", TgsIndexUnique::Duplicates,
                                TgsSortStatus::Descending));
  EXPECT_EQ(ds.IndexName(), "BYAMT");
  // Highest AMT first; the condition AMT > 15 keeps one of the two Smiths out, leaving five of six
  // records.
  EXPECT_EQ(walk(ds), "Clark;Smith;Brown;Smythe;Adams;");

  ds.IndexIsProduction(true);
  // The dataset is closed before the header is read back, where the lowest bit of the table flag
  // marks the production index.
  ds.Close();
  GSO_dBaseFld table(dir_.file("people.dbf"), "", false, true);
  EXPECT_EQ(table.HeadProlog.DBTableFlag & 1, 1);
  table.gsCloseDiskFile();
}

TEST_F(CorvaneTableOps, RenameCreateCacheAndFolders) {
  TCorvaneDataSet& ds = *ds_;
  ds.SetDBFCache(true);
  EXPECT_TRUE(ds.DBFHandle()->CacheRead);
  ds.SetTempDirectory("/tmp/work");
  EXPECT_EQ(ds.TempDirectory(), "/tmp/work/");
  EXPECT_EQ(ds.DBFHandle()->gsvTempDir, "/tmp/work/");
  EXPECT_NE(error_of([&] { ds.SetTempDirectory(std::string(300, 'x')); }), "<no error>");

  EXPECT_EQ(error_of([&] { ds.RenameTable("staff"); }),
            "Cannot perform this operation on an open dataset");
  ds.Close();
  // Index files, index name and filter state are set while closed, to show that the rename carries
  // them over; the index file itself is renamed with the table.
  platform::TStringList files;
  files.Add("people.cdx");
  ds.SetIndexFiles(files);
  ds.SetIndexName("NAME");
  ds.SetFiltered(true);
  ds.RenameTable("staff.dbf");
  EXPECT_EQ(ds.TableName(), "staff.dbf");
  EXPECT_EQ(ds.IndexFiles()[0], dir_.file("staff.cdx"));
  EXPECT_TRUE(ds.Filtered());
  EXPECT_FALSE(ds.Exclusive());
  EXPECT_TRUE(std::filesystem::exists(dir_.file("staff.cdx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("people.dbf")));
  ds.SetFiltered(false);
  ds.Open();
  // Name order here shows that the renamed index opened and that NAME is still the active tag.
  EXPECT_EQ(walk(ds), "Adams;Brown;Clark;Smith;Smith;Smythe;");

  const std::vector<std::tuple<std::string, char, int, int>> fields = {{"CODE", 'C', 4, 0},
                                                                       {"QTY", 'N', 5, 0}};
  EXPECT_TRUE(
      ds.CreateDBF(dir_.file("made.dbf"), "", '3',
                   [&](int n, std::string& name, char& type, int32_t& length, int32_t& decimals) {
                     name.clear();  // no name: the list ends
                     if (n > static_cast<int>(fields.size())) return true;
                     // The callback's n counts from 1, the vector from 0. With two fields the call
                     // for n = 3 returns with the name still empty, which ends the list.
                     std::tie(name, type, length, decimals) = fields[n - 1];
                     return true;
                   }));
  other_ = open("made");
  EXPECT_EQ(other_->FieldCount(), 2);

  platform::TStringList aliases;
  TCorvaneDataSet::AddAlias("PEOPLEDATA", dir_.path().string());
  TCorvaneDataSet::GetDatabaseNames(aliases);
  EXPECT_GE(aliases.IndexOf("PEOPLEDATA"), 0);
}

TEST_F(CorvaneTableOps, PackKeepsOrderAndFilterTrue) {
  TCorvaneDataSet& ds = *ds_;
  ds.Close();
  ds.SetExclusive(true);
  ds.Open();
  ds.Index("people.cdx", "NAME");
  for (const char* name : {"Brown", "Adams"}) {
    // Asserted, because a failed search would leave the delete to hit whichever record is current.
    ASSERT_TRUE(ds.Locate("NAME", Variant(name), {}));
    ds.Delete();
  }
  ds.SetFilter("AMT > 25");
  ds.SetFiltered(true);
  ds.SetDBFCache(true);
  // Brown's AMT is above Smythe's, which passes the filter, so only the deletion hides Brown.
  EXPECT_EQ(walk(ds), "Clark;Smith;Smythe;");
  ds.Pack();
  // Six records less the two deleted; before the pack those still took up room in the file.
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.IndexName(), "NAME");
  EXPECT_FALSE(ds.DBFHandle()->CacheRead);  // forbidden from now on
  // Records moved down: the filter's record set was made again.
  EXPECT_EQ(walk(ds), "Clark;Smith;Smythe;");
  ds.SetFiltered(false);
  EXPECT_EQ(walk(ds), "Clark;Smith;Smith;Smythe;");
  ds.Zap();
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(walk(ds), "");
  // Zap empties the table but keeps the three index tags.
  EXPECT_EQ(ds.IndexCount(), 3);
}

TEST_F(CorvaneTableOps, TheNewKeyIsKeptOnlyWhenTheTableWasEnciphered) {
  TCorvaneDataSet& ds = *ds_;
  EXPECT_NE(error_of([&] { ds.EncryptFile("secret"); }).find("requires full access"),
            std::string::npos);
  // The refused call on a shared table must not leave its key behind, or the next open would use a
  // key the file was never enciphered with.
  EXPECT_EQ(ds.EncryptionKey(), "");
  ds.Close();
  ds.SetExclusive(true);
  ds.Open();
  ds.EncryptDBFFile("secret");
  EXPECT_EQ(ds.EncryptionKey(), "secret");
  ds.Close();
  // Opens without the key being set again, because the successful call stored it in the dataset.
  ds.Open();
  EXPECT_EQ(walk(ds), "Smith;Adams;Smythe;Brown;Smith;Clark;");
  ds.Close();
  ds.SetEncryptionKey("");
  EXPECT_NE(error_of([&] { ds.Open(); }), "<no error>");
}

TEST_F(CorvaneTableOps, CopiesOfRecordsStructureAndTables) {
  TCorvaneDataSet& ds = *ds_;
  table_testing::write_table(dir_.file("other.dbf"), 0x03, {{"NAME", 'C', 10}}, {"Zed"});
  other_ = open("other");
  ds.SetRecNo(6);
  EXPECT_EQ(error_of([&] { ds.CopyRecordTo(*other_); }),
            "Field layout of other.DBF differs from people.DBF");
  // The layouts are compared before anything is appended, so the target still has its single
  // record.
  EXPECT_EQ(other_->RecordCount(), 1);
  other_->Close();
  EXPECT_EQ(error_of([&] { ds.CopyRecordTo(*other_); }),
            "Cannot perform this operation on a closed dataset");

  ds.CopyStructure(dir_.file("copy.dbf"), "");
  other_ = open("copy");
  EXPECT_EQ(other_->RecordCount(), 0);
  ds.CopyRecordTo(*other_);
  EXPECT_EQ(other_->RecordCount(), 1);
  EXPECT_EQ(here(*other_), "Clark/Trondheim");
  other_->Close();

  ds.CopyStructure(dir_.file("locked.dbf"), "pw");
  // Built by hand because the key has to be in place before Open.
  other_ = std::make_unique<TCorvaneDataSet>();
  other_->SetDatabaseName(dir_.path().string());
  other_->SetTableName("locked");
  other_->SetEncryptionKey("pw");
  other_->Open();
  EXPECT_EQ(other_->FieldCount(), 3);
  other_->Close();

  ds.SetFilter("CITY = \"Oslo\"");
  ds.SetFiltered(true);
  // CopyTo takes the records the filter lets show, so only the two from Oslo arrive.
  ds.CopyTo(dir_.file("oslo.dbf"), "");
  other_ = open("oslo");
  EXPECT_EQ(walk(*other_), "Smith;Smythe;");
  other_->Close();
  ds.SetFiltered(false);

  ds.SortTo(dir_.file("sorted.dbf"), "", "CITY+NAME", TgsSortStatus::Descending);
  other_ = open("sorted");
  // CITY leads the key: Clark of Trondheim comes first, and within Oslo Smythe precedes Smith
  // because the order is descending.
  EXPECT_EQ(walk(*other_), "Clark;Smythe;Smith;Smith;Brown;Adams;");
  EXPECT_EQ(ds.State(), platform::TDataSetState::dsBrowse);
}

}  // namespace
