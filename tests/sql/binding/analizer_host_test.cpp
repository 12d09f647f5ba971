#include "sql/binding/analizer_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace
