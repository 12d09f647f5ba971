/*
 * Checks how a dataset moves its current record, reports its ends, fires scroll events and keeps
 * its place, and how its fields bind when it opens. Most tests take a small dataset of five people
 * with IDs 1 to 5, act on it and read the ID back through the field, so they see what a caller
 * would see. State carries over inside a test: each check starts from the record, edit state or
 * open state the previous statement left, so reordering statements changes the expected values.
 * BufferedPeople stands in where the number of record reads matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/mem_dataset.h"

namespace tabulon_test {
namespace {

std::int64_t id(TDataSet& ds) { return ds.FieldByName("ID").AsInteger(); }

TEST(DataSetNavigation, WalksBothWaysWithBofAndEof) {
  auto ds = make_people();
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(id(*ds), 1);
  // ids_forward leaves the dataset where its walk stopped. The checks below rely on that, so a
  // helper that restored the position would break them.
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  // Running into the end keeps the last record current.
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(id(*ds), 5);
  ds->Next();
  EXPECT_EQ(id(*ds), 5);
  // Prior from the end goes to the record before the last.
  ds->Prior();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(id(*ds), 4);

  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_FALSE(ds->Bof());
  EXPECT_EQ(id(*ds), 5);
  std::vector<std::int64_t> backwards;
  // Bof turns true only when a Prior cannot move, not on arrival at the first record. From 2,
  // Prior lands on 1 with Bof still false, so 1 is pushed; the next Prior stays put and ends the
  // loop. Setting Bof on arrival would lose the 1 from the list.
  for (; !ds->Bof(); ds->Prior()) backwards.push_back(id(*ds));
  EXPECT_EQ(backwards, (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(id(*ds), 1);
}

TEST(DataSetNavigation, MoveByAnswersTheDistanceMoved) {
  auto ds = make_people();
  struct Case {
    int distance;
    int moved;
    std::int64_t id;
    bool bof, eof;
  };
  // The cases run in order on one dataset, each starting where the last one stopped. From 1, +2
  // lands on 3; +10 moves only 2, to 5, and sets Eof; +1 moves 0; -3 lands on 2 and clears Eof; -5
  // moves only -1 and sets Bof. A move of 0 at the start leaves Bof set.
  const Case cases[] = {{2, 2, 3, false, false},  {10, 2, 5, false, true},
                        {1, 0, 5, false, true},   {-3, -3, 2, false, false},
                        {-5, -1, 1, true, false}, {-1, 0, 1, true, false},
                        {0, 0, 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(ds->MoveBy(c.distance), c.moved);
    EXPECT_EQ(id(*ds), c.id);
    EXPECT_EQ(ds->Bof(), c.bof);
    EXPECT_EQ(ds->Eof(), c.eof);
  }
}

TEST(DataSetNavigation, EmptyDataSetIsAtBothEnds) {
  MemDataSet ds({{"ID", TFieldType::ftInteger}});
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  // On an empty dataset the moves do nothing and raise no error, while Delete, which needs a
  // record, throws.
  ds.Last();
  ds.Next();
  ds.Prior();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.FieldByName("ID").IsNull());
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST(DataSetNavigation, ScrollEventsSurroundEveryMove) {
  auto ds = make_people();
  std::vector<std::string> log;
  // The handlers read the ID when they are called, so the log shows that the old record is still
  // current in BeforeScroll and the new one already is in AfterScroll.
  ds->BeforeScroll = [&](TDataSet& d) {
    log.push_back("before " + d.FieldByName("ID").AsString());
  };
  ds->AfterScroll = [&](TDataSet& d) { log.push_back("after " + d.FieldByName("ID").AsString()); };
  ds->Next();
  ds->Last();
  ds->Next();  // at the end: the events still run, nothing moves
  EXPECT_EQ(log, (std::vector<std::string>{"before 1", "after 2", "before 2", "after 5", "before 5",
                                           "after 5"}));
}

TEST(DataSetNavigation, ClosedDataSetRefusesWork) {
  MemDataSet ds({{"ID", TFieldType::ftInteger}});
  // Caught by hand because the message is compared too; FAIL ends the test if First returns
  // normally.
  try {
    ds.First();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
  }
  // The column was given to the constructor, yet there is no field until Open makes the default
  // ones.
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_TRUE(ds.DefaultFields());
  ds.Close();
  // Default fields go with the dataset's closing.
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_FALSE(ds.Active());
}

TEST(DataSetNavigation, BookmarksReturnToTheirRecord) {
  auto ds = make_people();
  ds->MoveBy(2);
  const TBookmark third = ds->GetBookmark();
  ASSERT_EQ(third.size(), ds->BookmarkSize());
  ds->Last();
  const TBookmark last = ds->GetBookmark();
  ds->GotoBookmark(third);
  EXPECT_EQ(id(*ds), 3);
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->CompareBookmarks(third, third), 0);
  // An empty bookmark sorts before a real one, and two empty ones are equal.
  EXPECT_EQ(ds->CompareBookmarks(TBookmark{}, third), -1);
  EXPECT_EQ(ds->CompareBookmarks(third, TBookmark{}), 1);
  EXPECT_EQ(ds->CompareBookmarks(TBookmark{}, TBookmark{}), 0);

  // The bookmark of a deleted record no longer leads anywhere.
  ds->GotoBookmark(last);
  // Deleting record 5, the last, makes 4 current; the failed jump that follows must not disturb
  // that.
  ds->Delete();
  EXPECT_THROW(ds->GotoBookmark(last), EDatabaseError);
  EXPECT_EQ(id(*ds), 4);  // the position is kept
  // A record being inserted has no bookmark yet.
  ds->Insert();
  EXPECT_TRUE(ds->GetBookmark().empty());
  ds->Cancel();
}

// A record kept by the caller is shown as if sought, without events; the
// next move starts from it.
TEST(DataSetNavigation, KeptRecordBufferIsShownAsTheCurrentRecord) {
  auto ds = make_people();
  int scrolls = 0;
  ds->AfterScroll = [&](TDataSet&) { ++scrolls; };
  ds->MoveBy(1);
  const TRecordBuffer second = ds->CurrentRecordBuffer();
  const TBookmark second_mark = ds->GetBookmark();
  ds->Last();
  // MoveBy and Last above have already counted, so the counter restarts to watch ShowRecordBuffer
  // alone.
  scrolls = 0;
  ds->ShowRecordBuffer(second.data(), second.size());
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(id(*ds), 2);
  EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Bert");
  EXPECT_EQ(ds->GetBookmark(), second_mark);
  EXPECT_FALSE(ds->Eof());
  // Last had put the dataset on 5. Reaching 3 shows that the position moved along with the buffer,
  // not just the field values; the Prior below checks the same in the other direction, from 2 to
  // 1.
  ds->Next();
  EXPECT_EQ(id(*ds), 3);
  ds->ShowRecordBuffer(second.data(), second.size());
  ds->Prior();
  EXPECT_EQ(id(*ds), 1);

  // The size must match the dataset's record exactly; one short is refused.
  EXPECT_THROW(ds->ShowRecordBuffer(second.data(), second.size() - 1), EDatabaseError);
  // During an edit no buffer is handed out, the answer being an empty one, and none can be shown.
  // Record 1 is still current after the cancel.
  ds->Edit();
  EXPECT_TRUE(ds->CurrentRecordBuffer().empty());
  EXPECT_THROW(ds->ShowRecordBuffer(second.data(), second.size()), EDatabaseError);
  ds->Cancel();
  EXPECT_EQ(id(*ds), 1);
}

// People whose current record is their active buffer: going back to a
// record kept in a buffer reads nothing. Counts the records read.
class BufferedPeople : public MemDataSet {
 public:
  using MemDataSet::MemDataSet;
  int reads = 0;

 protected:
  bool RecordIsItsBuffer() const override { return true; }
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool check) override {
    // Counted before the base class runs, so a read that finds no record counts as well.
    ++reads;
    return MemDataSet::GetRecord(buffer, mode, check);
  }
};

// Going back to a record taken earlier is going to its bookmark: the same
// events, ends and next move, an edit left first; a dataset whose record is
// its buffer reads nothing for it.
TEST(DataSetNavigation, GoingBackToATakenRecordIsGoingToItsBookmark) {
  const auto people = [](std::unique_ptr<MemDataSet> ds) {
    // Only the first element spells out its type; the braced ones after it take the list's element
    // type from it.
    for (const auto& [number, name] : {std::pair{1, "Anna"}, {2, "Bert"}, {3, "carl"}, {4, "Dora"}, {5, "Carla"}})
      ds->AddRow({number, name, "Oslo"});
    ds->First();
    return ds;
  };
  const std::vector<MemDataSet::Column> columns{
      {"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 20}, {"CITY", TFieldType::ftString, 20}};
  // kBookmark is the reference behaviour, kBuffer goes back by buffer on a plain MemDataSet, and
  // kBufferAlone does the same on BufferedPeople. All three must pass the same checks.
  enum class Way { kBookmark, kBuffer, kBufferAlone };
  for (const Way way : {Way::kBookmark, Way::kBuffer, Way::kBufferAlone}) {
    SCOPED_TRACE(static_cast<int>(way));
    std::unique_ptr<MemDataSet> made = way == Way::kBufferAlone ? std::make_unique<BufferedPeople>(columns)
                                                                : std::make_unique<MemDataSet>(columns);
    made->Open();
    auto ds = people(std::move(made));
    std::vector<std::string> events;
    ds->BeforeScroll = [&](TDataSet& d) { events.push_back("before " + std::to_string(id(d))); };
    ds->AfterScroll = [&](TDataSet& d) { events.push_back("after " + std::to_string(id(d))); };
    ds->MoveBy(2);
    const TRecordBuffer third = ds->CurrentRecordBuffer();
    const TBookmark mark = ds->GetBookmark();
    ds->Last();
    events.clear();
    // Null for the first two ways, which skips the read count for them. The count is reset just
    // before the jump, so the opening, filling and earlier moves do not show in it.
    auto* buffered = dynamic_cast<BufferedPeople*>(ds.get());
    if (buffered != nullptr) buffered->reads = 0;
    way == Way::kBookmark ? ds->GotoBookmark(mark) : ds->GotoRecordBuffer(third);
    EXPECT_EQ(events, (std::vector<std::string>{"before 5", "after 3"}));
    if (buffered != nullptr) {
      EXPECT_EQ(buffered->reads, 0);
    }
    EXPECT_FALSE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->GetBookmark(), mark);
    ds->Next();
    EXPECT_EQ(id(*ds), 4);

    // Record 4 is left with an unposted change. Going back to 3 has to post it first, which the
    // Next onto 4 then confirms by finding the new name.
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("Xena");
    ds->GotoRecordBuffer(third);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "carl");
    ds->Next();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "Xena") << "the edit was posted first";

    events.clear();
    // The wrong size is refused before BeforeScroll runs, so no event is logged and record 4 stays
    // current.
    EXPECT_THROW(ds->GotoRecordBuffer(TRecordBuffer(third.size() - 1)), EDatabaseError);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(id(*ds), 4);
  }
}

// WriteCount tells a caller holding a record whether the dataset itself
// may have written it since: every post and delete, open and close.
TEST(DataSetNavigation, WriteCountGrowsWithEveryWriteOpenAndClose) {
  auto ds = make_people();
  struct Step {
    const char* what;
    std::function<void(TDataSet&)> run;
    bool writes;
  };
  // The steps share one dataset and run in order, so the open has a closed dataset to work on.
  const Step steps[] = {
      {"moves", [](TDataSet& d) { d.Next(), d.Last(), d.First(); }, false},
      {"an edit cancelled", [](TDataSet& d) { d.Edit(), d.Cancel(); }, false},
      {"an edit posted",
       [](TDataSet& d) { d.Edit(), d.FieldByName("NAME").SetAsString("Ann"), d.Post(); }, true},
      {"an append posted",
       [](TDataSet& d) { d.Append(), d.FieldByName("ID").SetAsInteger(6), d.Post(); }, true},
      {"a delete", [](TDataSet& d) { d.Delete(); }, true},
      {"a close", [](TDataSet& d) { d.Close(); }, true},
      {"an open", [](TDataSet& d) { d.Open(); }, true},
  };
  for (const Step& step : steps) {
    const std::uint64_t before = ds->WriteCount();
    step.run(*ds);
    // Only whether the count changed is compared; how much a single step adds is left open.
    EXPECT_EQ(ds->WriteCount() != before, step.writes) << step.what;
  }
}

// Counting may walk the records, so the cursor is tested as well as the record shown: from 4, Next
// must still reach 5 and Prior return to 4.
TEST(DataSetNavigation, RecordCountScanKeepsThePosition) {
  auto ds = make_people();
  ds->MoveBy(3);
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(id(*ds), 4);
  ds->Next();
  EXPECT_EQ(id(*ds), 5);
  ds->Prior();
  EXPECT_EQ(id(*ds), 4);
}

}  // namespace
}  // namespace tabulon_test

namespace tabulon_test {
namespace {

TEST(DataSetFields, FieldsMadeBeforeOpeningStayAndBindByName) {
  auto ds = make_people();
  ds->Close();
  // The lower-case name still binds to the third column, CITY, hence field number 3 below. Because
  // a field exists before Open, no default fields are added and NAME cannot be found.
  ds->Fields().Add(std::make_unique<TField>(*ds, "city", TFieldType::ftString, 20, 0));
  ds->Open();
  EXPECT_FALSE(ds->DefaultFields());
  ASSERT_EQ(ds->FieldCount(), 1);
  EXPECT_EQ(ds->Fields()[0].FieldNo(), 3);
  EXPECT_EQ(ds->Fields()[0].AsString(), "Oslo");
  EXPECT_EQ(ds->FindField("NAME"), nullptr);
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 1);  // not the dataset's to drop

  // A field without a matching column makes Open fail as a whole: the dataset stays closed and
  // both fields stay in the list.
  ds->Fields().Add(std::make_unique<TField>(*ds, "NOPE", TFieldType::ftInteger, 0, 0));
  try {
    ds->Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'NOPE' not found");
  }
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->FieldCount(), 2);
}

TEST(DataSetFields, FieldDefsUpdateFillsThemOnce) {
  MemDataSet ds({{"A", TFieldType::ftInteger}, {"B", TFieldType::ftMemo}});
  EXPECT_FALSE(ds.FieldDefs().Updated());
  ds.FieldDefs().Update();
  ASSERT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_EQ(ds.FieldDefs()[1].Name, "B");
  // Field numbers count from 1 while the list is indexed from 0, so index 1 holds number 2.
  EXPECT_EQ(ds.FieldDefs()[1].FieldNo, 2);
  // A second Update must not append the definitions again, and neither call opens the dataset.
  ds.FieldDefs().Update();
  EXPECT_EQ(ds.FieldDefs().Count(), 2);
  EXPECT_FALSE(ds.Active());
}

}  // namespace
}  // namespace tabulon_test
