/*
 * Checks the editing life cycle of a dataset on in-memory rows: Edit or Insert opens a pending
 * record, Post stores it and Cancel drops it, both ending in browse state. The tests compare the
 * state, the current record and the order of raised events after each step. Moving away from a
 * pending edit settles it implicitly, by posting or cancelling. A second group makes posts and
 * reads fail on purpose and requires the dataset to stay usable, with pending values kept where a
 * retry is possible.
 */
#include <gtest/gtest.h>

#include "tests/platform/mem_dataset.h"

namespace tabulon_test {
namespace {

std::int64_t id(TDataSet& ds) { return ds.FieldByName("ID").AsInteger(); }
std::string name(TDataSet& ds) { return ds.FieldByName("NAME").AsString(); }

// Records the events of a dataset in the order they are raised. The handlers it installs hold a
// pointer to this object, so it must not be moved, and it must outlive any use of the dataset that
// raises them. Handlers set earlier are replaced.
struct EventLog {
  std::vector<std::string> lines;
  explicit EventLog(TDataSet& ds) {
    auto hook = [this](TDataSet::TDataSetNotifyEvent& event, const char* label) {
      // The label is captured as a pointer, which is fine for string literals as they last for the
      // whole program.
      event = [this, label](TDataSet&) { lines.emplace_back(label); };
    };
    hook(ds.BeforeInsert, "BeforeInsert");
    hook(ds.AfterInsert, "AfterInsert");
    hook(ds.BeforeEdit, "BeforeEdit");
    hook(ds.AfterEdit, "AfterEdit");
    hook(ds.BeforePost, "BeforePost");
    hook(ds.AfterPost, "AfterPost");
    hook(ds.BeforeCancel, "BeforeCancel");
    hook(ds.AfterCancel, "AfterCancel");
    hook(ds.BeforeDelete, "BeforeDelete");
    hook(ds.AfterDelete, "AfterDelete");
    hook(ds.BeforeScroll, "BeforeScroll");
    hook(ds.AfterScroll, "AfterScroll");
    hook(ds.OnNewRecord, "OnNewRecord");
  }
  // Hands over the lines and leaves the log empty, so each expectation covers just the events
  // since the previous call.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

TEST(DataSetEditing, EditPostAndCancelWithTheirEvents) {
  auto ds = make_people();
  // Moves before the log is attached, which keeps its scroll events out of the first comparison.
  ds->Next();
  EventLog log(*ds);

  ds->Edit();
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
  // Opening the edit does not count as a change; the first assignment does. Leaving an edit
  // depends on this difference.
  EXPECT_FALSE(ds->Modified());
  ds->FieldByName("NAME").SetAsString("Berit");
  EXPECT_TRUE(ds->Modified());
  ds->Post();
  EXPECT_EQ(log.take(), (Lines{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(name(*ds), "Berit");

  ds->Edit();
  ds->FieldByName("NAME").SetAsString("Bo");
  ds->Cancel();
  // Neither Post nor Cancel raises scroll events here, as the current record stays the same.
  EXPECT_EQ(log.take(), (Lines{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
  EXPECT_EQ(name(*ds), "Berit");
  EXPECT_EQ(id(*ds), 2);
  EXPECT_EQ(ds->row_count(), 5u);
}

TEST(DataSetEditing, InsertGoesBeforeTheCurrentRecordAppendAfterTheLast) {
  auto ds = make_people();
  ds->MoveBy(2);  // on 3
  EventLog log(*ds);
  ds->Insert();
  // OnNewRecord comes before AfterInsert, so values it sets are in place when the insert is
  // announced.
  EXPECT_EQ(log.take(),
            (Lines{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(ds->FieldByName("ID").IsNull());
  ds->FieldByName("ID").SetAsInteger(25);
  ds->Post();
  EXPECT_EQ(id(*ds), 25);
  // The place comes from the cursor, not from the value: inserted while on 3, record 25 lands
  // between 2 and 3.
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 2, 25, 3, 4, 5}));

  // Starting from the first record shows that Append ignores where the cursor stands.
  ds->First();
  ds->Append();
  EXPECT_TRUE(ds->Eof());
  ds->FieldByName("ID").SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(id(*ds), 9);
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 2, 25, 3, 4, 5, 9}));
}

TEST(DataSetEditing, CancelledInsertReturnsToTheRecordItStoodBefore) {
  auto ds = make_people();
  ds->MoveBy(3);  // on 4
  ds->Insert();
  ds->FieldByName("ID").SetAsInteger(99);
  ds->Cancel();
  EXPECT_EQ(id(*ds), 4);
  ds->Append();
  // A cancelled append ends on the last record, 5, not on 4, where the cursor was before.
  ds->Cancel();
  EXPECT_EQ(id(*ds), 5);
  EXPECT_EQ(ds->row_count(), 5u);

  MemDataSet empty({{"ID", TFieldType::ftInteger}});
  empty.Open();
  empty.Insert();
  // The pending record counts, so the dataset is not empty until the insert is cancelled.
  EXPECT_FALSE(empty.IsEmpty());
  empty.Cancel();
  EXPECT_TRUE(empty.IsEmpty());
  // Edit of an empty dataset inserts.
  empty.Edit();
  EXPECT_EQ(empty.State(), TDataSetState::dsInsert);
  empty.FieldByName("ID").SetAsInteger(1);
  empty.Post();
  EXPECT_EQ(empty.RecordCount(), 1);
}

TEST(DataSetEditing, DeleteMovesOnOrBackAtTheEnd) {
  auto ds = make_people();
  ds->Next();
  EventLog log(*ds);
  // The record after the deleted one becomes current, so removing 2 leads to 3. At the end there
  // is none, and removing 5 falls back to 4 with Eof set.
  ds->Delete();
  EXPECT_EQ(log.take(), (Lines{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(id(*ds), 3);
  ds->Last();
  ds->Delete();
  EXPECT_EQ(id(*ds), 4);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 3, 4}));
  while (!ds->IsEmpty()) ds->Delete();
  // With no rows left, both ends are reported at once.
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->Eof());
  try {
    ds->Delete();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on an empty dataset");
  }
}

TEST(DataSetEditing, LeavingAnEditPostsChangesAndDropsUnchangedOnes) {
  auto ds = make_people();
  EventLog log(*ds);
  ds->Edit();
  ds->FieldByName("CITY").SetAsString("Narvik");
  ds->Next();  // posts
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  // Goes back to the edited record, since Next has both posted it and moved on.
  ds->First();
  EXPECT_EQ(ds->FieldByName("CITY").AsString(), "Narvik");
  log.take();
  ds->Edit();
  // The cancel completes before the scroll begins, so scroll handlers meet a dataset that is
  // already browsing.
  ds->Next();  // nothing changed: cancelled
  EXPECT_EQ(log.take(), (Lines{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel",
                               "BeforeScroll", "AfterScroll"}));
}

TEST(DataSetEditing, PostWritesTheEditedRecordEvenAfterAScanMovedTheCursor) {
  auto ds = make_people();
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("Bea");
  // Counting moves the underlying cursor off the edited row. Post must therefore remember which
  // row it belongs to; writing at the cursor would change the last record instead.
  EXPECT_EQ(ds->RecordCount(), 5);  // walks the cursor to the end
  ds->Post();
  EXPECT_EQ(name(*ds), "Bea");
  // Confirms that the neighbouring record was left alone.
  ds->First();
  EXPECT_EQ(name(*ds), "Anna");
  ds->Next();
  EXPECT_EQ(name(*ds), "Bea");
}

TEST(DataSetEditing, RefusalsLeaveTheDataSetAsItWas) {
  struct Case {
    const char* what;
    std::function<void(MemDataSet&)> act;
    const char* message;
  };
  const Case cases[] = {
      {"write in browse", [](MemDataSet& ds) { ds.FieldByName("NAME").SetAsString("x"); },
       "Dataset not in edit or insert mode"},
      {"read-only dataset",
       [](MemDataSet& ds) {
         ds.read_only = true;
         ds.Edit();
       },
       "Cannot modify a read-only dataset"},
      {"read-only dataset insert",
       [](MemDataSet& ds) {
         ds.read_only = true;
         ds.Append();
       },
       "Cannot modify a read-only dataset"},
      {"locked record",
       [](MemDataSet& ds) {
         ds.edit_lock_fails = true;
         ds.Edit();
       },
       "Record is locked by another user"},
      {"read-only field",
       [](MemDataSet& ds) {
         ds.FieldByName("NAME").SetReadOnly(true);
         ds.Edit();
         ds.FieldByName("NAME").SetAsString("x");
       },
       "Field 'NAME' cannot be modified"},
      {"required field",
       [](MemDataSet& ds) {
         ds.FieldByName("CITY").SetRequired(true);
         ds.Edit();
         // Clearing a required field is accepted at first; the value is checked only by Post.
         ds.FieldByName("CITY").Clear();
         ds.Post();
       },
       "Field 'CITY' must have a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new dataset for each case keeps flags such as read_only from carrying over.
    auto ds = make_people();
    try {
      c.act(*ds);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The read-only and required field cases fail after Edit has succeeded and are still editing;
    // the others never left browse state. Cancelling first lets the same checks serve them all.
    if (ds->State() == TDataSetState::dsEdit) ds->Cancel();
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(name(*ds), "Anna");
    EXPECT_EQ(ds->FieldByName("CITY").AsString(), "Oslo");
  }
}

TEST(DataSetEditing, FailingOnNewRecordLeavesBrowseOnTheOldRecord) {
  auto ds = make_people();
  ds->Next();
  // Throws while the insert is under way, so the half-made record has to be undone and the cursor
  // put back on 2.
  ds->OnNewRecord = [](TDataSet&) { throw EDatabaseError("no"); };
  EXPECT_THROW(ds->Insert(), EDatabaseError);
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(id(*ds), 2);
}

TEST(DataSetEditing, FieldChangesReachOnChangeAndOnValidate) {
  auto ds = make_people();
  std::vector<std::string> seen;
  TField& city = ds->FieldByName("CITY");
  // During validation the field already reads as the proposed value. Throwing restores the
  // previous one and keeps OnChange from running, so there is no "change Nowhere" in the list.
  city.OnValidate = [&](TField& f) {
    seen.push_back("validate " + f.AsString());
    if (f.AsString() == "Nowhere") throw EDatabaseError("bad city");
  };
  city.OnChange = [&](TField& f) { seen.push_back("change " + f.AsString()); };
  ds->Edit();
  city.SetAsString("Bodø");
  EXPECT_THROW(city.SetAsString("Nowhere"), EDatabaseError);
  EXPECT_EQ(city.AsString(), "Bodø");
  EXPECT_EQ(seen, (Lines{"validate Bodø", "change Bodø", "validate Nowhere"}));
  ds->Post();
}

}  // namespace
}  // namespace tabulon_test

namespace tabulon_test {
namespace {

TEST(DataSetFailures, AFailedPostKeepsTheEditAndItsValues) {
  auto ds = make_people();
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("Ada");
  ds->post_fails = true;
  // The failed post stays in edit state with its values, so the same Post can simply be repeated
  // once the cause is gone.
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Ada");
  ds->post_fails = false;
  ds->Post();
  ds->First();
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Ada");
}

TEST(DataSetFailures, AFailedReadLeavesTheCurrentRecordAndAFailedOpenACleanClose) {
  auto ds = make_people();
  // Makes the next read fail; setting it back to 0 ends the failures.
  ds->failing_read = 1;
  EXPECT_THROW(ds->Next(), EDatabaseError);
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 1);
  ds->failing_read = 0;
  ds->Next();
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 2);

  ds->Close();
  // Opening reads a record, so the failure strikes midway. The fields created by then must be gone
  // again, or a later Open would start from leftovers.
  ds->failing_read = 1;
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->FieldCount(), 0);
  ds->failing_read = 0;
  ds->Open();
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 1);
}

TEST(DataSetFailures, CancelEndsAnInsertWhoseNeighbourWasRemoved) {
  auto ds = make_people();
  ds->MoveBy(2);  // on 3
  ds->Insert();
  // Index 2 is record 3, the one Cancel would normally return to. With it gone, Cancel still has
  // to end the insert, and it settles on the first record.
  ds->remove_row_behind(2);  // record 3 goes
  ds->Cancel();
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 1);
}

}  // namespace
}  // namespace tabulon_test
