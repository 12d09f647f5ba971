// Statement-model utilities: named values read as fields, hexadecimal texts.
#include "sql/parse/qdbase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sql/base/cnvstrutils.h"
#include "sql/base/qd_errors.h"

namespace sql {
namespace {

// Checks the containers that make up a parsed statement, and the hexadecimal text conversions,
// directly and without running a parser. Items come from a list's Add, which returns a pointer the
// test then fills in. The random test pairs each list step with the same step on a plain vector
// and compares the two after every step. Failures surface as EQandorError with an exact message,
// or as a null pointer where a lookup finds nothing.
TEST(ParamsAsFields, NamesAreUniqueButAnItemMayKeepItsOwn) {
  TParamsAsFields params;
  TParamsAsFieldsItem* a = params.Add();
  a->SetName("A");
  a->SetValue("1");
  TParamsAsFieldsItem* b = params.Add();
  b->SetName("a");  // case matters
  EXPECT_NO_THROW(a->SetName("A"));
  try {
    b->SetName("A");
    FAIL();
  } catch (const EQandorError& e) {
    EXPECT_STREQ(e.what(), "ParamsAsFields: duplicate name");
  }
  EXPECT_EQ(params.ParamByName("A"), a);
  EXPECT_EQ(params.ParamByName("x"), nullptr);
  EXPECT_EQ(a->DisplayName("Item0"), "A - 1");
  // A new item has no name yet, so the text passed in is returned as its display name.
  EXPECT_EQ(params.Add()->DisplayName("Item2"), "Item2");
}

TEST(StatementModel, NewItemsAndLists) {
  TTableList tables;
  // Subqueries are numbered from 0, so a new table needs -1 to say it comes from none.
  EXPECT_EQ(tables.Add()->NumSubquery, -1);
  TColumnList columns;
  TColumnItem* c = columns.Add();
  EXPECT_TRUE(c->AutoFree);
  EXPECT_EQ(c->AggregateList->Count(), 0);
  columns.Add()->ColumnExpr = "x";
  columns.Delete(0);
  // Deleting index 0 moves the second column down into its place.
  EXPECT_EQ(columns.GetItem(0)->ColumnExpr, "x");
  TCreateFields fields;
  fields.AddField("A", 345, 0, 0, 0, 0, false);
  EXPECT_EQ(fields.GetItem(1), nullptr);
  EXPECT_EQ(fields.GetItem(-1), nullptr);
  TAggregateList from, to;
  TAggregateItem* ag = from.Add();
  ag->AggregateStr = "x";
  ag->Aggregate = TAggregateKind::akMAX;
  ag->IsDistinctAg = true;
  // The target already holds an item, so the count of 1 after Assign shows that it replaces and
  // does not append.
  to.Add();
  to.Assign(from);
  ASSERT_EQ(to.Count(), 1);
  EXPECT_EQ(to.GetItem(0)->AggregateStr, "x");
  EXPECT_TRUE(to.GetItem(0)->IsDistinctAg);
  // A copied item must point to its new list, not to the one it was copied from.
  EXPECT_EQ(to.GetItem(0)->AggregateList, &to);
  TqdIntegerList ints;
  EXPECT_EQ(ints.Add(7), 0);
  EXPECT_EQ(ints.Add(9), 1);
  EXPECT_EQ(ints[1], 9);
}

// A list against a model: adds past the first block, deletes anywhere
// (slots of the block freed and taken again), clears; every item keeps its
// address and its text (long enough to live on the heap: a lost destructor
// leaks) while it is in the list.
TEST(StatementModel, ListsKeepTheirItemsThroughGrowthDeletesAndClears) {
  const unsigned seed = 26;
  SCOPED_TRACE(seed);
  std::srand(seed);
  TColumnList columns;
  std::vector<std::pair<const TColumnItem*, std::string>> model;
  int made = 0;
  for (int step = 0; step < 2000; ++step) {
    // Adds take 6 of 10 draws and deletes 3; the last clears only when the step divides by 7, so
    // the list has time to grow.
    const int what = std::rand() % 10;
    if (what < 6 || model.empty()) {
      TColumnItem* item = columns.Add();
      EXPECT_EQ(item->ColumnList, &columns);
      // A slot used before must not show its old text.
      EXPECT_TRUE(item->ColumnExpr.empty());
      item->ColumnExpr = "a column expression long enough for the heap " + std::to_string(made++);
      model.emplace_back(item, item->ColumnExpr);
    } else if (what < 9) {
      const int at = std::rand() % static_cast<int>(model.size());
      columns.Delete(at);
      model.erase(model.begin() + at);
    } else if (step % 7 == 0) {
      columns.Clear();
      model.clear();
    }
    ASSERT_EQ(columns.Count(), static_cast<int>(model.size())) << "step " << step;
    for (int i = 0; i < columns.Count(); ++i) {
      ASSERT_EQ(columns.GetItem(i), model[static_cast<std::size_t>(i)].first) << "step " << step;
      ASSERT_EQ(columns.GetItem(i)->ColumnExpr, model[static_cast<std::size_t>(i)].second) << "step " << step;
    }
  }
}

TEST(HexText, ConversionsAndErrors) {
  EXPECT_EQ(StringToHex("AB"), "4142");
  EXPECT_EQ(StringToHex(std::string("\0\xff", 2)), "00FF");
  EXPECT_EQ(HexToString("4142"), "AB");
  EXPECT_EQ(HexToString("00ff"), std::string("\0\xff", 2));
  EXPECT_EQ(HexToInt("1f"), 31);
  EXPECT_EQ(HexToInt(""), 0);
  // All 32 bits set read as a signed int, giving -1.
  EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
  // Sixteen digits are accepted because leading zeros add nothing to the value.
  EXPECT_EQ(HexToInt("000000007fffffff"), 0x7fffffff);
  const struct {
    const char* text;
    const char* message;
  } errors[] = {{"g", "g is not a hex digit"},
                {"100000000", "Hexadecimal number 100000000 is out of range"},
                {"FFFFFFFFFFFFFFFFFF", "Hexadecimal number FFFFFFFFFFFFFFFFFF is out of range"}};
  for (const auto& e : errors) {
    SCOPED_TRACE(e.text);
    try {
      HexToInt(e.text);
      FAIL();
    } catch (const EQandorError& x) {
      EXPECT_STREQ(x.what(), e.message);
    }
  }
  // Two digits make one byte, so an odd count is refused.
  EXPECT_THROW(HexToString("414"), EQandorError);
  EXPECT_THROW(HexToString("4x"), EQandorError);
  EXPECT_THROW(HexDigitValue('g'), EQandorError);
}

}  // namespace
}  // namespace sql
