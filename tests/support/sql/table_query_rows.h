// A query run by the table query over a list of tables, its rows read
// through the query dataset's fields: for tests that compare the plans the
// tags make possible with a scan, and count the records a plan reads.
#pragma once

#include <string>
#include <vector>

#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"

namespace sql_test {

struct TableQueryRun {
  sql::TOptimizeMethod method = sql::TOptimizeMethod::omSetFilter;
  bool use_deleted = false;
  // Set to the records the run read (the query asks whether to cancel once
  // a record).
  int* read = nullptr;
};

// The rows of `text` in result order, each its columns' texts joined by '/'.
std::vector<std::string> table_query_rows(sql::TDataList& list, const std::string& text,
                                          const TableQueryRun& run = {});

}  // namespace sql_test
