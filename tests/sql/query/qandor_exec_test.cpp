// Statements that return no rows: ExecSQL and its dispatch, scripts cut
// into statements by the scanner, and the text export.
#include <random>

#include "sql/base/qd_errors.h"
#include "sql/query/csv_text.h"
#include "sql/query/script_split.h"
#include "tests/sql/query/qandor_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace qandor_testing;
using Statements = std::vector<std::string>;

// Covers which semicolons cut a script: those inside literals, quoted or bracketed names and
// comments stay in the text, stretches holding only blanks or comments give no statement, and
// outer blanks are trimmed while comments next to a statement are kept.
TEST(SplitScript, CutsAtSemicolonTokensOnly) {
  struct Case {
    const char* script;
    Statements statements;
  } cases[] = {
      {"DELETE FROM A; DELETE FROM B", {"DELETE FROM A", "DELETE FROM B"}},
      {"DELETE FROM A;", {"DELETE FROM A"}},
      {"DELETE FROM A; ; \n;", {"DELETE FROM A"}},
      {"UPDATE A SET X = 'a;b'; DELETE FROM B", {"UPDATE A SET X = 'a;b'", "DELETE FROM B"}},
      {"UPDATE A SET X = \"q;\"\";\";DELETE FROM B", {"UPDATE A SET X = \"q;\"\";\"", "DELETE FROM B"}},
      {"DELETE FROM [a;b]; DELETE FROM B", {"DELETE FROM [a;b]", "DELETE FROM B"}},
      {"DELETE FROM A -- gone; really --\r\n; DELETE FROM B /* ; */ [* ; *]",
       {"DELETE FROM A -- gone; really --", "DELETE FROM B /* ; */ [* ; *]"}},
      {"/* only a comment */ ; DELETE FROM B", {"DELETE FROM B"}},
      {"UPDATE A SET N = 'ünï;cødé';\r\nDELETE FROM B", {"UPDATE A SET N = 'ünï;cødé'", "DELETE FROM B"}},
      // Control characters the scanner gives as tokens of their own are blanks.
      {"DELETE FROM A;\f;\r; /* x */ \f [* y *]; DELETE FROM B", {"DELETE FROM A", "DELETE FROM B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(sql::SplitScript(c.script), c.statements);
  }
}

// Scripts made at random (fixed seed) of pieces whose statements are known:
// literals, quoted names and comments holding ";", line breaks of every
// kind, control characters and characters of several bytes.
TEST(SplitScript, RandomScriptsSplitWhereTheirPiecesSay) {
  struct Piece {
    const char* text;
    bool blank;  // no statement by itself
  };
  // Each piece closes whatever it opens, so its neighbours cannot expose a semicolon it hides; a
  // new piece must keep to that. Even two 'x;y' in a row read as one literal with a doubled quote,
  // with both semicolons still inside.
  const Piece pieces[] = {{";", true},           {"\r", true},        {"\n", true},         {"\r\n", true},
                          {"\t", true},          {" ", true},          {"\f", true},         {"/* ; \n */", true},
                          {"-- ; \n --", true},  {"[* ; *]", true},    {"a", false},          {"DELETE", false},
                          {"\xC3\xA9", false},   {"\xE2\x82\xAC", false}, {"1.5", false},     {"'x;y'", false},
                          {"\"q;\"\"\"", false}, {"[a;b]", false},     {"'\xC3\xA9;\r\n'", false}, {"#1/1/2000#", false}};
  // The output of mt19937 is fixed by the standard and is reduced with % instead of a library
  // distribution, so the seed gives the same scripts on every platform and a failing script number
  // can be repeated.
  std::mt19937 random(23);
  for (int n = 0; n < 3000; ++n) {
    std::string script, statement;
    bool significant = false;
    Statements expected;
    // Models the splitter's rule: the gathered text counts only if some piece in it was not blank.
    // The pieces "a", " ", ";", "\n", ";" leave one expected statement, "a".
    auto end_statement = [&] {
      if (significant) expected.emplace_back(sql::TrimText(statement));
      statement.clear();
      significant = false;
    };
    for (int i = static_cast<int>(random() % 16); i > 0; --i) {
      const Piece& piece = pieces[random() % std::size(pieces)];
      script += piece.text;
      if (std::string_view(piece.text) == ";") {
        end_statement();
      } else {
        statement += piece.text;
        significant = significant || !piece.blank;
      }
    }
    end_statement();
    ASSERT_EQ(sql::SplitScript(script), expected) << "script " << n << ": " << script;
  }
}

TEST(CsvLine, QuotesWhatWouldOtherwiseBeMisread) {
  // A quote character of '\0' with the last flag true wraps just the fields that hold the
  // separator, a quote, a line break or outer blanks, using double quotes. The empty last field
  // stays bare, which leaves a trailing comma.
  const sql::TCsvStyle csv{',', '\0', true};
  EXPECT_EQ(sql::CsvLine({"plain", "a,b", "say \"hi\"", "two\nlines", "  padded ", ""}, csv),
            "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"  padded \",\r\n");
  const sql::TCsvStyle tabs{'\t', '\0', false};
  EXPECT_EQ(sql::CsvLine({"a,b", " x "}, tabs), "a,b\t x \r\n");
  // A set quote character wraps each field, even a plain 1 with the flag false, and is doubled
  // inside a value.
  const sql::TCsvStyle quoted{';', '\'', false};
  EXPECT_EQ(sql::CsvLine({"it's", "1"}, quoted), "'it''s';'1'\r\n");
}

TEST_F(QandorTest, ScriptRunsEachStatementOnce) {
  MemDataSet& a = add_table("A", {"X:S10"}, {{"a;1"}, {"a2"}});
  MemDataSet& b = add_table("B", {"X:S10"}, {{"b1"}});
  // The semicolon in 'a;1' belongs to the literal, so this is two statements; the first removes
  // one row of A and leaves a2.
  q.SetSQLScript("DELETE FROM A WHERE X = 'a;1'; DELETE FROM B;");
  std::vector<bool> running;
  // Samples the flag from inside each statement; two entries also show that each of the two ran
  // once.
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) { running.push_back(q.ScriptIsRunning()); };
  q.ExecSQLScript();
  EXPECT_EQ(a.row_count(), 1u);
  EXPECT_EQ(b.row_count(), 0u);
  EXPECT_EQ(running, (std::vector<bool>{true, true}));
  EXPECT_FALSE(q.ScriptIsRunning());
  EXPECT_EQ(q.ScriptStatementType(), sql::TSQLStatement::ssDelete);
  EXPECT_TRUE(q.ShowWaitCursor);
  q.SetSQLScript(" \n ");
  EXPECT_EQ(error_of([&] { q.ExecSQLScript(); }), "SQL statement cannot be empty");
}

TEST_F(QandorTest, ScriptErrorsAskTheHandler) {
  MemDataSet& a = add_table("A", {"X:S10"}, {{"a1"}});
  MemDataSet& b = add_table("B", {"X:S10"}, {{"b1"}});
  const std::string script = "DELETE FROM A; DELETE FROM NOWHERE; DELETE FROM B";
  q.SetSQLScript(script);
  // Without a handler the error leaves ExecSQLScript. The delete on A has already taken effect and
  // is not undone, and B is not reached.
  EXPECT_THROW(q.ExecSQLScript(), sql::EQandorError);
  EXPECT_EQ(a.row_count(), 0u);
  EXPECT_EQ(b.row_count(), 1u);
  EXPECT_FALSE(q.ScriptIsRunning());
  std::vector<std::string> errors;
  bool abort = false;
  q.OnScriptError = [&](sql::TCustomQandor&, const std::exception& e, bool& abort_script) {
    errors.push_back(e.what());
    abort_script = abort;
  };
  // With abort set, the script stops at the bad statement but returns normally, so B keeps its
  // row.
  abort = true;
  a.AddRow({"a2"});
  q.ExecSQLScript();
  EXPECT_EQ(b.row_count(), 1u);
  // Without abort the failing statement is skipped and B is emptied. Each of the two handled runs
  // adds one error.
  abort = false;
  q.ExecSQLScript();
  EXPECT_EQ(b.row_count(), 0u);
  EXPECT_EQ(errors.size(), 2u);
  // A syntax error ends the script without asking.
  a.AddRow({"a3"});
  // The handler is still in place with abort false, yet the parse error is thrown and the count of
  // errors stays at 2.
  q.SetSQLScript("DELETE FROM A; DELETE FROM; DELETE FROM B");
  b.AddRow({"b2"});
  EXPECT_THROW(q.ExecSQLScript(), sql::EQandorError);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(b.row_count(), 1u);
}

// Nobody to carry a definition out: the statement fails instead of
// reporting a success that changed nothing.
TEST_F(QandorTest, DataDefinitionWithoutAHandlerIsRefused) {
  int runs = 0;
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) { ++runs; };
  const struct {
    const char* sql;
    const char* error;
  } cases[] = {
      {"CREATE TABLE 'a' (X INTEGER) CREATE TABLE 'b' (Y CHAR(2))", "CREATE TABLE is not supported"},
      {"ALTER TABLE 'a' ADD X INTEGER", "ALTER TABLE is not supported"},
      {"CREATE INDEX BYX ON 'a' (X)", "CREATE INDEX is not supported"},
      {"DROP TABLE 'a.dbf'", "DROP TABLE is not supported"},
      {"DROP INDEX 'a.cdx' BYX", "DROP INDEX is not supported"},
      {"PACK TABLE a", "PACK TABLE is not supported"},
      {"ZAP TABLE a, b", "ZAP TABLE is not supported"},
      {"REINDEX TABLE a", "REINDEX TABLE is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    q.SetSQL(c.sql);
    EXPECT_EQ(error_of([&] { q.ExecSQL(); }), c.error);
  }
  EXPECT_EQ(runs, 0);
}

class HookedQandor : public sql::TQandor {
 public:
  // Replaces the default refusal of PACK TABLE with a record of the table names, so the test can
  // see what was handed over.
  void PackTables(sql::TTableList& tables) override {
    for (int i = 0; i < tables.Count(); ++i) packed.push_back(tables.GetItem(i)->TableName);
  }
  std::vector<std::string> packed;
};

TEST_F(QandorTest, ExecSqlHandsDataDefinitionToTheHost) {
  add_people();
  q.SetSQL("DELETE FROM people WHERE CITY = 'Oslo'");
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected, 2);
  EXPECT_FALSE(q.Active());

  std::vector<std::string> calls;
  q.OnCreateTable = [&](sql::TCustomQandor&, sql::TCreateTableItem* item) {
    calls.push_back("create " + item->TableName + " " + std::to_string(item->FieldCount()));
  };
  q.OnCreateIndex = [&](sql::TCustomQandor&, bool unique, bool descending, const std::string& table,
                        const std::string& index, const platform::TStringList& columns) {
    // Text() ends each column with a line break, hence "X\nu" in the expected call for a unique
    // index on X.
    calls.push_back("index " + table + " " + index + " " + columns.Text() + (unique ? "u" : "") +
                    (descending ? "d" : ""));
  };
  q.OnDropTable = [&](sql::TCustomQandor&, const std::string& table) { calls.push_back("drop " + table); };
  q.OnDropIndex = [&](sql::TCustomQandor&, const std::string& table, const std::string& index) {
    calls.push_back("drop index " + table + " " + index);
  };
  int runs = 0;
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) { ++runs; };
  // The first text holds two definitions and calls the handler once for each, with 1 and 2 fields.
  // None of these statements raises OnBeforeQuery.
  for (const char* text : {"CREATE TABLE 'a' (X INTEGER) CREATE TABLE 'b' (Y CHAR(2), Z DATE)",
                           "CREATE UNIQUE INDEX BYX ON 'a' (X)", "DROP TABLE 'a.dbf'",
                           "DROP INDEX 'a.cdx' BYX"}) {
    q.SetSQL(text);
    q.ExecSQL();
  }
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"create a 1", "create b 2", "index a BYX X\nu", "drop a.dbf",
                                             "drop index a.cdx BYX"}));
  HookedQandor hooked;
  hooked.SetSQL("PACK TABLE a, b");
  hooked.ExecSQL();
  EXPECT_EQ(hooked.packed, (std::vector<std::string>{"a", "b"}));
  hooked.SetSQL("ZAP TABLE a");
  EXPECT_EQ(error_of([&] { hooked.ExecSQL(); }), "ZAP TABLE is not supported");
  q.SetSQL(" ");
  EXPECT_EQ(error_of([&] { q.ExecSQL(); }), "SQL statement cannot be empty");
}

TEST_F(QandorTest, ExecReportsProgressAndCanBeCancelled) {
  MemDataSet& people = add_people();
  std::vector<std::string> events;
  q.OnProgress = [&](sql::AnalizerHost&, sql::TxProgressStatus status, int min, int max, int) {
    events.push_back(std::to_string(static_cast<int>(status)) + ":" + std::to_string(min) + "," +
                     std::to_string(max));
  };
  int asked = 0;
  // True only at the second call, so later calls let a scan go on.
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool& cancel) { cancel = ++asked == 2; };
  q.SetSQL("DELETE FROM people WHERE ID <> 2");
  EXPECT_THROW(q.ExecSQL(), sql::EQandorCancelled);
  // The scan stopped after the second row: rows are deleted only once the
  // scan has ended, so a cancelled DELETE deletes none.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(q.RowsAffected, 0);
  EXPECT_EQ(people.row_count(), 4u);
  // Each entry is status:min,max. Status 2 closes the sequence even though the query was
  // cancelled.
  EXPECT_EQ(events, (std::vector<std::string>{"0:1,4", "1:2,0", "1:3,0", "2:0,0"}));
  EXPECT_FALSE(q.Active());
  // A cancelled statement of a script is a failure like any other.
  std::vector<std::string> errors;
  q.OnScriptError = [&](sql::TCustomQandor&, const std::exception& e, bool& abort_script) {
    errors.push_back(e.what());
    abort_script = false;
  };
  // Starting from 0 again, the second call falls in the first statement and cancels it. The next
  // statement sees counts above 2 and runs to its end, so only the row with ID 3 goes: 4 rows
  // become 3.
  asked = 0;
  q.SetSQLScript("DELETE FROM people WHERE ID = 1; DELETE FROM people WHERE ID = 3");
  q.ExecSQLScript();
  EXPECT_EQ(errors, (std::vector<std::string>{"Query cancelled"}));
  EXPECT_EQ(people.row_count(), 3u);
}

TEST_F(QandorTest, TextExportKeepsValuesWhole) {
  add_table("t", {"ID:I", "TXT:S30", "M:M"}, {{1, "plain", "memo"}, {2, "a,b \"q\"", "x"}, {3, " padded ", ""}});
  open("SELECT ID, TXT, M FROM t");
  // Moves to the row with ID 2, so that the later check would notice an export that left the
  // cursor elsewhere.
  q.Next();
  testing_support::TempDir dir;
  platform::TStringList names;
  // An empty name list exports the columns of the query, but the memo M is left out of the header
  // and rows.
  q.WriteToTextFile(dir.file("out.csv"), ',', '\0', true, names);
  EXPECT_EQ(testing_support::read_file(dir.file("out.csv")),
            "ID,TXT\r\n1,plain\r\n2,\"a,b \"\"q\"\"\"\r\n3,\" padded \"\r\n");
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 2);  // the position is kept
  platform::TStringList chosen;
  chosen.Add("TXT");
  // The names given limit the export to TXT. With ' as quote character the header is quoted too,
  // and the double quotes in the value pass through undoubled.
  q.WriteToTextFile(dir.file("out.txt"), '|', '\'', false, chosen);
  EXPECT_EQ(testing_support::read_file(dir.file("out.txt")), "'TXT'\r\n'plain'\r\n'a,b \"q\"'\r\n' padded '\r\n");
}

}  // namespace
