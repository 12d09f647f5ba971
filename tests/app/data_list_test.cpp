// The record list: empty new records, clear callbacks in order, Release and
// Assign.
#include "app/Core/data_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/error_of.h"

namespace app {
namespace {

// Members of different sizes normally leave padding between them, for instance after b, and the
// byte check covers that padding as well.
struct Plain {
  int a;
  char b;
  double c;
  void* d;
};

// Has members that need real construction and destruction, and the shared pointer's use count
// shows how many records hold the same value.
struct Named {
  int id = 0;
  std::string text;
  std::shared_ptr<int> shared;
};

TEST(DataList, NewRecordsAreEmptyAndKeepTheirAddress) {
  TDataList<Plain> plain;
  // Pointers are kept while the list grows to 50 records. If growth moved the records, the
  // comparison after the loop would find other addresses.
  std::vector<Plain*> added;
  for (int i = 0; i < 50; ++i) {
    Plain* record = plain.Add();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(record);
    // Every byte is looked at before the record is written to, since the assignment to a would
    // hide what Add left there.
    for (size_t b = 0; b < sizeof(Plain); ++b) ASSERT_EQ(bytes[b], 0) << "byte " << b;
    record->a = i;
    added.push_back(record);
  }
  ASSERT_EQ(plain.Count(), 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(plain.Items(i), added[static_cast<size_t>(i)]);
  EXPECT_EQ(TDataList<Plain>::DataSize(), static_cast<int>(sizeof(Plain)));

  TDataList<Named> named;
  const Named* record = named.Add();
  EXPECT_EQ(record->id, 0);
  EXPECT_TRUE(record->text.empty());
  EXPECT_EQ(record->shared, nullptr);
}

TEST(DataList, IndexesOutsideTheListRaiseTheListError) {
  TDataList<Named> list;
  list.Add();
  // With one record only index 0 is valid: -1 lies just before the list, 1 just past its end, and
  // 5 well beyond it.
  for (const int index : {-1, 1, 5}) {
    SCOPED_TRACE(index);
    const std::string expected = "List index out of bounds (" + std::to_string(index) + ")";
    EXPECT_EQ(testing_support::error_of<foundation::EListError>([&] { list.Items(index); }),
              expected);
    EXPECT_EQ(testing_support::error_of<foundation::EListError>([&] { list.Delete(index); }),
              expected);
  }
  // The failed deletions must not have removed the one record.
  EXPECT_EQ(list.Count(), 1);
}

// Records numbered 0..n-1; the callbacks log the numbers they see.
std::unique_ptr<TDataList<Named>> numbered(int n) {
  auto list = std::make_unique<TDataList<Named>>();
  for (int i = 0; i < n; ++i) list->Add()->id = i;
  return list;
}

TEST(DataList, EveryRecordPassesTheClearCallbackOnceInIndexOrder) {
  std::vector<int> events, refs;
  auto list = numbered(4);
  list->SetOnDestroyData([&](Named* r) { refs.push_back(r->id); });

  // The callback can still read the record's id while it is being deleted. Later records then move
  // down by one, so index 1 now holds id 2.
  list->Delete(1);
  EXPECT_EQ(refs, (std::vector<int>{1}));
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Items(1)->id, 2);

  // The event callback, when set, is called instead of the reference one.
  TDataList<Named>* const address = list.get();
  list->SetOnClearData([&](TDataList<Named>* sender, Named* r) {
    EXPECT_EQ(sender, address);
    events.push_back(r->id);
  });
  list->Clear();
  EXPECT_EQ(events, (std::vector<int>{0, 2, 3}));
  // Still only the record deleted earlier: Clear went through the event callback alone.
  EXPECT_EQ(refs, (std::vector<int>{1}));
  EXPECT_EQ(list->Count(), 0);

  // A cleared list can be filled again and keeps its callbacks, so this record reaches the event
  // callback when the list is destroyed.
  list->Add()->id = 9;
  list.reset();  // destroying clears
  EXPECT_EQ(events, (std::vector<int>{0, 2, 3, 9}));
}

TEST(DataList, ReleaseDestroysTheListThroughTheGivenProcedure) {
  // Releasing an empty pointer is allowed and calls the procedure for nothing.
  std::unique_ptr<TDataList<Named>> none;
  int calls = 0;
  TDataList<Named>::Release(none, [&](Named*) { ++calls; });
  EXPECT_EQ(calls, 0);

  std::vector<int> seen;
  auto list = numbered(3);
  TDataList<Named>::Release(list, [&](Named* r) { seen.push_back(r->id); });
  // Release takes the caller's own pointer and leaves it null, so the list cannot be used
  // afterwards by mistake.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(DataList, AssignCopiesRecordsOrFillsEmptyOnesThroughTheCopyProcedure) {
  TDataList<Named> source;
  for (int i = 0; i < 3; ++i) {
    Named* r = source.Add();
    r->id = i;
    r->text = "row " + std::to_string(i);
    r->shared = std::make_shared<int>(i);
  }

  TDataList<Named> copy;
  copy.Add()->id = 99;  // records already there stay
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.Items(0)->id, 99);
  // The record that was there before takes index 0, so source record i lands at i + 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.Items(i + 1)->text, source.Items(i)->text);
    EXPECT_EQ(copy.Items(i + 1)->shared, source.Items(i)->shared);  // shared, not copied
  }
  // One owner is the source record and the other its copy; a duplicated integer would leave the
  // count at 1.
  EXPECT_EQ(source.Items(0)->shared.use_count(), 2);

  TDataList<Named> through;
  // The procedure gets a new, empty target and is responsible for all that is carried over. It
  // sets only the id, so the last record has 2 * 10 = 20 and its text stays empty.
  through.Assign(source, [](const Named* from, Named* to) {
    EXPECT_EQ(to->id, 0);
    EXPECT_TRUE(to->text.empty());
    to->id = from->id * 10;
  });
  ASSERT_EQ(through.Count(), 3);
  EXPECT_EQ(through.Items(2)->id, 20);
  EXPECT_TRUE(through.Items(2)->text.empty());
}

}  // namespace
}  // namespace app
