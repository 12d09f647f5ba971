/*
 * Checks the ways of finding and narrowing records: Locate moves to a match, Lookup answers values
 * without moving, and filtering limits which records are shown at all. The tests work on the
 * five-person dataset and look at the current ID, the scroll events and often the next move, since
 * a search can show the right record and still leave the cursor elsewhere. Filters take effect
 * only while Filtered is on, and Locate then searches just the records they let through.
 */
#include <gtest/gtest.h>

#include "tests/platform/mem_dataset.h"

namespace tabulon_test {
namespace {

std::int64_t id(TDataSet& ds) { return ds.FieldByName("ID").AsInteger(); }

using L = TLocateOption;

TEST(DataSetSearch, LocateByOneOrSeveralFields) {
  struct Case {
    const char* fields;
    Variant values;
    TLocateOptions options;
    std::int64_t found;  // 0: not found
  };
  // Partial "Car" reaches record 5 and "car" record 3; with case ignored both match, and the
  // earlier one, 3, wins. Several fields take an array with one value per field, and blanks around
  // the names are dropped.
  const Case cases[] = {
      {"NAME", "Bert", {}, 2},
      {"NAME", "bert", {}, 0},
      {"NAME", "bert", {L::loCaseInsensitive}, 2},
      {"NAME", "Car", {}, 0},
      {"NAME", "Car", {L::loPartialKey}, 5},
      {"NAME", "car", {L::loPartialKey}, 3},
      {"NAME", "CAR", {L::loPartialKey, L::loCaseInsensitive}, 3},
      {"CITY", "TROMSØ", {L::loCaseInsensitive}, 5},  // beyond ASCII
      {"ID", 4, {}, 4},
      {"ID", "4", {}, 4},
      {"ID", 4.5, {}, 0},
      {"CITY;NAME", Variant::FromArray({"Bergen", "Dora"}), {}, 4},
      {" CITY ; NAME ", Variant::FromArray({"Oslo", "Dora"}), {}, 0},
      {"NAME", Variant(), {}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    auto ds = make_people();
    ds->Next();
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet&) { ++scrolls; };
    EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.found != 0);
    EXPECT_EQ(id(*ds), c.found != 0 ? c.found : 2);  // not found: the position is kept
    // A hit fires AfterScroll once, even for "Bert", which is already the current record; a miss
    // fires nothing.
    EXPECT_EQ(scrolls, c.found != 0 ? 1 : 0);
    // The cursor follows the record shown.
    ds->Next();
    // From 5 there is nowhere to go, so 5 stays. A hit on 3 goes on to 4, and a miss, still on 2,
    // goes on to 3.
    EXPECT_EQ(id(*ds), c.found == 5 ? 5 : (c.found != 0 ? c.found : 2) + 1);
  }
}

TEST(DataSetSearch, LocateFindsNullKeysAndRefusesBadArguments) {
  auto ds = make_people();
  ds->Last();
  ds->Edit();
  ds->FieldByName("CITY").Clear();
  ds->Post();
  ds->First();
  EXPECT_TRUE(ds->Locate("CITY", Variant(), {}));
  EXPECT_EQ(id(*ds), 5);
  EXPECT_THROW(ds->Locate("NOPE", 1, {}), EDatabaseError);
  // The number of values must equal the number of fields: one value for two fields fails, as do
  // two values for one field.
  EXPECT_THROW(ds->Locate("ID;NAME", 1, {}), EDatabaseError);
  EXPECT_THROW(ds->Locate("ID", Variant::FromArray({1, 2}), {}), EDatabaseError);
  // Text that is no number raises a conversion error, whereas 4.5 in the cases above is merely not
  // found.
  EXPECT_THROW(ds->Locate("ID", "four", {}), EVariantTypeCastError);
  EXPECT_EQ(id(*ds), 5);
}

TEST(DataSetSearch, LookupAnswersValuesAndKeepsThePosition) {
  auto ds = make_people();
  ds->MoveBy(2);
  int scrolls = 0;
  ds->AfterScroll = [&](TDataSet&) { ++scrolls; };
  EXPECT_EQ(ds->Lookup("NAME", "Dora", "CITY"), Variant("Bergen"));
  // Several result fields come back as an array in the order asked for, here NAME before ID.
  EXPECT_EQ(ds->Lookup("CITY;ID", Variant::FromArray({"Oslo", 1}), "NAME;ID"),
            Variant::FromArray({"Anna", 1}));
  EXPECT_TRUE(ds->Lookup("NAME", "dora", "CITY").IsNull());  // exact and case-sensitive
  EXPECT_EQ(id(*ds), 3);
  EXPECT_EQ(scrolls, 0);
  ds->Next();
  EXPECT_EQ(id(*ds), 4);
}

TEST(DataSetSearch, OnFilterRecordAndFilterTextChooseTheRecordsShown) {
  auto ds = make_people();
  int tested = 0;
  ds->SetOnFilterRecord([&](TDataSet& d, bool& accept) {
    ++tested;
    EXPECT_EQ(d.State(), TDataSetState::dsFilter);
    accept = d.FieldByName("ID").AsInteger() % 2 == 1;
  });
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(tested, 0);  // not filtered yet
  ds->SetFiltered(true);
  EXPECT_EQ(id(*ds), 1);
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_GT(tested, 0);
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->Last();
  ds->Prior();
  EXPECT_EQ(id(*ds), 3);
  // Locate sees only the records shown.
  EXPECT_FALSE(ds->Locate("ID", 2, {}));

  // With the handler gone the filter text decides alone. Its "oslo" matches nothing while case
  // counts, and changing the options applies at once, without switching Filtered off and on.
  ds->SetOnFilterRecord(nullptr);
  ds->SetFilter("CITY=oslo");
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->IsEmpty());
  ds->SetFilterOptions({TFilterOption::foCaseInsensitive});
  EXPECT_EQ(ids_forward(*ds), (std::vector<std::int64_t>{1, 3}));
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(ds->Filter(), "CITY=oslo");
}

TEST(DataSetSearch, ARecordPostedOutsideTheFilterLeavesTheView) {
  auto ds = make_people();
  ds->SetFilter("CITY=Oslo");
  ds->SetFiltered(true);
  EXPECT_EQ(id(*ds), 1);
  ds->Edit();
  ds->FieldByName("CITY").SetAsString("Hamar");
  ds->Post();
  // Record 1 no longer matches once posted, so the next match, 3, becomes current and is the only
  // one left.
  EXPECT_EQ(id(*ds), 3);
  EXPECT_EQ(ds->RecordCount(), 1);
}

}  // namespace
}  // namespace tabulon_test
