// Result rows reduced while the scan adds them, where the finishing steps
// would throw most of them away:
// - a grouped SELECT keeps the first row of each group and adds every row's
//   aggregate arguments to its group's accumulators as the row comes;
// - SELECT DISTINCT keeps the first of the rows equal in the visible
//   columns (when the ORDER BY reads visible columns only, so that equal
//   rows order alike and the first to come is the first in the order);
// - a SELECT with TOP n (without grouping) keeps only the rows that can
//   still be among its first n: once n rows are kept, a row that orders
//   after the n-th best of them (or with it: the earlier row wins a tie)
//   can never be in the first n. Without an order to keep (no ORDER BY, or
//   one the host's index gives) the first n rows are the result, and the
//   scan stops once it has them.
// The rows kept stay in the order they came, so the finishing steps (the
// groups' order, the stable sort, TOP's ties) give what they give over all
// the rows, with a fraction of the memory and the sorting.
//
// A row dropped is not taken out of the result set: it stays its last row,
// and the next row read is written over it, so that the rows' store does
// not grow for it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/execution/row_keys.h"

namespace sql {

class GroupAggregates;
class TResultSet;
class TSqlAnalizer;

class RowsWhileReading {
 public:
  virtual ~RowsWhileReading() = default;
  // The last row of the result set was dropped: the next row goes over it.
  bool reuse_last_row() const { return drop_last_; }
  // Takes in the row just added, the last one of `rows`.
  virtual void added(TResultSet& rows) = 0;
  // The reading ended: a dropped last row is taken out.
  void finish(TResultSet& rows);
  // The rows left are the groups' first rows, in the order the groups came,
  // and the aggregates hold every row's values.
  virtual bool grouped() const { return false; }
  // No two rows left are equal in the visible columns.
  virtual bool removed_duplicates() const { return false; }
  // No row read from now on can be in the result.
  bool complete() const { return complete_; }

 protected:
  bool drop_last_ = false;
  bool complete_ = false;
};

// The statement groups its rows (GROUP BY, aggregates or HAVING).
bool groups_rows(const TSqlAnalizer& query);
// The rows TOP keeps of the finished rows; 0 for all.
int top_row_count(const TSqlAnalizer& query);
// The reduction for a SELECT whose result columns `rows` has, or nullptr
// where the rows must all be kept (TRANSFORM, DISTINCT aggregates, neither
// DISTINCT nor TOP).
std::unique_ptr<RowsWhileReading> rows_while_reading(const TSqlAnalizer& query, const TResultSet& rows);

}  // namespace sql
