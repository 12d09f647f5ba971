/*
 * Checks that the bindings between platform objects and the expression language hand out one
 * lasting adapter for each dataset, field and parameter. The test asks for the same adapters in
 * two rounds, comparing addresses, and follows fields and datasets back to their sources. It ends
 * with null pointers, objects that did not come from the bindings, and a parameter's value.
 */
#include "sql/binding/expr_adapters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/sql/expression/expr_host_fakes.h"
#include "tests/support/sql/test_qandor.h"

namespace {

using sql::TExprBindings;

// Adapters are made once for each object and keep their address while the
// bindings live, also past the ones kept in place; each leads back to its
// source.
TEST(ExprBindings, EachObjectHasOneAdapterThatStays) {
  sql_test::TestQandor host;
  std::vector<std::string> columns;
  for (int c = 0; c < 20; ++c) columns.push_back("F" + std::to_string(c) + ":I");
  std::vector<platform::TDataSet*> datasets;
  // Twelve tables of twenty columns make 240 fields, enough to go past the adapters kept in place.
  for (int t = 0; t < 12; ++t) datasets.push_back(&host.add_table("T" + std::to_string(t), columns));
  host.add_param("P", platform::TFieldType::ftInteger, platform::Variant(std::int64_t{1}));

  TExprBindings bindings(&host);
  EXPECT_NE(bindings.query(), nullptr);
  EXPECT_EQ(TExprBindings(nullptr).query(), nullptr);
  EXPECT_EQ(bindings.dataset(nullptr), nullptr);
  EXPECT_EQ(bindings.field(nullptr), nullptr);
  EXPECT_EQ(bindings.param(nullptr), nullptr);

  std::vector<sql::ExprField*> fields;
  std::vector<sql::ExprDataSet*> adapters;
  // Round 0 records the addresses and round 1 must get the same ones; k runs on across the
  // datasets, so field 5 of dataset 3 is entry 65.
  for (int round = 0; round < 2; ++round) {
    // Fields and datasets share this set, so two objects given the same address fail. It starts
    // empty in each round because the second one meets the same addresses again.
    std::set<const void*> seen;
    std::size_t k = 0;
    // Fields before their datasets: a field's adapter makes its owner's.
    for (platform::TDataSet* d : datasets) {
      for (int f = 0; f < d->Fields().Count(); ++f, ++k) {
        platform::TField* field = &d->Fields()[f];
        sql::ExprField* adapter = bindings.field(field);
        if (round == 0) fields.push_back(adapter);
        SCOPED_TRACE(k);
        EXPECT_EQ(adapter, fields[k]);
        EXPECT_TRUE(seen.insert(adapter).second);
        EXPECT_EQ(TExprBindings::source_of(adapter), field);
        EXPECT_EQ(adapter->DataSet(), bindings.dataset(d));
      }
    }
    for (std::size_t t = 0; t < datasets.size(); ++t) {
      sql::ExprDataSet* adapter = bindings.dataset(datasets[t]);
      if (round == 0) adapters.push_back(adapter);
      EXPECT_EQ(adapter, adapters[t]);
      EXPECT_TRUE(seen.insert(adapter).second);
      EXPECT_EQ(TExprBindings::source_of(adapter), datasets[t]);
    }
  }
  // Other fields and datasets of the expression language lead to none.
  expr_test::FakeDataSet fake;
  sql::ExprField& fake_field = fake.add("F0", platform::TFieldType::ftInteger);
  EXPECT_EQ(TExprBindings::source_of(&fake_field), nullptr);
  EXPECT_EQ(TExprBindings::source_of(static_cast<sql::ExprDataSet*>(&fake)), nullptr);
  // The casts pick the overload; a bare nullptr would fit both.
  EXPECT_EQ(TExprBindings::source_of(static_cast<const sql::ExprField*>(nullptr)), nullptr);
  EXPECT_EQ(TExprBindings::source_of(static_cast<const sql::ExprDataSet*>(nullptr)), nullptr);

  sql::ExprParam* param = bindings.param(host.Params().FindParam("P"));
  // A null result has to stop the test here, since the parameter is dereferenced below.
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param, bindings.param(host.Params().FindParam("P")));
  EXPECT_EQ(param->AsInteger(), 1);
}

}  // namespace
