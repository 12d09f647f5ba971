// Result rows reduced while the scan adds them, where the finishing steps
// would throw most of them away:
// - a grouped SELECT keeps the first row of each group and adds every row's
//   aggregate arguments to its group's accumulators as the row comes;
// - SELECT DISTINCT, and the SELECTs of a UNION, keep the first of the
//   rows equal in the visible columns (when the ORDER BY reads visible
//   columns only, so that equal rows order alike and the first to come is
//   the first in the order);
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
class RowFiller;
class TResultSet;
class TSqlAnalizer;

}  // namespace sql

namespace platform {
class TDataSet;
}  // namespace platform

namespace sql {

class RowsWhileReading {
 public:
  virtual ~RowsWhileReading() = default;
  // The last row of the result set was dropped: the next row goes over it.
  bool reuse_last_row() const { return drop_last_; }

  // A row is filled in two steps where its first columns may decide it:
  // the first columns, then what `decide` asks for: every other column and
  // the source bookmark (kAll), or only the columns of `needed` (kNeeded:
  // the row's aggregate arguments; kDrop: the row is dropped at once).
  // `needed` also holds every column whose value may raise an error, so
  // that a statement fails on the same rows as it did.
  enum class Fill { kAll, kNeeded, kDrop };
  const std::vector<int>& first_columns() const { return first_columns_; }
  bool is_first(int column) const { return first_[static_cast<std::size_t>(column)]; }
  const std::vector<int>& needed() const { return needed_; }
  virtual Fill decide(TResultSet& rows) = 0;
  // Before a row is made: where the row's deciding columns and every
  // column it still needs are fields or literals, the row is decided by
  // their values. True when that finished with it without a result row (a
  // group seen before took its aggregates' arguments; a duplicate was
  // dropped); otherwise the row is made, and decide() knows it is new.
  virtual bool take_unmade(const TResultSet& rows, RowFiller& filler) {
    (void)rows;
    (void)filler;
    return false;
  }
  // A row of `query` the sources are on, its filler made for `rows`: taken
  // by take_unmade, or made in `rows` (add_made_row). A reduction may take
  // its usual rows in a way of its own, as one call a row.
  virtual void take_row(TSqlAnalizer& query, TResultSet& rows, platform::TDataSet& dataset,
                        RowFiller& filler);
  // The next row is kept whole whatever its values: it may be made as a
  // statement without a reduction makes it, then given to added().
  bool keeps_next_row_whole() const { return keeps_next_row_whole_; }
  // Takes in the row just filled (kAll or kNeeded), the last one of `rows`.
  virtual void added(TResultSet& rows) = 0;
  // A new last row is being filled; it is kept unless dropped.
  void begin_row() { drop_last_ = false; }
  void dropped() { drop_last_ = true; }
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
  // Sets the first columns and `needed` (beside the columns that may
  // raise: `more`) for `query`'s select columns.
  void plan(const TSqlAnalizer& query, std::vector<int> first, const std::vector<int>& more);

  bool drop_last_ = false;
  bool complete_ = false;
  bool keeps_next_row_whole_ = false;

 private:
  std::vector<int> first_columns_;
  std::vector<bool> first_;
  std::vector<int> needed_;
};

// Makes the row the sources are on in `rows`, whose last row may be one
// `reducing` dropped (nullptr: no reduction); add_record.cpp's.
void add_made_row(TSqlAnalizer& query, TResultSet& rows, platform::TDataSet& dataset,
                  RowFiller& filler, RowsWhileReading* reducing);

// The statement groups its rows (GROUP BY, aggregates or HAVING).
bool groups_rows(const TSqlAnalizer& query);
// The rows TOP keeps of the finished rows; 0 for all.
int top_row_count(const TSqlAnalizer& query);
// False where rows_while_reading gives nullptr whatever the result columns.
bool may_reduce_rows(const TSqlAnalizer& query);
// The reduction for a SELECT whose result columns `rows` has, or nullptr
// where the rows must all be kept (TRANSFORM, neither DISTINCT nor TOP).
std::unique_ptr<RowsWhileReading> rows_while_reading(const TSqlAnalizer& query, const TResultSet& rows);

}  // namespace sql
