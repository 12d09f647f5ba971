// SELECT DISTINCT of one field from the first record of each key of the
// field's tag: the rows, and their order, must be those of the scan, whatever
// the deleted records, the letter case, the blanks and the texts other
// programs left in number fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/sql/table_query_rows.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::TgsIndexUnique;
using engine::TgsSortStatus;
using sql::TOptimizeMethod;

constexpr int kRecords = 400;

class DistinctFromTag : public ::testing::Test {
 protected:
  void SetUp() override {
    // CITY: a few texts, one only in deleted records (Gone), one whose first
    // record is deleted (Drammen), case variants, a blank, a letter beyond
    // ASCII; K: whole numbers, one record holding a fraction another
    // program wrote ("1.4" reads as 1); X: decimals.
    const char* cities[] = {"Oslo", "Bergen", "oslo", "", "Troms\xF8", "OSLO", "Bergen"};
    std::vector<std::string> records;
    for (int i = 1; i <= kRecords; ++i) {
      std::string city = cities[(i * 5) % 7];
      if (i == 5) city = "Gone";
      if (i == 18 || i == 40 || i == 300) city = "Drammen";
      char record[48];
      std::snprintf(record, sizeof record, "%-8s%5d%8.2f%6d", city.c_str(), (i * 7) % 9 - 2, ((i * 3) % 11) / 4.0, i);
      records.push_back(record);
    }
    records[30].replace(8, 5, "  1.4");
    table_testing::write_table(dir_.file("t.dbf"), 0xF5,
                               {{"CITY", 'C', 8}, {"K", 'N', 5}, {"X", 'N', 8, 2}, {"R", 'N', 6}}, records);
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir_.path().string());
    builder.SetTableName("t.dbf");
    builder.SetTranslateASCII(false);
    builder.Open();
    const std::string cdx = dir_.file("t.cdx");
    for (const char* field : {"CITY", "K", "X", "R"})
      builder.IndexOn(cdx, field, field, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    for (int r : {5, 18, 27, 100}) {
      builder.SetRecNo(r);
      builder.Delete();
    }
    builder.Close();
    platform::TStringList indexes;
    indexes.Add(cdx);
    list_.Add(dir_.file("t.dbf"), "", indexes).DataSet().SetTranslateASCII(false);
    list_.OpenDataSets();
  }

  // The rows, their columns joined by '/', in result order; `read` how many
  // records the scan read.
  std::vector<std::string> rows(const std::string& text, TOptimizeMethod method, bool use_deleted = false,
                                int* read = nullptr) {
    return sql_test::table_query_rows(list_, text, {method, use_deleted, read});
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

TEST_F(DistinctFromTag, GivesTheRowsOfTheScanInItsOrder) {
  const char* queries[] = {
      "SELECT DISTINCT CITY FROM t",
      "SELECT DISTINCT CITY AS C, CITY FROM t",
      "SELECT TOP 2 DISTINCT CITY FROM t ORDER BY CITY DESC",
      "SELECT TOP 3 DISTINCT CITY FROM t",
      "SELECT DISTINCT K FROM t",  // 1 and the 1.4 that reads as 1
      "SELECT DISTINCT X FROM t ORDER BY X DESC",
      "SELECT DISTINCT R FROM t",                   // a key per record: scanned
      "SELECT DISTINCT CITY FROM t WHERE K > 2",    // a WHERE: scanned
      "SELECT DISTINCT CITY, K FROM t",             // two fields: scanned
      "SELECT CITY FROM t UNION SELECT CITY FROM t WHERE R > 200",
      "SELECT K FROM t WHERE R < 100 UNION SELECT K FROM t ORDER BY 1",
      "SELECT R FROM t WHERE K IN (SELECT K FROM t) AND R < 50",
      "SELECT R FROM t WHERE CITY NOT IN (SELECT CITY FROM t) OR R = 7",
  };
  for (const char* text : queries) {
    for (bool use_deleted : {false, true}) {
      const std::vector<std::string> scanned = rows(text, TOptimizeMethod::omNone, use_deleted);
      EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter, use_deleted), scanned) << text << use_deleted;
    }
  }
  EXPECT_EQ(rows("SELECT DISTINCT CITY FROM t", TOptimizeMethod::omSetFilter),
            (std::vector<std::string>{"OSLO", "", "Bergen", "oslo", "Oslo", "Tromsø", "Drammen"}));
}

TEST_F(DistinctFromTag, ReadsTheFirstRecordOfEachValueOnly) {
  int read = 0;
  rows("SELECT DISTINCT CITY FROM t", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, 7);
  rows("SELECT DISTINCT CITY FROM t", TOptimizeMethod::omNone, false, &read);
  EXPECT_EQ(read, kRecords - 4);
  // An IN's subquery: its values are all that counts.
  rows("SELECT R FROM t WHERE K IN (SELECT K FROM t)", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, kRecords - 4 + 10);
  rows("SELECT R FROM t WHERE K IN (SELECT K FROM t)", TOptimizeMethod::omNone, false, &read);
  EXPECT_EQ(read, 2 * (kRecords - 4));
  rows("SELECT DISTINCT R FROM t", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, kRecords - 4) << "a key per record: the scan costs less";
}

// TOP n DISTINCT ordered by the field alone reads the first records of the
// first n values in the order only, from either end; a key next to them
// that the engine orders or compares otherwise than its bytes (a text with
// a control character, a fraction in a whole-number field) sends it back to
// every key.
TEST_F(DistinctFromTag, ATopOfTheFieldsOrderReadsItsFirstValuesOnly) {
  const auto compare_with_scan = [&] {
    for (const char* field : {"CITY", "K", "X"}) {
      for (const char* order : {"", " DESC"}) {
        for (int n = 1; n <= 9; ++n) {
          const std::string text = "SELECT TOP " + std::to_string(n) + " DISTINCT " + field + " FROM t ORDER BY " +
                                   field + order;
          for (bool use_deleted : {false, true}) {
            EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter, use_deleted),
                      rows(text, TOptimizeMethod::omNone, use_deleted))
                << text << use_deleted;
          }
        }
      }
    }
  };
  compare_with_scan();
  int read = 0;
  EXPECT_EQ(rows("SELECT TOP 2 DISTINCT CITY FROM t ORDER BY CITY DESC", TOptimizeMethod::omSetFilter, false, &read),
            (std::vector<std::string>{"oslo", "Tromsø"}));
  EXPECT_EQ(read, 2);
  // Drammen's first record is deleted: its second is the one kept.
  EXPECT_EQ(rows("SELECT TOP 3 DISTINCT CITY FROM t ORDER BY CITY", TOptimizeMethod::omSetFilter, false, &read),
            (std::vector<std::string>{"", "Bergen", "Drammen"}));
  EXPECT_EQ(read, 3);

  // Another user writes "Oslo\x01": its key orders before "Oslo", the text
  // after it.
  engine::TCorvaneDataSet other;
  other.SetDatabaseName(dir_.path().string());
  other.SetTableName("t.dbf");
  other.SetTranslateASCII(false);
  platform::TStringList indexes;
  indexes.Add(dir_.file("t.cdx"));
  other.SetIndexFiles(indexes);
  other.Open();
  other.SetRecNo(2);
  other.Edit();
  other.FieldByName("CITY").SetAsString("Oslo\x01");
  other.Post();
  other.Close();
  compare_with_scan();
}

}  // namespace
