// SQL test cases as text (tests/sql/cases/<area>/*.test), read and run
// against a TestQandor. A file is a sequence of blocks separated by blank
// lines; "#" starts a comment line:
//
//   table people ID:I NAME:S20 CITY:S20     a table; one row per line after
//   1|Anna|Oslo                             it, values joined by "|", NULL
//   2|Bert|NULL                             for a null (see test_qandor.h)
//
//   param P string O'Brien                  a parameter (string, integer,
//                                           float, boolean, date; NULL value)
//   statement ok                            the statement runs
//   SELECT ...
//
//   statement ok 2                          it runs and changes 2 rows
//   UPDATE people SET CITY = NULL WHERE ... (RowsAffected); any statement,
//                                           changes included
//
//   statement error Field X was not found   it raises an error whose message
//   SELECT X FROM people                    contains the text
//
//   query error You must use UPDATE ...     as statement error, run as a
//   DELETE FROM people                      query (Open), whatever it is
//
//   query                                   its rows, in order (rowsort: as
//   SELECT ID, NAME FROM people             a multiset); values as row_text
//   ----                                    writes them
//   1|Anna
//
//   query oracle                            its rows, as a multiset, equal
//   SELECT ...                              those that SQLite gives for the
//                                           same text over the same tables,
//                                           changed by the same statements
//                                           that ran ok before it
//
//   query oracle ordered                    the same, row for row in order
//   SELECT TOP 2 ...                        (for an ORDER BY); after "----
//   ---- sqlite                             sqlite" the text SQLite runs
//   SELECT ... LIMIT 2                      instead, where the dialects
//                                           spell one query apart
//
// Oracle rows match when their values are equal, numbers within a relative
// 1e-9 (a sum may be added up in another order).
//
// The SQL of a block may span lines; they are joined with a blank.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sql_test {

struct CaseTable {
  std::string name;
  std::vector<std::string> columns;             // "ID:I" ...
  std::vector<std::vector<std::string>> rows;   // values as written
};

struct CaseBlock {
  enum class Kind {
    kTable,
    kParam,
    kStatementOk,
    kStatementError,
    kQueryError,
    kQuery,
    kQueryRowSort,
    kQueryOracle,
    kQueryOracleOrdered
  };
  Kind kind;
  int line = 0;               // where the block starts
  std::string sql;            // statement text; for kParam: "NAME TYPE VALUE"
  std::string oracle_sql;     // kQueryOracle*: SQLite's text, when not sql
  std::string error;          // kStatementError, kQueryError: the expected text
  int rows = -1;              // kStatementOk: the rows it must change; -1 unchecked
  std::vector<std::string> expected;  // kQuery*: expected rows
  CaseTable table;            // kTable
};

// Throws platform::Exception for a malformed file.
std::vector<CaseBlock> read_case_file(const std::string& path);

// SQLite's rows for a query over the file's tables after the statements
// `changes` (those of the "statement ok" blocks before it that change
// rows, in order), as row_text would write them; called for "query oracle"
// blocks.
using OracleRunner = std::function<std::vector<std::string>(
    const std::vector<CaseTable>& tables, const std::vector<std::string>& changes, const std::string& sql)>;

// Runs the blocks in order over a fresh TestQandor. Returns one message per
// failed block ("<file>:<line>: ..."); empty when every block passed.
std::vector<std::string> run_case_file(const std::string& path, const OracleRunner& oracle = {});

// Whether rows match expected rows in order, values equal and numbers within
// a relative 1e-9.
bool rows_match(const std::vector<std::string>& rows, const std::vector<std::string>& expected);

// The .test files of a folder, sorted by name.
std::vector<std::string> case_files(const std::string& folder);

}  // namespace sql_test
