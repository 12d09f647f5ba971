// The field markers of a bound statement's texts become qualified names;
// the code around them, literals included, stays as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"
#include "tests/support/sql/test_qandor.h"

namespace {

// A marker as the parser writes it.
std::string m(const std::string& name) { return "\\f\"" + name + "\""; }

TEST(QualifiedField, MarkersOfATextBecomeTheirTablesFields) {
  sql_test::TestQandor host;
  host.add_table("people", {"ID:I", "NAME:S20", "CITY:S20"});
  host.add_table("two words", {"WID:I"});
  host.SetSQL("SELECT ID, NAME AS n, 'a' + CITY AS s FROM people p, [two words] w WHERE p.ID = w.WID");
  sql::TSqlAnalizer a(nullptr, &host);
  ASSERT_EQ(a.Parse(), 0);
  a.CheckIntegrity();

  struct Case {
    std::string text;
    bool use_alias;
    std::string qualified;
  };
  const Case cases[] = {
      {m("ID"), true, "p.ID"},
      {m("ID"), false, "people.ID"},
      {m("WID"), false, "[two words].WID"},
      // Markers equal but for case all take the first one's text.
      {m("ID") + " + " + m("id") + " + " + m("Id"), true, "p.ID + p.ID + p.ID"},
      {m("people.id") + " = " + m("PEOPLE.ID") + " AND " + m("p.City") + " = 1", true,
       "people.id = people.id AND people.City = 1"},
      // Literals and comments are passed over, also where they hold a marker.
      {"'" + m("ID") + "' + " + m("ID") + " /* " + m("NAME") + " */ + " + m("NAME"), true,
       "'" + m("ID") + "' + p.ID /* " + m("NAME") + " */ + p.NAME"},
      {m("ID") + "/" + m("ID") + "*" + m("CITY"), true, "p.ID/p.ID*p.CITY"},
      // A column's alias stands for its text; one whose text holds a
      // literal, and a bracketed table name, are written in too.
      {m("n") + " > " + m("ID"), true, "(p.NAME) > p.ID"},
      {m("s") + " + " + m("NAME") + " + " + m("s"), true, "('a' + p.CITY) + p.NAME + ('a' + p.CITY)"},
      {m("ID") + " + " + m("WID") + " + " + m("id"), false, "people.ID + [two words].WID + people.ID"},
      // A name with a quote opens a literal that runs over the rest, as the
      // text has always been read.
      {m("p.it's") + " + " + m("ID"), true, "people.it's + " + m("ID")},
      // A marker that does not close ends the rewriting.
      {m("ID") + " + \\f\"NAME", true, "p.ID + \\f\"NAME"},
      {"'\\F' + " + m("ID"), true, "'\\F' + p.ID"},
      {"1 + 2", true, "1 + 2"},
      {"  ", true, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(a.QualifiedField(c.text, c.use_alias), c.qualified);
  }

  // More distinct markers than one pass keeps in mind.
  std::string many;
  for (const char* name : {"ID", "NAME", "CITY", "p.ID", "p.NAME", "p.CITY", "people.ID", "people.NAME",
                           "people.CITY", "n", "id"}) {
    many += (many.empty() ? "" : " + ") + m(name);
  }
  EXPECT_EQ(a.QualifiedField(many, true),
            "p.ID + p.NAME + p.CITY + people.ID + people.NAME + people.CITY + people.ID + people.NAME + "
            "people.CITY + (p.NAME) + p.ID");

  EXPECT_THROW(
      {
        try {
          a.QualifiedField(m("ID") + " + " + m("NOPE"), true);
        } catch (const sql::EQandorError& e) {
          EXPECT_STREQ(e.what(), "Field NOPE was not found");
          throw;
        }
      },
      sql::EQandorError);
}

// Binding looks a field's name up once and takes what it found again for the
// WHERE and the orderings; what it takes must be what a look-up would give.
TEST(QualifiedField, NamesMetAgainWhileBindingStandForWhatALookUpGives) {
  sql_test::TestQandor host;
  auto& people = host.add_table("people", {"ID:I", "NAME:S20", "CITY:S20"});
  people.AddRow({1, "Oslo", "Bergen"});
  people.AddRow({2, "Bert", "Oslo"});
  people.AddRow({3, "Anna", "Oslo"});
  people.First();
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // The ORDER BY finds its column by the table's name: the same field
      // with the table's name, not its alias.
      {"SELECT people.ID FROM people p WHERE ID > 1 ORDER BY ID DESC", {"3", "2"}},
      {"SELECT ID, p.ID FROM people p WHERE p.ID < 3 ORDER BY p.ID DESC", {"2|2", "1|1"}},
      // CITY is the table's field while the column named CITY is unbound, the
      // column (NAME) once it is: in the WHERE and the ORDER BY.
      {"SELECT CITY, NAME AS CITY FROM people WHERE CITY = 'Oslo'", {"Bergen|Oslo"}},
      {"SELECT CITY, ID FROM people p WHERE CITY <> 'x' ORDER BY CITY, ID DESC", {"Bergen|1", "Oslo|3", "Oslo|2"}},
      {"SELECT city, COUNT(*) FROM people GROUP BY CITY ORDER BY City", {"Bergen|1", "Oslo|2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(host.query(c.sql), c.rows);
  }
}

}  // namespace
