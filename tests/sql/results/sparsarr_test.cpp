/*
 * Checks three sparse containers: a pointer list against a std::vector under random edits and at
 * its edges, a pointer array's highest used index and lookup cache, and an aggregate list whose
 * records appear on first write. The pointers are small integers turned into addresses by P; they
 * are compared and not dereferenced. Indexes start at 0, and a slot without an entry reads as
 * null. In the tests other than the random one, each step builds on the state the earlier ones
 * left, so their order matters.
 */
#include "sql/results/sparsarr.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

void* P(std::intptr_t n) { return reinterpret_cast<void*>(n); }

}  // namespace

TEST(SparseList, BehavesLikeAVectorUnderRandomEdits) {
  // A model check: the same random edits on a vector and on the list.
  const unsigned seed = 12345;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  for (sql::TSPAQuantum quantum : {sql::TSPAQuantum::SPASmall, sql::TSPAQuantum::SPALarge}) {
    sql::TSparseList list(quantum);
    std::vector<void*> model;
    for (int step = 0; step < 3000; ++step) {
      const int size = static_cast<int>(model.size());
      // Counting from 1 keeps the values non-null, and each is used once per list, so IndexOf has
      // a single right answer.
      const auto value = P(step + 1);
      switch (random() % 5) {
        // Three outcomes in five add an entry and one removes one, so a list ends near 1,200
        // entries after 3,000 steps.
        case 0:
        case 1:
          EXPECT_EQ(list.Add(value), size);
          model.push_back(value);
          break;
        case 2: {
          const int at = size == 0 ? 0 : static_cast<int>(random() % size);
          list.Insert(at, value);
          model.insert(model.begin() + at, value);
          break;
        }
        case 3:
          if (size > 0) {
            const int at = static_cast<int>(random() % size);
            list.Delete(at);
            model.erase(model.begin() + at);
          }
          break;
        case 4:
          if (size > 1) {
            const int a = static_cast<int>(random() % size), b = static_cast<int>(random() % size);
            list.Exchange(a, b);
            std::swap(model[a], model[b]);
          }
          break;
      }
      ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    }
    for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.Items(i), model[i]) << i;
    EXPECT_EQ(list.IndexOf(model.back()), list.Count() - 1);
  }
}

TEST(SparseList, EdgeCases) {
  sql::TSparseList list(sql::TSPAQuantum::SPASmall);
  list.Insert(10, P(1));  // into an empty list at 10
  EXPECT_EQ(list.Count(), 11);
  EXPECT_EQ(list.Items(10), P(1));
  EXPECT_EQ(list.Items(3), nullptr);
  EXPECT_EQ(list.Items(5000), nullptr);
  // Pack drops the null slots: of 11 slots, the one pointer stays and moves to index 0.
  list.Pack();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.First(), P(1));
  list.Delete(7);  // outside: ignored
  EXPECT_EQ(list.Count(), 1);
  try {
    list.Items(-1);
    FAIL();
  } catch (const sql::EListError& e) {
    EXPECT_STREQ(e.what(), "List Index Error!");
  }
  EXPECT_THROW(list.Insert(-1, P(2)), sql::EListError);
  list.Add(P(2));
  list.Add(P(3));
  // The entries 1, 2, 3 become 2, 3, 1.
  list.Move(0, 2);
  EXPECT_EQ(list.Items(0), P(2));
  EXPECT_EQ(list.Last(), P(1));
  // Remove returns the index the entry had.
  EXPECT_EQ(list.Remove(P(3)), 1);
  EXPECT_EQ(list.IndexOf(P(3)), -1);
  int visited = 0;
  // The callback gives 0 for the first entry and 7 for the second, and ForAll returns that nonzero
  // result.
  EXPECT_EQ(list.ForAll([&](int, void*) { return ++visited == 2 ? 7 : 0; }), 7);
  list.SetItems(300, P(9));
  EXPECT_EQ(list.Count(), 301);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Items(300), nullptr);
}

TEST(SparsePointerArray, HighBoundAndCache) {
  sql::TSparsePointerArray array(sql::TSPAQuantum::SPALarge);
  EXPECT_EQ(array.HighBound(), -1);
  EXPECT_EQ(array.SectionSize(), 256);
  array.Store(1000, P(1));
  array.Store(3, P(2));
  EXPECT_EQ(array.HighBound(), 1000);
  EXPECT_EQ(array.Lookup(1000), P(1));
  EXPECT_EQ(array.Lookup(1000), P(1));  // cached
  array.Store(1000, P(5));
  EXPECT_EQ(array.Lookup(1000), P(5));  // the cache follows a store
  // Storing null empties the slot, so the bound falls back to the next used index, 3.
  array.Store(1000, nullptr);
  EXPECT_EQ(array.HighBound(), 3);
  EXPECT_EQ(array.Lookup(1000), nullptr);
}

TEST(AggSparseList, RecordsAreMadeOnFirstWrite) {
  sql::TAggSparseList list(1000);
  EXPECT_FALSE(list.HasData(5));
  EXPECT_EQ(list.GetValue(5), platform::Variant(0.0));
  EXPECT_EQ(list.GetCount(5), 0);
  // Writing only the count makes the whole record, with its value starting at 0.0.
  list.SetCount(5, 3);
  EXPECT_TRUE(list.HasData(5));
  EXPECT_EQ(list.GetValue(5), platform::Variant(0.0));
  list.SetValue(5, platform::Variant(7));
  list.SetSqrValue(5, 49);
  EXPECT_EQ(list.GetValue(5), platform::Variant(7));
  EXPECT_EQ(list.GetSqrValue(5), 49);
  list.SetValue(6, platform::Variant());  // Null makes a 0.0 record
  EXPECT_EQ(list.GetValue(6), platform::Variant(0.0));
  // Inserting at 0 moves every record up by one, so the count of 3 written at 5 is now at 6.
  list.Insert(0, platform::Variant(1));
  EXPECT_EQ(list.GetCount(6), 3);
  EXPECT_EQ(list.GetValue(0), platform::Variant(1));
  list.Exchange(0, 6);
  EXPECT_EQ(list.GetValue(6), platform::Variant(1));
  // After the exchange the value 1 is at 6; deleting index 0 moves it down to 5.
  list.Delete(0);
  EXPECT_EQ(list.GetValue(5), platform::Variant(1));
  list.Clear();
  EXPECT_FALSE(list.HasData(5));
}
