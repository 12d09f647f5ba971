// A WHERE of equalities answered from the fields' tags: only the records the
// keys name are read, and the rows, and their order, must be those of the
// scan, whatever the deleted records, the letter case, the padding and the
// texts other programs left in the fields, and whatever another user
// changed since the last run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

constexpr int kRecords = 400;

class WhereFromTags : public ::testing::Test {
 protected:
  void SetUp() override {
    // CITY: a few texts, case variants, a blank, a letter beyond ASCII,
    // texts that begin with another ("Os", "OsloX"), "Oslo" padded with
    // NULs as another program wrote it; K: whole numbers, one record
    // holding fractions another program wrote ("1.4" reads as 1); X:
    // decimals with a -0; R: the record number.
    const char* cities[] = {"Oslo", "Bergen", "oslo", "", "Troms\xF8", "OSLO", "Os", "OsloX", "Bergen"};
    std::vector<std::string> records;
    for (int i = 1; i <= kRecords; ++i) {
      char record[48];
      std::snprintf(record, sizeof record, "%-8s%5d%8.2f%6d", cities[(i * 5) % 9], (i * 7) % 9 - 2,
                    ((i * 3) % 11) / 4.0 - 1, i);
      records.push_back(record);
    }
    for (int i : {3, 77, 250}) records[static_cast<std::size_t>(i)].replace(0, 8, std::string("Oslo\0\0\0\0", 8));
    records[9].replace(0, 8, std::string("Oslo\0 \0 ", 8));
    records[30].replace(8, 5, "  1.4");
    records[40].replace(8, 5, "  0.6");
    records[50].replace(8, 5, " -0.6");
    records[31].replace(13, 8, "   -0.00");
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
    // The sum of two numbers, which orders no pair of them.
    builder.IndexOn(cdx, "KR", "K+R", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    for (int r : {1, 4, 10, 18, 78, 100}) {
      builder.SetRecNo(r);
      builder.Delete();
    }
    builder.Close();
    platform::TStringList indexes;
    indexes.Add(cdx);
    list_.Add(dir_.file("t.dbf"), "", indexes).DataSet().SetTranslateASCII(false);
    // A second table to join with.
    std::vector<std::string> others;
    for (int i = 1; i <= 300; ++i) {
      char record[16];
      std::snprintf(record, sizeof record, "%6d%5d", i, i % 7);
      others.push_back(record);
    }
    table_testing::write_table(dir_.file("u.dbf"), 0xF5, {{"R", 'N', 6}, {"M", 'N', 5}}, others);
    engine::TCorvaneDataSet other;
    other.SetDatabaseName(dir_.path().string());
    other.SetTableName("u.dbf");
    other.Open();
    for (const char* field : {"R", "M"})
      other.IndexOn(dir_.file("u.cdx"), field, field, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    other.Close();
    platform::TStringList other_indexes;
    other_indexes.Add(dir_.file("u.cdx"));
    list_.Add(dir_.file("u.dbf"), "", other_indexes);
    list_.OpenDataSets();
  }

  // The rows, their columns joined by '/', in result order; `read` how many
  // records the run read.
  std::vector<std::string> rows(const std::string& text, TOptimizeMethod method, bool use_deleted = false,
                                int* read = nullptr) {
    return sql_test::table_query_rows(list_, text, {method, use_deleted, read});
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

TEST_F(WhereFromTags, GivesTheRowsOfTheScanInItsOrder) {
  const char* queries[] = {
      "SELECT R, CITY FROM t WHERE CITY = 'Oslo'",  // NUL padding reads as blanks
      "SELECT R FROM t WHERE 'Oslo' = CITY",
      "SELECT R, CITY FROM t WHERE CITY = 'Tromsø'",
      "SELECT R FROM t WHERE CITY = 'Os'",       // not the texts it begins
      "SELECT R FROM t WHERE CITY = 'Oslo '",    // no field reads a trailing blank
      "SELECT R FROM t WHERE CITY = 'Gone'",
      "SELECT R FROM t WHERE CITY = ''",
      "SELECT R, K FROM t WHERE K = 1",          // and the 1.4 that reads as 1
      "SELECT R, K FROM t WHERE K = 0 OR K = -1",  // and the 0.6 and -0.6
      "SELECT R FROM t WHERE K = 1.4",
      "SELECT R, K FROM t WHERE K IN (SELECT X FROM t WHERE R < 4) OR K = -0.5 OR R = 9",  // fractions
      "SELECT R FROM t WHERE K = -2 OR K = 6",
      "SELECT R, X FROM t WHERE X = 0",          // and the -0
      "SELECT R FROM t WHERE X = -0.75",
      "SELECT R FROM t WHERE K IN (1, 3, 9) OR CITY = 'Bergen'",
      "SELECT R FROM t WHERE K = 2 AND CITY = 'Oslo'",
      "SELECT R FROM t WHERE R > 100 AND CITY = 'Oslo'",
      "SELECT R FROM t WHERE (CITY = 'Oslo' OR CITY = 'oslo') AND (K = 0 OR X > 1)",
      "SELECT R FROM t WHERE R > 100 OR CITY = 'Oslo'",  // any record: scanned
      "SELECT R FROM t WHERE CITY = 'Oslo' AND CITY = 'Bergen'",
      "SELECT R FROM t WHERE CITY = 'Oslo' OR CITY = 'Oslo'",
      "SELECT R FROM t WHERE K = '1'",            // compared as text: scanned
      "SELECT TOP 3 R FROM t WHERE CITY = 'Oslo'",
      "SELECT R, K FROM t WHERE CITY = 'Oslo' ORDER BY K DESC",
      "SELECT DISTINCT CITY FROM t WHERE CITY = 'OSLO' OR CITY = 'oslo'",
      "SELECT K, COUNT(*) FROM t WHERE CITY = 'Bergen' GROUP BY K",
      "SELECT R FROM t WHERE CITY = 'Oslo' UNION SELECT R FROM t WHERE K = 3",
      "SELECT R FROM t WHERE R IN (SELECT R FROM t WHERE K = 5) AND CITY = 'Bergen'",
      "SELECT R, K FROM t WHERE K < 0",          // and the -0.6 that reads as -1 or 0
      "SELECT R, K FROM t WHERE K >= 1 AND K <= 1",
      "SELECT R, K FROM t WHERE K BETWEEN 0 AND 1",
      "SELECT R FROM t WHERE R BETWEEN 20 AND 60 OR R > 390 OR 5 > R",
      "SELECT R FROM t WHERE R > 60 AND R < 20",
      "SELECT R, X FROM t WHERE X <= 0 AND X >= 0",  // and the -0
      "SELECT R, X FROM t WHERE X > -0.3 AND X < 0.3",
      "SELECT R, K FROM t WHERE K > 0 AND K < 2",  // the 0.6 and 1.4 that read as 1
      "SELECT R, K FROM t WHERE K < 1 OR K > 1 AND K <= 1.5",
      "SELECT R, X FROM t WHERE X > 0 OR X < 0",  // not the -0
      "SELECT R, X FROM t WHERE X >= -0.25 AND X < 0.5 AND X > -0.5",
      "SELECT R FROM t WHERE R <> 7 AND R < 12",
      "SELECT R FROM t WHERE R < 12.5 AND CITY = 'Oslo'",
      "SELECT R FROM t WHERE K IN (SELECT K FROM t WHERE R < 5) AND CITY = 'Oslo'",
      "SELECT R, CITY FROM t WHERE CITY IN (SELECT CITY FROM t WHERE R < 8)",  // a blank (NULL) among them
      "SELECT R FROM t WHERE R IN (SELECT K FROM t WHERE R < 40) OR X = 0.5",
      "SELECT R FROM t WHERE R IN (SELECT R FROM t WHERE K = 5)",  // many values: scanned
      "SELECT R FROM t WHERE R NOT IN (SELECT K FROM t WHERE R < 40)",
      "SELECT R FROM t WHERE X IN (SELECT K FROM t WHERE R < 30)",
      // Joins read every record of the first table (each row joined).
      "SELECT t.R, u.M FROM t, u WHERE t.R = u.R AND u.M > 2 AND t.CITY = 'Tromsø'",
      "SELECT t.R, u.M FROM t JOIN u ON t.R = u.R WHERE t.CITY = 'Tromsø'",
      "SELECT t.R, u.M FROM t LEFT JOIN u ON t.R = u.R WHERE t.K = 3",
  };
  for (const char* text : queries) {
    for (bool use_deleted : {false, true}) {
      const std::vector<std::string> scanned = rows(text, TOptimizeMethod::omNone, use_deleted);
      EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter, use_deleted), scanned) << text << use_deleted;
    }
  }
  const std::string padded = "SELECT R FROM t WHERE CITY = 'Oslo' AND R IN (4, 10, 78, 251)";
  EXPECT_EQ(rows(padded, TOptimizeMethod::omSetFilter, true), (std::vector<std::string>{"4", "10", "78", "251"}));
  EXPECT_EQ(rows(padded, TOptimizeMethod::omSetFilter), (std::vector<std::string>{"251"}));
}

// While one table's candidates are read, a record of another table (a walk
// along its tag) is still that table's record.
TEST_F(WhereFromTags, ACandidateOfAnotherTableIsThatTablesRecord) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  engine::TCorvaneDataSet& t = list_.Items(0).DataSet();
  engine::TCorvaneDataSet& u = list_.Items(1).DataSet();
  q.ReadingCandidates(&t, 3, 400, true);
  ASSERT_TRUE(q.GoToCandidate(&t, 7));
  ASSERT_TRUE(q.GoToCandidate(&u, 250));
  EXPECT_EQ(u.RecNo(), 250);
  EXPECT_EQ(u.FieldByName("R").AsInteger(), 250);
  EXPECT_EQ(t.RecNo(), 7);
  EXPECT_FALSE(q.GoToCandidate(&t, 4));  // deleted
  EXPECT_EQ(t.RecNo(), 7);
  q.ReadingCandidates(&t, 0, 0, false);
  ASSERT_TRUE(q.GoToCandidate(&t, 9));
  EXPECT_EQ(t.FieldByName("R").AsInteger(), 9);
}

// A larger table's candidates (two runs of blocks) are read from the blocks
// the run keeps: those lying close together in a few reads of the file, a
// few far apart with the second run too; the rows are the scan's.
TEST(WhereFromTagsOfALargerTable, CloseCandidatesAreReadInWindows) {
  testing_support::TempDir dir;
  std::vector<std::string> records;
  for (int i = 1; i <= 4000; ++i) {
    char record[24];
    std::snprintf(record, sizeof record, "%6d%14d", i, i % 13);
    records.push_back(record);
  }
  table_testing::write_table(dir.file("big.dbf"), 0xF5, {{"R", 'N', 6}, {"PAD", 'N', 14}}, records);
  {
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir.path().string());
    builder.SetTableName("big.dbf");
    builder.Open();
    builder.IndexOn(dir.file("big.cdx"), "R", "R", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    builder.Close();
  }
  sql::TDataList list;
  platform::TStringList indexes;
  indexes.Add(dir.file("big.cdx"));
  list.Add(dir.file("big.dbf"), "", indexes);
  list.OpenDataSets();
  engine::DBFObject& table = *list.Items(0).DataSet().DBFHandle();
  // Eight candidates of 4,000 records lying in the first run of blocks,
  // against four far apart over both runs.
  struct Case {
    const char* text;
    std::size_t rows;
    long reads = 0;
  };
  Case cases[] = {{"SELECT R FROM big WHERE R BETWEEN 2000 AND 2007", 8},
                  {"SELECT R FROM big WHERE R IN (10, 1000, 2000, 3990)", 4}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    const bool cache_on = table.CacheRead;
    const long before = platform::fault_seam::calls(platform::fault_seam::Op::Read);
    int read = 0;
    const std::vector<std::string> planned =
        sql_test::table_query_rows(list, c.text, {TOptimizeMethod::omSetFilter, false, &read});
    c.reads = platform::fault_seam::calls(platform::fault_seam::Op::Read) - before;
    EXPECT_EQ(static_cast<std::size_t>(read), c.rows);
    EXPECT_EQ(table.CacheRead, cache_on);
    EXPECT_EQ(planned, sql_test::table_query_rows(list, c.text, {TOptimizeMethod::omNone}));
    EXPECT_EQ(planned.size(), c.rows);
  }
  EXPECT_LE(cases[0].reads, 5);
  EXPECT_GT(cases[1].reads, cases[0].reads);
}

// A text's keys in a wide field: the rest of the key after the text is
// blanks and NULs in any mix (taken) or holds anything else anywhere
// (passed over).
TEST(WhereFromTagsOfAWideField, TheTextPaddedAnyWayIsTakenAndNothingElse) {
  testing_support::TempDir dir;
  const std::string tails[] = {
      std::string(16, ' '), std::string(16, '\0'), std::string("\0 \0 \0 \0 \0 \0 \0 \0 ", 16),
      std::string(15, ' ') + "x", std::string(8, '\0') + "!" + std::string(7, '\0'), "   ~            ",
      std::string(7, ' ') + "\x01" + std::string(8, ' '), std::string(9, '\0') + "\xA0" + std::string(6, '\0'),
      "                ",
  };
  std::vector<std::string> records;
  for (int i = 1; i <= 90; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", i);
    const std::string& tail = tails[static_cast<std::size_t>(i) % std::size(tails)];
    records.push_back((i % 3 == 0 ? "Bergen" + tail.substr(2) : "Oslo" + tail) + number);
  }
  table_testing::write_table(dir.file("w.dbf"), 0xF5, {{"NAME", 'C', 20}, {"R", 'N', 4}}, records);
  {
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir.path().string());
    builder.SetTableName("w.dbf");
    builder.SetTranslateASCII(false);
    builder.Open();
    builder.IndexOn(dir.file("w.cdx"), "NAME", "NAME", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    builder.Close();
  }
  sql::TDataList list;
  platform::TStringList indexes;
  indexes.Add(dir.file("w.cdx"));
  list.Add(dir.file("w.dbf"), "", indexes).DataSet().SetTranslateASCII(false);
  list.OpenDataSets();
  for (const char* text : {"SELECT R FROM w WHERE NAME = 'Oslo'", "SELECT R FROM w WHERE NAME = 'Bergen'"}) {
    SCOPED_TRACE(text);
    int read = 0;
    const std::vector<std::string> planned =
        sql_test::table_query_rows(list, text, {TOptimizeMethod::omSetFilter, false, &read});
    EXPECT_EQ(planned, sql_test::table_query_rows(list, text, {TOptimizeMethod::omNone}));
    EXPECT_EQ(static_cast<std::size_t>(read), planned.size());
    EXPECT_GE(planned.size(), 10u);
  }
}

// Range mode lends a tag to one condition or to the ORDER BY. The rows must
// be the scan's, also where another program wrote a fraction into a
// whole-number field ("1.4" reads as 1, its key stays 1.4). Ties may come
// in the tag's order, so a range's rows are compared sorted.
TEST_F(WhereFromTags, RangeModeGivesTheRowsOfTheScan) {
  const char* ranges[] = {
      "SELECT R, K FROM t WHERE K = 1",      "SELECT R, K FROM t WHERE K >= 1",
      "SELECT R, K FROM t WHERE K > 0",      "SELECT R, K FROM t WHERE K <= -1",
      "SELECT R, K FROM t WHERE K < 0",      "SELECT R, K FROM t WHERE K BETWEEN 0 AND 1",
      "SELECT R, K FROM t WHERE K = 1.4",    "SELECT R FROM t WHERE R BETWEEN 20 AND 40",
      "SELECT R, X FROM t WHERE X >= -0.25",
  };
  const auto sorted = [](std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  for (const char* text : ranges) {
    EXPECT_EQ(sorted(rows(text, TOptimizeMethod::omSetRange)), sorted(rows(text, TOptimizeMethod::omNone)))
        << text;
  }
  // A tag keyed "K+R" holds sums: the order of the pairs is the sort's.
  const char* pairs = "SELECT K, R FROM t ORDER BY K, R";
  EXPECT_EQ(rows(pairs, TOptimizeMethod::omSetRange), rows(pairs, TOptimizeMethod::omNone));
}

// A WHERE that reads one number field alone hands its read to the row's
// columns, which read the field's neighbours in the row with it: the rows
// must be those of a WHERE that reads no field alone (K + 0), wherever the
// field stands among the columns, twice or not at all.
TEST_F(WhereFromTags, TheWheresReadOfItsFieldServesTheColumns) {
  const char* columns[] = {"K, CITY, R", "CITY, K, R", "CITY, R, K", "CITY, K, X, K", "CITY, R"};
  for (const char* list : columns) {
    for (const TOptimizeMethod method : {TOptimizeMethod::omSetFilter, TOptimizeMethod::omNone}) {
      const std::string select = std::string("SELECT ") + list + " FROM t WHERE ";
      const std::vector<std::string> computed = rows(select + "K + 0 = 6", method);
      EXPECT_FALSE(computed.empty());
      EXPECT_EQ(rows(select + "K = 6", method), computed) << list;
    }
  }
}

TEST_F(WhereFromTags, ReadsTheRecordsOfTheKeysOnly) {
  int read = 0;
  const std::vector<std::string> tromso = rows("SELECT R FROM t WHERE CITY = 'Tromsø'", TOptimizeMethod::omSetFilter,
                                               false, &read);
  EXPECT_EQ(read, static_cast<int>(tromso.size()));
  rows("SELECT R FROM t WHERE CITY = 'Tromsø' OR K = 1", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_LT(read, kRecords / 4);
  rows("SELECT R FROM t WHERE CITY = 'Tromsø' OR K = 1.5 OR K = -0.5", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, static_cast<int>(tromso.size())) << "a whole number equals no fraction";
  rows("SELECT R FROM t WHERE CITY = 'Tromsø' OR R > 1", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, kRecords - 6) << "past the budget: the scan";
  const std::vector<std::string> most = rows("SELECT R FROM t WHERE R >= 51", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, static_cast<int>(most.size())) << "a filter's set would look at every record first";
  rows("SELECT R FROM t WHERE CITY = 'Tromsø' OR R <> 1", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, kRecords - 6) << "any record may pass: the scan";
  rows("SELECT R FROM t WHERE R IN (SELECT K FROM t WHERE CITY = 'Gone')", TOptimizeMethod::omSetFilter, false,
       &read);
  EXPECT_EQ(read, 0) << "IN over no rows";
  rows("SELECT R FROM t WHERE R BETWEEN 100 AND 120", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, 20) << "one range of the bounds (record 100 is deleted)";
  rows("SELECT R FROM t WHERE R > 100 AND R < 120 OR R > 390", TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, 29) << "a bound the value is beyond leaves the value's records out";
  rows("SELECT R FROM t WHERE CITY = 'Tromsø'", TOptimizeMethod::omNone, false, &read);
  EXPECT_EQ(read, kRecords - 6);
  // Keys of more than half the records cost less than a scan.
  const std::vector<std::string> many = rows(
      "SELECT R FROM t WHERE CITY = 'Bergen' OR CITY = 'Oslo' OR CITY = 'OSLO' OR CITY = 'oslo'",
      TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_GT(many.size(), static_cast<std::size_t>(kRecords / 2));
  EXPECT_EQ(read, static_cast<int>(many.size()));
  rows("SELECT R FROM t WHERE CITY = 'Bergen' OR CITY = 'Oslo' OR CITY = 'OSLO' OR CITY = 'oslo' OR CITY = 'Os' "
       "OR CITY = ''",
       TOptimizeMethod::omSetFilter, false, &read);
  EXPECT_EQ(read, kRecords - 6) << "past the budget: the scan";
}

TEST_F(WhereFromTags, UpdatesAndDeletesTheRecordsTheWhereNames) {
  const std::string where = " WHERE CITY = 'Tromsø' OR K = 3 OR R BETWEEN 200 AND 205 OR 'Oslo' = CITY";
  const std::vector<std::string> chosen = rows("SELECT R FROM t" + where, TOptimizeMethod::omNone);
  const std::vector<std::string> before = rows("SELECT R, X FROM t", TOptimizeMethod::omNone);
  const auto exec = [&](const std::string& text) {
    sql::TCorvaneQandor q;
    q.SetDataList(&list_);
    q.Loaded();
    int read = 0;
    q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) { ++read; };
    q.SetSQL(text);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected, static_cast<int>(chosen.size())) << text;
    return read;
  };
  EXPECT_EQ(exec("UPDATE t SET X = X + 100" + where), static_cast<int>(chosen.size())) << "the candidates alone";
  std::vector<std::string> expected;
  for (const std::string& row : before) {
    const std::string r = row.substr(0, row.find('/'));
    double x = std::stod(row.substr(row.find('/') + 1));
    if (std::find(chosen.begin(), chosen.end(), r) != chosen.end()) x += 100;
    char text[32];
    std::snprintf(text, sizeof text, "%s/%g", r.c_str(), x);
    expected.push_back(text);
  }
  EXPECT_EQ(rows("SELECT R, X FROM t", TOptimizeMethod::omNone), expected);
  EXPECT_EQ(exec("DELETE FROM t" + where), static_cast<int>(chosen.size()));
  EXPECT_TRUE(rows("SELECT R FROM t" + where, TOptimizeMethod::omNone).empty());
  EXPECT_EQ(rows("SELECT R FROM t", TOptimizeMethod::omNone).size(), before.size() - chosen.size());
}

TEST_F(WhereFromTags, SeesWhatAnotherUserChanged) {
  engine::TCorvaneDataSet other;  // another user of the shared table and its tags
  other.SetDatabaseName(dir_.path().string());
  other.SetTableName("t.dbf");
  other.SetTranslateASCII(false);
  platform::TStringList indexes;
  indexes.Add("t.cdx");
  other.SetIndexFiles(indexes);
  other.Open();
  const std::string text = "SELECT R, CITY FROM t WHERE CITY = 'Tromsø'";
  int appended = kRecords;
  for (const bool cache : {true, false}) {
    list_.Items(0).DataSet().SetDBFCache(cache);
    // A run leaves what it read in the table's record cache.
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), rows(text, TOptimizeMethod::omNone));
    EXPECT_FALSE(rows(text, TOptimizeMethod::omSetFilter).empty());
    other.SetRecNo(2);
    other.Edit();
    other.FieldByName("CITY").SetAsString(cache ? "Tromsø" : "Bergen");
    other.Post();
    other.Append();
    other.FieldByName("CITY").SetAsString("Tromsø");
    other.FieldByName("R").SetAsInteger(++appended);
    other.Post();
    const std::vector<std::string> planned = rows(text, TOptimizeMethod::omSetFilter);
    const std::vector<std::string> scanned = rows(text, TOptimizeMethod::omNone);
    EXPECT_EQ(planned, scanned) << "cache " << cache;
    EXPECT_EQ(scanned.back(), std::to_string(appended) + "/Tromsø");
    EXPECT_EQ(list_.Items(0).DataSet().DBFHandle()->CacheRead, cache);
  }
}

}  // namespace
