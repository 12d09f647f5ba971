/*
 * Hosts the SQL analyzer over in-memory tables and renders results as text. Column and value texts
 * are parsed into typed definitions and variants, and tables are registered with the host while
 * this class keeps ownership. A statement is parsed by a new analyzer on each run, which then
 * either selects rows or executes a change. Result sets are read by moving the record number and
 * then reading the fields, both for text output and for copying a derived table.
 */
#include "tests/support/sql/test_qandor.h"

#include <charconv>
#include <cmath>

#include "platform/exception.h"
#include "platform/format_settings.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql_test {

using platform::TFieldType;

MemDataSet::Column parse_column(const std::string& column_text) {
  const std::size_t colon = column_text.find(':');
  // The type letter is required: "ID" and "ID:" both throw.
  if (colon == std::string::npos || colon + 1 >= column_text.size()) {
    throw platform::Exception("bad column " + column_text);
  }
  MemDataSet::Column c{column_text.substr(0, colon), TFieldType::ftString, 0};
  const char kind = column_text[colon + 1];
  const std::string size = column_text.substr(colon + 2);
  switch (kind) {
    case 'I': c.type = TFieldType::ftInteger; break;
    case 'L': c.type = TFieldType::ftLargeint; break;
    case 'F': c.type = TFieldType::ftFloat; break;
    case 'B': c.type = TFieldType::ftBoolean; break;
    case 'D': c.type = TFieldType::ftDate; break;
    case 'M': c.type = TFieldType::ftMemo; break;
    case 'S':
      c.type = TFieldType::ftString;
      // "NAME:S5" gives size 5 and a bare "NAME:S" gives 20. Only text columns use the digits.
      c.size = size.empty() ? 20 : std::stoi(size);
      break;
    default: throw platform::Exception("bad column " + column_text);
  }
  return c;
}

platform::Variant parse_value(const std::string& text, TFieldType type) {
  // Tested before the type, so even a text column cannot hold the word NULL as a value.
  if (text == "NULL") return {};
  switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return platform::Variant(std::int64_t{std::stoll(text)});
    case TFieldType::ftFloat: {
      double v = 0;
      // from_chars takes "." as the decimal point whatever the locale.
      std::from_chars(text.data(), text.data() + text.size(), v);
      return platform::Variant(v);
    }
    case TFieldType::ftBoolean:
      return platform::Variant(text == "TRUE" || text == "true" || text == "1");
    case TFieldType::ftDate:
      // Dates are written as a date-time number, not as a calendar date.
      return platform::Variant::FromDateTime(std::stod(text));
    default:
      return platform::Variant(text);
  }
}

TestQandor::~TestQandor() {
  // Temporary datasets go first, then the tables are closed while tables_ still owns them.
  FreeTemporalDataSets();
  for (auto& [name, table] : tables_) {
    if (table->Active()) table->Close();
  }
}

MemDataSet& TestQandor::add_table(const std::string& name, const std::vector<std::string>& columns) {
  std::vector<MemDataSet::Column> defs;
  for (const std::string& column_text : columns) defs.push_back(parse_column(column_text));
  auto table = std::make_unique<MemDataSet>(std::move(defs));
  table->SetName(name);
  table->Open();
  // The host gets a raw pointer. Moving the unique_ptr into tables_ does not move the dataset, so
  // that pointer and the returned reference stay valid when the vector grows.
  AddDataSet(table.get(), name);
  tables_.emplace_back(name, std::move(table));
  return *tables_.back().second;
}

// Ignores case and returns the first match, so a second table added under the same name is not
// reachable here.
MemDataSet& TestQandor::table(const std::string& name) {
  for (auto& [n, t] : tables_) {
    if (sql::equals_ignore_case(n, name)) return *t;
  }
  throw platform::Exception("no table " + name);
}

void TestQandor::add_param(const std::string& name, TFieldType type, const platform::Variant& value) {
  platform::TParam& p = Params().CreateParam(type, name, platform::TParamType::ptInput);
  p.SetValue(value);
  // Set again after the value, so that the declared type is the last one applied.
  p.SetDataType(type);
}

// Copies every row into a new MemDataSet, so the returned dataset does not depend on the result
// set, which is freed on return.
std::unique_ptr<platform::TDataSet> TestQandor::CreateDerivedDataSet(std::unique_ptr<sql::TResultSet> rows,
                                                                     const std::string&) {
  std::vector<MemDataSet::Column> defs;
  const sql::TqdFields& fields = rows->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    const sql::TqdField& f = *fields.Items(i);
    TFieldType type = TFieldType::ftString;
    switch (f.DataType()) {
      case sql::TExprType::ttFloat: type = TFieldType::ftFloat; break;
      case sql::TExprType::ttInteger: type = TFieldType::ftLargeint; break;
      case sql::TExprType::ttBoolean: type = TFieldType::ftBoolean; break;
      case sql::TExprType::ttString: type = TFieldType::ftString; break;
    }
    std::string name = f.FieldName();
    // Drops everything up to the last dot: "p.NAME" becomes "NAME".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    // Text columns get a width of at least 1, even when the field reports 0; other types carry
    // size 0.
    defs.push_back({name, type, type == TFieldType::ftString ? std::max(1, f.ColWidth()) : 0});
  }
  auto dataset = std::make_unique<MemDataSet>(defs);
  dataset->Open();
  // Records are numbered from 1, and SetRecno must come before the field reads, which take the
  // current record.
  for (std::int64_t r = 1; r <= rows->RecordCount(); ++r) {
    rows->SetRecno(r);
    std::vector<platform::Variant> values;
    for (int i = 0; i < fields.Count(); ++i) values.push_back(fields.Items(i)->AsVariant());
    dataset->AddRow(values);
  }
  // Rewinds after the appends, so the reader starts at the first row.
  dataset->First();
  return dataset;
}

std::vector<std::string> TestQandor::query(const std::string& sql) {
  SetSQL(sql);
  // The host outlives a single statement, so references and temporary datasets from the previous
  // one are dropped before parsing.
  RefFields().Clear();
  FreeTemporalDataSets();
  sql::TSqlAnalizer analizer(nullptr, this);
  if (analizer.Parse() != 0) throw sql::EQandorError(analizer.error_message());
  analizer.doSelect();
  std::vector<std::string> out;
  // Reached only after parsing and selecting succeed; if either throws, columns still holds the
  // names of the earlier query.
  columns.clear();
  sql::TResultSet& rows = *analizer.ResultSet();
  for (int i = 0; i < rows.Fields().Count(); ++i) columns.push_back(rows.Fields().Items(i)->FieldName());
  for (std::int64_t r = 1; r <= rows.RecordCount(); ++r) {
    rows.SetRecno(r);
    out.push_back(row_text(rows));
  }
  return out;
}

TestQandor::Run TestQandor::run(const std::string& sql) {
  SetSQL(sql);
  RefFields().Clear();
  FreeTemporalDataSets();
  sql::TSqlAnalizer analizer(nullptr, this);
  if (analizer.Parse() != 0) throw sql::EQandorError(analizer.error_message());
  // This first parse only tells the kind of statement. A SELECT or UNION goes to query(), which
  // parses the text again with its own analyzer; the rows are discarded and only errors and
  // RowsAffected matter.
  if (analizer.FStatement == sql::TSQLStatement::ssSelect || analizer.FStatement == sql::TSQLStatement::ssUnion) {
    query(sql);
    return {false, RowsAffected};
  }
  platform::ScopedFormatSettings keep;
  platform::FormatSettings().ThousandSeparator = ',';
  platform::FormatSettings().DecimalSeparator = '.';
  // Cleared before executing, so a count left by an earlier statement is not reported for this
  // one.
  RowsAffected = 0;
  analizer.Execute();
  return {true, RowsAffected};
}

// Whole numbers below 1e15 in size print as integers, so 3.0 gives "3" and 0.5 gives "0.5". The
// limit keeps the cast within long long, and infinities and NaN fail the test and go to to_chars.
// The SQLite script uses the same limit.
std::string float_text(double value) {
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  // The shortest form of a double fits well within 64 characters.
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  return std::string(buf, end);
}

std::string row_text(const sql::TResultSet& rows) {
  std::string line;
  const sql::TqdFields& fields = rows.Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    if (i > 0) line += "|";
    const sql::TqdField& f = *fields.Items(i);
    // Nulls are handled before the type switch, so a null number does not print as a value. Texts
    // are not escaped: one containing "|" looks like two values.
    if (f.IsNull()) {
      line += "NULL";
      continue;
    }
    switch (f.DataType()) {
      case sql::TExprType::ttString: line += f.Asstring(); break;
      case sql::TExprType::ttFloat: line += float_text(f.AsFloat()); break;
      case sql::TExprType::ttInteger: line += std::to_string(f.AsInteger()); break;
      case sql::TExprType::ttBoolean: line += f.AsBoolean() ? "TRUE" : "FALSE"; break;
    }
  }
  return line;
}

}  // namespace sql_test
