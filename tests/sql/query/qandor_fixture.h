// Test helper: a query over in-memory tables (MemDataSet) registered under
// their names, and small readers of its records.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "sql/query/qandor.h"
#include "tests/support/error_of.h"
#include "tests/support/sql/test_qandor.h"

namespace qandor_testing {

using platform::TFieldType;
using platform::Variant;
using sql_test::MemDataSet;

using testing_support::error_of;

class QandorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (q.Active()) q.Close();
    for (auto& t : tables_) {
      if (t->Active()) t->Close();
    }
  }

  // A new open table registered with the query under `name`.
  MemDataSet& add_table(const std::string& name, const std::vector<std::string>& columns,
                        const std::vector<std::vector<Variant>>& rows) {
    std::vector<MemDataSet::Column> defs;
    for (const std::string& column_text : columns) defs.push_back(sql_test::parse_column(column_text));
    auto table = std::make_unique<MemDataSet>(std::move(defs));
    table->SetName(name);
    table->Open();
    for (const auto& row : rows) table->AddRow(row);
    table->First();
    q.AddDataSet(table.get(), name);
    tables_.push_back(std::move(table));
    return *tables_.back();
  }

  // ID, NAME, CITY, PRICE: four people.
  MemDataSet& add_people() {
    return add_table("people", {"ID:I", "NAME:S20", "CITY:S20", "PRICE:F"},
                     {{1, "Anna", "Oslo", 5.0}, {2, "Bert", "Bergen", 12.5}, {3, "carl", "Oslo", 1.5},
                      {4, "Dora", "Bergen", 20.0}});
  }

  void open(const std::string& sql) {
    q.Close();
    q.SetSQL(sql);
    q.Open();
  }

  // The values of `field` from the first record to the last, joined by ",".
  std::string walk(const std::string& field) {
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += (out.empty() ? "" : ",") + q.FieldByName(field).AsString();
    return out;
  }

  sql::TQandor q;

 private:
  std::vector<std::unique_ptr<MemDataSet>> tables_;
};

}  // namespace qandor_testing
