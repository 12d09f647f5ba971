#include "sql/binding/analizer_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sql/base/qd_errors.h"
#include "tests/support/sql/test_qandor.h"

namespace {

using sql_test::MemDataSet;

std::unique_ptr<MemDataSet> table(const std::string& name) {
  auto t = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{sql_test::parse_column("ID:I")});
  t->SetName(name);
  return t;
}

// Whoever keeps what it learnt of the registered datasets (the table query
// keeps each one's table for a run) trusts it while the count stays: every
// change of the list, through the host or by a dataset's end, moves it.
TEST(AnalizerHost, EveryChangeOfTheDatasetsListIsCounted) {
  sql_test::TestQandor host;
  auto a = table("A"), b = table("B"), c = table("C");
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"AddDataSet", [&] { host.AddDataSet(a.get(), "A"); }},
      {"AddItem", [&] { host.AddItem(); }},
      {"SetItemDataSet", [&] { host.SetItemDataSet(1, b.get()); }},
      {"AddDataSet again", [&] { host.AddDataSet(c.get(), "C"); }},
      {"a dataset destroyed", [&] { b.reset(); }},
      {"AddTemporalDataSet", [&] { host.AddTemporalDataSet(table("T"), "T"); }},
      {"FreeTemporalDataSets", [&] { host.FreeTemporalDataSets(); }},
      {"ClearDatasets", [&] { host.ClearDatasets(); }},
  };
  const std::vector<int> counts = {1, 2, 2, 3, 2, 3, 2, 0};
  for (std::size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(changes[k].first);
    const std::uint64_t before = host.DataSetsChanged();
    changes[k].second();
    EXPECT_NE(host.DataSetsChanged(), before);
    EXPECT_EQ(host.DataSetCount(), counts[k]);
  }
  // Reading the list changes nothing.
  const std::uint64_t before = host.DataSetsChanged();
  host.AddDataSet(a.get(), "A");
  const std::uint64_t after = host.DataSetsChanged();
  EXPECT_NE(after, before);
  EXPECT_EQ(host.DataSetItem(0).DataSet, a.get());
  EXPECT_EQ(host.DataSetByName("A"), a.get());
  EXPECT_EQ(host.DataSetsChanged(), after);
}

// Items made in one block for several datasets (a folder's tables) come
// and go as items made one by one: a dataset's end or the freeing of the
// temporal ones takes one out of the middle of a block, more items than the
// block holds go on, a second block comes while the first still holds
// items, and nothing is called back once the list is cleared. AddressSanitizer
// tells an item freed twice or not at all.
TEST(AnalizerHost, ItemsMadeTogetherComeAndGoAsItemsMadeAlone) {
  sql_test::TestQandor host;
  auto a = table("A"), b = table("B"), c = table("C"), d = table("D"), e = table("E");
  const auto aliases = [&] {
    std::string out;
    for (int i = 0; i < host.DataSetCount(); ++i) {
      const sql::TxDataSetItem& item = host.DataSetItem(i);
      out += (i ? " " : "") + item.Alias + (item.DataSet != nullptr ? "" : "?");
    }
    return out;
  };
  bool temporal_gone = false;
  struct Watched : MemDataSet {
    Watched(bool& gone) : MemDataSet({sql_test::parse_column("ID:I")}), gone_(gone) {}
    ~Watched() override { gone_ = true; }
    bool& gone_;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"room for 3", [&] { host.ReserveDataSets(3); }},
      {"two in it", [&] { host.AddDataSet(a.get(), "A"), host.AddDataSet(b.get(), "B"); }},
      {"a temporal one in it", [&] { host.AddTemporalDataSet(std::make_unique<Watched>(temporal_gone), "T"); }},
      {"one beyond it", [&] { host.AddDataSet(c.get(), "C"); }},
      {"an item without a dataset", [&] { host.AddItem(); }},
      {"B destroyed", [&] { b.reset(); }},
      {"room for 2 more", [&] { host.ReserveDataSets(2); }},
      {"D and E in the new room", [&] { host.AddDataSet(d.get(), "D"), host.AddDataSet(e.get(), "E"); }},
      {"the temporal one freed", [&] { host.FreeTemporalDataSets(); }},
      {"A destroyed", [&] { a.reset(); }},
  };
  const std::vector<std::string> lists = {"",        "A B",     "A B T",     "A B T C",   "A B T C ?",
                                          "A T C ?", "A T C ?", "A T C ? D E", "A C ? D E", "C ? D E"};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(steps[k].first);
    steps[k].second();
    EXPECT_EQ(aliases(), lists[k]);
  }
  EXPECT_TRUE(temporal_gone);
  EXPECT_EQ(host.DataSetByName("e"), e.get());
  auto x = table("X");
  EXPECT_THROW(host.AddDataSet(x.get(), "d"), sql::EQandorError);
  host.ClearDatasets();
  EXPECT_EQ(host.DataSetCount(), 0);
  // Their watches went with the items.
  c.reset();
  d.reset();
  host.ReserveDataSets(1);
  host.AddDataSet(e.get(), "E");
  EXPECT_EQ(aliases(), "E");
}

// A folder of more tables than the host keeps in itself: the first ones lie
// in the host, the rest in a block or alone, and every kind of item comes
// and goes alike; once the list is cleared, the host's room serves anew.
TEST(AnalizerHost, AFolderBeyondTheHostsOwnRoomGoesOnInBlocks) {
  sql_test::TestQandor host;
  std::vector<std::unique_ptr<MemDataSet>> tables;
  for (int i = 0; i < 14; ++i) tables.push_back(table("T" + std::to_string(i)));
  const auto aliases = [&] {
    std::string out;
    for (int i = 0; i < host.DataSetCount(); ++i) out += (i ? " " : "") + host.DataSetItem(i).Alias;
    return out;
  };
  host.ReserveDataSets(11);
  for (int i = 0; i < 11; ++i) host.AddDataSet(tables[i].get(), "T" + std::to_string(i));
  host.AddDataSet(tables[11].get(), "T11");  // beyond the block: made alone
  tables[2].reset();                         // in the host's room
  tables[9].reset();                         // in the block
  tables[11].reset();                        // alone
  EXPECT_EQ(aliases(), "T0 T1 T3 T4 T5 T6 T7 T8 T10");
  EXPECT_EQ(host.DataSetByName("t10"), tables[10].get());
  EXPECT_THROW(host.AddDataSet(tables[12].get(), "t4"), sql::EQandorError);
  host.ClearDatasets();
  for (int i : {12, 13, 0, 1, 3, 4, 5, 6, 7, 8}) host.AddDataSet(tables[i].get(), "T" + std::to_string(i));
  EXPECT_EQ(aliases(), "T12 T13 T0 T1 T3 T4 T5 T6 T7 T8");
  tables[13].reset();
  tables[8].reset();
  EXPECT_EQ(aliases(), "T12 T0 T1 T3 T4 T5 T6 T7");
  EXPECT_EQ(host.DataSetByName("T7"), tables[7].get());
}

}  // namespace
