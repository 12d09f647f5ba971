// UPDATE, DELETE, INSERT and SELECT ... INTO over a DBF table opened as a
// table dataset: the records the file holds afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "sql/query/qandor.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;

class DmlOverTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDBFFromList(dir_.file("stock.dbf"), "", gsDBFTypes::FoxPro2,
                      {"NAME;C;8;0", "N;N;6;0", "PRICE;N;8;2", "NOTE;M;10;0"});
    table_.SetDatabaseName(dir_.path().string());
    table_.SetTableName("stock");
    table_.Open();
    const char* names[] = {"bolt", "nut", "screw", "washer"};
    for (int i = 0; i < 4; ++i) {
      table_.Append();
      table_.FieldByName("NAME").SetAsString(names[i]);
      table_.FieldByName("N").SetAsInteger((i + 1) * 10);
      table_.FieldByName("PRICE").SetAsFloat(0.25 * (i + 1));
      table_.FieldByName("NOTE").SetAsString(std::string("note on ") + names[i]);
      table_.Post();
    }
    q_.AddDataSet(&table_, "stock");
  }
  void TearDown() override {
    if (q_.Active()) q_.Close();
    if (table_.Active()) table_.Close();
  }
  void exec(const std::string& sql) {
    q_.SetSQL(sql);
    q_.ExecSQL();
  }
  // NAME:N per record in the dataset's current order.
  std::string walk() {
    std::string out;
    for (table_.First(); !table_.Eof(); table_.Next()) {
      out += table_.FieldByName("NAME").AsString() + ":" +
             (table_.FieldByName("N").IsNull() ? "null" : table_.FieldByName("N").AsString()) + ";";
    }
    return out;
  }

  testing_support::TempDir dir_;
  TCorvaneDataSet table_;
  sql::TQandor q_;
};

// The rows change after the scan: a changed key that moves its record in
// the controlling index is neither met again nor makes the scan skip one.
TEST_F(DmlOverTable, UpdateOfTheControllingKeyChangesEachRowOnce) {
  table_.IndexOn("stock.cdx", "BYN", "N", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
  table_.Index("stock.cdx", "BYN");
  exec("UPDATE stock SET N = N + 15");
  EXPECT_EQ(q_.RowsAffected, 4);
  EXPECT_EQ(walk(), "bolt:25;nut:35;screw:45;washer:55;");
  exec("UPDATE stock SET N = 100 - N WHERE N > 30");
  EXPECT_EQ(q_.RowsAffected, 3);
  EXPECT_EQ(walk(), "bolt:25;washer:45;screw:55;nut:65;");
}

TEST_F(DmlOverTable, NullWritesABlankFieldAndDeleteMarksRecords) {
  exec("UPDATE stock SET N = NULL, PRICE = NULL, NOTE = NULL WHERE NAME = 'nut'");
  exec("DELETE FROM stock WHERE N > 25");
  EXPECT_EQ(q_.RowsAffected, 2);
  exec("INSERT INTO stock (NAME, N, NOTE) VALUES ('rivet', 7, 'new note')");
  // A blank number reads as 0 through the table dataset.
  EXPECT_EQ(walk(), "bolt:10;nut:0;rivet:7;");
  table_.First();
  table_.Next();
  EXPECT_TRUE(table_.FieldByName("NOTE").IsNull());
  table_.Next();
  EXPECT_EQ(table_.FieldByName("NOTE").AsString(), "new note");
  table_.Close();
  // The record of "nut" holds blanks where its numbers and memo block were.
  const std::string file = testing_support::read_file(dir_.file("stock.dbf"));
  const std::size_t at = file.find("nut     ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(file.substr(at - 1, 1 + 8 + 6 + 8 + 10), " nut" + std::string(5 + 6 + 8 + 10, ' '));
}

// A deleted record that stays visible is not met again (the scan ran on it
// forever), and the rows deleted are those the WHERE chose before any was.
TEST_F(DmlOverTable, DeleteWithDeletedRecordsShownEnds) {
  table_.SetUseDeleted(true);
  exec("DELETE FROM stock WHERE N > 15");
  EXPECT_EQ(q_.RowsAffected, 3);
  std::string marks;
  for (table_.First(); !table_.Eof(); table_.Next()) marks += table_.IsDeleted() ? "*" : "-";
  EXPECT_EQ(marks, "-***");
}

TEST_F(DmlOverTable, InsertAndSelectIntoCopyRecordsWithTheirMemos) {
  exec("INSERT INTO stock (NAME, N, NOTE) (SELECT NAME, N + 1, NOTE FROM stock WHERE N < 30)");
  q_.SetSQL("SELECT NAME, N * 2 AS N, PRICE, NOTE FROM stock WHERE NAME = 'washer' INTO stock FOR APPEND");
  q_.Open();
  q_.Close();
  EXPECT_EQ(walk(), "bolt:10;nut:20;screw:30;washer:40;bolt:11;nut:21;washer:80;");
  std::string notes;
  for (table_.First(); !table_.Eof(); table_.Next()) notes += table_.FieldByName("NOTE").AsString() + ";";
  EXPECT_EQ(notes,
            "note on bolt;note on nut;note on screw;note on washer;note on bolt;note on nut;note on washer;");
}

}  // namespace
