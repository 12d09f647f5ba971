#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tests/platform/mem_dataset.h"

namespace tabulon_test {
namespace {

std::unique_ptr<MemDataSet> make_orders() {
  auto ds = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
      {"OID", TFieldType::ftInteger}, {"PERSON", TFieldType::ftInteger}});
  ds->Open();
  const int rows[][2] = {{10, 1}, {11, 2}, {12, 1}, {13, 3}, {14, 2}, {15, 1}};
  for (const auto& r : rows) ds->AddRow({r[0], r[1]});
  ds->First();
  return ds;
}

std::vector<std::int64_t> order_ids(TDataSet& ds) {
  std::vector<std::int64_t> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("OID").AsInteger());
  return ids;
}

using Ids = std::vector<std::int64_t>;

TEST(DataSetLinks, DetailFollowsTheMastersMoves) {
  auto people = make_people();
  auto orders = make_orders();
  TDataSource source(people.get());
  orders->SetMaster(&source, "ID", "PERSON");
  EXPECT_EQ(orders->GetDataSource(), &source);
  EXPECT_EQ(order_ids(*orders), (Ids{10, 12, 15}));
  people->Next();
  EXPECT_EQ(order_ids(*orders), (Ids{11, 14}));
  people->Last();  // nobody's orders
  EXPECT_TRUE(orders->IsEmpty());
  people->Locate("NAME", "carl", {});
  EXPECT_EQ(order_ids(*orders), (Ids{13}));
  people->First();
  EXPECT_EQ(order_ids(*orders), (Ids{10, 12, 15}));

  // A change of the master's linking field moves the detail once posted or
  // as the field changes.
  people->Edit();
  people->FieldByName("ID").SetAsInteger(3);
  EXPECT_EQ(order_ids(*orders), (Ids{13}));
  people->Cancel();
  EXPECT_EQ(order_ids(*orders), (Ids{10, 12, 15}));

  // Closing the master lifts the range; reopening applies it again.
  people->Close();
  EXPECT_EQ(orders->RecordCount(), 6);
  people->Open();
  EXPECT_EQ(order_ids(*orders), (Ids{10, 12, 15}));
  // Cutting the link shows everything.
  orders->SetMaster(nullptr, "", "");
  EXPECT_EQ(orders->RecordCount(), 6);
}

// An event reaches each source linked when it began once, if the source is
// still linked when its turn comes: a link may unlink another source or
// link a new one (told from the next event on); with few sources and with
// more than the ones kept on the stack.
TEST(DataSetLinks, SourcesLinkedOrUnlinkedDuringAnEventAreNotToldOfIt) {
  struct Counting : TDataLink {
    int scrolls = 0;
    std::function<void()> on_scroll;

   protected:
    void DataSetScrolled(long) override {
      ++scrolls;
      if (on_scroll) on_scroll();
    }
  };
  for (const std::size_t count : {2u, 6u}) {
    SCOPED_TRACE(count);
    auto people = make_people();
    std::vector<std::unique_ptr<TDataSource>> sources;
    std::vector<std::unique_ptr<Counting>> links;
    auto link_one = [&] {
      sources.push_back(std::make_unique<TDataSource>(people.get()));
      links.push_back(std::make_unique<Counting>());
      links.back()->SetDataSource(sources.back().get());
    };
    for (std::size_t i = 0; i < count; ++i) link_one();
    links[0]->on_scroll = [&] {
      if (!sources[count - 1]) return;
      sources[count - 1].reset();
      link_one();
    };
    people->Next();
    for (std::size_t i = 0; i + 1 < count; ++i) EXPECT_EQ(links[i]->scrolls, 1) << i;
    EXPECT_EQ(links[count - 1]->scrolls, 0);
    EXPECT_EQ(links[count]->scrolls, 0);
    people->Next();
    EXPECT_EQ(links[0]->scrolls, 2);
    EXPECT_EQ(links[count - 1]->scrolls, 0);
    EXPECT_EQ(links[count]->scrolls, 1);
  }
}

// Whether a dataset has a link to tell is kept, not looked up at each move:
// every way of wiring a link to a dataset, or moving it to another, must
// reach the moves of the dataset it ends up on, and only those.
TEST(DataSetLinks, ALinkHearsTheMovesOfItsDatasetHoweverItWasWired) {
  struct Counting : TDataLink {
    int scrolls = 0;

   protected:
    void DataSetScrolled(long) override { ++scrolls; }
  };
  struct Wiring {
    const char* name;
    // Links `link` to `target` through one of the sources, `other` being a
    // second dataset it may pass on the way.
    std::function<void(TDataSet& target, TDataSet& other, TDataSource& first, TDataSource& second,
                       Counting& link)>
        wire;
  };
  const Wiring wirings[] = {
      {"source on the dataset, then the link",
       [](TDataSet& target, TDataSet&, TDataSource& first, TDataSource&, Counting& link) {
         first.SetDataSet(&target);
         link.SetDataSource(&first);
       }},
      {"link on the source, then the source on the dataset",
       [](TDataSet& target, TDataSet&, TDataSource& first, TDataSource&, Counting& link) {
         link.SetDataSource(&first);
         first.SetDataSet(&target);
       }},
      {"source moved from the other dataset with its link",
       [](TDataSet& target, TDataSet& other, TDataSource& first, TDataSource&, Counting& link) {
         first.SetDataSet(&other);
         link.SetDataSource(&first);
         first.SetDataSet(&target);
       }},
      {"link moved from a source of the other dataset",
       [](TDataSet& target, TDataSet& other, TDataSource& first, TDataSource& second, Counting& link) {
         first.SetDataSet(&other);
         second.SetDataSet(&target);
         link.SetDataSource(&first);
         link.SetDataSource(&second);
       }},
  };
  for (const Wiring& wiring : wirings) {
    SCOPED_TRACE(wiring.name);
    auto target = make_people();
    auto other = make_people();
    TDataSource first, second;
    Counting link;
    wiring.wire(*target, *other, first, second, link);
    target->Next();
    EXPECT_EQ(link.scrolls, 1);
    other->Next();
    EXPECT_EQ(link.scrolls, 1);
    // A second link on the same dataset is told too; once it goes, the
    // first still is.
    {
      TDataSource extra(target.get());
      Counting another;
      another.SetDataSource(&extra);
      target->Next();
      EXPECT_EQ(another.scrolls, 1);
      EXPECT_EQ(link.scrolls, 2);
    }
    target->Prior();
    EXPECT_EQ(link.scrolls, 3);
  }
}

TEST(DataSetLinks, DisabledControlsHoldTheDetailUntilTheLastEnable) {
  auto people = make_people();
  auto orders = make_orders();
  TDataSource source(people.get());
  orders->SetMaster(&source, "ID", "PERSON");
  const int changes = orders->master_changes;

  people->DisableControls();
  people->DisableControls();
  EXPECT_TRUE(people->ControlsDisabled());
  people->Next();
  people->Next();
  EXPECT_EQ(orders->master_changes, changes);
  EXPECT_EQ(orders->FieldByName("PERSON").AsInteger(), 1);
  people->EnableControls();
  EXPECT_EQ(orders->master_changes, changes);
  people->EnableControls();
  EXPECT_FALSE(people->ControlsDisabled());
  EXPECT_EQ(orders->master_changes, changes + 1);
  EXPECT_EQ(order_ids(*orders), (Ids{13}));
  people->EnableControls();  // one too many: ignored
  EXPECT_FALSE(people->ControlsDisabled());

  // A close reaches the detail at once, disabled or not; the reopening at
  // the enable.
  people->DisableControls();
  people->Close();
  EXPECT_EQ(orders->RecordCount(), 6);
  people->Open();
  EXPECT_EQ(orders->RecordCount(), 6);
  people->EnableControls();
  EXPECT_EQ(order_ids(*orders), (Ids{10, 12, 15}));
}

TEST(DataSetLinks, IsLinkedToFindsCircles) {
  auto a = make_people();
  auto b = make_orders();
  auto c = make_orders();
  TDataSource source_a(a.get()), source_b(b.get()), source_c(c.get());
  b->SetMaster(&source_a, "ID", "PERSON");
  c->SetMaster(&source_b, "OID", "OID");
  // a linking to c would make a circle a -> c -> b -> a.
  EXPECT_TRUE(a->IsLinkedTo(&source_c));
  EXPECT_TRUE(a->IsLinkedTo(&source_a));
  EXPECT_FALSE(c->IsLinkedTo(&source_a));
  EXPECT_FALSE(a->IsLinkedTo(nullptr));
}

TEST(DataSetLinks, PartsMayGoInAnyOrder) {
  auto orders = make_orders();
  {
    auto people = make_people();
    TDataSource source(people.get());
    orders->SetMaster(&source, "ID", "PERSON");
    EXPECT_EQ(orders->RecordCount(), 3);
    people.reset();  // the master goes first: the detail shows all
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(orders->RecordCount(), 6);
  }  // the source goes
  EXPECT_EQ(orders->GetDataSource(), nullptr);
  auto people = make_people();
  auto source = std::make_unique<TDataSource>(people.get());
  orders->SetMaster(source.get(), "ID", "PERSON");
  orders.reset();  // the detail goes first
  people->Next();
  source.reset();
  people->Next();
  EXPECT_EQ(people->FieldByName("ID").AsInteger(), 3);
}

TEST(DataSetLinks, AHandlerOfTheDatasetsEndMayDestroySourcesStillWaiting) {
  auto people = make_people();
  auto first = std::make_unique<TDataSource>(people.get());
  auto second = std::make_unique<TDataSource>(people.get());
  auto third = std::make_unique<TDataSource>(people.get());
  std::vector<int> told;
  first->OnDataSetDestroyed = [&] {
    told.push_back(1);
    second.reset();
    first.reset();
  };
  second->OnDataSetDestroyed = [&] { told.push_back(2); };
  third->OnDataSetDestroyed = [&] { told.push_back(3); };
  people.reset();
  EXPECT_EQ(told, (std::vector<int>{1, 3}));
  EXPECT_EQ(third->DataSet(), nullptr);
}

TEST(DataSetLinks, UnknownMasterFieldIsAnError) {
  auto people = make_people();
  auto orders = make_orders();
  TDataSource source(people.get());
  EXPECT_THROW(orders->SetMaster(&source, "NOPE", "PERSON"), EDatabaseError);
}

TEST(DataSetLinks, SplitFieldNamesTrimsAndKeepsShortNames) {
  EXPECT_EQ(SplitFieldNames(" A ;BB;; C"), (std::vector<std::string>{"A", "BB", "C"}));
  EXPECT_EQ(SplitFieldNames("NAME;X"), (std::vector<std::string>{"NAME", "X"}));
  EXPECT_TRUE(SplitFieldNames("").empty());
}

}  // namespace
}  // namespace tabulon_test
