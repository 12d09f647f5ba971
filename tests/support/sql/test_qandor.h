// A query host for tests: in-memory tables (MemDataSet) registered under
// their names, parameters, and a run that parses and executes one SELECT
// and gives its rows as text. The pieces the query dataset will provide
// (derived tables shown as datasets) are built here over MemDataSet.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "sql/binding/analizer_host.h"
#include "tests/platform/mem_dataset.h"

namespace sql_test {

using tabulon_test::MemDataSet;

// One column of a test table: name and type, as "ID:I", "NAME:S20", "P:F",
// "OK:B", "D:D", "M:M" (memo), "N:L" (large integer).
MemDataSet::Column parse_column(const std::string& column_text);

// Values of a row as text: "NULL" is a null; a value of a text column is
// taken as written; others convert from text.
platform::Variant parse_value(const std::string& text, platform::TFieldType type);

class TestQandor : public sql::AnalizerHost {
 public:
  TestQandor() { SetDateFormat("m/d/yyyy"); }
  ~TestQandor() override;
  const std::string& SQLText() const override { return sql_; }
  void SetSQL(std::string sql) { sql_ = std::move(sql); }

  // A new open table registered under `name`, owned by the host.
  MemDataSet& add_table(const std::string& name, const std::vector<std::string>& columns);
  MemDataSet& table(const std::string& name);
  void add_param(const std::string& name, platform::TFieldType type, const platform::Variant& value);

  std::unique_ptr<platform::TDataSet> CreateDerivedDataSet(std::unique_ptr<sql::TResultSet> rows,
                                                           const std::string& Alias) override;

  // Parses and runs `sql` as a query. Returns the rows, one line each,
  // values joined by "|" (see row_text). Throws the engine's errors; a
  // syntax error as EQandorError with the parser's message.
  std::vector<std::string> query(const std::string& sql);
  // Parses and runs `sql` whatever it is: a query as query() runs it, any
  // other statement as the query dataset's ExecSQL does (RowsAffected reset,
  // "," and "." as the separators). Throws as query().
  struct Run {
    bool changes = false;   // not a query
    int rows_affected = 0;  // RowsAffected afterwards
  };
  Run run(const std::string& sql);
  // The column names of the last query.
  std::vector<std::string> columns;

 private:
  std::string sql_;
  std::vector<std::pair<std::string, std::unique_ptr<MemDataSet>>> tables_;
};

// The current row of a result set as values joined by "|": NULL for a null,
// TRUE/FALSE for booleans, floats in their shortest form (whole numbers
// without a point), texts as they are.
std::string row_text(const sql::TResultSet& rows);
std::string float_text(double value);

}  // namespace sql_test
