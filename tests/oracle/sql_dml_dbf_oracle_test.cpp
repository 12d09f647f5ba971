// INSERT, UPDATE, DELETE and SELECT ... INTO run over a DBF table through
// the query dataset, the changed file read back in python3-dbfread: the
// values the statements wrote, NULL as a blank field, deleted records
// marked, memos copied.
#include <gtest/gtest.h>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "sql/query/qandor.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;

// Live records in file order, then deleted ones.
const char* kDump = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict')
for kind, records in (('L', t), ('D', t.deleted)):
    for r in records:
        born = r['BORN'].isoformat() if r['BORN'] else r['BORN']
        print(kind, r['NAME'], r['QTY'], r['PRICE'], born, r['OK'], repr(r['NOTE']), sep='|')
)";

TEST(SqlChangesOnDbf, ReadBackInDbfread) {
  testing_support::TempDir dir;
  CreateDBFFromList(dir.file("items.dbf"), "", gsDBFTypes::DBaseIII,
                    {"NAME;C;10;0", "QTY;N;6;0", "PRICE;N;9;2", "BORN;D;8;0", "OK;L;1;0", "NOTE;M;10;0"});
  TCorvaneDataSet table;
  table.SetDatabaseName(dir.path().string());
  table.SetTableName("items");
  table.Open();
  sql::TQandor q;
  q.AddDataSet(&table, "items");
  const auto exec = [&](const std::string& text) {
    q.SetSQL(text);
    q.ExecSQL();
  };
  exec("INSERT INTO items (NAME, QTY, PRICE, BORN, OK, NOTE) VALUES ('Zoë', 3, 2.5, #12/31/1999#, TRUE, 'first')"
       " INSERT INTO items (NAME, QTY, PRICE) VALUES ('Bob', 10, 0.75)"
       " INSERT INTO items (NAME, QTY, NOTE) VALUES ('Cléo', 7, 'third')");
  exec("UPDATE items SET QTY = QTY * 100, PRICE = NULL, OK = FALSE, NOTE = 'changed' WHERE NAME = 'Bob'");
  exec("UPDATE items SET BORN = NULL, NOTE = NULL, QTY = NULL WHERE QTY = 3");
  exec("INSERT INTO items (NAME, QTY, NOTE) (SELECT NAME, QTY + 1, NOTE FROM items WHERE QTY = 7)");
  exec("DELETE FROM items WHERE NAME = 'Cléo' AND QTY = 7");
  q.SetSQL("SELECT NAME, PRICE * 4 AS PRICE, NOTE FROM items WHERE QTY > 100 INTO items FOR APPEND");
  q.Open();
  q.Close();
  table.Close();

  const auto result = testing_support::run_python(kDump, {dir.file("items.dbf")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // A field a statement leaves alone keeps the new record's default (0
  // for numbers); one it sets to NULL is blank. A blank number reads as 0
  // through the table dataset (PRICE * 4 of the last record).
  EXPECT_EQ(result.out,
            "L|Zoë|None|2.5|None|True|None\n"
            "L|Bob|1000|None|None|False|'changed'\n"
            "L|Cléo|8|0.0|None|None|'third'\n"
            "L|Bob|0|0.0|None|None|'changed'\n"
            "D|Cléo|7|0.0|None|None|'third'\n");
}

}  // namespace
