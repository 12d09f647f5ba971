// The query dataset opened over in-memory tables: navigation, fields and
// their types, the errors of opening, the statement and its parameters,
// master/detail, and the host events of a run.
#include <algorithm>
#include <functional>

#include "platform/data_link.h"
#include "platform/format_settings.h"
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"
#include "tests/sql/query/qandor_fixture.h"

namespace {

using namespace qandor_testing;
using platform::TDataSetState;

// The condition keeps IDs 1 and 3 by city and ID 4 by the second half of the OR, so record numbers
// and IDs differ: ID 3 is record 2. That lets the later checks tell a move by record from a look
// at the ID.
TEST_F(QandorTest, OpensAndNavigatesTheResult) {
  add_people();
  open("SELECT ID, NAME, PRICE FROM people WHERE CITY = 'Oslo' OR ID = 4");
  EXPECT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 3);
  EXPECT_EQ(q.FieldByName("ID").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(q.FieldByName("NAME").DataType(), TFieldType::ftWideString);
  EXPECT_EQ(q.FieldByName("PRICE").DataType(), TFieldType::ftFloat);
  EXPECT_EQ(walk("NAME"), "Anna,carl,Dora");
  q.Last();
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(q.RecNo(), 3);
  q.Prior();
  EXPECT_EQ(q.FieldByName("PRICE").AsFloat(), 1.5);
  EXPECT_EQ(q.RecNo(), 2);
  // From record 2 a move of -5 runs past the start. It stops on the first record and sets Bof
  // instead of raising an error.
  q.MoveBy(-5);
  EXPECT_TRUE(q.Bof());
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
  q.Close();
  // Closing drops the result set and the fields that the open made itself. Fields added before an
  // open are treated differently and survive the close, as the test of persistent fields shows.
  EXPECT_EQ(q.ResultSet(), nullptr);
  EXPECT_EQ(q.FieldCount(), 0);
}

// With no rows the cursor is at the start and at the end together. Moving must not raise, and a
// field read without a current record answers as NULL, so callers need no check for emptiness
// first.
TEST_F(QandorTest, EmptyResultIsAtBothEnds) {
  add_people();
  open("SELECT ID FROM people WHERE ID > 10");
  EXPECT_TRUE(q.Bof());
  EXPECT_TRUE(q.Eof());
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_NO_THROW(q.Last());
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_TRUE(q.FieldByName("ID").IsNull());
}

TEST_F(QandorTest, FieldNamesAreMadeUnique) {
  add_people();
  // Registers a second dataset with a NAME field. The statement below does not put towns in its
  // FROM list, so the bare NAME still resolves to people.
  add_table("towns", {"NAME:S10"}, {{"Oslo"}});
  int asked = 0;
  // The event comes once for each result column, with an index counted from 0. The name is passed
  // by reference, so assigning it replaces the field's name. "calc.[ID PLUS ONE]" ends as "ID PLUS
  // ONE": the prefix and the brackets are taken off the handler's name too.
  q.OnQueryFieldName = [&](sql::TCustomQandor&, int index, std::string& name) {
    ++asked;
    if (index == 3) name = "calc.[ID PLUS ONE]";
    if (index == 4) name = "RENAMED";
  };
  // The first three columns reach the same field through the alias, without a qualifier and
  // through the table's name. All three come out as NAME, and the repeats get _1 and _2 in column
  // order.
  open("SELECT p.NAME, NAME, people.NAME, ID + 1, CITY FROM people p WHERE ID = 1");
  ASSERT_EQ(q.FieldCount(), 5);
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(q.Fields()[0].FieldName(), "NAME");
  EXPECT_EQ(q.Fields()[1].FieldName(), "NAME_1");
  EXPECT_EQ(q.Fields()[2].FieldName(), "NAME_2");
  EXPECT_EQ(q.Fields()[3].FieldName(), "ID PLUS ONE");
  EXPECT_EQ(q.Fields()[4].FieldName(), "RENAMED");
  EXPECT_EQ(q.Fields()[3].DataType(), TFieldType::ftLargeint);
  EXPECT_EQ(q.Fields()[3].AsInteger(), 2);
  EXPECT_EQ(q.Fields()[1].AsString(), "Anna");
}

TEST_F(QandorTest, PersistentFieldsBindToTheirColumnsByName) {
  add_people();
  // Made before opening, in another order, one of them narrower than the
  // result's column; the other columns get no field.
  q.Fields().Add(std::make_unique<platform::TField>(q, "NAME", TFieldType::ftWideString, 10, 0));
  // PRICE is a float, so this integer field also asks for a conversion on reading: 1.5 * 2 gives 3
  // and 20 * 2 gives 40.
  q.Fields().Add(std::make_unique<platform::TField>(q, "TOTAL", TFieldType::ftInteger, 0, 0));
  open("SELECT ID, PRICE * 2 AS TOTAL, NAME FROM people WHERE ID > 2");
  ASSERT_EQ(q.FieldCount(), 2);
  EXPECT_EQ(walk("NAME"), "carl,Dora");
  EXPECT_EQ(walk("TOTAL"), "3,40");
  q.Close();
  EXPECT_EQ(q.FieldCount(), 2);  // they outlive the open
  q.SetSQL("SELECT ID FROM people");
  // A field made beforehand is a demand on the statement. When no column bears its name the open
  // fails and the query stays closed; the field is not left unbound.
  EXPECT_EQ(error_of([&] { q.Open(); }), "Field 'NAME' not found");
  EXPECT_FALSE(q.Active());
  q.Fields().Clear();
}

TEST_F(QandorTest, FieldsTakeTheirSourcesLabelsAndFormats) {
  MemDataSet& people = add_people();
  people.FieldByName("NAME").SetDisplayLabel("Full name");
  people.FieldByName("PRICE").SetDisplayFormat("0.00");
  open("SELECT NAME, NAME AS N2, PRICE FROM people");
  EXPECT_EQ(q.FieldByName("NAME").DisplayLabel(), "NAME");  // only with UseDisplayLabel
  EXPECT_EQ(q.FieldByName("PRICE").DisplayFormat(), "0.00");
  EXPECT_EQ(q.FieldByName("PRICE").DisplayText(), "5.00");
  q.UseDisplayLabel = true;
  open("SELECT NAME, NAME AS N2 FROM people");
  EXPECT_EQ(q.FieldByName("NAME").DisplayLabel(), "Full name");
  EXPECT_EQ(q.FieldByName("N2").DisplayLabel(), "N2");  // a name given in the statement stays
  // A column of a later table of the FROM list takes that table's field; a
  // computed column takes none.
  MemDataSet& orders = add_table("orders", {"OID:I", "TOTAL:F"}, {{1, 2.5}});
  orders.FieldByName("TOTAL").SetDisplayFormat("0.000");
  // The only order has OID 1, so the join gives one row with TOTAL 2.5, which the format taken
  // from orders shows as "2.500".
  open("SELECT NAME, o.TOTAL, TOTAL * 2 AS T2 FROM people, orders o WHERE ID = OID");
  EXPECT_EQ(q.FieldByName("NAME").DisplayLabel(), "Full name");
  EXPECT_EQ(q.FieldByName("TOTAL").DisplayFormat(), "0.000");
  EXPECT_EQ(q.FieldByName("TOTAL").DisplayText(), "2.500");
  EXPECT_EQ(q.FieldByName("T2").DisplayFormat(), "");
  // Each column's source field and editability are its own, whatever the
  // columns compiled before it read: a computed column before a plain one,
  // a constant after one, an aggregate's argument before a grouped field.
  struct Column {
    const char* name;
    // The dataset field the column is a plain copy of, compared by address. It is null for a
    // computed column, a constant or an aggregate.
    platform::TField* source;
    // In these cases a constant, COUNT(*) and a field of the second table are read-only. Fields of
    // the first table and expressions that read one are not, so a column can have no source field
    // and still be editable.
    bool read_only;
  };
  const struct {
    const char* sql;
    std::vector<Column> columns;
  } kCases[] = {
      {"SELECT PRICE * 2 AS P2, NAME, 5 AS FIVE, o.TOTAL, UPPER(CITY) AS UC FROM people, orders o WHERE ID = OID",
       {{"P2", nullptr, false},
        {"NAME", &people.FieldByName("NAME"), false},
        {"FIVE", nullptr, true},
        {"TOTAL", &orders.FieldByName("TOTAL"), true},
        {"UC", nullptr, false}}},
      {"SELECT SUM(PRICE) AS S, CITY, COUNT(*) AS N FROM people GROUP BY CITY",
       {{"S", nullptr, false}, {"CITY", &people.FieldByName("CITY"), false}, {"N", nullptr, true}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    open(c.sql);
    // An ASSERT, because the loop below indexes the result's fields by the expected count and
    // would run past the end if columns were lacking.
    ASSERT_EQ(q.ResultSet()->Fields().Count(), static_cast<int>(c.columns.size()));
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const Column& column = c.columns[i];
      SCOPED_TRACE(column.name);
      const sql::TqdField* field = q.ResultSet()->Fields().Items(static_cast<int>(i));
      EXPECT_EQ(field->SourceField(), column.source);
      EXPECT_EQ(field->ReadOnly(), column.read_only);
    }
  }
}

// The rows pair each kind of zero with a NULL: date 0.0 against an empty date, and false against
// an empty boolean. A test for NULL that looked at the stored value instead of the flag would mix
// them up.
TEST_F(QandorTest, ZeroDateIsAValueAndNullOnlyByTheNullFlag) {
  add_table("days", {"ID:I", "D:D", "OK:B"},
            {{1, Variant::FromDateTime(0.0), true}, {2, Variant(), false}, {3, Variant::FromDateTime(45000.5), Variant()}});
  open("SELECT ID, D, OK FROM days");
  EXPECT_EQ(q.FieldByName("D").DataType(), TFieldType::ftDate);
  EXPECT_EQ(q.FieldByName("OK").DataType(), TFieldType::ftBoolean);
  // 1899-12-30, the day 0 of date-times, is a date like any other.
  EXPECT_FALSE(q.FieldByName("D").IsNull());
  EXPECT_EQ(q.FieldByName("D").AsDateTime(), 0.0);
  EXPECT_TRUE(q.FieldByName("OK").AsBoolean());
  q.Next();
  EXPECT_TRUE(q.FieldByName("D").IsNull());
  EXPECT_FALSE(q.FieldByName("OK").IsNull());
  EXPECT_FALSE(q.FieldByName("OK").AsBoolean());
  q.Next();
  // The source holds 45000.5, noon of that day, but the column is a date without a time, so the
  // fraction is gone.
  EXPECT_EQ(q.FieldByName("D").AsDateTime(), 45000.0);
  EXPECT_TRUE(q.FieldByName("OK").IsNull());
  // Written back through the record and read again.
  q.Edit();
  q.FieldByName("D").SetAsDateTime(0.0);
  q.Post();
  EXPECT_FALSE(q.FieldByName("D").IsNull());
  EXPECT_EQ(q.FieldByName("D").AsDateTime(), 0.0);
}

TEST_F(QandorTest, OpeningErrors) {
  add_people();
  // A statement of nothing but blanks and line breaks counts as empty and is refused before any
  // parsing error could be reported.
  q.SetSQL("  \n ");
  EXPECT_EQ(error_of([&] { q.Open(); }), "SQL statement cannot be empty");
  q.SetSQL("SELECT ID FROM people WHERE");
  // Just the frame of a syntax message is pinned: the space it starts with and the position text.
  // The parser's wording between them may change without breaking this test.
  const std::string message = error_of([&] { q.Open(); });
  EXPECT_EQ(message.substr(0, 1), " ");
  EXPECT_NE(message.find(" at line : 1, Column: "), std::string::npos) << message;
  EXPECT_FALSE(q.Active());
  q.SetSQL("DELETE FROM people");
  EXPECT_EQ(error_of([&] { q.Open(); }),
            "You must use UPDATE, DELETE, INSERT or CREATE TABLE only with ExecSQL method !");
  q.SetSQL("SELECT ID FROM nowhere");
  EXPECT_THROW(q.Open(), sql::EQandorError);
  EXPECT_FALSE(q.Active());
  q.SetSQL("SELECT ID FROM people");
  // The two ways of running exclude each other. Open refuses statements that give no result, and
  // ExecSQL refuses a SELECT, each with a message that points to the other.
  EXPECT_EQ(error_of([&] { q.ExecSQL(); }), "You must use SELECT only with Open method or Active property!");
}

TEST_F(QandorTest, TheStatementIsWhatItsLinesGiveBack) {
  add_people();
  // The texts mix the three line breaks CR LF, CR and LF, with blank lines, with and without a
  // break at the end, and down to a text that is one break or nothing. Runs such as CR CR LF
  // matter because a wrong pairing gives another number of lines.
  const char* const texts[] = {"SELECT ID FROM people",
                               "SELECT ID\r\nFROM people\r\n",
                               "SELECT ID\rFROM people",
                               "SELECT ID\n\n\rFROM\r\r\npeople\n",
                               "SELECT ID FROM people\r",
                               "SELECT ID\r\r\nFROM\r\n\r\rpeople\n\r",
                               "\r\n",
                               "\n",
                               "\r",
                               ""};
  for (const char* text : texts) {
    q.SetSQL(text);
    // The platform's string list is the reference. The query must give back the same text and the
    // same lines as a list loaded with the original, whatever shortcut it takes to store the
    // statement.
    platform::TStringList lines;
    lines.SetText(text);
    EXPECT_EQ(q.SQLText(), lines.Text()) << text;
    ASSERT_EQ(q.SQL().Count(), lines.Count()) << text;
    for (int i = 0; i < lines.Count(); ++i) EXPECT_EQ(q.SQL()[i], lines[i]) << text;
  }
  // Another way of breaking the same lines is the same statement: the open
  // query stays open.
  open("SELECT ID\nFROM people WHERE ID > 2");
  // Differs from the open statement in its line breaks and in the break at the end. Both split
  // into the same two lines, so the comparison finds no change.
  q.SetSQL("SELECT ID\r\nFROM people WHERE ID > 2\r\n");
  EXPECT_TRUE(q.Active());
  q.SetSQL("SELECT ID\r\nFROM people WHERE ID > 3");
  EXPECT_FALSE(q.Active());
  q.Open();
  EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(QandorTest, SyntaxErrorGoesToTheEventThenAbortsSilently) {
  add_people();
  std::vector<std::string> seen;
  // With this handler set, the details of the error go to it and Open raises EAbort, the
  // platform's silent exception, in place of an error with a message. Code that calls Open must
  // still expect an exception.
  q.OnSyntaxError = [&](sql::TCustomQandor&, const std::string& message, const std::string& token, int line,
                        int column, int length) {
    seen.push_back(message + "|" + token + "|" + std::to_string(line) + "|" + std::to_string(column) + "|" +
                   std::to_string(length));
  };
  q.SetSQL("SELECT ID\nFROM people WHERE ID = = 2");
  EXPECT_THROW(q.Open(), platform::EAbort);
  ASSERT_EQ(seen.size(), 1u);
  // The second "=" of line 2 starts at column 23, counted from 0.
  EXPECT_NE(seen[0].find("|=|2|23|1"), std::string::npos) << seen[0];
}

TEST_F(QandorTest, ChangingTheStatementClosesAndRebuildsParameters) {
  add_people();
  q.SetSQL("SELECT ID FROM people WHERE CITY = :CITY AND ID > :LOW");
  // The parameters exist as soon as the statement is set, before any open, so values can be given
  // to them at once.
  ASSERT_EQ(q.ParamCount(), 2);
  q.ParamByName("CITY").SetAsString("Oslo");
  q.ParamByName("LOW").SetAsInteger(1);
  q.Open();
  EXPECT_EQ(walk("ID"), "3");
  // The same text leaves the query open; another closes it.
  q.SetSQL("SELECT ID FROM people WHERE CITY = :CITY AND ID > :LOW");
  EXPECT_TRUE(q.Active());
  // The parameter list is rebuilt from the new text and matched by name. CITY keeps "Oslo", while
  // LOW, no longer named, disappears and asking for it raises an error.
  q.SetSQL("SELECT ID FROM people WHERE CITY = :CITY");
  EXPECT_FALSE(q.Active());
  ASSERT_EQ(q.ParamCount(), 1);
  EXPECT_EQ(q.ParamByName("CITY").AsString(), "Oslo");  // carried over
  q.Open();
  EXPECT_EQ(walk("ID"), "1,3");
  EXPECT_THROW(q.ParamByName("LOW"), platform::EDatabaseError);
  // A text without a parameter leaves none.
  q.SetSQL("SELECT ID FROM people WHERE CITY = 'Oslo'");
  EXPECT_EQ(q.ParamCount(), 0);
  EXPECT_THROW(q.ParamByName("CITY"), platform::EDatabaseError);
}

TEST_F(QandorTest, DetailQueryFollowsItsMaster) {
  add_people();
  MemDataSet& towns = add_table("towns", {"CITY:S20"}, {{"Bergen"}, {"Oslo"}, {"Nowhere"}});
  platform::TDataSource source(&towns);
  // No value is ever assigned to :CITY here. It is filled from the field of the same name in the
  // master's current record, which is Bergen at the first open.
  q.SetDataSource(&source);
  q.SetSQL("SELECT NAME FROM people WHERE CITY = :CITY");
  q.Open();
  EXPECT_EQ(walk("NAME"), "Bert,Dora");
  // Moving the master is enough: the detail runs again by itself with the new city and stays
  // active. No Open is called between the moves.
  towns.Next();
  EXPECT_TRUE(q.Active());
  EXPECT_EQ(walk("NAME"), "Anna,carl");
  towns.Next();
  EXPECT_TRUE(q.IsEmpty());
  // A link back to the query itself would be a circle.
  platform::TDataSource own(&q);
  EXPECT_EQ(error_of([&] { q.SetDataSource(&own); }), "Circular data link");
  q.Close();
  // The data source is a local of this test and q outlives it, so the link is undone before the
  // source goes away.
  q.SetDataSource(nullptr);
}

TEST_F(QandorTest, HostEventsOfARunInTheirOrder) {
  add_people();
  std::vector<std::string> events;
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) { events.push_back("before"); };
  q.OnAfterQuery = [&](sql::TSqlAnalizer&) { events.push_back("after"); };
  q.OnProgress = [&](sql::AnalizerHost& sender, sql::TxProgressStatus status, int min, int max, int position) {
    EXPECT_EQ(&sender, static_cast<sql::AnalizerHost*>(&q));
    events.push_back("progress " + std::to_string(static_cast<int>(status)) + ":" + std::to_string(min) + "," +
                     std::to_string(max) + "," + std::to_string(position));
  };
  int asked = 0;
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool& cancel) {
    ++asked;
    cancel = false;
  };
  q.AfterOpen = [&](platform::TDataSet&) { events.push_back("open"); };
  open("SELECT ID FROM people");
  // One cancel question for each of the four people rows.
  EXPECT_EQ(asked, 4);
  // The number of progress steps in the middle is left open. The checks below look at two events
  // from the front and three from the back, so five is the least that keeps them apart and keeps
  // size() - 3 from wrapping round.
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events.front(), "before");
  EXPECT_EQ(events[1], "progress 0:1,4,1");
  EXPECT_EQ(events[events.size() - 3], "progress 2:0,0,0");
  EXPECT_EQ(events[events.size() - 2], "after");
  EXPECT_EQ(events.back(), "open");
}

// A run moves only the datasets its statement names (to their first record
// when it binds them, then back): another registered dataset is neither
// moved nor read, and its scroll events stay silent.
TEST_F(QandorTest, ARunLeavesTheDatasetsItDoesNotNameAlone) {
  MemDataSet& people = add_people();
  MemDataSet& towns = add_table("towns", {"CITY:S20"}, {{"Bergen"}, {"Oslo"}, {"Nowhere"}});
  // people is left on record 3 and towns on record 2, both away from the first record, so a
  // dataset that is moved and not put back shows up in RecNo.
  people.Next();
  people.Next();
  towns.Next();
  int people_scrolls = 0, towns_scrolls = 0;
  people.AfterScroll = [&](platform::TDataSet&) { ++people_scrolls; };
  towns.AfterScroll = [&](platform::TDataSet&) { ++towns_scrolls; };
  open("SELECT NAME FROM people WHERE ID > 1");
  EXPECT_EQ(q.RecordCount(), 3);
  // The run does scroll people, which proves that the handlers are connected. Without this check
  // the silence of towns would prove nothing.
  EXPECT_GT(people_scrolls, 0);
  EXPECT_EQ(people.RecNo(), 3);
  EXPECT_EQ(towns_scrolls, 0);
  EXPECT_EQ(towns.RecNo(), 2);
  EXPECT_EQ(towns.FieldByName("CITY").AsString(), "Oslo");
  // Both handlers capture counters that are local to this test, so they are taken off before those
  // counters go out of scope.
  people.AfterScroll = nullptr;
  towns.AfterScroll = nullptr;
}

// A run works with "." decimals and "," thousands whatever the caller's
// settings, undoes before OnAfterQuery what its handlers changed, and gives
// the caller's settings back at the end; so does ExecSQL, also on a failure.
TEST_F(QandorTest, ARunWorksUnderItsOwnFormatSettingsAndGivesTheCallersBack) {
  add_people();
  platform::ScopedFormatSettings callers;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ThousandSeparator = '.';
  platform::FormatSettings().LongMonthNames[0] = "Janvier";
  std::string seen;
  // Appends the moment, the decimal and thousands separators and the first month name, for
  // instance "before .,Janvier;". One string then holds both the values and their order.
  auto show = [&](const char* when) {
    const platform::TFormatSettings& now = platform::FormatSettings();
    seen += std::string(when) + " " + now.DecimalSeparator + now.ThousandSeparator + now.LongMonthNames[0] + ";";
  };
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) { show("before"); };
  // Spoils a separator and a month name in the middle of the run. "after" must show neither '!'
  // nor "Leden".
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) {
    platform::FormatSettings().DecimalSeparator = '!';
    platform::FormatSettings().LongMonthNames[0] = "Leden";
  };
  q.OnAfterQuery = [&](sql::TSqlAnalizer&) { show("after"); };
  open("SELECT ID FROM people");
  show("open");
  // Within the run the separators are "." and "," while the month name stays the caller's
  // "Janvier": a run overrides the separators and works with the rest as it finds it. Once the
  // open returns, the caller's "," and "." are back.
  EXPECT_EQ(seen, "before .,Janvier;after .,Janvier;open ,.Janvier;");
  q.Close();
  seen.clear();
  // A handler that leaves the separators alone and changes another setting.
  int cancels = 0;
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) {
    ++cancels;
    platform::FormatSettings().LongMonthNames[0] = "Leden";
  };
  q.SetSQL("UPDATE people SET ID = ID WHERE ID < 3");
  q.ExecSQL();
  // Shows that the handler really ran. Otherwise the settings would match simply because nothing
  // had changed them.
  EXPECT_GT(cancels, 0);
  show("exec");
  // The division by zero makes the run fail part way. OnAfterQuery is still called, under the
  // run's own separators, before the exception reaches the caller with the old settings in place.
  q.SetSQL("UPDATE people SET ID = ID / 0");
  EXPECT_THROW(q.ExecSQL(), std::exception);
  show("failed");
  EXPECT_EQ(seen, "before .,Janvier;after .,Janvier;exec ,.Janvier;before .,Janvier;after .,Janvier;failed ,.Janvier;");
}

// Whatever setting a handler changes during a run, the caller has it back.
TEST_F(QandorTest, EverySettingAHandlerChangesIsPutBack) {
  add_people();
  using Settings = platform::TFormatSettings;
  // Each entry changes a single setting, so a failure names the one that was not put back. The
  // array entries alter the last element, which a copy or comparison that stops short would miss.
  // A setting added to the structure needs its own entry here.
  const std::vector<std::pair<const char*, std::function<void(Settings&)>>> changes = {
      {"CurrencyFormat", [](Settings& s) { s.CurrencyFormat = 3; }},
      {"NegCurrFormat", [](Settings& s) { s.NegCurrFormat = 5; }},
      {"CurrencyDecimals", [](Settings& s) { s.CurrencyDecimals = 4; }},
      {"DateSeparator", [](Settings& s) { s.DateSeparator = '-'; }},
      {"TimeSeparator", [](Settings& s) { s.TimeSeparator = '.'; }},
      {"ListSeparator", [](Settings& s) { s.ListSeparator = ';'; }},
      {"TwoDigitYearCenturyWindow", [](Settings& s) { s.TwoDigitYearCenturyWindow = 20; }},
      {"CurrencyString", [](Settings& s) { s.CurrencyString = "kr"; }},
      {"ShortDateFormat", [](Settings& s) { s.ShortDateFormat = "dd.MM.yyyy"; }},
      {"LongDateFormat", [](Settings& s) { s.LongDateFormat += "!"; }},
      {"TimeAMString", [](Settings& s) { s.TimeAMString = "am"; }},
      {"TimePMString", [](Settings& s) { s.TimePMString = "pm"; }},
      {"ShortTimeFormat", [](Settings& s) { s.ShortTimeFormat = "h:n"; }},
      {"LongTimeFormat", [](Settings& s) { s.LongTimeFormat = "hh:nn:ss.zzz"; }},
      {"ShortMonthNames", [](Settings& s) { s.ShortMonthNames[11] = "Des"; }},
      {"LongMonthNames", [](Settings& s) { s.LongMonthNames[11] = "Desember"; }},
      {"ShortDayNames", [](Settings& s) { s.ShortDayNames[6] = "Lør"; }},
      {"LongDayNames", [](Settings& s) { s.LongDayNames[6] = "Satuday"; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    platform::ScopedFormatSettings callers;
    // A copy, not a reference, since the handler below writes to the live settings. The comparison
    // at the end would otherwise compare them with themselves.
    const Settings before = platform::FormatSettings();
    bool changed = false;
    // This is called once for each row, so the change is made several times in one run;
    // LongDateFormat grows by a "!" each time. Putting it back must restore the saved text, not
    // undo one step.
    q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) {
      change(platform::FormatSettings());
      changed = true;
    };
    open("SELECT ID FROM people");
    q.Close();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(platform::FormatSettings() == before);
  }
}

// Runs share the caller's saved settings while nothing changes them: a
// setting changed between two runs is the one the next run works under
// (with its own separators) and leaves, never the earlier run's; so is one
// changed by a query run from a handler of another run.
TEST_F(QandorTest, ASettingChangedBetweenRunsIsTheOneTheNextRunKeeps) {
  MemDataSet& people = add_people();
  using Settings = platform::TFormatSettings;
  using Locale = platform::TSysLocale;
  const std::vector<std::pair<const char*, std::function<void(Settings&, Locale&)>>> changes = {
      {"DecimalSeparator", [](Settings& s, Locale&) { s.DecimalSeparator = ','; }},
      {"ThousandSeparator", [](Settings& s, Locale&) { s.ThousandSeparator = ' '; }},
      {"LongMonthNames", [](Settings& s, Locale&) { s.LongMonthNames[0] = "Janvier"; }},
      // In place, the same length: the text keeps its memory.
      {"ShortDayNames", [](Settings& s, Locale&) { s.ShortDayNames[0][0] = 'X'; }},
      {"FarEast", [](Settings&, Locale& l) { l.FarEast = true; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // Declared inside the loop so that each case starts from the defaults again. The first run of
    // each case expects ".,JanuarySun", although the case before it changed a setting.
    platform::ScopedFormatSettings callers;
    std::string seen;
    q.OnBeforeQuery = [&](sql::TSqlAnalizer&) {
      const Settings& now = platform::ReadFormatSettings();
      seen = std::string{now.DecimalSeparator, now.ThousandSeparator} + now.LongMonthNames[0] + now.ShortDayNames[0];
    };
    // This first run matters: it leaves saved settings behind that a later run could wrongly
    // reuse. The change comes after it, outside any run.
    open("SELECT ID FROM people");
    q.Close();
    EXPECT_EQ(seen, ".,JanuarySun");
    change(platform::FormatSettings(), platform::SysLocale());
    const Settings changed = platform::ReadFormatSettings();
    const Locale changed_locale = platform::SysLocale();
    // The first pass must notice the change, and the second must keep it when nothing has changed
    // since. In both, the run itself still shows "." and ",", even where the caller changed a
    // separator, and the caller's own values are there again afterwards.
    for (int run = 0; run < 2; ++run) {
      open("SELECT ID FROM people");
      q.Close();
      EXPECT_EQ(seen, std::string(".,") + changed.LongMonthNames[0] + changed.ShortDayNames[0]);
      EXPECT_TRUE(platform::ReadFormatSettings() == changed);
      EXPECT_TRUE(platform::SysLocale() == changed_locale);
    }
  }
  q.OnBeforeQuery = nullptr;

  platform::ScopedFormatSettings callers;
  open("SELECT ID FROM people");
  q.Close();
  platform::FormatSettings().DecimalSeparator = ',';
  sql::TQandor inner;
  inner.AddDataSet(&people, "people");
  int inner_rows = -1;
  // Runs a whole second query inside the start of the first. The inner run must give back what it
  // found without disturbing what the outer run has saved, so the caller's "," survives both.
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) {
    inner.Close();
    inner.SetSQL("SELECT ID FROM people WHERE ID > 2");
    inner.Open();
    inner_rows = inner.RecordCount();
  };
  open("SELECT ID FROM people");
  q.Close();
  EXPECT_EQ(inner_rows, 2);
  EXPECT_EQ(platform::ReadFormatSettings().DecimalSeparator, ',');
  q.OnBeforeQuery = nullptr;
  // One more plain run after the nested ones, to show that they left no wrong saved settings for
  // later runs to pick up.
  open("SELECT ID FROM people");
  q.Close();
  EXPECT_EQ(platform::ReadFormatSettings().DecimalSeparator, ',');
  inner.Close();
}

// Every host request of a ranged open, with its arguments, in the order a
// run makes them: the index asked for without and then with activation
// around the progress start, the range set before the scan and cancelled
// after it, a step of progress then the cancel question after each row
// (a step whenever five more hundredths are done), the end of progress,
// then the dataset's own events.
TEST_F(QandorTest, RangedOpenAsksTheHostInOrder) {
  MemDataSet& people = add_people();
  std::vector<std::string> events;
  auto name_of = [&](platform::TDataSet* ds) { return ds == &people ? std::string("people") : std::string("?"); };
  q.WhereOptimizeMethod = sql::TOptimizeMethod::omSetRange;
  q.OnBeforeQuery = [&](sql::TSqlAnalizer&) { events.push_back("before"); };
  q.OnAfterQuery = [&](sql::TSqlAnalizer&) { events.push_back("after"); };
  q.OnIndexNeededFor = [&](sql::AnalizerHost&, platform::TDataSet* ds, const std::string& fields, bool activate,
                           bool joining, bool& accept) {
    events.push_back("index " + name_of(ds) + " " + fields + (activate ? " activate" : "") +
                     (joining ? " joining" : ""));
    // Accepting tells the run that an index on the field is there, and it goes on to ask for a
    // range. The handler switches no index itself.
    accept = true;
  };
  // It just records the request and sets no range on people. The scan therefore still passes all
  // four rows, and the WHERE, not the range, leaves IDs 3 and 4.
  q.OnSetRange = [&](sql::AnalizerHost&, sql::TRelationalOperator op, platform::TDataSet* ds,
                     const std::string& fields, const std::string& start, const std::string& end, bool) {
    events.push_back("range " + std::to_string(static_cast<int>(op)) + " " + name_of(ds) + " " + fields + " [" +
                     start + "," + end + "]");
  };
  q.OnCancelRange = [&](sql::AnalizerHost&, platform::TDataSet* ds, bool) {
    events.push_back("cancel range " + name_of(ds));
  };
  q.OnProgress = [&](sql::AnalizerHost&, sql::TxProgressStatus status, int min, int max, int position) {
    events.push_back("progress " + std::to_string(static_cast<int>(status)) + ":" + std::to_string(min) + "," +
                     std::to_string(max) + "," + std::to_string(position));
  };
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) { events.push_back("cancel?"); };
  q.BeforeOpen = [&](platform::TDataSet&) { events.push_back("before open"); };
  q.AfterOpen = [&](platform::TDataSet&) { events.push_back("after open"); };
  open("SELECT ID FROM people WHERE ID >= 3");
  EXPECT_EQ(walk("ID"), "3,4");
  // One row of four is 25 hundredths of the scan, well over the five needed, so each row reports a
  // step: 2, 3, 4 and 5 after the starting 1, each followed by a cancel question. The condition ID
  // >= 3 arrives as the range [3,3], with the operator telling which side is open.
  const std::vector<std::string> expected{
      "before open", "before", "index people ID", "progress 0:1,4,1", "index people ID activate",
      "range 2 people ID [3,3]", "progress 1:2,0,0", "cancel?", "progress 1:3,0,0", "cancel?",
      "progress 1:4,0,0", "cancel?", "progress 1:5,0,0", "cancel?", "cancel range people", "progress 2:0,0,0",
      "after", "after open"};
  EXPECT_EQ(events, expected);
}

TEST_F(QandorTest, CancelledOpenRaisesAndStaysClosed) {
  add_people();
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool& cancel) { cancel = true; };
  q.SetSQL("SELECT ID FROM people");
  EXPECT_THROW(q.Open(), sql::EQandorCancelled);
  EXPECT_FALSE(q.Active());
  // A cancelled open leaves nothing to repair: once the handler is gone, the same statement opens
  // without being set again.
  q.OnCancelQuery = nullptr;
  q.Open();
  EXPECT_EQ(q.RecordCount(), 4);
}

TEST_F(QandorTest, SourceListChecksItsItems) {
  MemDataSet& people = add_people();
  EXPECT_EQ(q.IndexOFAlias("PEOPLE"), 0);
  EXPECT_EQ(q.IndexOFAlias("nobody"), -1);
  EXPECT_EQ(q.ItemDisplayName(0), "people (people)");
  EXPECT_EQ(error_of([&] { q.AddDataSet(&people, "People"); }), "Alias already exists");
  // A null dataset is skipped without an error and adds no entry, which the count below confirms.
  EXPECT_NO_THROW(q.AddDataSet(nullptr, "none"));
  EXPECT_EQ(q.DataSetCount(), 1);

  // Adds an entry with neither dataset nor alias, to be filled in later. The setters must make the
  // same checks as AddDataSet, so a query cannot become its own source by this route either.
  const int item = q.AddItem();
  EXPECT_EQ(q.ItemDisplayName(item), "(not defined)");
  EXPECT_EQ(error_of([&] { q.SetItemDataSet(item, &q); }), "Circular reference not allowed");
  EXPECT_EQ(error_of([&] { q.AddDataSet(&q, "self"); }), "Circular reference not allowed");
  // Pairs a name, used in the message, with the test a dataset has to pass. While it is set, null
  // is refused as well, with the same message.
  q.DataSetClass = {"TMemOnly", [](const platform::TDataSet& ds) { return ds.Name() == "towns"; }};
  EXPECT_EQ(error_of([&] { q.SetItemDataSet(item, nullptr); }), "DataSet is not of the expected class: TMemOnly");
  MemDataSet towns({{"CITY", TFieldType::ftString, 10}});
  towns.SetName("towns");
  q.SetItemDataSet(item, &towns);  // an empty alias takes the dataset's name
  EXPECT_EQ(q.ItemDisplayName(item), "towns (towns)");
  // The item already bears the alias "towns", and setting it again is refused like any other
  // duplicate.
  EXPECT_EQ(error_of([&] { q.SetItemAlias(item, "towns"); }), "Alias already exists");
  q.SetItemAlias(item, "t");
  // The look-up takes off the brackets and ignores case, so "[T]" finds "t".
  EXPECT_EQ(q.DataSetByName("[T]"), &towns);
  q.DataSetClass = {};

  // Another query takes the same sources.
  sql::TQandor copy;
  copy.AssignDataSets(q);
  ASSERT_EQ(copy.DataSetCount(), 2);
  EXPECT_EQ(copy.DataSetByName("t"), &towns);
  EXPECT_EQ(copy.DataSetByName("people"), &people);
}

TEST_F(QandorTest, DestroyedSourceLeavesTheList) {
  add_people();
  // Held by a unique_ptr so that the test can destroy the dataset while it is still registered
  // with the query.
  auto towns = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{{"CITY", TFieldType::ftString, 10}});
  towns->SetName("towns");
  towns->Open();
  towns->AddRow({"Oslo"});
  q.AddDataSet(towns.get(), "");
  open("SELECT CITY FROM towns");
  EXPECT_EQ(walk("CITY"), "Oslo");
  q.Close();
  // Nobody removes the entry by hand: the query drops it when the dataset is destroyed. The name
  // is then unknown to a statement, and the other sources go on working.
  towns.reset();
  EXPECT_EQ(q.DataSetCount(), 1);
  EXPECT_EQ(q.DataSetByName("towns"), nullptr);
  q.SetSQL("SELECT CITY FROM towns");
  EXPECT_THROW(q.Open(), sql::EQandorError);
  open("SELECT ID FROM people WHERE ID = 2");
  EXPECT_EQ(walk("ID"), "2");
}

TEST_F(QandorTest, DerivedTableIsAQueryOfItsOwn) {
  add_people();
  // The inner condition leaves IDs 3 and 4 and the outer one drops 4. The outer WHERE may use d.ID
  // although the outer SELECT does not list it.
  open("SELECT N FROM (SELECT NAME AS N, ID FROM people WHERE ID > 2) d WHERE d.ID < 4");
  EXPECT_EQ(walk("N"), "carl");
}

// A derived table's fields alone, with nothing to decide on a row, are its
// rows copied: they are the rows a WHERE that passes every row gives
// (columns, types, sizes, values, NULLs, the rows' source bookmarks, the
// order, none at all).
TEST_F(QandorTest, DerivedRowsCopiedAreTheRowsReadOneByOne) {
  add_people();
  add_table("t", {"ID:I", "S:S12", "F:F"},
            {{1, Variant(), 0.5}, {2, "", Variant()}, {3, "Tromsø", -2.0}, {4, "日本語", 1e300}});
  // The columns cover what a copy could get wrong: a NULL beside an empty text, characters of
  // several bytes, a product too large for 32 bits, a joined text, and fields of two tables.
  const std::string inner =
      "(SELECT p.NAME, t.S, p.ID, t.F, p.PRICE, p.ID * 3000000000 AS BIG, p.CITY + t.S AS J "
      "FROM people p, t WHERE p.ID = t.ID) X";
  // Writes the whole result as one text: a line of names, types and sizes, then one line per row
  // ending with the length and bytes of its source bookmark. NULL is spelled out so that it
  // differs from an empty text.
  const auto rows_of = [&](const std::string& sql) {
    open(sql);
    std::string out;
    for (int i = 0; i < q.Fields().Count(); ++i) {
      const platform::TField& field = q.Fields()[i];
      out += field.FieldName() + ":" + std::to_string(static_cast<int>(field.DataType())) + ":" +
             std::to_string(field.Size()) + " ";
    }
    out += "\n";
    for (q.First(); !q.Eof(); q.Next()) {
      for (int i = 0; i < q.Fields().Count(); ++i) {
        const platform::TField& field = q.Fields()[i];
        out += field.IsNull() ? std::string("NULL") : field.AsString();
        out += "|";
      }
      const platform::TBookmark source = q.SourceBookmark();
      out += std::to_string(source.size()) + ":" + std::string(source.begin(), source.end()) + "\n";
    }
    return out;
  };
  for (const std::string& columns : {std::string("X.NAME"), std::string("*"), std::string("X.J, X.ID, X.S"),
                                     std::string("X.BIG, X.F, X.PRICE, X.NAME AS N")}) {
    for (const std::string& rest : {std::string(""), std::string(" ORDER BY 1 DESC")}) {
      const std::string copied = rows_of("SELECT " + columns + " FROM " + inner + rest);
      // The IDs run from 1 to 4, so this condition passes each row and changes nothing in the
      // result but the way it is read.
      const std::string read = rows_of("SELECT " + columns + " FROM " + inner + " WHERE X.ID > 0" + rest);
      EXPECT_EQ(copied, read) << columns << rest;
      // One header line and four rows. Without this, two results that were equally empty or cut
      // short would still agree.
      EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 5) << columns << rest;
    }
  }
  EXPECT_EQ(rows_of("SELECT X.S FROM (SELECT S FROM t WHERE ID > 9) X"),
            rows_of("SELECT X.S FROM (SELECT S FROM t WHERE ID > 9) X WHERE 1 = 1"));
}

}  // namespace

namespace qandor_testing {

// A UNION opens as one query: a column whose two sides differ in type takes
// the type that holds both (here text), and the union can be a derived table.
TEST_F(QandorTest, UnionOpensAsOneQuery) {
  add_people();
  // The second half gives 3 + 10 and 4 + 10 with their prices, which become the texts "1.5" and
  // "20" in the NAME column. The fields are named after the first SELECT, and ORDER BY 1 sorts the
  // united rows.
  open("SELECT ID, NAME FROM people WHERE ID < 3 "
       "UNION SELECT ID + 10, PRICE FROM people WHERE ID > 2 ORDER BY 1");
  EXPECT_EQ(q.FieldByName("ID").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(q.FieldByName("NAME").DataType(), TFieldType::ftWideString);
  EXPECT_EQ(walk("ID"), "1,2,13,14");
  EXPECT_EQ(walk("NAME"), "Anna,Bert,1.5,20");

  // UNION drops repeated rows: the four cities shrink to Bergen and Oslo, and Anna from the second
  // half makes three.
  open("SELECT C FROM (SELECT CITY AS C FROM people UNION SELECT NAME FROM people WHERE ID = 1) d "
       "ORDER BY C");
  EXPECT_EQ(walk("C"), "Anna,Bergen,Oslo");
}

}  // namespace qandor_testing
