// Test helper: a small table of people with a compound index of three tags
// (AMT descending unique, NAME, NC on NAME+CITY), opened as a dataset.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/corvane_dataset.h"
#include "platform/exception.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace corvane_testing {

using engine::TCorvaneDataSet;
using engine::TgsIndexUnique;
using engine::TgsSortStatus;
using testing_support::TempDir;

// Only platform::Exception is turned into text; anything else thrown passes through to the test.
// The fixed text returned otherwise lets a test compare one string for both outcomes.
inline std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::Exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Pads to the 10, 10 and 6 byte widths declared in SetUp, the amount right-aligned: 10 becomes
// four spaces and "10". A longer value would wrap the unsigned subtraction and make std::string
// throw.
inline std::string row(const std::string& name, const std::string& city, int amount) {
  std::string text = std::to_string(amount);
  return name + std::string(10 - name.size(), ' ') + city + std::string(10 - city.size(), ' ') +
         std::string(6 - text.size(), ' ') + text;
}

class CorvaneIndexes : public ::testing::Test {
 protected:
  void SetUp() override {
    table_testing::write_table(
        dir_.file("people.dbf"), 0x03, {{"NAME", 'C', 10}, {"CITY", 'C', 10}, {"AMT", 'N', 6}},
        {row("Smith", "Oslo", 10), row("Adams", "Bergen", 20), row("Smythe", "Oslo", 30),
         row("Brown", "Bergen", 40), row("Smith", "Bergen", 50), row("Clark", "Trondheim", 60)});
    ds_ = open("people");
    // Smith occurs in records 1 and 5, so this tag has a duplicate key; in NC the city separates
    // them, Bergen before Oslo.
    ds_->IndexOn("people.cdx", "NAME", "NAME", "", TgsIndexUnique::Duplicates,
                 TgsSortStatus::Ascending);
    ds_->IndexOn("people.cdx", "NC", "NAME+CITY", "", TgsIndexUnique::Duplicates,
                 TgsSortStatus::Ascending);
    // The six amounts differ, so Unique leaves none out; descending order starts at Clark's 60.
    ds_->IndexOn("people.cdx", "AMT", "AMT", "", TgsIndexUnique::Unique, TgsSortStatus::Descending);
  }
  void TearDown() override {
    // other_ stays null unless a test fills it, and a test may have closed either dataset itself.
    for (auto* ds : {&ds_, &other_})
      if (*ds && (*ds)->Active()) (*ds)->Close();
  }
  std::unique_ptr<TCorvaneDataSet> open(const std::string& table) {
    auto ds = std::make_unique<TCorvaneDataSet>();
    ds->SetDatabaseName(dir_.path().string());
    ds->SetTableName(table);
    ds->Open();
    return ds;
  }
  // Moves the cursor and leaves it at Eof.
  static std::string walk(TCorvaneDataSet& ds, const std::string& field = "NAME") {
    std::string seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen += ds.FieldByName(field).AsString() + ";";
    return seen;
  }
  static std::string here(TCorvaneDataSet& ds) {
    return ds.FieldByName("NAME").AsString() + "/" + ds.FieldByName("CITY").AsString();
  }

  // Declared before the datasets, so it is destroyed after them.
  TempDir dir_;
  std::unique_ptr<TCorvaneDataSet> ds_, other_;
};

}  // namespace corvane_testing
