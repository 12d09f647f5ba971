// The DBF folder connection over real tables made in a temporary folder:
// connecting and the table list, columns of every field type, indexes,
// tables read a page at a time, queries and commands, the overwrite
// question, and the definition text.
#include "app/Core/dbf_connect_properties.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/skinned_dialog.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "platform/database_error.h"
#include "platform/dataset.h"
#include "platform/exception.h"
#include "platform/string_list.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/app/screenshot.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using engine::gsDBFTypes;
using engine::TCorvaneDataSet;
using testing_support::error_of;
using testing_support::TempDir;

// Copies the list into a vector, so that EXPECT_EQ can compare it whole and print both sides on
// failure.
std::vector<std::string> names_of(const platform::TStringList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

// The values of one field over every record of `ds`, from First, joined by ";".
std::string walk(platform::TDataSet& ds, const std::string& field) {
  std::string out;
  // First rewinds, so one dataset can be walked repeatedly; afterwards it stands at Eof. A dataset
  // without records gives an empty text.
  for (ds.First(); !ds.Eof(); ds.Next()) out += ds.FieldByName(field).AsString() + ";";
  return out;
}

// Builds the text that walk returns for a run of IDs, both ends included: ids(1, 4, {3}) gives
// "1;2;4;".
std::string ids(int from, int to, const std::vector<int>& skipped = {}) {
  std::string out;
  for (int id = from; id <= to; ++id)
    if (std::find(skipped.begin(), skipped.end(), id) == skipped.end())
      out += std::to_string(id) + ";";
  return out;
}

// A table made by the engine: `fields` as "NAME;T;LEN;DEC", one record per
// row of texts, the records numbered in `deleted` marked deleted.
void make_table(const std::string& path, gsDBFTypes type, const std::vector<std::string>& fields,
                const std::vector<std::vector<std::string>>& rows,
                const std::vector<int>& deleted = {}) {
  // The engine creates an empty table here; the rows then go in through a dataset that takes the
  // folder as its database and the file name as its table.
  engine::CreateDBFFromList(path, "", type, fields);
  TCorvaneDataSet ds;
  ds.SetDatabaseName(fs::path(path).parent_path().string());
  ds.SetTableName(fs::path(path).filename().string());
  ds.Open();
  for (const auto& row : rows) {
    ds.Append();
    // Values are assigned by position, so a row must not have more texts than the table has
    // fields.
    for (size_t i = 0; i < row.size(); ++i) ds.Fields()[static_cast<int>(i)].SetAsString(row[i]);
    ds.Post();
  }
  // Deleting marks a record and does not renumber the ones after it, so {3, 7} means the third and
  // seventh rows as they were appended.
  for (const int recno : deleted) {
    ds.SetRecNo(recno);
    ds.Delete();
  }
  ds.Close();
}

// Builds a tag into an index file of the table.
void make_tag(const std::string& table, const std::string& file, const std::string& tag,
              const std::string& key, bool unique, bool ascending) {
  // The table must exist and be closed by its maker, as make_table leaves it. A second call with
  // the same index file adds a tag to it, which is how CUSTOMER.mdx comes to hold two.
  TCorvaneDataSet ds;
  ds.SetDatabaseName(fs::path(table).parent_path().string());
  ds.SetTableName(fs::path(table).filename().string());
  ds.Open();
  ds.IndexOn(file, tag, key, "",
             unique ? engine::TgsIndexUnique::Unique : engine::TgsIndexUnique::Duplicates,
             ascending ? engine::TgsSortStatus::Ascending : engine::TgsSortStatus::Descending);
  ds.Close();
}

// A folder with the table of the definition-text example, CUSTOMER (25
// customers, the 3rd and 7th deleted, a production index of two tags), a
// FoxPro table with a compound index, a table of every binary field type and
// one of memo and picture fields.
class DbfConnection : public ::testing::Test {
 protected:
  // All files are made before anything connects, because Connect reads the folder once. Connecting
  // is left to the tests, so that they can also look at the state before it.
  void SetUp() override {
    std::vector<std::vector<std::string>> customers;
    // IDs run with the record numbers, so deleting records 3 and 7 removes the customers with just
    // those IDs.
    for (int id = 1; id <= 25; ++id) customers.push_back({std::to_string(id), "Name " + std::to_string(id)});
    make_table(dir_.file("CUSTOMER.dbf"), gsDBFTypes::DBaseIV, {"ID;N;10;0", "NAME;C;30;0"},
               customers, {3, 7});
    make_tag(dir_.file("CUSTOMER.dbf"), "CUSTOMER.mdx", "NAME", "NAME", false, true);
    // The tag is called IDD while its key is ID, so a test can tell the tag's name from the field
    // it sorts by.
    make_tag(dir_.file("CUSTOMER.dbf"), "CUSTOMER.mdx", "IDD", "ID", true, false);
    // Customer 2 has two orders and customer 5 has one, which the join, grouping and subquery
    // tests rely on.
    make_table(dir_.file("orders.dbf"), gsDBFTypes::FoxPro2, {"NO;N;6;0", "CUST;N;10;0"},
               {{"1", "2"}, {"2", "2"}, {"3", "5"}});
    make_tag(dir_.file("orders.dbf"), "orders.cdx", "CUST", "CUST", false, true);
    // This table has no rows, as the tests look at its columns alone. CH is longer than 255, more
    // than a single length byte can hold.
    table_testing::write_table(dir_.file("typed.dbf"), 0x30,
                               {{"CH", 'C', 300},
                                {"D", 'D', 8},
                                {"F", 'F', 10, 2},
                                {"I", 'I', 4},
                                {"L", 'L', 1},
                                {"N", 'N', 10},
                                {"T", 'T', 8},
                                {"Y", 'Y', 8, 4},
                                {"B", 'B', 8},
                                {"_NULLFLAGS", '0', 1}},
                               {});
    make_table(dir_.file("memos.dbf"), gsDBFTypes::FoxPro2, {"NOTES;M;10;0", "PIC;G;10;0"}, {});
    props_.SetServer(dir_.path().string());
    // Tests that expect the question set their own answer.
    props_.OnConfirmOverwrite = [](const std::string& file) -> bool {
      // A question that a test did not expect fails that test, and the answer false keeps the
      // table from being replaced.
      ADD_FAILURE() << "asked to overwrite " << file;
      return false;
    };
  }
  void TearDown() override { props_.Disconnect(); }

  std::vector<std::string> table_names() {
    platform::TStringList names;
    props_.GetTableNames(names);
    return names_of(names);
  }
  std::string query_text(const std::string& sql, const std::string& field) {
    // OpenSQL returns null for a command. The marker keeps that apart from a query that found no
    // records, which gives an empty text.
    std::unique_ptr<platform::TDataSet> ds = props_.OpenSQL(sql);
    if (!ds) return "<no rows>";
    return walk(*ds, field);
  }

  // Members are destroyed in reverse order, so the connection goes before the folder whose files
  // it may hold open. Keep dir_ declared first.
  TempDir dir_;
  TDBFConnectProperties props_;
};

TEST_F(DbfConnection, ConnectingListsTheFolderTablesSortedWithTheirIndexFiles) {
  EXPECT_FALSE(props_.Connected());
  // Asking for tables while not connected is allowed and gives an empty list, not an error.
  EXPECT_TRUE(table_names().empty());
  props_.Connect("");
  EXPECT_TRUE(props_.Connected());
  EXPECT_EQ(table_names(), (std::vector<std::string>{"CUSTOMER", "memos", "orders", "typed"}));
  const sql::TDataList& list = props_.DataList();
  ASSERT_EQ(list.Count(), 4);
  // The entries stand in the order of the sorted names, so 0 is CUSTOMER, 2 is orders and 3 is
  // typed.
  EXPECT_EQ(list.Items(0).FileName, dir_.file("CUSTOMER.dbf"));
  EXPECT_EQ(names_of(list.Items(0).IndexFiles), std::vector<std::string>{dir_.file("CUSTOMER.mdx")});
  EXPECT_EQ(names_of(list.Items(2).IndexFiles), std::vector<std::string>{dir_.file("orders.cdx")});
  EXPECT_EQ(list.Items(3).IndexFiles.Count(), 0);
  // Connecting again changes nothing; after a disconnect the folder is read anew.
  fs::copy_file(dir_.file("orders.dbf"), dir_.file("Backorders.DBF"));
  props_.Connect("");
  // Still four: Backorders.DBF was copied in after the folder had been read.
  EXPECT_EQ(table_names().size(), 4u);
  props_.Disconnect();
  EXPECT_FALSE(props_.Connected());
  EXPECT_TRUE(table_names().empty());
  props_.Connect("");
  EXPECT_EQ(table_names(),
            (std::vector<std::string>{"Backorders", "CUSTOMER", "memos", "orders", "typed"}));
}

TEST(DbfConnectionFolder, NamesOfAnyCaseAndTheMdxBeforeTheCdx) {
  TempDir dir;
  // Several names differ in case alone, such as c.mDx and C.mdx, so the test needs a file system
  // that keeps them apart. The last two table-like names, d.dbf.bak and e.mdx, must not become
  // tables.
  for (const char* name : {"b.dbf", "a.DBF", "A.MDX", "b.cdx", "B.MDX", "c.Dbf", "notes.txt",
                           "d.dbf.bak", "e.mdx", "c.mDx", "C.mdx", "c.Cdx", "c.cdx"})
    testing_support::write_file(dir.file(name), "");
  // A folder with a table's extension must not be listed, and neither must the table inside it,
  // which leaves a, b and c.
  fs::create_directory(dir.file("sub.dbf"));
  testing_support::write_file(dir.file("sub.dbf/f.dbf"), "");
  TDBFConnectProperties props;
  props.SetServer(dir.path().string());
  props.Connect("");
  const sql::TDataList& list = props.DataList();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0).Alias, "a");
  EXPECT_EQ(names_of(list.Items(0).IndexFiles), std::vector<std::string>{dir.file("A.MDX")});
  EXPECT_EQ(list.Items(1).Alias, "b");
  EXPECT_EQ(names_of(list.Items(1).IndexFiles),
            (std::vector<std::string>{dir.file("B.MDX"), dir.file("b.cdx")}));
  // For c.mdx no file has that exact spelling, so C.mdx wins over c.mDx, as 'C' sorts before 'c'.
  // For the other index c.cdx matches exactly and wins, although c.Cdx is smaller in byte order.
  EXPECT_EQ(list.Items(2).Alias, "c");
  // The name spelled as asked first, else the smallest in byte order, as
  // the table engine finds companion files.
  EXPECT_EQ(names_of(list.Items(2).IndexFiles),
            (std::vector<std::string>{dir.file("C.mdx"), dir.file("c.cdx")}));
}

TEST(DbfConnectionFolder, AnEmptyFolderConnectsAndAMissingOneIsAnError) {
  TempDir dir;
  TDBFConnectProperties props;
  props.SetServer(dir.path().string());
  props.Connect("");
  EXPECT_TRUE(props.Connected());
  EXPECT_EQ(props.DataList().Count(), 0);
  // Its first table is made in it (not in the working folder).
  props.ExecSQL("CREATE TABLE \"first\" (A integer)");
  EXPECT_TRUE(fs::exists(dir.file("first.dbf")));
  // The new table is listed without connecting again, so creating it has to update the list of the
  // open connection.
  platform::TStringList names;
  props.GetTableNames(names);
  EXPECT_EQ(names_of(names), std::vector<std::string>{"first"});

  // A failed Connect must leave the object unconnected, and its message carries the full path.
  TDBFConnectProperties missing;
  missing.SetServer(dir.file("gone"));
  EXPECT_EQ(error_of<platform::EDatabaseError>([&] { missing.Connect(""); }),
            "Cannot find folder " + dir.file("gone"));
  EXPECT_FALSE(missing.Connected());
  // With no server set the message is a different one, so the missing setting is not reported as a
  // folder that cannot be found.
  TDBFConnectProperties unnamed;
  EXPECT_EQ(error_of<platform::EDatabaseError>([&] { unnamed.Connect(""); }),
            "No folder is given for the database");
}

TEST_F(DbfConnection, ColumnsOfEveryFieldType) {
  props_.Connect("");
  struct Expected {
    std::string field, datatype;
  };
  const std::vector<Expected> typed = {
      {"CH", "char(300)"}, {"D", "date"},           {"F", "float(10,2)"},
      {"I", "integer"},    {"L", "boolean"},        {"N", "numeric(10,0)"},
      {"T", "datetime"},   {"Y", "currency"},       {"B", "blob"},
      {"_NULLFLAGS", "{unknown}"}};
  const std::unique_ptr<TDBColumnList> columns = props_.GetColumns("typed");
  // An ASSERT, because the loop below uses the column index on the expected list and would run
  // past its end if there were more columns.
  ASSERT_EQ(columns->Count(), static_cast<int>(typed.size()));
  for (int i = 0; i < columns->Count(); ++i) {
    const TDBColumn& column = *columns->Items(i);
    EXPECT_EQ(column.Field, typed[static_cast<size_t>(i)].field);
    EXPECT_EQ(column.Datatype, typed[static_cast<size_t>(i)].datatype);
    EXPECT_FALSE(column.IsKey);
    EXPECT_TRUE(column.IsNull);
    // The three texts are joined, so the result is empty only if each of them is.
    EXPECT_EQ(column.Origin + column.DefaultValue + column.Comment, "");
  }
  const std::unique_ptr<TDBColumnList> memos = props_.GetColumns("memos");
  ASSERT_EQ(memos->Count(), 2);
  EXPECT_EQ(memos->Items(0)->Datatype, "memo");
  EXPECT_EQ(memos->Items(1)->Datatype, "graphic");
  // The entry's dataset stays open for the queries.
  EXPECT_TRUE(props_.DataList().Items(3).DataSet().Active());
  // An unknown table gives an empty list here, while OpenTable throws for one.
  EXPECT_EQ(props_.GetColumns("nope")->Count(), 0);
}

TEST_F(DbfConnection, TablesAreFoundByTheirNameInBracketsAndInAnyCase) {
  props_.Connect("");
  EXPECT_EQ(props_.GetColumns("[orders]")->Count(), 2);
  EXPECT_EQ(props_.GetColumns("ORDERS")->Count(), 2);
  EXPECT_EQ(props_.GetColumns("customer")->Count(), 2);
  // Brackets are taken off as a pair. With the closing one absent the name is looked up as it
  // stands and matches no table.
  EXPECT_EQ(props_.GetColumns("[customer")->Count(), 0);
}

// Right after connecting, before anything opened the table; tags in the
// order their file keeps them.
TEST_F(DbfConnection, IndexesOfEveryOpenIndexFile) {
  props_.Connect("");
  const std::unique_ptr<TDBIndexList> indexes = props_.GetIndexes("CUSTOMER");
  ASSERT_EQ(indexes->Count(), 2);
  // IDD comes first although SetUp built NAME before it, so the expected rows must not follow the
  // order of creation.
  const struct {
    const char* name;
    bool unique;
    const char* field;
    const char* order;
  } expected[] = {{"IDD", true, "ID", "desc"}, {"NAME", false, "NAME", "asc"}};
  for (int i = 0; i < 2; ++i) {
    const TDBIndex& index = *indexes->Items(i);
    EXPECT_EQ(index.Name, expected[i].name);
    EXPECT_EQ(index.IsUnique, expected[i].unique);
    // Stops the test before Columns[0] is read from an empty list.
    ASSERT_EQ(index.Columns.Count(), 1);
    EXPECT_EQ(index.Columns[0]->Field, expected[i].field);
    EXPECT_EQ(index.Columns[0]->Order, expected[i].order);
    EXPECT_EQ(index.Columns[0]->Collate, "");
  }
  const std::unique_ptr<TDBIndexList> orders = props_.GetIndexes("orders");
  ASSERT_EQ(orders->Count(), 1);
  EXPECT_EQ(orders->Items(0)->Name, "CUST");
  // A table without an index file and a name without a table give the same answer, a list with no
  // entries.
  EXPECT_EQ(props_.GetIndexes("typed")->Count(), 0);
  EXPECT_EQ(props_.GetIndexes("nope")->Count(), 0);
  EXPECT_EQ(props_.GetTriggers("CUSTOMER")->Count(), 0);
  EXPECT_EQ(props_.GetForeignKeys("CUSTOMER")->Count(), 0);
  platform::TStringList views;
  props_.GetViewNames(views);
  EXPECT_EQ(views.Count(), 0);
}

// Pages of 10 over the 23 customers left: the deleted ones do not count.
TEST_F(DbfConnection, OpenTableReadsThePageAskedFor) {
  props_.Connect("");
  // The start counts undeleted records to skip: ten of them end at ID 12, as 3 and 7 are gone, so
  // {10, 10} begins at 13. A start at or past 23 gives an empty page. A negative limit means no
  // limit, as {21, -1} shows by reaching 25, and a negative start counts as 0.
  const struct {
    int start, limit;
    std::string ids;
  } cases[] = {
      {0, 10, ids(1, 12, {3, 7})},
      {10, 10, ids(13, 22)},
      {20, 10, ids(23, 25)},
      {23, 10, ""},
      {100, 10, ""},
      {5, 0, ""},
      {0, -1, ids(1, 25, {3, 7})},
      {21, -1, ids(24, 25)},
      {-4, 2, ids(1, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.limit));
    std::unique_ptr<platform::TDataSet> ds = props_.OpenTable("CUSTOMER", c.start, c.limit);
    // Holds for the empty pages too: a start beyond the end is no error and still gives an open
    // dataset.
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(walk(*ds, "ID"), c.ids);
    // A page counts its rows; the whole table counts as the table does.
    int rows = 0;
    // Each ID in the text ends with ';', so counting them gives the number of rows expected.
    for (char ch : c.ids) rows += ch == ';';
    if (c.limit >= 0) {
      EXPECT_EQ(ds->RecordCount(), rows);
    }
  }
  // Moving backwards stays inside the page too.
  std::unique_ptr<platform::TDataSet> page = props_.OpenTable("customer", 10, 5);
  // The page of five from 10 holds IDs 13 to 17, so Last must stop at 17 and not go on to the
  // table's end at 25.
  page->Last();
  EXPECT_EQ(page->FieldByName("ID").AsInteger(), 17);
  std::string back;
  // Prior on 13 has to report Bof instead of stepping to 12, which exists in the table but lies
  // before the page.
  for (; !page->Bof(); page->Prior()) back += page->FieldByName("ID").AsString() + ";";
  EXPECT_EQ(back, "17;16;15;14;13;");
  // A page whose first and last record are deleted after it opened still
  // starts and ends inside the window.
  page->First();
  // Deletes 13, and then 17 after Last. The window does not move on to take in 18; it shrinks to
  // the three records between.
  page->Delete();
  page->Last();
  page->Delete();
  EXPECT_EQ(walk(*page, "ID"), "14;15;16;");
  page->Last();
  EXPECT_EQ(page->FieldByName("ID").AsInteger(), 16);
  EXPECT_EQ(error_of<platform::EDatabaseError>([&] { props_.OpenTable("nope", 0, 10); }),
            "Table 'nope' not found");
  EXPECT_EQ(walk(*props_.GetTable("[orders]"), "NO"), "1;2;3;");
}

TEST_F(DbfConnection, QueriesOpenAndCommandsRun) {
  props_.Connect("");
  // ID 4 is used because it is not among the deleted customers.
  EXPECT_EQ(query_text("SELECT NAME FROM CUSTOMER WHERE ID = 4", "NAME"), "Name 4;");
  // Order 3 belongs to customer 5, so the join over both tables yields a single name.
  EXPECT_EQ(query_text("select c.NAME from CUSTOMER c, orders o where o.CUST = c.ID and o.NO = 3",
                       "NAME"),
            "Name 5;");
  // The statement begins with TRANSFORM and still has to open as a query. The two orders of
  // customer 2 fall into one group, hence "2;5;".
  EXPECT_EQ(query_text("TRANSFORM SUM(NO) SELECT CUST FROM orders GROUP BY CUST PIVOT NO", "CUST"),
            "2;5;");
  // The page of a table counts what a query counts.
  EXPECT_EQ(props_.OpenSQL("select count(*) from CUSTOMER")->Fields()[0].AsInteger(), 23);
  // "select" inside a command does not make it a query.
  EXPECT_EQ(query_text("UPDATE CUSTOMER SET NAME = 'Buyer' WHERE ID IN (SELECT CUST FROM orders)",
                       "NAME"),
            "<no rows>");
  // The subquery returned 2, 2 and 5, so exactly these two customers were renamed; the command did
  // run although it gave no dataset.
  EXPECT_EQ(query_text("SELECT ID FROM CUSTOMER WHERE NAME = 'Buyer'", "ID"), "2;5;");
  props_.ExecSQL("DELETE FROM orders WHERE NO = 1");
  EXPECT_EQ(query_text("SELECT NO FROM orders", "NO"), "2;3;");
  // Bad syntax and an unknown table both surface as exceptions, from OpenSQL as well as from
  // ExecSQL.
  EXPECT_THROW(props_.OpenSQL("SELECT FROM WHERE"), platform::Exception);
  EXPECT_THROW(props_.ExecSQL("UPDATE nope SET A = 1"), platform::Exception);
}

TEST_F(DbfConnection, CreateTableTakesMemoPictureAndBinaryTypes) {
  props_.Connect("");
  // The columns "memory" and "note_memo" contain the word memo but are char, so the type words
  // must be recognised as whole words in the type's place and not anywhere in the text.
  props_.ExecSQL(
      "CREATE TABLE \"notes\" (memory char(10), body memo, pic graphic, raw blob, "
      "note_memo char(4))");
  EXPECT_TRUE(fs::exists(dir_.file("notes.dbf")));
  EXPECT_EQ(table_names(),
            (std::vector<std::string>{"CUSTOMER", "memos", "notes", "orders", "typed"}));
  const std::unique_ptr<TDBColumnList> columns = props_.GetColumns("notes");
  std::vector<std::string> types;
  for (int i = 0; i < columns->Count(); ++i)
    types.push_back(columns->Items(i)->Field + " " + columns->Items(i)->Datatype);
  // Field names come back in upper case, and a column declared as blob reads back as memo.
  EXPECT_EQ(types, (std::vector<std::string>{"MEMORY char(10)", "BODY memo", "PIC graphic",
                                             "RAW memo", "NOTE_MEMO char(4)"}));
  props_.ExecSQL("INSERT INTO notes (memory, body) VALUES ('m', 'a long text')");
  EXPECT_EQ(query_text("SELECT body FROM notes", "body"), "a long text;");
}

// Replacing a table asks; without a yes nothing changes. The shell asks in
// its message dialog.
TEST_F(DbfConnection, CreateTableOverATableAsksFirst) {
  props_.Connect("");
  // The raw bytes are kept, so that the comparisons after each refusal would show even a change
  // that leaves the rows alike.
  const std::string before = testing_support::read_file(dir_.file("orders.dbf"));
  std::vector<std::string> asked;
  props_.OnConfirmOverwrite = [&](const std::string& file) {
    asked.push_back(file);
    return false;
  };
  // A refusal ends the command with EAbort, so the caller learns that no table was made.
  EXPECT_THROW(props_.ExecSQL("CREATE TABLE \"orders\" (A integer)"), platform::EAbort);
  // One entry means one question, asked with the full path of the file at stake.
  EXPECT_EQ(asked, std::vector<std::string>{dir_.file("orders.dbf")});
  EXPECT_EQ(testing_support::read_file(dir_.file("orders.dbf")), before);
  EXPECT_EQ(query_text("SELECT NO FROM orders", "NO"), "1;2;3;");

  props_.OnConfirmOverwrite = ConfirmTableOverwrite;
  std::string shown;
  {
    // The callback plays the user while this block lasts: it takes the text from the dialog, keeps
    // a picture and answers Cancel. Leaving the block ends that answer before the next one is set.
    TScopedDialogAnswer answer([&](TSpTBXDialog& dialog) {
      shown = dialog.lbMessage()->text().toStdString();
      dialog.show();
      testing_support::KeepScreenshot(dialog.grab().toImage(), "overwrite_question.png");
      return int(mrCancel);
    });
    EXPECT_THROW(props_.ExecSQL("CREATE TABLE \"orders\" (A integer)"), platform::EAbort);
  }
  EXPECT_EQ(shown, "Table exists.  Do you want to overwrite?");
  EXPECT_EQ(testing_support::read_file(dir_.file("orders.dbf")), before);
  {
    // The same command with a yes replaces the table, so the refusals above were due to the answer
    // alone.
    TScopedDialogAnswer answer([](TSpTBXDialog&) { return int(mrOk); });
    props_.ExecSQL("CREATE TABLE \"orders\" (A integer)");
  }
  // The open connection shows the new column at once, so nothing kept from the old orders table
  // may be reused.
  EXPECT_EQ(props_.GetColumns("orders")->Items(0)->Field, "A");
  EXPECT_EQ(query_text("SELECT * FROM orders", "A"), "");
}

TEST_F(DbfConnection, TheDefinitionTextOfATable) {
  props_.Connect("");
  // Types line up four blanks after the longest name: NAME takes 4 + 4 characters, so ID is padded
  // with 6. In the memos table below NOTES sets the width, and PIC gets 6.
  EXPECT_EQ(props_.GetMetaSQL(TDBMetadata::dbmTable, "CUSTOMER"),
            "create table \"CUSTOMER.dbf\"(\n"
            "    ID      numeric(10,0),\n"
            "    NAME    char(30)\n"
            ")");
  // The brackets do not reach the text; its heading has the file's name with the extension.
  EXPECT_EQ(props_.GetMetaSQL(TDBMetadata::dbmTable, "[memos]"),
            "create table \"memos.dbf\"(\n"
            "    NOTES    memo,\n"
            "    PIC      graphic\n"
            ")");
  EXPECT_EQ(props_.GetMetaSQL(TDBMetadata::dbmTable, "nope"), "");
  // CUSTOMER exists, yet asking for it as a view or a trigger gives an empty text, the same as an
  // unknown table does.
  EXPECT_EQ(props_.GetMetaSQL(TDBMetadata::dbmView, "CUSTOMER"), "");
  EXPECT_EQ(props_.GetMetaSQL(TDBMetadata::dbmTrigger, "CUSTOMER"), "");
}

}  // namespace
}  // namespace app
