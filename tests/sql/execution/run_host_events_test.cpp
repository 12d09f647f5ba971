// The run's dealings with the host and the source datasets: filters and
// ranges asked for and withdrawn, progress, cancel, and the datasets given
// back as they were on every exit.
#include <gtest/gtest.h>

#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"
#include "tests/support/sql/test_qandor.h"

namespace {

using platform::TDataSetState;
using platform::TFieldType;
using sql_test::TestQandor;

class RunHostEvents : public testing::Test {
 protected:
  void SetUp() override {
    auto& t = host.add_table("people", {"ID:I", "NAME:S20", "CITY:S20"});
    t.AddRow({1, "Anna", "Oslo"});
    t.AddRow({2, "Bert", "Bergen"});
    t.AddRow({3, "carl", "Oslo"});
    t.AddRow({4, "Dora", "Bergen"});
    t.First();
  }
  TestQandor host;
};

TEST_F(RunHostEvents, AcceptedFilterStillHasTheWhereChecked) {
  std::vector<std::string> calls;
  // The host claims the filter but applies none (its own language compares
  // differently): the engine's WHERE must still decide.
  host.OnSetFilter = [&](sql::AnalizerHost&, platform::TDataSet*, const std::string& filter, bool,
                         bool& handled) {
    calls.push_back("set " + filter);
    handled = true;
  };
  host.OnCancelFilter = [&](sql::AnalizerHost&, platform::TDataSet*, bool) { calls.push_back("cancel"); };
  EXPECT_EQ(host.query("SELECT ID FROM people p WHERE p.CITY = 'Oslo' AND NAME <> 'p.x'"),
            (std::vector<std::string>{"1", "3"}));
  // Qualifiers go, literals stay as written.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "set CITY = 'Oslo' AND NAME <> 'p.x'");
  EXPECT_EQ(calls[1], "cancel");
  // A TOP without an order stops at its last row: no filter is asked for
  // (the host would look at every record first); with an order, or
  // grouped, every row counts.
  calls.clear();
  EXPECT_EQ(host.query("SELECT TOP 1 ID FROM people WHERE CITY = 'Oslo'"), (std::vector<std::string>{"1"}));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(host.query("SELECT TOP 1 ID FROM people WHERE CITY = 'Oslo' ORDER BY ID DESC"),
            (std::vector<std::string>{"3"}));
  EXPECT_EQ(host.query("SELECT TOP 1 CITY, COUNT(*) FROM people WHERE ID > 1 GROUP BY CITY ORDER BY CITY"),
            (std::vector<std::string>{"Bergen|2"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"set CITY = 'Oslo'", "cancel", "set ID > 1", "cancel"}));
}

TEST_F(RunHostEvents, FilterOnlyForAWhereOfTheFirstTablesFields) {
  auto& towns = host.add_table("towns", {"CITY:S20", "LAND:S20"});
  towns.AddRow({"Oslo", "NO"});
  towns.AddRow({"Bergen", "NO"});
  towns.First();
  std::vector<std::string> calls;
  host.OnSetFilter = [&](sql::AnalizerHost&, platform::TDataSet*, const std::string& filter, bool,
                         bool& handled) {
    calls.push_back("set " + filter);
    handled = false;
  };
  // A field of another table in the WHERE: the first table's filter would
  // lose rows, so none is asked for.
  EXPECT_EQ(host.query("SELECT p.ID FROM people p, towns t WHERE p.CITY = t.CITY AND t.LAND = 'NO' AND p.ID < 3"),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(host.query("SELECT ID FROM people WHERE people.ID < 3 AND CITY = 'Oslo'"),
            (std::vector<std::string>{"1"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"set ID < 3 AND CITY = 'Oslo'"}));
  // A WHERE with a subquery asks for none, the subquery's own WHERE for its
  // own; a column's subquery leaves the WHERE's filter as it is.
  calls.clear();
  EXPECT_EQ(host.query("SELECT ID FROM people WHERE ID < 4 AND ID IN (SELECT ID FROM people WHERE CITY = 'Oslo')"),
            (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(host.query("SELECT ID, (SELECT COUNT(*) FROM towns) FROM people WHERE ID < 2"),
            (std::vector<std::string>{"1|2"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"set CITY = 'Oslo'", "set ID < 2"}));
}

TEST_F(RunHostEvents, CancelRaisesAndGivesTheDataSetBack) {
  auto& t = host.table("people");
  t.Next();
  t.Next();  // on row 3
  int asked = 0;
  host.OnCancelQuery = [&](sql::AnalizerHost&, bool& cancel) { cancel = ++asked == 2; };
  EXPECT_THROW(host.query("SELECT ID FROM people"), sql::EQandorCancelled);
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 3);
}

TEST_F(RunHostEvents, ErrorGivesBackPositionHandlersAndPendingEdit) {
  auto& t = host.table("people");
  t.Next();  // row 2
  int scrolls = 0;
  t.AfterScroll = [&](platform::TDataSet&) { ++scrolls; };
  host.ActiveDataSetEvents = false;
  t.Edit();
  t.FieldByName("NAME").SetAsString("Berta");
  // Fails during the run, after the dataset was moved.
  EXPECT_THROW(host.query("SELECT ID FROM people WHERE ID + 1"), sql::EQandorError);
  EXPECT_EQ(t.State(), TDataSetState::dsEdit);
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "Berta");
  EXPECT_FALSE(t.ControlsDisabled());
  ASSERT_TRUE(static_cast<bool>(t.AfterScroll));
  EXPECT_EQ(scrolls, 0);  // suspended during the run
  t.Cancel();
  // And after a run that succeeds, the same.
  t.Edit();
  t.FieldByName("NAME").SetAsString("Bertie");
  EXPECT_EQ(host.query("SELECT ID FROM people WHERE CITY = 'Oslo'"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(t.State(), TDataSetState::dsEdit);
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "Bertie");
  t.Cancel();
}

// Every dataset a run names (in FROM, in a subquery, in a derived table, as
// the target of INSERT or SELECT INTO) is given back where it stood, with
// its pending edit; one the run does not name is left alone: no event
// reaches it, its pending edit is not even set aside.
TEST_F(RunHostEvents, EachDataSetARunNamesIsGivenBackAndNoOtherIsTouched) {
  auto& people = host.table("people");
  auto& towns = host.add_table("towns", {"CITY:S20", "LAND:S20"});
  towns.AddRow({"Oslo", "NO"});
  towns.AddRow({"Bergen", "NO"});
  towns.AddRow({"Lund", "SE"});
  auto& log = host.add_table("log", {"ID:I", "NAME:S20"});
  log.AddRow({1, "old"});
  log.AddRow({2, "older"});
  auto& idle = host.add_table("idle", {"X:I"});
  idle.AddRow({1});
  idle.AddRow({2});
  people.First();
  people.MoveBy(2);  // ID 3
  towns.First();
  towns.Next();  // Bergen
  log.First();
  log.Next();
  log.Edit();
  log.FieldByName("NAME").SetAsString("pending");
  idle.First();
  idle.Next();
  idle.Edit();
  idle.FieldByName("X").SetAsInteger(20);
  int idle_events = 0;
  idle.AfterScroll = idle.BeforeCancel = idle.AfterEdit = [&](platform::TDataSet&) { ++idle_events; };

  const char* statements[] = {
      "SELECT ID FROM people WHERE CITY IN (SELECT CITY FROM towns WHERE LAND = 'NO')",
      "SELECT ID, (SELECT COUNT(*) FROM towns) FROM people",
      "SELECT d.ID FROM (SELECT ID FROM people WHERE ID > 1) d",
      "INSERT INTO log (ID, NAME) (SELECT ID, NAME FROM people WHERE ID < 3)",
      "SELECT ID, NAME FROM people WHERE ID = 4 INTO log FOR APPEND",
      "SELECT ID FROM log WHERE NAME = 'older'",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    host.run(sql);
    EXPECT_EQ(people.FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(towns.FieldByName("CITY").AsString(), "Bergen");
    EXPECT_EQ(log.State(), TDataSetState::dsEdit);
    EXPECT_EQ(log.FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(log.FieldByName("NAME").AsString(), "pending");
    EXPECT_EQ(idle.State(), TDataSetState::dsEdit);
    EXPECT_EQ(idle.FieldByName("X").AsInteger(), 20);
    EXPECT_EQ(idle_events, 0);
    for (platform::TDataSet* t : {static_cast<platform::TDataSet*>(&people), static_cast<platform::TDataSet*>(&towns),
                                  static_cast<platform::TDataSet*>(&log), static_cast<platform::TDataSet*>(&idle)}) {
      EXPECT_FALSE(t->ControlsDisabled());
    }
  }
  // The pending edit was set aside while rows went in, never posted.
  log.Cancel();
  EXPECT_EQ(host.query("SELECT ID, NAME FROM log"),
            (std::vector<std::string>{"1|old", "2|older", "1|Anna", "2|Bert", "4|Dora"}));
}

// A SELECT of one table with no progress to tell reads its rows in a loop
// of its own: its rows are those the loop that tells progress gives.
TEST_F(RunHostEvents, RowsReadWithProgressToTellAreThoseReadWithout) {
  const std::vector<std::string> queries = {
      "SELECT ID, NAME FROM people WHERE CITY = 'Oslo'",
      "SELECT CITY, COUNT(*), MIN(ID) FROM people GROUP BY CITY",
      "SELECT DISTINCT CITY FROM people",
      "SELECT TOP 1 ID FROM people",
      "SELECT TOP 2 NAME FROM people ORDER BY NAME DESC",
      "SELECT ID FROM people WHERE ID > 9",
  };
  for (const std::string& text : queries) {
    host.OnProgress = nullptr;
    const std::vector<std::string> without = host.query(text);
    int events = 0;
    host.OnProgress = [&](sql::AnalizerHost&, sql::TxProgressStatus, int, int, int) { ++events; };
    EXPECT_EQ(host.query(text), without) << text;
    EXPECT_GT(events, 0) << text;
  }
}

TEST_F(RunHostEvents, ProgressOfOneRowHasNoStep) {
  sql_test::TestQandor one;
  one.add_table("t", {"ID:I"}).AddRow({7});
  std::vector<std::string> events;
  one.OnProgress = [&](sql::AnalizerHost&, sql::TxProgressStatus s, int min, int max, int pos) {
    events.push_back(std::to_string(static_cast<int>(s)) + ":" + std::to_string(min) + "," +
                     std::to_string(max) + "," + std::to_string(pos));
  };
  EXPECT_EQ(one.query("SELECT ID FROM t"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(events, (std::vector<std::string>{"0:1,1,1", "2:0,0,0"}));
}

TEST_F(RunHostEvents, RangeAskedForOneConditionOnlyAndWithdrawn) {
  host.WhereOptimizeMethod = sql::TOptimizeMethod::omSetRange;
  std::vector<std::string> calls;
  host.OnIndexNeededFor = [&](sql::AnalizerHost&, platform::TDataSet*, const std::string& fields, bool activate,
                              bool, bool& accept) {
    calls.push_back("index " + fields + (activate ? " on" : ""));
    accept = true;
  };
  host.OnSetRange = [&](sql::AnalizerHost&, sql::TRelationalOperator, platform::TDataSet*, const std::string& f,
                        const std::string& from, const std::string& to, bool) {
    calls.push_back("range " + f + " " + from + ".." + to);
  };
  host.OnCancelRange = [&](sql::AnalizerHost&, platform::TDataSet*, bool) { calls.push_back("cancel"); };
  // The host's range is a hint: it shows every row here, and the engine's
  // WHERE still decides.
  EXPECT_EQ(host.query("SELECT ID FROM people WHERE ID >= 3"), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"index ID", "index ID on", "range ID 3..3", "cancel"}));
  calls.clear();
  EXPECT_EQ(host.query("SELECT ID FROM people WHERE ID >= 2 AND CITY = 'Oslo'"),
            (std::vector<std::string>{"3"}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(RunHostEvents, ParametersArePastedAsLiteralsThatKeepTheirValue) {
  host.add_param("Q", TFieldType::ftString, std::string("Os'lo\" OR 1 = 1 OR '"));
  host.add_param("N", TFieldType::ftFloat, 0.1);
  host.add_param("Z", TFieldType::ftInteger, platform::Variant());
  EXPECT_TRUE(host.query("SELECT ID FROM people WHERE CITY = :Q").empty());
  EXPECT_EQ(host.query("SELECT ID, :N * 3 FROM people WHERE ID = 1"),
            (std::vector<std::string>{"1|0.30000000000000004"}));
  // A "?" or ":name" inside a literal is no parameter.
  EXPECT_EQ(host.query("SELECT ID, '?:N' FROM people WHERE ID = 1"), (std::vector<std::string>{"1|?:N"}));
  try {
    host.query("SELECT ID FROM people WHERE ID = :Z");
    FAIL() << "a NULL parameter was pasted";
  } catch (const sql::EQandorError& e) {
    EXPECT_STREQ(e.what(), "Parameter Z has no value");
  }
}

}  // namespace
