// The SQL parser: the statement model that accepted statements produce, the
// position of the first error in rejected ones, and the parse tables.
#include "sql/parse/qdyacc.h"

#include <gtest/gtest.h>

#include "platform/database_error.h"
#include "platform/convert_error.h"
#include "sql/base/qd_errors.h"
#include "sql/parse/qdlex.h"
#include "tests/sql/parse/sql_model_dump.h"

namespace sql {
namespace {

using testing::dump_model;
using testing::parse_sql;

// Parses SQL texts through a TSqlAnalizer fed by a FakeHost and checks what is left behind: the
// statement model for accepted texts, the message and scanner position for rejected ones. The host
// is built around the text and the analizer around the host, and Parse must run before the model,
// parser or lexer is inspected. Parse returns 0 on acceptance and 1 on a syntax error, while
// failed conversions and scanner limits leave it as exceptions. Two tables drive the broad cases;
// the rest look at field markers, stack depth, links between nested analizers and parentheses in
// rebuilt texts.
TEST(SqlParser, TableSizes) {
  const YYParseTables& t = qdyacc_tables();
  // The grammar's 354 rules give 691 states, 4700 actions and 1171 gotos;
  // the rule that accepts a comma before PRIMARY KEY adds the rest.
  EXPECT_EQ(t.state_count, 696);
  EXPECT_EQ(t.yya_count, 4706);
  EXPECT_EQ(t.yyg_count, 1172);
  EXPECT_EQ(t.rule_count, 356);  // rule 0 accepts
  // Accept: symbol 0 in the state that state 0 reaches by `statement`.
  int accepting = 0;
  // Symbol 0 is the end of the input and action 0 on it means accept. Both are tested, because
  // symbol 0 also carries other actions, such as reductions at the end of a statement. The scan
  // covers the actions of all states, so a second accepting state would show up as a count of 2.
  for (int k = 0; k < t.yya_count; ++k) accepting += t.yya[k].sym == 0 && t.yya[k].act == 0;
  EXPECT_EQ(accepting, 1);
}

// One accepted statement and the complete dump of the model it must produce. The dump is compared
// as a whole, so blanks count too: a SET to NULL leaves "set a = " with its trailing blank, and an
// index without a name leaves two blanks before "on".
struct Accepted {
  const char* sql;
  // One line per part, with a nested statement indented by two blanks. {Aggregate n} counts from 0
  // within its own column: MAX(a) + MIN(b) gives 0 and 1, and the next column starts at 0 again.
  // Positions in GROUP BY and ORDER BY are also stored from 0, so GROUP BY 1 appears as #0 and
  // ORDER BY 2 as #1.
  const char* model;
};

// Field references appear as field markers: \f"name".
const Accepted kAccepted[] = {
    {"SELECT * FROM t", R"(ssSelect
select all
table t AS t
)"},
    {"SELECT a AS x, SUM(b) FROM t GROUP BY a", R"(ssSelect
column \f"a" AS x (explicit)
column {Aggregate 0} AS SUM OF b
  aggregate SUM \f"b"
table t AS t
group \f"a"
)"},
    {"select a or b, -c * (d + 1) ^ 2, t.e, f(a, 'x') x FROM t", R"(ssSelect
column \f"a" OR \f"b" AS a OR b
column -\f"c" * (\f"d" + 1) ^ 2 AS -c * (d + 1) ^ 2
column \f"t.e" AS t.e
column f(\f"a", 'x') AS x (explicit)
table t AS t
)"},
    {"SELECT COUNT(*), COUNT(DISTINCT a), MAX(a) + MIN(b) FROM t", R"(ssSelect
column {Aggregate 0} AS COUNT(*)
  aggregate COUNT 0
column {Aggregate 0} AS COUNT(*)
  aggregate COUNT DISTINCT \f"a"
column {Aggregate 0} + {Aggregate 1} AS MAX OF a
  aggregate MAX \f"a"
  aggregate MIN \f"b"
table t AS t
)"},
    {"SELECT TOP 5 * FROM t", "ssSelect\nselect all\ntop rows 5\ntable t AS t\n"},
    {"TOP 5 SELECT DISTINCT * FROM t",
     "ssSelect\ndistinct\nselect all\ntop groups 5\ntable t AS t\n"},
    {"SELECT TOP 5 DISTINCT a FROM t",
     "ssSelect\ndistinct\ntop rows 5\ncolumn \\f\"a\" AS a\ntable t AS t\n"},
    {"SELECT t.*, u.* FROM t, u", R"(ssSelect
all fields of t, u
table t AS t
table u AS u
)"},
    {"SELECT CAST(a AS CHAR(10)) n, CAST(b AS NUMERIC) FROM 'c:\\d\\f.dbf' z, 'x/y.dbf'",
     R"(ssSelect
column \f"a" AS n (explicit) cast 344/10
column \f"b" AS b cast 350/1
table c:\d\f.dbf AS z (path)
table x/y.dbf AS y (path)
)"},
    {"SELECT 'Привет' FROM t", "ssSelect\ncolumn 'Привет' AS 'Привет'\ntable t AS t\n"},
    {"SELECT 'x' || 'y' FROM t", "ssSelect\ncolumn 'x' + 'y' AS 'x' + 'y'\ntable t AS t\n"},
    {"SELECT CASE WHEN a = 1 THEN 'one' WHEN a = 2 THEN 'two' END FROM t", R"(ssSelect
column CASE  WHEN \f"a" = 1 THEN 'one' WHEN \f"a" = 2 THEN 'two'  END AS CASE  WHEN a = 1 THEN 'one' WHEN a = 2 THEN 'two'  END
table t AS t
)"},
    // A CASE inside a WHEN keeps the outer list of WHEN clauses.
    {"SELECT CASE WHEN CASE WHEN b THEN 1 ELSE 2 END = 1 THEN 'x' ELSE 'y' END FROM t", R"(ssSelect
column CASE  WHEN CASE  WHEN \f"b" THEN 1 ELSE 2 END = 1 THEN 'x' ELSE 'y' END AS CASE  WHEN CASE  WHEN b THEN 1 ELSE 2 END = 1 THEN 'x' ELSE 'y' END
table t AS t
)"},
    // Nested TRIM and EXTRACT keep their own position and part.
    {"SELECT TRIM(LEADING 'x' FROM TRIM(TRAILING 'y' FROM a)), EXTRACT(YEAR FROM EXTRACT(DAY FROM "
     "d)), "
     "SUBSTRING(a FROM 2), SUBSTRING(a FROM 2 FOR 3) FROM t",
     R"(ssSelect
column SQLTRIM('x', SQLTRIM('y', \f"a", 1), 0) AS SQLTRIM('x', SQLTRIM('y', a, 1), 0)
column YEAR(DAY(\f"d")) AS YEAR(DAY(d))
column COPY(\f"a",2,LENGTH(\f"a")) AS COPY(a,2,LENGTH(a))
column COPY(\f"a",2,3) AS COPY(a,2,3)
table t AS t
)"},
    {"SELECT a FROM t WHERE x IN (1, 2) AND y NOT IN ('a') AND n LIKE 'A%' AND m NOT LIKE 'B!%' "
     "ESCAPE '!'",
     R"(ssSelect
column \f"a" AS a
table t AS t
where ( (\f"x" = 1) OR (\f"x" = 2) ) AND NOT ( (\f"y" = 'a') ) AND SQLLIKE(\f"n", 'A%', '') AND SQLNOTLIKE(\f"m", 'B!%', '!')
)"},
    // NOT IN with a subquery: differs from all values (kind ALL).
    {"SELECT a FROM t WHERE x NOT IN (SELECT y FROM u)", R"(ssSelect
column \f"a" AS a
table t AS t
where \f"x" <> (Subquery 0)
subquery 0 ALL
  ssSelect
  column \f"y" AS y
  table u AS u
)"},
    {"SELECT a FROM t WHERE x IN (SELECT y FROM u) OR z = ANY (SELECT y FROM v) OR w > ALL (SELECT "
     "y FROM v)",
     R"(ssSelect
column \f"a" AS a
table t AS t
where \f"x" = (Subquery 0) OR \f"z" = (Subquery 1) OR \f"w" > (Subquery 2)
subquery 0 ANY
  ssSelect
  column \f"y" AS y
  table u AS u
subquery 1 ANY
  ssSelect
  column \f"y" AS y
  table v AS v
subquery 2 ALL
  ssSelect
  column \f"y" AS y
  table v AS v
)"},
    // TOP inside a subquery reads as at top level.
    {"SELECT a FROM t WHERE x IN (TOP 5 SELECT TOP 3 DISTINCT y FROM u)", R"(ssSelect
column \f"a" AS a
table t AS t
where \f"x" = (Subquery 0)
subquery 0 ANY
  ssSelect
  distinct
  top rows 3
  top groups 5
  column \f"y" AS y
  table u AS u
)"},
    // Ranges and join candidates: only comparisons AND-ed at the top of the WHERE.
    {"SELECT * FROM t WHERE a >= 1 AND a <= 5", R"(ssSelect
select all
table t AS t
where \f"a" >= 1 AND \f"a" <= 5
range \f"a" GE 1 .. 1
range \f"a" LE 5 .. 5
)"},
    {"SELECT * FROM t WHERE a >= 1 AND b = 'x' AND (a <= 5) ORDER BY a", R"(ssSelect
select all
table t AS t
where \f"a" >= 1 AND \f"b" = 'x' AND (\f"a" <= 5)
range \f"a" BETWEEN 1 .. 5
range \f"b" BETWEEN x .. x
order \f"a"
)"},
    {"SELECT * FROM t, u WHERE t.id = u.id AND a <> -3 AND b BETWEEN 1 AND 9", R"(ssSelect
select all
table t AS t
table u AS u
where \f"t.id" = \f"u.id" AND \f"a" <> -3 AND ((\f"b" >= 1) AND (\f"b" <= 9))
join candidate \f"t.id" = \f"u.id"
range \f"a" NEQ -3 .. -3
range \f"b" BETWEEN 1 .. 9
)"},
    // Nested to the right, the facts still come in the order written.
    {"SELECT * FROM t, u WHERE a >= 1 AND (t.id = u.id AND (b = 2 AND a <= 5))", R"(ssSelect
select all
table t AS t
table u AS u
where \f"a" >= 1 AND (\f"t.id" = \f"u.id" AND (\f"b" = 2 AND \f"a" <= 5))
join candidate \f"t.id" = \f"u.id"
range \f"a" BETWEEN 1 .. 5
range \f"b" BETWEEN 2 .. 2
)"},
    // Operands without facts (under OR or NOT, or no field against a
    // constant) on either side of an AND, at every depth: the others' facts
    // in the order written.
    {"SELECT * FROM t, u WHERE (a = 1 OR b = 2) AND (c = 3 AND f(d) = 1) AND "
     "(NOT e = 5 AND (t.id = u.id AND g < 7)) AND 1 = h AND (i > 8 AND NOT (j = 9 AND k = 1))",
     R"(ssSelect
select all
table t AS t
table u AS u
where (\f"a" = 1 OR \f"b" = 2) AND (\f"c" = 3 AND f(\f"d") = 1) AND ( NOT (\f"e") = 5 AND (\f"t.id" = \f"u.id" AND \f"g" < 7)) AND 1 = \f"h" AND (\f"i" > 8 AND  NOT ((\f"j" = 9 AND \f"k" = 1)))
join candidate \f"t.id" = \f"u.id"
range \f"c" BETWEEN 3 .. 3
range \f"g" LT 7 .. 7
range \f"i" GT 8 .. 8
)"},
    {"SELECT * FROM t WHERE a = 1 OR b = 2 AND NOT c = 3 AND d + 1 = 2 AND 1 = e", R"(ssSelect
select all
table t AS t
where \f"a" = 1 OR (\f"b" = 2 AND  NOT (\f"c") = 3 AND \f"d" + 1 = 2 AND 1 = \f"e")
)"},
    {"SELECT * FROM t WHERE NOT c = 3 AND d + 1 = 2 AND 1 = e AND f(a) = 1 AND a = 1", R"(ssSelect
select all
table t AS t
where  NOT (\f"c") = 3 AND \f"d" + 1 = 2 AND 1 = \f"e" AND f(\f"a") = 1 AND \f"a" = 1
range \f"a" BETWEEN 1 .. 1
)"},
    // LEFT JOIN keeps unmatched rows of the left table: an outer join.
    {"SELECT * FROM t LEFT JOIN u ON t.id = u.id RIGHT OUTER JOIN v ON id = id AND (x > v.y)",
     R"(ssSelect
select all
table t AS t
table u AS u
table v AS v
join LeftOuter t.id=u.id refs t.id u.id
join RightOuter [dummy].id=[dummy].id AND ([dummy].x>v.y) refs [dummy].id [dummy].id
)"},
    {"SELECT a FROM t GROUP BY 1, t.b HAVING SUM(c) > 10 ORDER BY 2 DESC, a ASC INTO u FOR APPEND;",
     R"(ssSelect
column \f"a" AS a
column {Aggregate 0} > 10 AS  (hidden)
  aggregate SUM \f"c"
table t AS t
group #0
group \f"t.b"
having column 1
order #1 DESC
order \f"a"
into u
)"},
    // A subquery in HAVING belongs to the hidden column.
    {"SELECT a FROM t GROUP BY a HAVING COUNT(*) > (SELECT MAX(b) FROM u WHERE c = 1)", R"(ssSelect
column \f"a" AS a
column {Aggregate 0} > {Subquery 0} AS  (hidden)
  aggregate COUNT 0
  subquery
    ssSelect
    column {Aggregate 0} AS MAX OF b
      aggregate MAX \f"b"
    table u AS u
    where \f"c" = 1
    range \f"c" BETWEEN 1 .. 1
table t AS t
group \f"a"
having column 1
)"},
    // The select-list subquery keeps its own aggregates apart from the outer column's.
    {"SELECT SUM(a) + (SELECT MAX(b) FROM u) FROM t", R"(ssSelect
column {Aggregate 0} + {Subquery 0} AS Subquery (explicit)
  aggregate SUM \f"a"
  subquery
    ssSelect
    column {Aggregate 0} AS MAX OF b
      aggregate MAX \f"b"
    table u AS u
table t AS t
)"},
    {"SELECT x.a FROM (SELECT a FROM t) x WHERE x.a = :p", R"(ssSelect
column \f"x.a" AS x.a
table x AS x (subquery 0)
where \f"x.a" = 42
range \f"x.a" BETWEEN 42 .. 42
subquery 0
  ssSelect
  column \f"a" AS a
  table t AS t
)"},
    // UNION at top level makes the statement itself a UNION.
    {"SELECT a FROM t UNION SELECT DISTINCT * FROM u;", R"(ssUnion
column \f"a" AS a
table t AS t
union
  ssSelect
  distinct
  select all
  table u AS u
)"},
    {"SELECT a FROM t WHERE a IN (SELECT b FROM u UNION SELECT c FROM v)", R"(ssSelect
column \f"a" AS a
table t AS t
where \f"a" = (Subquery 0)
subquery 0 ANY
  ssUnion
  column \f"b" AS b
  table u AS u
  union
    ssSelect
    column \f"c" AS c
    table v AS v
)"},
    {"TRANSFORM SUM(q), CAST(MAX(q) AS INTEGER) SELECT p FROM t GROUP BY p PIVOT y IN (1, '2')",
     R"(ssSelect
column \f"p" AS p
transform {Aggregate 0} AS SUM OF q
  aggregate SUM \f"q"
transform {Aggregate 0} AS MAX OF q cast 345/1
  aggregate MAX \f"q"
table t AS t
group \f"p"
pivot \f"y"
pivot in 1, 2
)"},
    // The PIVOT ... IN subquery is the last subquery; one of the PIVOT
    // expression stays out of the WHERE's list.
    {"TRANSFORM SUM(q) SELECT p FROM t WHERE p IN (SELECT p FROM w) GROUP BY p "
     "PIVOT (SELECT MAX(y) FROM u) IN (SELECT y FROM v)",
     R"(ssSelect
column \f"p" AS p
transform {Aggregate 0} AS SUM OF q
  aggregate SUM \f"q"
table t AS t
where \f"p" = (Subquery 0)
group \f"p"
pivot {Subquery 0}
pivot in subquery
subquery 0 ANY
  ssSelect
  column \f"p" AS p
  table w AS w
subquery 1
  ssSelect
  column \f"y" AS y
  table v AS v
)"},
    {"SELECT a FROM t SET RANGE FOR FIELDS 'a', 'b' FROM 1, :p TO 'z', 2.5 USING INDEX 'ix'",
     R"(ssSelect
column \f"a" AS a
table t AS t
user range a, b from 1, 42 to 'z', 2.5 using ix
)"},
    {"SELECT a FROM t WHERE b = TRUE AND c IS NULL AND d IS NOT NULL AND f() AND LEFT(a, 2) = 'x'",
     R"(ssSelect
column \f"a" AS a
table t AS t
where \f"b" = True AND ISNULL(\f"c",TRUE) AND ISNULL(\f"d",FALSE) AND f() AND LEFT(\f"a", 2) = 'x'
range \f"b" BETWEEN True .. True
)"},
    {"SELECT a FROM t WHERE d = #1/2/2000# AND e < #1/3/2000#", R"(ssSelect
column \f"a" AS a
table t AS t
where \f"d" = DummyDate(36527) AND \f"e" < DummyDate(36528)
range \f"d" BETWEEN DummyDate(36527) .. DummyDate(36527)
range \f"e" LT DummyDate(36528) .. DummyDate(36528)
)"},
    // Data changes and definitions.
    {"UPDATE t SET a = NULL, b = b + 1 WHERE c = 1", R"(ssUpdate
table t AS t
where \f"c" = 1
range \f"c" BETWEEN 1 .. 1
set a = 
set b = \f"b" + 1
)"},
    {"UPDATE 'p/t.dbf' x SET a = b = (SELECT c FROM u)", R"(ssUpdate
table p/t.dbf AS x (path)
set a = \f"b"
set from subquery
subquery 0
  ssSelect
  column \f"c" AS c
  table u AS u
)"},
    {"DELETE FROM t WHERE id = 1;", R"(ssDelete
table t AS t
where \f"id" = 1
range \f"id" BETWEEN 1 .. 1
)"},
    {"INSERT INTO t (a, b) VALUES (1, NULL) INSERT INTO 'x.dbf' (*) (a + 1) INSERT INTO u (c) "
     "(SELECT d FROM v)",
     R"(ssInsert
insert t (a, b) values (1, NULL)
insert x.dbf (path) () values (\f"a" + 1)
insert u (c) values ()
subquery 0
  ssSelect
  column \f"d" AS d
  table v AS v
)"},
    {"CREATE TABLE 'cust.dbf' (ID INTEGER, NAME CHAR(30), PRIMARY KEY (ID))", R"(ssCreateTable
create cust.dbf
  field ID 345
  field NAME 344 size 30
  primary key ID
)"},
    {"CREATE TABLE 'a' (X AUTOINC, Y NUMERIC(10,2), Z BLOB(5), W FLOAT(8) PRIMARY KEY (x, w)) "
     "CREATE TABLE 'b' (D DATE, T TIME, S SMALLINT, M MONEY, B BOOLEAN, DT DATETIME);",
     R"(ssCreateTable
create a
  field X 356
  field Y 350 scale 10 precision 2
  field Z 359 blob 5
  field W 350 scale 8
  primary key x, w
create b
  field D 347
  field T 348
  field S 354
  field M 355
  field B 346
  field DT 349
)"},
    {"ALTER TABLE 'a' ADD COLUMN X INTEGER, DROP Y, DROP COLUMN X ALTER TABLE 'b' ADD Z CHAR(2)",
     R"(ssAlterTable
alter a
  field X 345
  field Y 345 DROP
  field X 345 DROP
alter b
  field Z 344 size 2
)"},
    {"CREATE UNIQUE DESC INDEX byname ON 'cust.cdx' (NAME, CITY);",
     "ssCreateIndex\nindex byname on cust.cdx UNIQUE DESC (NAME, CITY)\n"},
    {"DROP TABLE 'cust.dbf'", "ssDropTable\nindex  on cust.dbf\n"},
    {"DROP INDEX 'cust.cdx' BYNAME", "ssDropIndex\nindex BYNAME on cust.cdx\n"},
    {"PACK TABLE a, 'b.dbf'", "ssPackTable\ntable a AS a\ntable b.dbf AS b (path)\n"},
    {"ZAP TABLE a", "ssZapTable\ntable a AS a\n"},
    {"REINDEX TABLE a x", "ssReindexTable\ntable a AS x\n"},
};

TEST(SqlParser, AcceptedStatementsAndTheirModel) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.sql);
    testing::FakeHost host(c.sql);
    // The value is set for every case, but only statements that write :p use it. The parser puts
    // the value itself into the text, so x.a = :p becomes a comparison with 42 and also yields a
    // range from 42 to 42.
    host.set_param("p", 42);
    // The analizer is given a pointer to the host, so the host is declared first and destroyed
    // last.
    TSqlAnalizer analizer(nullptr, &host);
    // A refused statement ends the whole test here, since its model would be incomplete; the
    // message names the place of the error. A wrong model below only marks its case as failed and
    // lets the next ones run.
    ASSERT_EQ(analizer.Parse(), 0) << analizer.error_message();
    EXPECT_EQ(dump_model(analizer), c.model);
  }
}

TEST(SqlParser, ReferencedFieldsAndDummies) {
  testing::FakeHost host("SELECT a, A, t.b, u.* FROM t WHERE c = TRUE AND d = FALSE");
  // With dummies on, TRUE and FALSE are written as DummyBoolean(...) calls; in the table above,
  // where this is not set, TRUE comes out as plain True.
  host.SetWithDummies(true);
  TSqlAnalizer analizer(nullptr, &host);
  ASSERT_EQ(analizer.Parse(), 0);
  // The five are a, t.b, u.*, c and d. Names that differ only in case count once, so A adds
  // nothing after a, and u.* therefore sits at index 2. Fields of the WHERE clause are collected
  // in the same list as those of the select list.
  EXPECT_EQ(host.RefFields().Count(), 5);
  EXPECT_EQ(host.RefFields()[0], "a");
  EXPECT_EQ(host.RefFields()[2], "u.*");
  EXPECT_EQ(analizer.FWhereStr, R"(\f"c" = DummyBoolean(True) AND \f"d" = DummyBoolean(False))");
}

// One refused statement with the error it must report. The place is read from the lexer after the
// parse has stopped, so it belongs to the last token read.
struct Rejected {
  const char* sql;
  // Either the general "syntax error" or the text of a check made while the statement is being
  // read, such as the one for duplicate field names.
  const char* message;
  // Both count from 1, and columns count characters, not bytes: LEFT fills columns 8 to 11 of its
  // statement and gives 12, and the Cyrillic letter at column 8 gives 9 although it takes two
  // bytes. At the end of the text the line feed the scanner adds counts as well, so SELECT alone
  // gives 8. An empty text has no line at all and gives 0, 0.
  int line, column;
  // Empty when the error is at the end of the text. For a check made by the parser it is the last
  // token read when the check ran: the second x CHAR(5) is reported at its own closing
  // parenthesis, column 38, hence 39.
  const char* token;
};

// The line and column are those just past the offending token.
const Rejected kRejected[] = {
    {"", "syntax error", 0, 0, ""},
    {"SELECT", "syntax error", 1, 8, ""},
    {"SELECT a FROM", "syntax error", 1, 15, ""},
    {"SELECT LEFT(a, 2) FROM t", "syntax error", 1, 12, "LEFT"},
    {"SELECT DISTINCT TOP 5 a FROM t", "syntax error", 1, 20, "TOP"},
    {"SELECT a FROM t INTO u", "syntax error", 1, 24, ""},
    {"SELECT a\n\nFROM t\nWHERE a = $100000000", "syntax error", 4, 21, "$100000000"},
    {"SELECT a FROM t\r\n\r\n  WHERE a = @", "syntax error", 3, 14, "@"},
    {"SELECT Привет FROM t", "syntax error", 1, 9, "П"},
    {"DELETE FROM t\0 WHERE id=1", "syntax error", 1, 15, ""},
    {"CREATE TABLE cust (ID INTEGER)", "syntax error", 1, 18, "cust"},
    {"CREATE TABLE 'a' (X INTEGER, x CHAR(5))", "Duplicate field name", 1, 39, ")"},
    {"CREATE TABLE 'a' (X INTEGER) PRIMARY KEY (Y)", "syntax error", 1, 37, "PRIMARY"},
    {"CREATE TABLE 'a' (X INTEGER PRIMARY KEY (Y))", "PRIMARY KEY: field not found", 1, 43, "Y"},
    {"CREATE TABLE 'a' (B BLOB(0))", "BLOB FIELD: wrong type (1-5)", 1, 28, ")"},
    {"CREATE TABLE 'a' (B BLOB(6))", "BLOB FIELD: wrong type (1-5)", 1, 28, ")"},
    {"ALTER TABLE 'a' ADD X INTEGER, ADD x CHAR(2)", "Duplicate field name", 1, 45, ")"},
    {"INSERT INTO t VALUES (1)", "syntax error", 1, 21, "VALUES"},
    {"PACK TABLE a;", "syntax error", 1, 14, ";"},
    {"SELECT a FROM t; SELECT b FROM u", "syntax error", 1, 24, "SELECT"},
    {"SELECT a FROM t UNION SELECT TOP 1 b FROM u", "syntax error", 1, 33, "TOP"},
    {"UPDATE t SET a = 1 = 2", "syntax error", 1, 23, "2"},
    // Blanks, tabs, line breaks and comments before the offending token,
    // or before the end of the text, count in its place.
    {"SELECT a /* note */ FROM -- x --\n\t WHERE", "syntax error", 2, 8, "WHERE"},
    {"SELECT a FROM t WHERE  \n\t\n", "syntax error", 2, 3, ""},
    {"SELECT a FROM t /* one\n\ntwo */ WHERE a = ;", "syntax error", 3, 19, ";"},
};

TEST(SqlParser, RejectedStatementsReportThePosition) {
  for (const Rejected& c : kRejected) {
    SCOPED_TRACE(c.sql);
    std::string sql = c.sql;
    // The table holds C strings, so the copy above ends at the character 0 and has only DELETE
    // FROM t. The text is built again with its length: 13 characters, the 0, and 11 more make 25.
    // Any row that starts with DELETE is replaced by this text, so the table can hold just one
    // such row.
    if (sql.rfind("DELETE", 0) == 0) sql = std::string("DELETE FROM t\0 WHERE id=1", 25);
    testing::FakeHost host(sql);
    TSqlAnalizer analizer(nullptr, &host);
    // These errors come back as a return value, not as an exception.
    ASSERT_EQ(analizer.Parse(), 1);
    EXPECT_EQ(analizer.parser()->yyerrormsg, c.message);
    EXPECT_EQ(analizer.lexer()->yylineno(), c.line);
    EXPECT_EQ(analizer.lexer()->yycolno(), c.column);
    // The offending token of the DELETE row is the character 0 itself, a text of length 1 that the
    // C string in the table cannot express.
    EXPECT_EQ(analizer.lexer()->yytext(),
              sql.rfind("DELETE", 0) == 0 ? std::string(1, '\0') : c.token);
  }
}

// A column is named after its text without field markers; a field's text
// is its marker.
TEST(SqlParser, FieldMarkersMadeAndStripped) {
  // Long enough that common string implementations keep it on the heap, unlike the short names.
  const std::string long_name(40, 'n');
  // A marker begins with a backslash and the letter f, two characters and not a form feed. With
  // the two quotes it adds four characters to the name, and an empty name still gets a full
  // marker.
  EXPECT_EQ(TqdParser::field_marker("ID"), "\\f\"ID\"");
  EXPECT_EQ(TqdParser::field_marker(""), "\\f\"\"");
  EXPECT_EQ(TqdParser::field_marker(long_name), "\\f\"" + long_name + "\"");
  // Each pair holds a text and what is left once its markers are taken off. Everything outside a
  // marker stays as it is, and an opening without a closing quote is not a marker.
  const std::pair<std::string, std::string> cases[] = {
      {"\\f\"ID\"", "ID"},
      {"\\f\"t.ID\"", "t.ID"},
      {"\\f\"\"", ""},
      {"\\f\"" + long_name + "\"", long_name},
      {"\\f\"a\" + \\f\"b\"", "a + b"},
      {"x\\f\"a\"", "xa"},
      {"\\f\"a\"x", "ax"},
      {"\\f\"a\"b\"", "ab\""},  // the marker ends at its first quote
      {"\\f\"ab", "\\f\"ab"},     // no closing quote: kept as written
      {"\\f\"", "\\f\""},
      {"\\f", "\\f"},
      {"'a'", "'a'"},
  };
  for (const auto& [text, stripped] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TqdParser::StripFieldMarkers(text), stripped);
  }
}

TEST(SqlParser, ErrorMessageForTheEditor) {
  testing::FakeHost host("SELECT *\nFROM t WHERE");
  TSqlAnalizer analizer(nullptr, &host);
  ASSERT_EQ(analizer.Parse(), 1);
  // The second line has 12 characters and the added line feed is the 13th, so the column past it
  // is 14. Nothing follows "token: " because the error is at the end of the text. The leading
  // blank is part of the message.
  EXPECT_EQ(analizer.error_message(), " syntax error at line : 2, Column: 14, token: ");
}

TEST(SqlParser, ConversionAndLexerErrorsPropagate) {
  // Host and analizer live inside the lambda, so each statement starts fresh and an exception
  // passes through an analizer whose model is only partly built.
  const auto parse = [](const std::string& sql) {
    testing::FakeHost host(sql);
    TSqlAnalizer analizer(nullptr, &host);
    return analizer.Parse();
  };
  // The digits are a valid number token, so the grammar accepts them; the conversion to an integer
  // fails because 99999999999 is above 2147483647. The CHAR size below fails in the same way.
  EXPECT_THROW(parse("SELECT TOP 99999999999 * FROM t"), platform::EConvertError);
  EXPECT_THROW(parse("CREATE TABLE 'a' (C CHAR(99999999999))"), platform::EConvertError);
  EXPECT_THROW(parse("SELECT a FROM t WHERE d = #13/45/2000#"), platform::EConvertError);
  // The host was given no value for this parameter, and that is reported as a database error, not
  // as a syntax error.
  EXPECT_THROW(parse("SELECT a FROM t WHERE d = :missing"), platform::EDatabaseError);
  // A name of 1024 characters is one more than the scanner can match, so the error comes from the
  // lexer and passes through the parser unchanged.
  EXPECT_THROW(parse("SELECT " + std::string(1024, 'a') + " FROM t"), EQandorError);
}

TEST(SqlParser, DeepNestingOverflowsTheParseStack) {
  // Each open parenthesis stays on the parse stack until its partner arrives, so 2000 of them must
  // be held at once. The statement is otherwise correct, which leaves the depth as the only reason
  // to refuse it.
  std::string sql = "SELECT " + std::string(2000, '(') + "a" + std::string(2000, ')') + " FROM t";
  testing::FakeHost host(sql);
  TSqlAnalizer analizer(nullptr, &host);
  // A full stack is handled like a syntax error: Parse returns 1 and the parser holds the message,
  // with no exception thrown.
  EXPECT_EQ(analizer.Parse(), 1);
  EXPECT_EQ(analizer.parser()->yyerrormsg, "yyparse stack overflow");
}

// Chains longer than the parse stack is deep: every comparison AND-ed at the
// top becomes a range, in order, and the text keeps every term.
TEST(SqlParser, LongChainsKeepEveryTerm) {
  for (const char* joiner : {" AND ", " OR "}) {
    SCOPED_TRACE(joiner);
    std::string where;
    // Builds f0 = 1 AND f1 = 1 and so on up to f1499, with the joiner before every term but the
    // first.
    for (int i = 0; i < 1500; ++i) where += (i ? joiner : "") + ("f" + std::to_string(i) + " = 1");
    testing::FakeHost host("SELECT * FROM t WHERE " + where);
    TSqlAnalizer analizer(nullptr, &host);
    ASSERT_EQ(analizer.Parse(), 0);
    // Compared as a string, since comparing the two pointers would compare addresses.
    const bool anded = std::string(joiner) == " AND ";
    // Under OR a single comparison does not limit the rows by itself, so none of the 1500 may
    // become a range.
    ASSERT_EQ(analizer.FWhereOptimizeList.Count(), anded ? 1500 : 0);
    if (anded) {
      // The last term written must also be the last range, which shows that the order survives the
      // whole chain.
      EXPECT_EQ(analizer.FWhereOptimizeList.GetItem(1499)->FieldNames, "\\f\"f1499\"");
    }
    // An exact length also shows that a chain of one operator gets no added parentheses: the only
    // growth is 4 characters for each of the 1500 names, 6000 in all.
    EXPECT_EQ(analizer.FWhereStr.size(), where.size() + 1500 * 4);  // \f"..." around each name
  }
}

TEST(SqlParser, AnalyzerTreeParents) {
  testing::FakeHost host(
      "SELECT a FROM t WHERE a IN (SELECT b FROM u UNION SELECT c FROM v) UNION SELECT d FROM w");
  TSqlAnalizer root(nullptr, &host);
  ASSERT_EQ(root.Parse(), 0);
  // Only the IN subquery is listed. Its own UNION part hangs on the subquery, and the UNION at the
  // end of the statement hangs on the root.
  ASSERT_EQ(root.FSubQueryList.size(), 1u);
  const TSqlAnalizer& sub = *root.FSubQueryList[0];
  EXPECT_EQ(sub.FParentAnalizer, &root);
  ASSERT_TRUE(sub.FUnionAnalizer);
  // A UNION part has the same parent as the statement it continues. The part that reads v
  // therefore points to the root, not to the subquery that holds it.
  EXPECT_EQ(sub.FUnionAnalizer->FParentAnalizer, &root);
  ASSERT_TRUE(root.FUnionAnalizer);
  // The same rule at the top level: the root has no parent, so neither has its UNION part.
  EXPECT_EQ(root.FUnionAnalizer->FParentAnalizer, nullptr);
}

}  // namespace
}  // namespace sql

namespace sql {
namespace {

// The expression language reads AND, OR and XOR on one level from the left
// and ^ from the right; the rebuilt texts must keep the grouping that the
// SQL grammar parsed.
TEST(SqlParser, RebuiltTextsKeepTheGrammarsGrouping) {
  // Without the added parentheses, a = 1 OR b = 2 AND c = 3 would be read from the left as (a = 1
  // OR b = 2) AND c = 3. For a row with a = 1 and c = 4 that is false, while the SQL statement
  // means true. Parentheses are added only where AND and OR mix or where powers are chained; a
  // plain chain of ORs stays as written.
  const struct {
    const char* where;
    const char* text;
  } cases[] = {
      {"a = 1 OR b = 2 AND c = 3", R"(\f"a" = 1 OR (\f"b" = 2 AND \f"c" = 3))"},
      {"a = 1 AND b = 2 OR c = 3", R"((\f"a" = 1 AND \f"b" = 2) OR \f"c" = 3)"},
      {"a = 1 AND (b = 2 OR c = 3)", R"(\f"a" = 1 AND (\f"b" = 2 OR \f"c" = 3))"},
      {"a = 1 OR b = 2 OR c = 3 AND d = 4",
       R"(\f"a" = 1 OR \f"b" = 2 OR (\f"c" = 3 AND \f"d" = 4))"},
      {"a BETWEEN 1 AND 2 OR b = 3", R"(((\f"a" >= 1) AND (\f"a" <= 2)) OR \f"b" = 3)"},
      {"NOT a = 1 OR b = 2", R"( NOT (\f"a") = 1 OR \f"b" = 2)"},
      {"a ^ 2 ^ 3 = 64", R"((\f"a" ^ 2) ^ 3 = 64)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    testing::FakeHost host(std::string("SELECT x FROM t WHERE ") + c.where);
    TSqlAnalizer analizer(nullptr, &host);
    ASSERT_EQ(analizer.Parse(), 0) << analizer.error_message();
    EXPECT_EQ(analizer.FWhereStr, c.text);
  }
  // The same grouping must hold outside the WHERE clause, in select columns and in the condition
  // of a join, which are rebuilt into texts of their own.
  testing::FakeHost host("SELECT a OR b AND c, 2 ^ 3 ^ 2 FROM t JOIN u ON t.a = u.a OR t.b = u.b AND t.c = u.c");
  TSqlAnalizer analizer(nullptr, &host);
  ASSERT_EQ(analizer.Parse(), 0) << analizer.error_message();
  EXPECT_EQ(analizer.FColumnList.GetItem(0)->ColumnExpr, R"(\f"a" OR (\f"b" AND \f"c"))");
  // SQL groups powers from the left, so this is 8 ^ 2 = 64. Read from the right, the bare text
  // would be 2 ^ 9 = 512.
  EXPECT_EQ(analizer.FColumnList.GetItem(1)->ColumnExpr, "(2 ^ 3) ^ 2");
  // The join text names its fields plainly, without markers, and has no blanks around the equals
  // sign, but it needs the parentheses just as much.
  EXPECT_EQ(analizer.FJoinList.GetItem(0)->FJOINExpression, "t.a=u.a OR (t.b=u.b AND t.c=u.c)");
}

}  // namespace
}  // namespace sql
