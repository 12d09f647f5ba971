// TOP n ORDER BY a numeric field read along the field's tag: the rows must be
// exactly those of the scan and its stable sort (ties in record order),
// whatever the WHERE, the deleted records and the texts other programs left
// in the fields; the walk stops once it has its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "platform/fault_seam.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/sql/table_query_rows.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::TgsIndexUnique;
using engine::TgsSortStatus;
using sql::TOptimizeMethod;

constexpr int kRecords = 3000;

class TopAlongTag : public ::testing::Test {
 protected:
  void SetUp() override {
    // K: whole numbers from -25 to 24, about 60 records each, in no order;
    // X: decimals with ties; R: the record number.
    std::vector<std::string> records;
    for (int i = 1; i <= kRecords; ++i) {
      char record[32];
      std::snprintf(record, sizeof record, "%5d%8.2f%6d", (i * 7919) % 50 - 25, ((i * 31) % 997) / 4.0 - 20, i);
      records.push_back(record);
    }
    // Texts a whole-number field reads rounded, written by another program:
    // their keys lie past the keys of the value they read as.
    records[0].replace(0, 5, "  0.4");    // reads 0, first of the 0s
    records[1].replace(0, 5, "-24.6");    // reads -25, first of the -25s
    table_testing::write_table(dir_.file("t.dbf"), 0xF5, {{"K", 'N', 5}, {"X", 'N', 8, 2}, {"R", 'N', 6}},
                               records);
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir_.path().string());
    builder.SetTableName("t.dbf");
    builder.Open();
    const std::string cdx = dir_.file("t.cdx");
    for (const char* field : {"K", "X", "R"})
      builder.IndexOn(cdx, field, field, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    // Deleted records are skipped by both plans.
    for (int r = 5; r <= kRecords; r += 13) {
      builder.SetRecNo(r);
      builder.Delete();
    }
    builder.Close();
    platform::TStringList indexes;
    indexes.Add(cdx);
    list_.Add(dir_.file("t.dbf"), "", indexes);
    list_.OpenDataSets();
  }

  // The rows as "R/value" texts in result order; `read` how many records
  // the scan read.
  std::vector<std::string> rows(const std::string& text, TOptimizeMethod method, int* read = nullptr) {
    return sql_test::table_query_rows(list_, text, {method, false, read});
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

TEST_F(TopAlongTag, GivesTheRowsOfTheScanAndItsSort) {
  const char* queries[] = {
      "SELECT TOP 5 R, K FROM t ORDER BY K",     // the -25s, the first read as -25 too
      "SELECT TOP 70 R, K FROM t ORDER BY K",    // past the first tie group
      "SELECT TOP 3 R, K FROM t WHERE K >= 0 ORDER BY K",  // the 0s, the first read as 0 too
      "SELECT TOP 4 R, K FROM t WHERE K > 3 ORDER BY K",
      "SELECT TOP 7 R, X FROM t ORDER BY X",
      "SELECT TOP 7 R, X FROM t WHERE K > 3 ORDER BY X",
      "SELECT TOP 3 R, K FROM t WHERE R > 2990 ORDER BY K",  // most rows along the tag fail the WHERE
      "SELECT TOP 3 R, K FROM t WHERE R < 0 ORDER BY K",     // none passes
      "SELECT TOP 4000 R, X FROM t WHERE X > 200 ORDER BY X",  // to the end of the tag
      "SELECT TOP 6 R, X FROM t WHERE X < 0 ORDER BY R",
  };
  for (const char* text : queries) {
    const std::vector<std::string> scanned = rows(text, TOptimizeMethod::omNone);
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), scanned) << text;
  }
  // Up to the last key of a group, the text read rounded right after it:
  // the key that follows the walk's last is the one to check.
  for (const int value : {-25, 0}) {
    const std::string group = "SELECT R FROM t WHERE K = " + std::to_string(value);
    const std::size_t whole_keys = rows(group, TOptimizeMethod::omNone).size() - 1;
    for (const std::size_t n : {whole_keys - 1, whole_keys, whole_keys + 1}) {
      const std::string text = "SELECT TOP " + std::to_string(n) + " R, K FROM t WHERE K >= " +
                               std::to_string(value) + " ORDER BY K";
      EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), rows(text, TOptimizeMethod::omNone)) << text;
    }
  }
  EXPECT_EQ(rows("SELECT TOP 3 R, K FROM t WHERE K >= 0 ORDER BY K", TOptimizeMethod::omSetFilter).front(), "1/0");
  EXPECT_EQ(rows("SELECT TOP 1 R, K FROM t ORDER BY K", TOptimizeMethod::omSetFilter).front(), "2/-25");
}

TEST_F(TopAlongTag, StopsOnceItHasItsRowsAndGivesTheOrderBack) {
  int read = 0;
  EXPECT_EQ(rows("SELECT TOP 7 R, X FROM t WHERE K > 3 ORDER BY X", TOptimizeMethod::omSetFilter, &read).size(), 7u);
  EXPECT_LT(read, 100);
  EXPECT_EQ(list_.Items(0).DataSet().IndexName(), "");
  rows("SELECT TOP 7 R, X FROM t WHERE K > 3 ORDER BY X", TOptimizeMethod::omNone, &read);
  EXPECT_GT(read, 2500) << "no index: the whole table";
  // A text of the field read rounded sends the query back to the scan.
  rows("SELECT TOP 3 R, K FROM t WHERE K >= 0 ORDER BY K", TOptimizeMethod::omSetFilter, &read);
  EXPECT_GT(read, 2500) << "the walk's records, then the whole table";
  EXPECT_EQ(list_.Items(0).DataSet().IndexName(), "");
}

// An order going down, or with more keys after the field's: the records of
// each value of the field in turn, the whole ORDER BY kept, until a value
// completes the rows. A text read rounded next to the values walked sends
// the query back to the scan, as do more records than the walk's share; a
// WHERE the tags answer reads its candidates instead.
TEST_F(TopAlongTag, AnOrderGoingDownOrWithMoreKeysGivesTheRowsOfTheScan) {
  constexpr int kScan = -1;  // the walk gave up: the whole table read
  struct Case {
    const char* text;
    int most_read;  // records read at most, or kScan
  };
  const Case cases[] = {
      {"SELECT TOP 5 R, K FROM t ORDER BY K DESC", 70},  // one value of about 60 records
      {"SELECT TOP 70 R, K, X FROM t ORDER BY K DESC, X", 140},  // past the first value
      {"SELECT TOP 1 R, K FROM t ORDER BY K DESC, R DESC", 70},
      {"SELECT TOP 5 R, X FROM t ORDER BY X DESC", 20},
      {"SELECT TOP 4 R, X, K FROM t ORDER BY X, K DESC", 20},
      {"SELECT TOP 1400 R, K FROM t ORDER BY K DESC, R", kScan},  // down to 1, then 0.4
      {"SELECT TOP 3 R, K, X FROM t ORDER BY K, X DESC", kScan},  // -25, then -24.6
      {"SELECT TOP 2 R, K FROM t ORDER BY K, R", kScan},          // record 2's -24.6 reads -25
      {"SELECT TOP 2000 R, X FROM t ORDER BY X DESC", kScan},     // past the share
      {"SELECT TOP 5 R, X, K FROM t WHERE K + 0 > 3 ORDER BY X DESC, K", 100},  // no candidates
      {"SELECT TOP 3 R, K FROM t WHERE R + 0 < 0 ORDER BY K DESC", kScan},     // none passes
      {"SELECT TOP 3 R, K FROM t WHERE R > 2990 ORDER BY K DESC, R DESC", 10},  // R's candidates
      {"SELECT TOP 3 R, K FROM t WHERE K > 100 ORDER BY K DESC", 0},            // K's: none
      // A WHERE of one field that any record may pass (no candidates): two
      // records of the first values fail it, and its read of K serves the
      // column.
      {"SELECT TOP 40 X, K, R FROM t WHERE K <> -6 ORDER BY X DESC, R", 45},
      {"SELECT TOP 40 K, X FROM t WHERE K <> 1 ORDER BY X DESC, K", 45},
  };
  for (const Case& c : cases) {
    int read = 0;
    EXPECT_EQ(rows(c.text, TOptimizeMethod::omSetFilter, &read), rows(c.text, TOptimizeMethod::omNone)) << c.text;
    if (c.most_read == kScan)
      EXPECT_GT(read, 2500) << c.text;
    else
      EXPECT_LE(read, c.most_read) << c.text;
    EXPECT_EQ(list_.Items(0).DataSet().IndexName(), "");
  }
  // The tags lending ranges and orders walk values alike.
  for (const Case& c : cases)
    EXPECT_EQ(rows(c.text, TOptimizeMethod::omSetRange), rows(c.text, TOptimizeMethod::omNone)) << c.text;
}

// A tag whose stored keys are not what the records hold (another program's
// key form, or a tag out of step with its table) serves no plan.
TEST_F(TopAlongTag, ATagWhoseKeysAreNotTheRecordsValuesServesNoPlan) {
  engine::TCorvaneDataSet& t = list_.Items(0).DataSet();
  t.Close();
  std::string bytes = testing_support::read_file(dir_.file("t.dbf"));
  const auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) +
           256 * static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1]));
  };
  // Record 997 holds the first key of X's tag (-20): it now reads 99.
  bytes.replace(word(8) + 996 * word(10) + 1 + 5, 8, "   99.00");
  testing_support::write_file(dir_.file("t.dbf"), bytes);
  t.Open();
  int read = 0;
  const std::string text = "SELECT TOP 5 R, X FROM t ORDER BY X";
  EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter, &read), rows(text, TOptimizeMethod::omNone));
  EXPECT_GT(read, 2500);
}

}  // namespace

// TOP n along a tag whose field the WHERE bounds: the walk starts at the
// first key that can read as a value within the bounds and ends past the
// last. 600 records: K = R mod 30 (20 records a value) with two texts
// another program wrote, which read rounded into a neighbouring value
// (record 7: 12.4 reads 12, record 8: 19.6 reads 20); X in quarters from
// -5 with a -0.00 (record 10) before the 0.00s; D, F, U with a descending,
// a FOR and a unique tag, which serve no walk.
TEST(TopAlongTagWithinBounds, WalksTheKeysTheWhereCanPassOnly) {
  testing_support::TempDir dir;
  std::vector<std::string> records;
  for (int i = 1; i <= 600; ++i) {
    char record[48];
    std::snprintf(record, sizeof record, "%5d%8.2f%6d%4d%4d%4d", i % 30, (i % 40) / 4.0 - 5, i, i % 25, i % 25,
                  i % 25);
    records.push_back(record);
  }
  records[6].replace(0, 5, " 12.4");
  records[7].replace(0, 5, " 19.6");
  records[9].replace(5, 8, "   -0.00");
  table_testing::write_table(
      dir.file("t.dbf"), 0xF5,
      {{"K", 'N', 5}, {"X", 'N', 8, 2}, {"R", 'N', 6}, {"D", 'N', 4}, {"F", 'N', 4}, {"U", 'N', 4}}, records);
  {
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir.path().string());
    builder.SetTableName("t.dbf");
    builder.Open();
    const std::string cdx = dir.file("t.cdx");
    for (const char* field : {"K", "X"})
      builder.IndexOn(cdx, field, field, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    builder.IndexOn(cdx, "D", "D", "", TgsIndexUnique::Duplicates, TgsSortStatus::Descending);
    builder.IndexOn(cdx, "F", "F", "F > 3", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    builder.IndexOn(cdx, "U", "U", "", TgsIndexUnique::Unique, TgsSortStatus::Ascending);
  }
  sql::TDataList list;
  platform::TStringList indexes;
  indexes.Add(dir.file("t.cdx"));
  list.Add(dir.file("t.dbf"), "", indexes);
  list.OpenDataSets();
  constexpr int kScan = -1;  // no walk, or one given up: the whole table read
  constexpr int kAny = -2;   // the rows alone
  struct Case {
    const char* text;
    int most_read;  // records read at most, or kScan
  };
  const Case cases[] = {
      {"SELECT TOP 5 R, K FROM t WHERE K >= 25 ORDER BY K", 5},
      {"SELECT TOP 5 R, K FROM t WHERE K > 24 AND R > 0 ORDER BY K", 5},
      {"SELECT TOP 5 R, K FROM t WHERE K > 24.5 ORDER BY K", 5},
      {"SELECT TOP 5 R, K FROM t WHERE NOT K < 25 ORDER BY K", 5},  // read as K >= 25
      {"SELECT TOP 50 R, K FROM t WHERE K = 27 ORDER BY K", 20},      // ends at the bound
      {"SELECT TOP 50 R, K FROM t WHERE K BETWEEN 26 AND 26.5 ORDER BY K", 20},
      {"SELECT TOP 50 R, K FROM t WHERE K > 20 AND K < 10 ORDER BY K", 0},
      {"SELECT TOP 50 R, K FROM t WHERE K = 12.5 ORDER BY K", 0},  // a whole number never equals it
      {"SELECT TOP 3 R, K FROM t WHERE K >= 20 ORDER BY K", kScan},  // 19.6 reads 20: the first
      {"SELECT TOP 30 R, K FROM t WHERE K > 11 AND K <= 12 ORDER BY K", kScan},  // 12.4 reads 12
      {"SELECT TOP 4 R, X FROM t WHERE X >= 0 ORDER BY X", 4},         // -0.00 first
      {"SELECT TOP 4 R, X FROM t WHERE X > 0 ORDER BY X", 4},
      {"SELECT TOP 40 R, X FROM t WHERE X <= 0 AND X > -0.5 ORDER BY X", 31},
      {"SELECT TOP 40 R, X FROM t WHERE X < 0 AND X >= -0.25 ORDER BY X", 15},
      // No bound every row must meet.
      {"SELECT TOP 5 R, K FROM t WHERE 25 <= K ORDER BY K", kScan},
      {"SELECT TOP 5 R, K FROM t WHERE K > 25 OR R = 3 ORDER BY K", kScan},
      {"SELECT TOP 5 R, K FROM t WHERE NOT (K < 25 AND R > 0) ORDER BY K", kScan},
      // Tags that give no walk (the WHERE's candidates come from elsewhere).
      {"SELECT TOP 5 R, D FROM t WHERE D > 20 ORDER BY D", kAny},
      {"SELECT TOP 5 R, F FROM t WHERE F > 20 ORDER BY F", kAny},
      {"SELECT TOP 5 R, U FROM t WHERE U > 20 ORDER BY U", kAny},
  };
  for (const Case& c : cases) {
    int read = 0;
    const std::vector<std::string> walked = sql_test::table_query_rows(list, c.text, {TOptimizeMethod::omSetFilter, false, &read});
    EXPECT_EQ(walked, sql_test::table_query_rows(list, c.text, {TOptimizeMethod::omNone, false, nullptr})) << c.text;
    if (c.most_read == kScan) {
      EXPECT_GE(read, 600) << c.text;
    } else if (c.most_read != kAny) {
      EXPECT_LE(read, c.most_read) << c.text;
    }
  }
}

namespace {

// Lists dir's t.dbf with ascending tags on `fields` in t.cdx.
void list_with_tags(const testing_support::TempDir& dir, std::initializer_list<const char*> fields,
                    sql::TDataList& list) {
  {
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir.path().string());
    builder.SetTableName("t.dbf");
    builder.Open();
    for (const char* field : fields)
      builder.IndexOn(dir.file("t.cdx"), field, field, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
  }
  platform::TStringList indexes;
  indexes.Add(dir.file("t.cdx"));
  list.Add(dir.file("t.dbf"), "", indexes);
  list.OpenDataSets();
}

// Writes dir's t.dbf of 300 records: an N(5) field for each of `numbers`
// (at most three), then a C(4) field for each of `texts` (at most three),
// named as given. Each field cycles through a few values at its own pace,
// so keys repeat and no two fields agree.
void write_repeated_names(const testing_support::TempDir& dir, const std::vector<std::string>& numbers,
                          const std::vector<std::string>& texts) {
  const int number_cycles[] = {7, 11, 13};
  const int text_cycles[] = {5, 3, 4};
  const char* cities[] = {"Oslo", "Bod ", "Moss", "Alta", "Vik "};
  std::vector<table_testing::FieldSpec> fields;
  for (const std::string& name : numbers) fields.push_back({name, 'N', 5});
  for (const std::string& name : texts) fields.push_back({name, 'C', 4});
  std::vector<std::string> records;
  for (int i = 1; i <= 300; ++i) {
    std::string record;
    char number[16];
    for (size_t f = 0; f < numbers.size(); ++f) {
      std::snprintf(number, sizeof number, "%5d", (i * static_cast<int>(2 * f + 1)) % number_cycles[f]);
      record += number;
    }
    for (size_t f = 0; f < texts.size(); ++f) record += cities[(i * static_cast<int>(f + 1)) % text_cycles[f]];
    records.push_back(record);
  }
  table_testing::write_table(dir.file("t.dbf"), 0xF5, fields, records);
}

}  // namespace

// A field is known to the plans by its place among the table's fields, not
// by its name: a name the table repeats is made unique in the dataset
// ("K_1"), and no stored field bears it. The tags on the first K and C
// serve their plans; the second ones' queries read the table.
TEST(TopAlongTagOfRepeatedNames, EachFieldIsReadAsItLies) {
  testing_support::TempDir dir;
  write_repeated_names(dir, {"K", "K"}, {"C", "C"});
  sql::TDataList list;
  list_with_tags(dir, {"K", "C"}, list);
  const char* queries[] = {
      "SELECT TOP 5 K_1, K FROM t ORDER BY K_1",
      "SELECT TOP 5 K, K_1 FROM t ORDER BY K",
      "SELECT TOP 5 K_1, C FROM t ORDER BY K_1 DESC, C",
      "SELECT DISTINCT C_1 FROM t",
      "SELECT TOP 2 DISTINCT C_1 FROM t ORDER BY C_1 DESC",
      "SELECT TOP 2 DISTINCT C FROM t ORDER BY C DESC",
      "SELECT DISTINCT K_1 FROM t",
  };
  for (const char* text : queries) {
    const auto rows = [&](TOptimizeMethod method) {
      return sql_test::table_query_rows(list, text, {method, false, nullptr});
    };
    EXPECT_EQ(rows(TOptimizeMethod::omSetFilter), rows(TOptimizeMethod::omNone)) << text;
  }
}

// A tag's key names a stored field, which the dataset may know by another
// name: of the fields K, K and K_1 the dataset reads K, K_1 and K_1_1, and
// a tag on the stored K_1 holds the third field's keys, never the second's.
// Each plan (a TOP, DISTINCT, the candidates of a value, a range) reads
// the rows of a scan.
TEST(TagsOfRepeatedNames, ATagServesTheFieldItsKeyNamesOnly) {
  testing_support::TempDir dir;
  write_repeated_names(dir, {"K", "K", "K_1"}, {"C", "C", "C_1"});
  sql::TDataList list;
  list_with_tags(dir, {"K_1", "C_1"}, list);
  // A range may give ties in the tag's order: its rows are compared sorted.
  const auto rows = [&](const char* text, TOptimizeMethod method, bool sorted) {
    auto found = sql_test::table_query_rows(list, text, {method, false, nullptr});
    if (sorted) std::sort(found.begin(), found.end());
    return found;
  };
  const char* queries[] = {
      "SELECT K, K_1, K_1_1 FROM t WHERE K_1 = 3",
      "SELECT K, K_1, K_1_1 FROM t WHERE K_1_1 = 3",
      "SELECT K, K_1, K_1_1 FROM t WHERE K_1 BETWEEN 2 AND 4",
      "SELECT K_1, C_1 FROM t WHERE C_1 = 'Moss'",
      "SELECT K_1, C_1_1 FROM t WHERE C_1_1 = 'Moss'",
      "SELECT TOP 5 K_1, K_1_1 FROM t ORDER BY K_1",
      "SELECT TOP 5 K_1, K_1_1 FROM t ORDER BY K_1_1",
      "SELECT TOP 5 K_1, K_1_1 FROM t WHERE K_1 > 8 ORDER BY K_1 DESC",
      "SELECT DISTINCT K_1 FROM t",
      "SELECT TOP 2 DISTINCT C_1 FROM t ORDER BY C_1 DESC",
      "SELECT TOP 2 DISTINCT C_1_1 FROM t ORDER BY C_1_1 DESC",
  };
  for (const char* text : queries) {
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter, false), rows(text, TOptimizeMethod::omNone, false)) << text;
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetRange, true), rows(text, TOptimizeMethod::omNone, true)) << text;
  }
}

// A table of a window or two (3,000 records of 20 bytes) is walked in a
// few reads of the file, not one a record; each run reads its own, so
// another user's change of a record between two runs is seen, and the
// cache is left as it was found.
TEST_F(TopAlongTag, ASmallTableIsWalkedInWindowsEachRunReadsAnew) {
  engine::TCorvaneDataSet& t = list_.Items(0).DataSet();
  engine::TCorvaneDataSet other;  // another user of the shared table
  other.SetDatabaseName(dir_.path().string());
  other.SetTableName("t.dbf");
  other.Open();
  const std::string text = "SELECT TOP 2 R, X FROM t ORDER BY R";
  double x = 50;
  for (const bool cache : {true, false}) {
    t.SetDBFCache(cache);
    const long reads = platform::fault_seam::calls(platform::fault_seam::Op::Read);
    int read = 0;
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter, &read).size(), 2u);
    EXPECT_LT(read, 10) << "along the tag";
    EXPECT_LE(platform::fault_seam::calls(platform::fault_seam::Op::Read) - reads, 4);
    other.SetRecNo(1);
    other.Edit();
    other.FieldByName("X").SetAsFloat(x += 1);
    other.Post();
    char first[32];
    std::snprintf(first, sizeof first, "1/%g", x);
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter).front(), first) << "cache " << cache;
    EXPECT_EQ(t.DBFHandle()->CacheRead, cache);
  }
}

// A table larger than two windows (6,000 records of 20 bytes), with tags on
// R (the record number: the order the records were written in) and S (a
// shuffle of it).
class LargeTableWalks : public ::testing::Test {
 protected:
  static constexpr int kLarge = 6000;
  void SetUp() override {
    std::vector<std::string> records;
    for (int i = 1; i <= kLarge; ++i) {
      char record[32];
      std::snprintf(record, sizeof record, "%6d%6d%8.2f", i, (i * 4241) % kLarge + 1, i / 4.0);
      records.push_back(record);
    }
    table_testing::write_table(dir_.file("big.dbf"), 0xF5, {{"R", 'N', 6}, {"S", 'N', 6}, {"X", 'N', 8, 2}},
                               records);
    {
      engine::TCorvaneDataSet builder;
      builder.SetDatabaseName(dir_.path().string());
      builder.SetTableName("big.dbf");
      builder.Open();
      for (const char* field : {"R", "S"})
        builder.IndexOn(dir_.file("big.cdx"), field, field, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
      builder.Close();
    }
    platform::TStringList indexes;
    indexes.Add(dir_.file("big.cdx"));
    list_.Add(dir_.file("big.dbf"), "", indexes);
    list_.OpenDataSets();
    other_.SetDatabaseName(dir_.path().string());
    other_.SetTableName("big.dbf");
    other_.Open();
  }
  std::vector<std::string> rows(const std::string& text, TOptimizeMethod method, int* read = nullptr) {
    return sql_test::table_query_rows(list_, text, {method, false, read});
  }
  engine::TCorvaneDataSet& table() { return list_.Items(0).DataSet(); }
  // Another user sets record 8's X.
  void change_eighth(double x) {
    other_.SetRecNo(8);
    other_.Edit();
    other_.FieldByName("X").SetAsFloat(x);
    other_.Post();
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
  engine::TCorvaneDataSet other_;  // another user of the shared table
};

// TOP along a tag reads its records from the blocks the run keeps: along R
// (the order they were written in) the first run of them serves its 300,
// along S (anywhere) the second is read too; the rows are the scan's either
// way, each run reads its own (another user's change between two runs is
// seen), and the cache is left as it was found.
TEST_F(LargeTableWalks, TopReadsRecordsInWriteOrderInWindows) {
  engine::TCorvaneDataSet& t = table();
  double x = 5000;
  for (const bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "cache on" : "cache off");
    t.SetDBFCache(cache);
    long along_r = 0;
    for (const char* order : {"R", "S"}) {
      const std::string text = std::string("SELECT TOP 300 R, X, S FROM big WHERE X > 1 ORDER BY ") + order;
      const long before = platform::fault_seam::calls(platform::fault_seam::Op::Read);
      int read = 0;
      const std::vector<std::string> walked = rows(text, TOptimizeMethod::omSetFilter, &read);
      const long reads = platform::fault_seam::calls(platform::fault_seam::Op::Read) - before;
      EXPECT_LT(read, 400) << order << ": along the tag";
      EXPECT_EQ(walked, rows(text, TOptimizeMethod::omNone)) << order;
      if (order[0] == 'R')
        along_r = reads;
      else
        EXPECT_EQ(reads, along_r + 1) << "S: the second run of blocks too";
      EXPECT_EQ(t.DBFHandle()->CacheRead, cache);
    }
    change_eighth(x += 1);
    char eighth[32];
    std::snprintf(eighth, sizeof eighth, "8/%g", x);
    EXPECT_EQ(rows("SELECT TOP 300 R, X FROM big WHERE X > 1 ORDER BY R", TOptimizeMethod::omSetFilter).at(3), eighth);
  }
}

// A range along a tag (the tags lending ranges) reads likewise: its 896
// records in a few reads of the file along R and S alike, the rows those of
// a scan, each run's blocks its own, and nothing of it left to a later
// reader.
TEST_F(LargeTableWalks, RangeReadsRecordsInWriteOrderInWindows) {
  engine::TCorvaneDataSet& t = table();
  double x = 7000;
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  for (const bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "cache on" : "cache off");
    t.SetDBFCache(cache);
    for (const char* field : {"R", "S"}) {
      const std::string text = std::string("SELECT R, X FROM big WHERE ") + field + " BETWEEN 5 AND 900";
      const long before = platform::fault_seam::calls(platform::fault_seam::Op::Read);
      const std::vector<std::string> ranged = rows(text, TOptimizeMethod::omSetRange);
      EXPECT_LE(platform::fault_seam::calls(platform::fault_seam::Op::Read) - before, 15) << field;
      EXPECT_EQ(sorted(ranged), sorted(rows(text, TOptimizeMethod::omNone))) << field;
      EXPECT_FALSE(t.DBFHandle()->WalkInWindows);
    }
    change_eighth(x += 1);
    char eighth[32];
    std::snprintf(eighth, sizeof eighth, "8/%g", x);
    EXPECT_EQ(rows("SELECT R, X FROM big WHERE R BETWEEN 5 AND 900", TOptimizeMethod::omSetRange).at(3), eighth);
  }
}
