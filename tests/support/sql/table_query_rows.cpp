/*
 * Runs one SQL text through a fresh query object over the caller's tables and flattens its rows to
 * strings, counting the cancel checks made on the way.
 */
#include "tests/support/sql/table_query_rows.h"

namespace sql_test {

std::vector<std::string> table_query_rows(sql::TDataList& list, const std::string& text, const TableQueryRun& run) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list);
  q.Loaded();
  q.WhereOptimizeMethod = run.method;
  q.UseDeleted = run.use_deleted;
  int asked = 0;
  // Leaves the bool untouched: it counts without asking to cancel.
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) { ++asked; };
  q.SetSQL(text);
  q.Open();
  std::vector<std::string> rows;
  for (q.First(); !q.Eof(); q.Next()) {
    std::string row;
    for (int c = 0; c < q.FieldCount(); ++c) row += (c ? "/" : "") + q.Fields()[c].AsString();
    rows.push_back(row);
  }
  q.Close();
  if (run.read != nullptr) *run.read = asked;
  return rows;
}

}  // namespace sql_test
