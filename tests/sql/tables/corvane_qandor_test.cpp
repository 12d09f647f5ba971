// SQL over a folder's tables: ranges and orders lent by the tables' tags,
// WHERE texts handed over as dBASE filters, deleted records under the
// query's control, and the definition statements carried out on the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "platform/exception.h"
#include "platform/fault_seam.h"
#include "sql/base/qd_errors.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/sql/table_query_rows.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::TgsIndexUnique;
using engine::TgsSortStatus;
using sql::TOptimizeMethod;

class TableQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    table_testing::write_table(
        dir_.file("people.dbf"), 0xF5, {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8}},
        {"SMITH      4019800101", "SMITHSON   3119930615", "SMIT       2520010101", "ADAMS      6719590303",
         "BROWN      40        ", "ZED        1820080808", "             20000101", "smith      5019750505"});
    engine::TCorvaneDataSet builder;
    builder.SetDatabaseName(dir_.path().string());
    builder.SetTableName("people.dbf");
    builder.Open();
    const std::string cdx = dir_.file("people.cdx");
    builder.IndexOn(cdx, "NAME", "NAME", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    builder.IndexOn(cdx, "AGE", "AGE", "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
    builder.Close();
    platform::TStringList indexes;
    indexes.Add(cdx);
    list_.Add(dir_.file("people.dbf"), "", indexes);
    list_.OpenDataSets();
  }

  engine::TCorvaneDataSet& people() { return list_.Items(0).DataSet(); }

  // The change another user (`other`, open on people.dbf) makes to the
  // shared table: ZED becomes 70 and YOUNG, 61, is added.
  static void make_zed_70_and_add_young(engine::TCorvaneDataSet& other) {
    other.SetRecNo(6);  // ZED
    other.Edit();
    other.FieldByName("AGE").SetAsInteger(70);
    other.Post();
    other.Append();
    other.FieldByName("NAME").SetAsString("YOUNG");
    other.FieldByName("AGE").SetAsInteger(61);
    other.Post();
  }

  // The rows of `sql` as "NAME/AGE" texts, in result order.
  std::vector<std::string> rows(const std::string& text, TOptimizeMethod method) {
    sql::TCorvaneQandor q;
    q.SetDataList(&list_);
    q.Loaded();
    q.WhereOptimizeMethod = method;
    q.SetSQL(text);
    q.Open();
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(q.Fields()[0].AsString() + "/" + q.Fields()[1].AsString());
    q.Close();
    return out;
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

TEST_F(TableQuery, RangesFiltersAndScansGiveTheSameRows) {
  const char* wheres[] = {
      "NAME > 'SMITH'",           "NAME >= 'SMITH'", "NAME < 'SMITH'", "NAME <= 'SMITH'", "NAME = 'SMITH'",
      "NAME BETWEEN 'B' AND 'SMITH'", "NAME <> 'SMITH'", "AGE > 31",   "AGE = 40",       "AGE <= 25",
      "AGE BETWEEN 20 AND 40",    "NAME = 'SMI'",    "NOT (NAME = 'SMI')", "BORN > #1/1/1990#",
      "BORN = #6/15/1993#",       "NAME LIKE 'SMI%'", "AGE <> 40",  "AGE NOT IN (40, 18)",
      "NOT (AGE = 40) OR AGE > 60"};
  for (const char* where : wheres) {
    const std::string text = std::string("SELECT NAME, AGE FROM people WHERE ") + where + " ORDER BY NAME, AGE";
    const std::vector<std::string> plain = rows(text, TOptimizeMethod::omNone);
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetRange), plain) << where;
    EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), plain) << where;
  }
  // The bound is the value itself: SMITHSON is not lost to a raised bound.
  EXPECT_EQ(rows("SELECT NAME, AGE FROM people WHERE NAME > 'SMITH' ORDER BY NAME", TOptimizeMethod::omSetRange),
            (std::vector<std::string>{"SMITHSON/31", "ZED/18", "smith/50"}));
}

// The table's filter pass reads every record first; a WHERE that can leave
// out only records equal to its literals keeps most of them, and the scan
// alone checks it.
TEST_F(TableQuery, AFilterThatKeepsMostRecordsIsLeftToTheScan) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  const auto handled_as_filter = [&](const std::string& where) {
    bool handled = false;
    q.OnSetFilter(q, &people(), where, false, handled);
    q.OnCancelFilter(q, &people(), false);
    return handled;
  };
  EXPECT_FALSE(handled_as_filter("AGE <> 40"));
  EXPECT_FALSE(handled_as_filter("NOT ((AGE = 40) OR (AGE = 18))"));
  EXPECT_TRUE(handled_as_filter("AGE > 60"));
  EXPECT_TRUE(handled_as_filter("NOT (AGE <> 40)"));
}

TEST_F(TableQuery, OnlyPlainAscendingTagsServeAndTheOrderComesBack) {
  const std::string cdx = dir_.file("people.cdx");
  people().IndexOn(cdx, "NAMEDESC", "NAME", "", TgsIndexUnique::Duplicates, TgsSortStatus::Descending);
  people().IndexOn(cdx, "NAMEFOR", "NAME+STR(AGE,3)", "AGE > 30", TgsIndexUnique::Duplicates,
                   TgsSortStatus::Ascending);
  people().IndexOn(cdx, "AGEUNIQ", "STR(AGE,3)+NAME", "", TgsIndexUnique::Unique, TgsSortStatus::Ascending);
  people().SetIndexName("AGE");

  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  const auto ask = [&](const std::string& fields, bool activate) {
    bool accept = true;
    q.OnIndexNeededFor(q, &people(), fields, activate, false, accept);
    return accept;
  };
  EXPECT_FALSE(ask("NAME", false)) << "only under omSetRange";
  q.WhereOptimizeMethod = TOptimizeMethod::omSetRange;
  EXPECT_TRUE(ask("name", false));
  EXPECT_EQ(people().IndexName(), "AGE");
  EXPECT_FALSE(ask("NAME;AGE", false)) << "tag with a FOR condition";
  EXPECT_FALSE(ask("AGE;NAME", false)) << "unique tag of another key";
  EXPECT_FALSE(ask("BORN", false));
  bool joining = true;
  q.OnIndexNeededFor(q, &people(), "NAME", true, true, joining);
  EXPECT_TRUE(joining) << "a join keeps the engine's answer";
  EXPECT_EQ(people().IndexName(), "AGE");

  // A run that orders by a tag gives the table its order back.
  EXPECT_EQ(rows("SELECT NAME, AGE FROM people WHERE AGE > 40 ORDER BY NAME", TOptimizeMethod::omSetRange),
            (std::vector<std::string>{"ADAMS/67", "smith/50"}));
  EXPECT_EQ(people().IndexName(), "AGE");

  // A tag in the language's collation puts "smith" before "SMITH": it gives
  // no text range.
  people().IndexTagRemove(cdx, "NAME");
  people().IndexOn(cdx, "NAMEGEN", "NAME", "", TgsIndexUnique::Duplicates, TgsSortStatus::AscendingGeneral);
  EXPECT_FALSE(ask("NAME", false));
}

// A run answers the engine's requests itself, whatever handlers are set
// (a caller's, or another query's answers copied over), and gives back what
// was there before: the caller's handlers, or its own answers in place of a
// handler set while it ran.
TEST_F(TableQuery, ARunAnswersTheEnginesRequestsAndGivesTheHandlersBack) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  const auto run = [&] {
    q.SetSQL("SELECT NAME, AGE FROM people WHERE AGE > 60");
    q.Open();
    const int count = q.RecordCount();
    q.Close();
    return count;
  };
  int caller_calls = 0;
  const auto callers_filter = [&](sql::AnalizerHost&, platform::TDataSet*, const std::string&, bool, bool& handled) {
    ++caller_calls;
    handled = false;
  };
  const auto callers_cancel = [&](sql::AnalizerHost&, platform::TDataSet*, bool) { ++caller_calls; };

  q.OnSetFilter = callers_filter;
  q.OnCancelFilter = callers_cancel;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(caller_calls, 0);
  EXPECT_TRUE(people().Active());
  bool handled = true;
  q.OnSetFilter(q, &people(), "AGE > 60", false, handled);
  q.OnCancelFilter(q, &people(), false);
  EXPECT_EQ(caller_calls, 2) << "the caller's handlers are back";

  {
    // Answers of a query that is gone: a run that took them for its own
    // would reach the freed query.
    sql::TCorvaneQandor other;
    other.SetDataList(&list_);
    q.OnSetFilter = other.OnSetFilter;
    q.OnCancelFilter = other.OnCancelFilter;
  }
  EXPECT_EQ(run(), 1);

  // A handler set during the run gives way to the query's own answer after.
  q.Loaded();
  q.OnProgress = [&](sql::AnalizerHost&, sql::TxProgressStatus status, int, int, int) {
    if (status == sql::TxProgressStatus::psXStart) q.OnCancelFilter = callers_cancel;
  };
  caller_calls = 0;
  EXPECT_EQ(run(), 1);
  const int during = caller_calls;
  q.OnProgress = nullptr;
  q.OnCancelFilter(q, &people(), false);
  EXPECT_EQ(caller_calls, during);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(caller_calls, during);
}

TEST_F(TableQuery, DeletedRecordsShowOnlyWhenTheQuerySaysSo) {
  people().First();
  people().Delete();  // ADAMS in NAME order? the natural first: SMITH
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  q.SetSQL("SELECT COUNT(*) FROM people");
  q.Open();
  EXPECT_EQ(q.Fields()[0].AsInteger(), 7);
  q.Close();
  q.UseDeleted = true;
  q.Open();
  EXPECT_EQ(q.Fields()[0].AsInteger(), 8);
  q.Close();
  EXPECT_FALSE(people().UseDeleted());
}

// A scan in file order reads the records in blocks (a table in natural
// order has its record cache on); every run reads them anew, so another
// user's change made between two runs is seen, also through a filter, and
// a cache the run switched on is off again after it.
TEST_F(TableQuery, EachRunSeesAnotherUsersChanges) {
  const std::string text = "SELECT NAME, AGE FROM people WHERE AGE > 60";
  const std::string nested = "SELECT NAME, AGE FROM people WHERE AGE IN (SELECT AGE FROM people WHERE AGE > 60)";
  EXPECT_EQ(rows(text, TOptimizeMethod::omNone), (std::vector<std::string>{"ADAMS/67"}));
  EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), (std::vector<std::string>{"ADAMS/67"}));

  engine::TCorvaneDataSet other;  // another user of the shared table
  other.SetDatabaseName(dir_.path().string());
  other.SetTableName("people.dbf");
  other.Open();
  make_zed_70_and_add_young(other);

  const std::vector<std::string> changed{"ADAMS/67", "ZED/70", "YOUNG/61"};
  EXPECT_EQ(rows(text, TOptimizeMethod::omNone), changed);
  EXPECT_EQ(rows(nested, TOptimizeMethod::omNone), changed);
  // The same WHERE handed over as a filter again finds the records by a
  // new look at them, not by the last run's.
  EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), changed);

  people().SetDBFCache(false);
  EXPECT_EQ(rows(text, TOptimizeMethod::omNone), changed);
  EXPECT_FALSE(people().DBFHandle()->CacheRead);
}

// A change another user makes while a statement runs (here from the
// source's filter event, at the first record the run reads) gives no wrong
// row and loses none: the statement may read the table as it was when it
// began, and the next statement sees the change, by scan and by tag.
TEST_F(TableQuery, AChangeMadeWhileAStatementRunsIsSeenByTheNext) {
  const std::string text = "SELECT NAME, AGE FROM people WHERE AGE > 60";
  const std::vector<std::string> changed_rows{"ADAMS/67", "ZED/70", "YOUNG/61"};
  for (const TOptimizeMethod method : {TOptimizeMethod::omNone, TOptimizeMethod::omSetRange}) {
    SCOPED_TRACE(static_cast<int>(method));
    {
      engine::TCorvaneDataSet other;  // another user of the shared table
      other.SetDatabaseName(dir_.path().string());
      other.SetTableName("people.dbf");
      platform::TStringList indexes;
      indexes.Add(dir_.file("people.cdx"));
      other.SetIndexFiles(indexes);
      other.Open();
      bool changed = false;
      people().SetOnFilterRecord([&](platform::TDataSet&, bool& accept) {
        accept = true;
        if (std::exchange(changed, true)) return;
        make_zed_70_and_add_young(other);
      });
      people().SetFiltered(true);
      const std::vector<std::string> during = rows(text, method);
      EXPECT_TRUE(changed);
      EXPECT_NE(std::find(during.begin(), during.end(), "ADAMS/67"), during.end());
      for (const std::string& row : during)
        EXPECT_NE(std::find(changed_rows.begin(), changed_rows.end(), row), changed_rows.end()) << row;
      const std::vector<std::string> along_age{"YOUNG/61", "ADAMS/67", "ZED/70"};
      EXPECT_EQ(rows(text, method), method == TOptimizeMethod::omNone ? changed_rows : along_age);
      list_.Clear();
    }
    SetUp();  // the table as it was, for the next method
  }
}

// A run reads a table of two runs of blocks (84 KB) with one read of the
// file a run: the first look (the sources' places saved) brings the header
// with the first, the scan reads on from it instead of reading it again,
// and the table is put back on a record of the last without another read.
TEST_F(TableQuery, ARunReadsEachBlockOfATableOnce) {
  std::vector<std::string> records;
  // 14-byte records: 2,340 to a block of 32 KB.
  for (int i = 0; i < 6000; ++i) records.push_back("N" + std::to_string(10000 + i) + "    " + std::to_string(100 + i % 900));
  table_testing::write_table(dir_.file("big.dbf"), 0xF5, {{"NAME", 'C', 10}, {"AGE", 'N', 3}}, records);
  list_.Add(dir_.file("big.dbf"), "", {});
  list_.OpenDataSets();
  engine::TCorvaneDataSet& big = list_.Items(1).DataSet();
  big.SetDBFCache(true);
  big.SetRecNo(5000);
  const std::string text = "SELECT NAME, AGE FROM big WHERE AGE > 997";
  for (int run = 0; run < 3; ++run) {
    const long before = platform::fault_seam::calls(platform::fault_seam::Op::Read);
    EXPECT_EQ(rows(text, TOptimizeMethod::omNone).size(), 12u);
    EXPECT_EQ(platform::fault_seam::calls(platform::fault_seam::Op::Read) - before, 2) << "run " << run;
    EXPECT_EQ(big.RecNo(), 5000);
  }
}

// After a run the caller's table stands on its record again, as the caller
// saw it (the run did not write it) or read again (the run wrote it), and
// moves and edits from there.
TEST_F(TableQuery, ARunPutsTheCallerBackOnItsRecordReadAgainOnlyWhenTheRunWroteIt) {
  engine::TCorvaneDataSet& table = people();
  table.SetRecNo(4);
  int scrolled_to = 0;
  table.AfterScroll = [&](platform::TDataSet& d) { scrolled_to = d.RecNo(); };
  const auto here = [&] {
    return std::to_string(table.RecNo()) + " " + table.FieldByName("NAME").AsString() + "/" +
           table.FieldByName("AGE").AsString();
  };
  const std::string text = "SELECT NAME, AGE FROM people WHERE AGE > 45";
  EXPECT_EQ(rows(text, TOptimizeMethod::omNone), (std::vector<std::string>{"ADAMS/67", "smith/50"}));
  EXPECT_EQ(here(), "4 ADAMS/67");
  EXPECT_EQ(scrolled_to, 4);
  EXPECT_FALSE(table.Bof() || table.Eof());
  table.Next();
  EXPECT_EQ(table.RecNo(), 5);
  table.Prior();
  // A run that ordered the table along a tag gives the natural order back
  // on the same record.
  EXPECT_EQ(rows("SELECT NAME, AGE FROM people WHERE NAME BETWEEN 'A' AND 'B'", TOptimizeMethod::omSetRange),
            (std::vector<std::string>{"ADAMS/67"}));
  EXPECT_EQ(here(), "4 ADAMS/67");
  EXPECT_EQ(table.IndexName(), "");
  table.Next();
  EXPECT_EQ(here(), "5 BROWN/40");
  table.Prior();

  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  q.SetSQL("UPDATE people SET AGE = AGE + 1 WHERE NAME = 'ADAMS'");
  q.ExecSQL();
  EXPECT_EQ(here(), "4 ADAMS/68");

  EXPECT_EQ(rows(text, TOptimizeMethod::omSetFilter), (std::vector<std::string>{"ADAMS/68", "smith/50"}));
  table.Edit();
  table.FieldByName("AGE").SetAsInteger(66);
  table.Post();
  EXPECT_EQ(rows(text, TOptimizeMethod::omNone), (std::vector<std::string>{"ADAMS/66", "smith/50"}));
  table.AfterScroll = nullptr;
}

std::string error_of(sql::TCorvaneQandor& q, const std::string& text) {
  try {
    q.SetSQL(text);
    q.ExecSQL();
  } catch (const platform::Exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(TableQuery, DefinitionStatementsChangeTheFolderAndTheList) {
  const std::string config = dir_.file("tables.ini");
  list_.SaveToFile(config);
  list_.ConfigFileName = config;
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  const auto exec = [&](const std::string& text) {
    q.SetSQL(text);
    q.ExecSQL();
  };
  const auto exists = [&](const char* name) { return std::filesystem::exists(dir_.file(name)); };

  exec("CREATE TABLE \"orders\" (ID INTEGER, ITEM CHAR(20), CODE CHAR(4), NOTE BLOB(1), PRIMARY KEY (ID))");
  EXPECT_TRUE(exists("orders.dbf"));
  EXPECT_TRUE(exists("orders.NTX")) << "the primary key's file is named after the table";
  ASSERT_EQ(list_.Count(), 2);
  EXPECT_EQ(list_.Items(1).Alias, "orders");
  EXPECT_EQ(list_.Items(1).DataSet().FieldByName("ITEM").Size(), 20);

  // Each index of a single-tag kind gets its own file.
  exec("CREATE INDEX BYITEM ON \"orders\" (ITEM)");
  exec("CREATE DESC INDEX BYCODE ON \"orders.dbf\" (CODE, ITEM)");
  EXPECT_TRUE(exists("BYITEM.NTX"));
  EXPECT_TRUE(exists("BYCODE.NTX"));
  EXPECT_EQ(list_.Items(1).DataSet().IndexCount(), 3);
  sql::TDataList reloaded;
  reloaded.LoadFromFile(config);
  ASSERT_EQ(reloaded.Count(), 2);
  EXPECT_EQ(reloaded.Items(1).IndexFiles.Count(), 3);

  exec("DROP TABLE \"orders\"");
  EXPECT_FALSE(exists("orders.dbf"));
  EXPECT_FALSE(exists("orders.dbt"));
  EXPECT_FALSE(exists("orders.NTX"));
  EXPECT_FALSE(exists("BYITEM.NTX"));
  EXPECT_EQ(list_.Count(), 1);
  // The query no longer offers the dropped table and runs again.
  q.SetSQL("SELECT COUNT(*) FROM people");
  q.Open();
  EXPECT_EQ(q.Fields()[0].AsInteger(), 8);
  q.Close();
  EXPECT_EQ(error_of(q, "SELECT * FROM orders").empty(), false);

  EXPECT_NE(error_of(q, "DROP TABLE \"nothere\"").find("not in the folder's table list"), std::string::npos);
  EXPECT_EQ(error_of(q, "CREATE TABLE \"t\" (ID INTEGER, AT DATETIME)"),
            "Field AT: this table type has no field for times");
  EXPECT_FALSE(exists("t.dbf"));
  EXPECT_EQ(error_of(q, "PACK TABLE people"), "PACK TABLE is not supported");
  EXPECT_EQ(error_of(q, "ALTER TABLE \"people.dbf\" ADD X INTEGER"), "ALTER TABLE is not supported");
}

TEST_F(TableQuery, TablesWhoseNamesDifferOnlyInCaseAreNeitherReadNorDroppedByMistake) {
  // A folder on a file system that tells cases apart can hold both.
  table_testing::write_table(dir_.file("PEOPLE.DBF"), 0x03, {{"NAME", 'C', 10}, {"AGE", 'N', 3}},
                             {"UPPER      99"});
  list_.Add(dir_.file("PEOPLE.DBF"), "", platform::TStringList());
  std::filesystem::copy_file(dir_.file("people.dbf"), dir_.file("other.dbf"));
  list_.Add(dir_.file("other.dbf"), "", platform::TStringList());
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  const auto count_of = [&](const std::string& table) {
    q.SetSQL("SELECT COUNT(*) FROM " + table);
    q.Open();
    const int count = q.Fields()[0].AsInteger();
    q.Close();
    return count;
  };
  const auto open_error = [&](const std::string& text) {
    try {
      q.SetSQL(text);
      q.Open();
    } catch (const platform::Exception& e) {
      return std::string(e.what());
    }
    q.Close();
    return std::string();
  };
  const auto exists = [&](const char* name) { return std::filesystem::exists(dir_.file(name)); };

  EXPECT_EQ(count_of("other"), 8) << "the folder's other tables stay usable";
  const std::string ambiguous = " is ambiguous: the files people.dbf and PEOPLE.DBF differ only in case";
  const struct {
    const char* written;
    const char* shown;
  } names[] = {{"people", "people"}, {"PEOPLE", "PEOPLE"}, {"[People]", "[People]"}, {"\"people\"", "people"}};
  for (const auto& name : names) {
    EXPECT_EQ(open_error(std::string("SELECT NAME FROM ") + name.written),
              std::string("Table ") + name.shown + ambiguous);
  }
  EXPECT_EQ(open_error("SELECT NAME FROM other WHERE AGE IN (SELECT AGE FROM people)"), "Table people" + ambiguous);
  const std::string people_before = testing_support::read_file(dir_.file("people.dbf"));
  const std::string upper_before = testing_support::read_file(dir_.file("PEOPLE.DBF"));
  EXPECT_EQ(error_of(q, "INSERT INTO people (ID) VALUES (99)"), "Table people" + ambiguous);
  EXPECT_EQ(testing_support::read_file(dir_.file("people.dbf")), people_before);
  EXPECT_EQ(testing_support::read_file(dir_.file("PEOPLE.DBF")), upper_before);
  // A definition statement names a file: one named but for case is as
  // ambiguous.
  EXPECT_EQ(error_of(q, "DROP TABLE \"PEOPLE\""), "Table PEOPLE" + ambiguous);
  EXPECT_EQ(error_of(q, "CREATE TABLE \"People\" (ID INTEGER)"),
            "Cannot create table People: the folder's table people.dbf differs from it only in case");
  EXPECT_TRUE(exists("people.dbf"));
  EXPECT_TRUE(exists("PEOPLE.DBF"));
  EXPECT_FALSE(exists("People.dbf"));

  // The file named exactly is the one dropped; the other then has its name.
  EXPECT_EQ(error_of(q, "DROP TABLE \"PEOPLE.DBF\""), "");
  EXPECT_FALSE(exists("PEOPLE.DBF"));
  EXPECT_TRUE(exists("people.dbf"));
  EXPECT_EQ(count_of("PEOPLE"), 8);
}

TEST_F(TableQuery, AnExistingTableIsReplacedOnlyWhenTheCallerAgrees) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  const std::string before = testing_support::read_file(dir_.file("people.dbf"));
  const char* create = "CREATE TABLE \"people\" (ID INTEGER)";
  EXPECT_EQ(error_of(q, create), "Operation aborted") << "no one to ask";
  std::string asked;
  q.OnConfirmOverwrite = [&](const std::string& file) {
    asked = file;
    return false;
  };
  EXPECT_EQ(error_of(q, create), "Operation aborted");
  EXPECT_EQ(asked, dir_.file("people.dbf"));
  EXPECT_EQ(testing_support::read_file(dir_.file("people.dbf")), before);
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_TRUE(people().Active());

  q.OnConfirmOverwrite = [](const std::string&) { return true; };
  EXPECT_EQ(error_of(q, create), "");
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.Items(0).DataSet().FieldCount(), 1);
}

TEST_F(TableQuery, SaveToDbfWritesTheResultIntoANewTable) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  q.SetSQL("SELECT NAME AS CUSTOMERNAME, AGE AS CUSTOMERNAMES, BORN FROM people WHERE AGE > 40");
  q.Open();
  q.Last();
  q.SaveToDBF(dir_.file("out.dbf"));
  EXPECT_EQ(q.Fields()[0].AsString(), "smith") << "the current row is kept";

  engine::TCorvaneDataSet out;
  out.SetDatabaseName(dir_.path().string());
  out.SetTableName("out.dbf");
  out.Open();
  ASSERT_EQ(out.FieldCount(), 3);
  EXPECT_EQ(out.Fields()[0].FieldName(), "CUSTOMERNA");
  EXPECT_EQ(out.Fields()[1].FieldName(), "CUSTOMER_1");
  EXPECT_EQ(out.RecordCount(), 2);
  out.First();
  EXPECT_EQ(out.Fields()[0].AsString(), "ADAMS");
  EXPECT_EQ(out.Fields()[1].AsInteger(), 67);
  EXPECT_EQ(out.Fields()[2].AsString(), "03/03/1959");
}

// A query knows its tables by the datasets registered now: one query object
// given one list, then another with a table of the same alias and other
// rows, then the first again, reads the rows of the list it has, also
// through a derived table among its sources.
// A folder of more tables than a query keeps in its own room (the run's
// tables, the sources' saved places) answers as a small one: each table a
// run reads gives its rows and is put back where it stood, its deleted
// records shown as they were.
TEST_F(TableQuery, AFolderOfManyTablesGivesEachRunItsTablesBack) {
  for (int k = 1; k <= 11; ++k) {
    const std::string file = dir_.file("t" + std::to_string(k) + ".dbf");
    std::filesystem::copy_file(dir_.file("people.dbf"), file);
    list_.Add(file, "T" + std::to_string(k), platform::TStringList());
  }
  list_.OpenDataSets();
  std::vector<int> places;
  for (int i = 0; i < list_.Count(); ++i) {
    engine::TCorvaneDataSet& t = list_.Items(i).DataSet();
    t.First();
    t.MoveBy(i % 7);
    places.push_back(t.RecNo());
  }
  list_.Items(11).DataSet().SetUseDeleted(true);
  const struct {
    const char* text;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT NAME, AGE FROM T11 WHERE AGE > 40", {"ADAMS/67", "smith/50"}},
      {"SELECT A.NAME, B.AGE FROM T9 A, T10 B WHERE A.NAME = B.NAME AND A.AGE > 60", {"ADAMS/67"}},
      {"SELECT NAME, AGE FROM people WHERE AGE IN (SELECT AGE FROM T2 WHERE AGE BETWEEN 10 AND 25)",
       {"SMIT/25", "ZED/18"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rows(c.text, TOptimizeMethod::omSetFilter), c.rows);
    for (int i = 0; i < list_.Count(); ++i) {
      EXPECT_EQ(list_.Items(i).DataSet().RecNo(), places[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_TRUE(list_.Items(11).DataSet().UseDeleted());
    EXPECT_FALSE(list_.Items(10).DataSet().UseDeleted());
  }
}

TEST_F(TableQuery, OneQueryReadsTheTablesOfTheListItHasNow) {
  testing_support::TempDir other_dir;
  table_testing::write_table(other_dir.file("people.dbf"), 0xF5,
                             {{"NAME", 'C', 10}, {"AGE", 'N', 3}, {"BORN", 'D', 8}},
                             {"JONES      4019700101", "KING       2219990101", "LEE        4020000101"});
  sql::TDataList other;
  other.Add(other_dir.file("people.dbf"), "", platform::TStringList());
  other.OpenDataSets();
  const char* texts[] = {
      "SELECT TOP 2 NAME, AGE FROM people WHERE AGE > 20 ORDER BY AGE",
      "SELECT NAME, AGE FROM people WHERE AGE = 40",
      "SELECT X.NAME, X.AGE FROM (SELECT NAME, AGE FROM people WHERE AGE > 20) X WHERE X.AGE = 40",
  };
  for (TOptimizeMethod method : {TOptimizeMethod::omSetRange, TOptimizeMethod::omSetFilter}) {
    sql::TCorvaneQandor q;
    q.Loaded();
    q.WhereOptimizeMethod = method;
    for (sql::TDataList* list : {&list_, &other, &list_}) {
      q.SetDataList(list);
      for (const char* text : texts) {
        SCOPED_TRACE(std::string(text) + (list == &other ? " (other list)" : ""));
        q.SetSQL(text);
        q.Open();
        std::vector<std::string> got;
        for (q.First(); !q.Eof(); q.Next()) got.push_back(q.Fields()[0].AsString() + "/" + q.Fields()[1].AsString());
        q.Close();
        EXPECT_EQ(got, sql_test::table_query_rows(*list, text, {method}));
        EXPECT_NE(got, sql_test::table_query_rows(list == &other ? list_ : other, text, {method}));
      }
    }
  }
}

}  // namespace

// A table nobody else may open takes a run's rewrites in runs of records:
// every one of them is in the file when the run ends, and when it fails
// part way (the rows changed before the failure stay changed).
TEST_F(TableQuery, AnExclusiveTableHasARunsChangesInTheFileWhenItEnds) {
  table_testing::write_table(dir_.file("stock.dbf"), 0x03, {{"ITEM", 'C', 4}, {"QTY", 'N', 3}},
                             {"A    10", "B    20", "C    60", "D    30"});
  sql::TDataItem& stock = list_.Add(dir_.file("stock.dbf"), "", platform::TStringList());
  stock.DataSet().SetExclusive(true);
  stock.Open();
  const auto in_file = [&] {
    const std::string bytes = testing_support::read_file(dir_.file("stock.dbf"));
    std::vector<std::string> out;
    for (std::size_t at = 32 + 2 * 32 + 1; at + 8 <= bytes.size(); at += 8) out.push_back(bytes.substr(at, 8));
    return out;
  };
  const auto run = [&](const std::string& text) {
    sql::TCorvaneQandor q;
    q.SetDataList(&list_);
    q.Loaded();
    return error_of(q, text);
  };
  EXPECT_EQ(run("UPDATE stock SET QTY = QTY * 2"), "");
  EXPECT_EQ(in_file(), (std::vector<std::string>{" A    20", " B    40", " C   120", " D    60"}));
  EXPECT_NE(run("UPDATE stock SET QTY = QTY * 10"), "");  // 1200 does not fit C's QTY
  EXPECT_EQ(in_file(), (std::vector<std::string>{" A   200", " B   400", " C   120", " D    60"}));
  EXPECT_EQ(run("DELETE FROM stock WHERE QTY > 100"), "");
  EXPECT_EQ(in_file(), (std::vector<std::string>{"*A   200", "*B   400", "*C   120", " D    60"}));
}

// A text field compared with a literal reads the field's text where the
// record keeps it (decoded where it is not ASCII): blanks are NULL, trailing
// blanks are not compared, bytes order as their code points, and an OR or
// IN of one field decides every term on the one read.
TEST_F(TableQuery, TextFieldsComparedWithLiteralsReadTheirStoredText) {
  table_testing::write_table(dir_.file("words.dbf"), 0x03, {{"ID", 'N', 2}, {"WORD", 'C', 9}},
                             {" 1abc      ", " 2caf\x82     ", " 3         ", " 4abd      ", " 5abc def  "});
  list_.Add(dir_.file("words.dbf"), "", platform::TStringList()).Open();
  struct Case {
    const char* where;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"WORD = 'abc'", {"1"}},
      {"WORD = 'caf\xc3\xa9'", {"2"}},
      {"WORD = 'abc def'", {"5"}},
      {"WORD <> 'abc'", {"2", "4", "5"}},
      {"WORD > 'abc'", {"2", "4", "5"}},
      {"WORD < 'abd' AND WORD >= 'abc'", {"1", "5"}},
      {"WORD = 'abc' OR WORD = 'caf\xc3\xa9'", {"1", "2"}},
      {"WORD IN ('abd', 'zz', 'caf\xc3\xa9')", {"2", "4"}},
      // NOT of a comparison with NULL is true.
      {"NOT (WORD = 'abc')", {"2", "3", "4", "5"}},
      {"WORD = ''", {}},
      {"WORD = 'ab'", {}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("SELECT ID FROM words WHERE ") + c.where;
    for (TOptimizeMethod method : {TOptimizeMethod::omNone, TOptimizeMethod::omSetFilter}) {
      EXPECT_EQ(sql_test::table_query_rows(list_, text, {method, false, nullptr}), c.ids) << text;
    }
  }
}

// A number stored as text and a logical field have a value in every record
// (blanks read as 0 and false): a WHERE of IS [NOT] NULL over them joined by
// AND and OR is decided without reading a record; one that reads any other
// field still reads them all. IN and NOT IN over a subquery that gives no
// row are decided so too, beside them.
TEST_F(TableQuery, IsNullOfFieldsThatAlwaysHaveAValueReadsNoRecord) {
  table_testing::write_table(dir_.file("flags.dbf"), 0x03, {{"ID", 'N', 3}, {"OK", 'L', 1}, {"NOTE", 'C', 4}},
                             {"  1T    ", "   Fnote", "  3 x   "});
  table_testing::write_table(dir_.file("none.dbf"), 0x03, {{"ID", 'N', 3}}, {});
  list_.Add(dir_.file("flags.dbf"), "", platform::TStringList()).Open();
  list_.Add(dir_.file("none.dbf"), "", platform::TStringList()).Open();
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
    bool reads;
  };
  const Case cases[] = {
      {"SELECT NAME, AGE FROM people WHERE AGE IS NULL", {}, false},
      {"SELECT NAME, AGE FROM people WHERE AGE IS NULL OR AGE IS NULL AND AGE IS NOT NULL", {}, false},
      {"SELECT COUNT(*), SUM(AGE) FROM people WHERE AGE IS NULL", {"0/0"}, false},
      {"SELECT COUNT(*), SUM(AGE) FROM people WHERE NAME = 'NOBODY'", {"0/0"}, true},  // as from a scan
      {"SELECT NAME, AGE FROM people WHERE AGE IS NULL OR NAME IS NULL", {"/0"}, true},
      {"SELECT NAME, AGE FROM people WHERE BORN IS NULL AND AGE IS NOT NULL", {"BROWN/40"}, true},
      {"SELECT ID, NOTE FROM flags WHERE OK IS NULL OR ID IS NULL", {}, false},
      {"SELECT ID, NOTE FROM flags WHERE OK IS NOT NULL AND (ID IS NULL OR ID IS NOT NULL)", {"1/", "0/note", "3/x"},
       true},
      {"SELECT ID, NOTE FROM flags WHERE NOTE IS NULL AND OK IS NOT NULL", {"1/"}, true},
      {"SELECT ID FROM flags WHERE OK IS NULL OR ID IN (SELECT ID FROM none)", {}, false},
      {"SELECT ID FROM flags WHERE ID IN (SELECT ID FROM none) AND ID = 3", {}, false},
      {"SELECT ID FROM flags WHERE ID NOT IN (SELECT ID FROM none) AND OK IS NOT NULL", {"1", "0", "3"}, true},
      {"SELECT ID FROM flags WHERE ID = 3 OR OK IS NULL", {"3"}, true},
      {"SELECT ID FROM flags WHERE NOT (OK IS NULL)", {"1", "0", "3"}, true},
  };
  for (const Case& c : cases) {
    for (TOptimizeMethod method : {TOptimizeMethod::omNone, TOptimizeMethod::omSetFilter}) {
      int read = 0;
      EXPECT_EQ(sql_test::table_query_rows(list_, c.sql, {method, false, &read}), c.rows) << c.sql;
      EXPECT_EQ(read > 0, c.reads) << c.sql;
    }
  }
  // Nothing read, nothing changed.
  sql::TCorvaneQandor q;
  q.SetDataList(&list_);
  q.Loaded();
  q.SetSQL("UPDATE people SET AGE = 1 WHERE AGE IS NULL");
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected, 0);
}

// A join's ON of its key's equalities and comparisons of number fields
// gives the key's matches whose kept values pass the comparisons, without
// reading the rows again; an earlier value too large for a double to hold
// exactly (2^53 + 1 here) has its rows read and checked, and so has any
// other term (a blank text is NULL there; a blank number reads 0). A LEFT
// join pads the rows that none passes.
TEST_F(TableQuery, AJoinsKeyAndNumberComparisonsDecideItsCondition) {
  table_testing::write_table(dir_.file("big.dbf"), 0x03, {{"ID", 'N', 2}, {"SIZE", 'N', 18}, {"NAME", 'C', 4}},
                             {" 1                 1one ", " 2                 5five",
                              " 1  9007199254740993huge", " 2  9007199254740993big2",
                              " 3                  none"});
  table_testing::write_table(dir_.file("last.dbf"), 0x03, {{"PERSON", 'N', 2}, {"WORD", 'C', 6}, {"TOTAL", 'N', 6, 2}},
                             {" 1apple   1.50", " 2pear   12.25", " 1        0.75", " 2plum  100.00", " 3zed     3.00",
                              " 1fig         "});
  list_.Add(dir_.file("big.dbf"), "", platform::TStringList()).Open();
  list_.Add(dir_.file("last.dbf"), "", platform::TStringList()).Open();
  struct Case {
    const char* on;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"JOIN last ON last.PERSON = big.ID AND last.TOTAL < big.SIZE",
       {"big2/pear", "big2/plum", "huge/", "huge/apple", "huge/fig", "one/", "one/fig"}},
      {"LEFT JOIN last ON last.PERSON = big.ID AND last.TOTAL < big.SIZE",
       {"big2/pear", "big2/plum", "five/", "huge/", "huge/apple", "huge/fig", "none/", "one/", "one/fig"}},
      {"JOIN last ON big.ID = last.PERSON AND last.TOTAL <> big.SIZE",
       {"big2/pear", "big2/plum", "five/pear", "five/plum", "huge/", "huge/apple", "huge/fig", "none/zed", "one/",
        "one/apple", "one/fig"}},
      {"JOIN last ON last.PERSON = big.ID AND big.SIZE >= last.TOTAL AND last.WORD < big.NAME",
       {"huge/apple", "huge/fig", "one/fig"}},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("SELECT big.NAME, last.WORD FROM big ") + c.on;
    std::vector<std::string> rows = sql_test::table_query_rows(list_, text);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << text;
  }
}

// A join shows its last table's rows from records kept in memory, each row
// joined to several earlier rows in no order of its own: every joined row
// reads the values of the row it shows (texts of the record's bytes and
// decoded ones alike), NULL where padded, and the rows a RIGHT join adds.
// Where only the columns' plain reads read the last table, the table is
// not put on each row; a column computed from it, a condition or WHERE
// that reads it, and a grouping or DISTINCT still read the row joined.
TEST_F(TableQuery, AJoinsLastTableGivesEachJoinedRowTheValuesOfItsOwnRow) {
  table_testing::write_table(dir_.file("drive.dbf"), 0x03, {{"ID", 'N', 2}, {"NAME", 'C', 4}},
                             {" 1ann", " 2bob", " 1cy ", " 9fay", " 3dan", " 2eve", " 1gus"});
  table_testing::write_table(dir_.file("last.dbf"), 0x03, {{"PERSON", 'N', 2}, {"WORD", 'C', 6}, {"TOTAL", 'N', 6, 2}},
                             {" 1apple   1.50", " 2caf\x82   12.25", " 1        0.75", " 2\x81" "ber  100.00",
                              " 3zed     3.00", " 4odd     7.00"});
  list_.Add(dir_.file("drive.dbf"), "", platform::TStringList()).Open();
  list_.Add(dir_.file("last.dbf"), "", platform::TStringList()).Open();
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT drive.NAME, last.WORD, last.TOTAL FROM drive JOIN last ON last.PERSON = drive.ID",
       {"ann//0.75", "ann/apple/1.5", "bob/caf\xc3\xa9/12.25", "bob/\xc3\xbc" "ber/100", "cy//0.75", "cy/apple/1.5",
        "dan/zed/3", "eve/caf\xc3\xa9/12.25", "eve/\xc3\xbc" "ber/100", "gus//0.75", "gus/apple/1.5"}},
      {"SELECT drive.NAME, last.WORD, last.TOTAL FROM drive LEFT JOIN last ON last.PERSON = drive.ID "
       "WHERE last.TOTAL IS NULL OR last.TOTAL > 1",
       {"ann/apple/1.5", "bob/caf\xc3\xa9/12.25", "bob/\xc3\xbc" "ber/100", "cy/apple/1.5", "dan/zed/3",
        "eve/caf\xc3\xa9/12.25", "eve/\xc3\xbc" "ber/100", "fay//", "gus/apple/1.5"}},
      {"SELECT drive.NAME, last.WORD, last.TOTAL FROM drive RIGHT JOIN last ON last.PERSON = drive.ID",
       {"/odd/7", "ann//0.75", "ann/apple/1.5", "bob/caf\xc3\xa9/12.25", "bob/\xc3\xbc" "ber/100", "cy//0.75",
        "cy/apple/1.5", "dan/zed/3", "eve/caf\xc3\xa9/12.25", "eve/\xc3\xbc" "ber/100", "gus//0.75",
        "gus/apple/1.5"}},
      // The last table's values beside the driving row's, and alone.
      {"SELECT last.TOTAL, last.WORD FROM drive, last WHERE drive.ID = last.PERSON AND drive.NAME <> 'cy'",
       {"0.75/", "0.75/", "1.5/apple", "1.5/apple", "100/\xc3\xbc" "ber", "100/\xc3\xbc" "ber", "12.25/caf\xc3\xa9",
        "12.25/caf\xc3\xa9", "3/zed"}},
      {"SELECT drive.NAME, 'k', last.WORD FROM drive JOIN last ON last.PERSON = drive.ID WHERE drive.ID < 3",
       {"ann/k/", "ann/k/apple", "bob/k/caf\xc3\xa9", "bob/k/\xc3\xbc" "ber", "cy/k/", "cy/k/apple",
        "eve/k/caf\xc3\xa9", "eve/k/\xc3\xbc" "ber", "gus/k/", "gus/k/apple"}},
      {"SELECT drive.NAME, last.TOTAL * 2, last.WORD FROM drive JOIN last ON last.PERSON = drive.ID",
       {"ann/1.5/", "ann/3/apple", "bob/200/\xc3\xbc" "ber", "bob/24.5/caf\xc3\xa9", "cy/1.5/", "cy/3/apple",
        "dan/6/zed", "eve/200/\xc3\xbc" "ber", "eve/24.5/caf\xc3\xa9", "gus/1.5/", "gus/3/apple"}},
      {"SELECT drive.NAME, last.WORD FROM drive JOIN last ON last.PERSON = drive.ID AND last.TOTAL > drive.ID",
       {"ann/apple", "bob/caf\xc3\xa9", "bob/\xc3\xbc" "ber", "cy/apple", "eve/caf\xc3\xa9", "eve/\xc3\xbc" "ber",
        "gus/apple"}},
      {"SELECT last.WORD, COUNT(*), SUM(last.TOTAL) FROM drive JOIN last ON last.PERSON = drive.ID GROUP BY last.WORD",
       {"/3/2.25", "apple/3/4.5", "caf\xc3\xa9/2/24.5", "zed/1/3", "\xc3\xbc" "ber/2/200"}},
      {"SELECT DISTINCT last.WORD, last.TOTAL FROM drive JOIN last ON last.PERSON = drive.ID",
       {"/0.75", "apple/1.5", "caf\xc3\xa9/12.25", "zed/3", "\xc3\xbc" "ber/100"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = sql_test::table_query_rows(list_, c.sql);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.sql;
  }
}
