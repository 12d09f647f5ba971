// The query dataset over a DBF table opened as a table dataset: the same
// statement, fields, bookmarks and edits as over in-memory tables, and the
// table file left as it was.
#include <gtest/gtest.h>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "sql/query/qandor.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::TFieldType;
using platform::Variant;

class QandorOverTable : public ::testing::Test {
 protected:
  void SetUp() override {
    table_testing::write_table(dir_.file("people.dbf"), 0x03, {{"NAME", 'C', 10}, {"BORN", 'D', 8}, {"AMT", 'N', 6, 2}},
                               {"Smith     19800101 10.50", "Adams             20.00", "Brown     19991231 30.25",
                                "Clark     20240229  5.00"});
    before_ = testing_support::read_file(dir_.file("people.dbf"));
    table_.SetDatabaseName(dir_.path().string());
    table_.SetTableName("people");
    table_.Open();
    q_.AddDataSet(&table_, "people");
  }
  void TearDown() override {
    if (q_.Active()) q_.Close();
    if (table_.Active()) table_.Close();
  }

  testing_support::TempDir dir_;
  std::string before_;
  engine::TCorvaneDataSet table_;
  sql::TQandor q_;
};

TEST_F(QandorOverTable, SelectsBrowsesAndEditsWithoutTouchingTheTable) {
  q_.SetSQL("SELECT NAME, BORN, AMT FROM people WHERE AMT > 6 ORDER BY NAME");
  q_.Open();
  EXPECT_EQ(q_.RecordCount(), 3);
  EXPECT_EQ(q_.FieldByName("NAME").DataType(), TFieldType::ftWideString);
  EXPECT_EQ(q_.FieldByName("BORN").DataType(), TFieldType::ftDate);
  EXPECT_EQ(q_.FieldByName("AMT").DataType(), table_.FieldByName("AMT").DataType());
  std::string seen;
  for (q_.First(); !q_.Eof(); q_.Next()) {
    seen += q_.FieldByName("NAME").AsString() + "/" +
            (q_.FieldByName("BORN").IsNull() ? "null" : q_.FieldByName("BORN").AsString()) + "/" +
            q_.FieldByName("AMT").AsString() + ";";
  }
  EXPECT_EQ(seen, "Adams/null/20;Brown/12/31/1999/30.25;Smith/01/01/1980/10.5;");

  ASSERT_TRUE(q_.Locate("NAME", Variant("brown"), {platform::TLocateOption::loCaseInsensitive}));
  const platform::TBookmark brown = q_.GetBookmark();
  q_.Edit();
  q_.FieldByName("AMT").SetAsFloat(99);
  q_.Post();
  q_.First();
  q_.GotoBookmark(brown);
  EXPECT_EQ(q_.FieldByName("AMT").AsFloat(), 99.0);
  q_.Close();
  table_.Close();
  EXPECT_EQ(testing_support::read_file(dir_.file("people.dbf")), before_);
}

TEST_F(QandorOverTable, SourceBookmarkLeadsBackToTheTableRecord) {
  q_.SetSQL("SELECT NAME FROM people WHERE BORN >= #1/1/1990#");
  q_.Open();
  q_.Last();
  EXPECT_EQ(q_.FieldByName("NAME").AsString(), "Clark");
  table_.First();
  table_.GotoBookmark(q_.SourceBookmark());
  EXPECT_EQ(table_.FieldByName("NAME").AsString(), "Clark");
  EXPECT_EQ(table_.FieldByName("AMT").AsFloat(), 5.0);
}

// Memos of two joined tables, each read from its own record: the second
// table's record is found by its number, the first's by its bookmark.
TEST(QandorOverTables, JoinedMemosComeFromTheirOwnRecords) {
  testing_support::TempDir dir;
  engine::CreateDBFFromList(dir.file("a.dbf"), "", engine::gsDBFTypes::DBaseIII, {"ID;N;3;0", "MA;M;10;0"});
  engine::CreateDBFFromList(dir.file("b.dbf"), "", engine::gsDBFTypes::DBaseIII, {"K;N;3;0", "MB;M;10;0"});
  engine::TCorvaneDataSet a, b;
  const std::vector<std::pair<engine::TCorvaneDataSet*, std::string>> tables{{&a, "a"}, {&b, "b"}};
  for (const auto& [table, name] : tables) {
    table->SetDatabaseName(dir.path().string());
    table->SetTableName(name);
    table->Open();
  }
  for (int id : {1, 2, 3}) {
    a.Append();
    a.FieldByName("ID").SetAsInteger(id);
    a.FieldByName("MA").SetAsString("a" + std::to_string(id));
    a.Post();
    b.Append();
    b.FieldByName("K").SetAsInteger(4 - id);
    b.FieldByName("MB").SetAsString("b" + std::to_string(4 - id));
    b.Post();
  }
  sql::TQandor q;
  q.AddDataSet(&a, "a");
  q.AddDataSet(&b, "b");
  q.SetSQL("SELECT ID, MA, MB FROM a, b WHERE a.ID = b.K");
  q.Open();
  std::string seen;
  for (q.First(); !q.Eof(); q.Next()) {
    seen += q.FieldByName("MA").AsString() + "/" + q.FieldByName("MB").AsString() + ";";
  }
  EXPECT_EQ(seen, "a1/b1;a2/b2;a3/b3;");
  // A filtered table shows its records in no numbered sequence, yet its
  // record numbers still name them.
  b.SetFilter("K > 1");
  b.SetFiltered(true);
  q.Close();
  q.Open();
  seen.clear();
  for (q.First(); !q.Eof(); q.Next()) seen += q.FieldByName("MB").AsString() + ";";
  EXPECT_EQ(seen, "b2;b3;");
  q.Close();
  a.Close();
  b.Close();
}

// A joined table without blobs is read into memory once and its records
// shown from there: the joined rows are the table's, and the table's cursor
// is where it was before the run.
TEST_F(QandorOverTable, JoinedTableRowsComeFromItsRecords) {
  table_testing::write_table(dir_.file("rates.dbf"), 0x03, {{"WHO", 'C', 10}, {"RATE", 'N', 4, 1}},
                             {"Brown      1.5", "Smith      2.0", "Nobody     9.9", "Smith      3.5"});
  engine::TCorvaneDataSet rates;
  rates.SetDatabaseName(dir_.path().string());
  rates.SetTableName("rates");
  rates.Open();
  rates.Next();
  q_.AddDataSet(&rates, "rates");
  q_.SetSQL("SELECT NAME, RATE FROM people LEFT JOIN rates ON people.NAME = rates.WHO ORDER BY NAME, RATE");
  q_.Open();
  std::string seen;
  for (q_.First(); !q_.Eof(); q_.Next()) {
    seen += q_.FieldByName("NAME").AsString() + "/" +
            (q_.FieldByName("RATE").IsNull() ? "null" : q_.FieldByName("RATE").AsString()) + ";";
  }
  EXPECT_EQ(seen, "Adams/null;Brown/1.5;Clark/null;Smith/2;Smith/3.5;");
  EXPECT_EQ(rates.FieldByName("WHO").AsString(), "Smith");
  rates.Next();
  EXPECT_EQ(rates.FieldByName("WHO").AsString(), "Nobody");
  q_.Close();
  rates.Close();
}

}  // namespace
