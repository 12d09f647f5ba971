// SQL over a folder of tables from start to end: CREATE TABLE, INSERT,
// SELECT on indexed and unindexed fields, UPDATE, DELETE, CREATE INDEX,
// DROP INDEX and DROP TABLE through the table query; the files afterwards
// read in python3-dbfread, their index files holding every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "engine/dataset/corvane_dataset.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

const char* kDump = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp437')
for kind, records in (('L', t), ('D', t.deleted)):
    for r in records:
        print(kind, r['ID'], r['NAME'], r['CITY'], r['QTY'], sep='|')
)";

class TablesEndToEnd : public ::testing::Test {
 protected:
  void exec(const std::string& text) {
    sql::TCorvaneQandor q;
    q.SetDataList(&list_);
    q.Loaded();
    q.SetSQL(text);
    q.ExecSQL();
  }

  std::vector<std::string> select(const std::string& text, sql::TOptimizeMethod method) {
    sql::TCorvaneQandor q;
    q.SetDataList(&list_);
    q.Loaded();
    q.WhereOptimizeMethod = method;
    q.SetSQL(text);
    q.Open();
    std::vector<std::string> rows;
    for (q.First(); !q.Eof(); q.Next()) rows.push_back(q.Fields()[0].AsString());
    q.Close();
    return rows;
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

TEST_F(TablesEndToEnd, StatementsLeaveFilesOtherReadersAgreeWith) {
  // A bare table name is a file of the list's folder: the first table is
  // named by its path.
  exec("CREATE TABLE \"" + dir_.file("orders.dbf") +
       "\" (ID INTEGER, NAME CHAR(12), CITY CHAR(10), QTY SMALLINT, PRIMARY KEY (ID))");
  ASSERT_EQ(list_.Count(), 1);
  exec("INSERT INTO orders (ID, NAME, CITY, QTY) VALUES (1, 'SMITH', 'Oslo', 5)"
       " INSERT INTO orders (ID, NAME, CITY, QTY) VALUES (2, 'SMITHSON', 'Bergen', 7)"
       " INSERT INTO orders (ID, NAME, CITY, QTY) VALUES (3, 'ADAMS', 'Oslo', 1)"
       " INSERT INTO orders (ID, NAME, CITY, QTY) VALUES (4, 'SMIT', 'Molde', 9)"
       " INSERT INTO orders (ID, NAME, CITY, QTY) VALUES (5, 'BROWN', 'Oslo', 2)");
  exec("CREATE INDEX BYNAME ON \"orders\" (NAME)");

  // The same rows with the tags lending ranges and without.
  for (const char* where : {"NAME > 'SMITH'", "NAME <= 'SMIT'", "ID BETWEEN 2 AND 4", "CITY = 'Oslo'",
                            "NAME >= 'B' AND CITY = 'Oslo'"}) {
    const std::string text = std::string("SELECT NAME FROM orders WHERE ") + where + " ORDER BY NAME";
    EXPECT_EQ(select(text, sql::TOptimizeMethod::omSetRange), select(text, sql::TOptimizeMethod::omNone)) << where;
  }
  EXPECT_EQ(select("SELECT NAME FROM orders WHERE NAME > 'SMITH'", sql::TOptimizeMethod::omSetRange),
            (std::vector<std::string>{"SMITHSON"}));

  exec("UPDATE orders SET NAME = 'ZED', QTY = QTY + 10 WHERE CITY = 'Molde'");
  exec("DELETE FROM orders WHERE NAME = 'ADAMS'");
  exec("CREATE INDEX BYCITY ON \"orders\" (CITY)");
  exec("DROP INDEX \"orders\" BYCITY");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("BYCITY.NTX")));
  list_.CloseDataSets();

  const auto dump = testing_support::run_python(kDump, {dir_.file("orders.dbf")});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(dump.out,
            "L|1|SMITH|Oslo|5\n"
            "L|2|SMITHSON|Bergen|7\n"
            "L|4|ZED|Molde|19\n"
            "L|5|BROWN|Oslo|2\n"
            "D|3|ADAMS|Oslo|1\n");

  // Both index files took every change: live records only (their FOR
  // condition), in the order of their keys. (Perl's reader knows no NTX
  // file with a FOR condition, so our own walk reads them.)
  const auto walk = [&](const char* index_file, const char* tag) {
    engine::TCorvaneDataSet table;
    table.SetDatabaseName(dir_.path().string());
    table.SetTableName("orders.dbf");
    platform::TStringList files;
    files.Add(index_file);
    table.SetIndexFiles(files);
    table.SetUseDeleted(true);
    table.Open();
    table.SetIndexName(tag);
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(static_cast<int>(table.FieldByName("ID").AsInteger()));
    return ids;
  };
  EXPECT_EQ(walk("BYNAME.NTX", "BYNAME"), (std::vector<int>{5, 1, 2, 4}));
  EXPECT_EQ(walk("orders.NTX", "orders"), (std::vector<int>{1, 2, 4, 5}));

  exec("DROP TABLE \"orders\"");
  EXPECT_EQ(list_.Count(), 0);
  for (const char* file : {"orders.dbf", "orders.NTX", "BYNAME.NTX"})
    EXPECT_FALSE(std::filesystem::exists(dir_.file(file))) << file;
}

}  // namespace
