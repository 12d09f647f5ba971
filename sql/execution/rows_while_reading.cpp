#include "sql/execution/rows_while_reading.h"

#include <algorithm>
#include <numeric>

#include "sql/execution/group_aggregates.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

// The keys of `list`'s columns; false when one names no column of `rows`.
bool list_keys(const TOrderByList& list, const TResultSet& rows, bool with_direction,
               std::vector<RowKeyColumn>& keys) {
  for (int i = 0; i < list.Count(); ++i) {
    const TOrderByItem* item = list.GetItem(i);
    if (item->ColIndex < 0 || item->ColIndex >= rows.Fields().Count()) return false;
    keys.push_back(row_key_column(rows, item->ColIndex, with_direction && item->Desc));
  }
  return true;
}

class GroupsWhileReading final : public RowsWhileReading {
 public:
  GroupsWhileReading(std::vector<RowKeyColumn> keys, GroupAggregates* aggregates, const TResultSet& rows)
      : keys_(std::move(keys)), aggregates_(aggregates), table_(64) {
    if (aggregates_ != nullptr) aggregates_->begin_rows(rows);
  }

  void added(TResultSet& rows) override {
    const std::int64_t last = rows.RecordCount();
    const std::string_view row = rows.RowBytes(last);
    std::int64_t group = last - 1;  // every row kept before it is a group's first
    if (keys_.empty()) {
      if (last > 1) group = 0;
    } else {
      const std::size_t hash = hash_row_keys(row, keys_);
      const std::size_t mask = table_.size() - 1;
      std::size_t at = hash & mask;
      for (; table_[at].row >= 0; at = (at + 1) & mask) {
        const Entry& entry = table_[at];
        if (entry.hash == hash && compare_row_keys(rows.RowBytes(entry.row + 1), row, keys_) == 0) {
          group = entry.row;
          break;
        }
      }
      if (group == last - 1) {
        table_[at] = {hash, group};
        if (static_cast<std::size_t>(last) * 3 > table_.size() * 2) grow();
      }
    }
    drop_last_ = group != last - 1;
    if (aggregates_ == nullptr) return;
    if (!drop_last_) aggregates_->add_group();
    aggregates_->add_row(group, row);
  }

  bool grouped() const override { return true; }

 private:
  struct Entry {
    std::size_t hash = 0;
    std::int64_t row = -1;  // -1: empty
  };

  void grow() {
    std::vector<Entry> old(table_.size() * 2);
    old.swap(table_);
    const std::size_t mask = table_.size() - 1;
    for (const Entry& entry : old) {
      if (entry.row < 0) continue;
      std::size_t at = entry.hash & mask;
      while (table_[at].row >= 0) at = (at + 1) & mask;
      table_[at] = entry;
    }
  }

  std::vector<RowKeyColumn> keys_;
  GroupAggregates* aggregates_;
  // The groups by the hash of their keys, each named by its first row
  // (0-based). Rows, not their bytes: a result set in a file may move them
  // as it grows.
  std::vector<Entry> table_;
};

class TopRowsWhileReading final : public RowsWhileReading {
 public:
  TopRowsWhileReading(std::vector<RowKeyColumn> keys, std::int64_t top)
      : keys_(std::move(keys)), top_(top), limit_(top + std::max<std::int64_t>(top, 256)) {}

  void added(TResultSet& rows) override {
    const std::int64_t last = rows.RecordCount();
    if (cutoff_ >= 0) {
      drop_last_ = compare_row_keys(rows.RowBytes(last), rows.RowBytes(cutoff_ + 1), keys_) >= 0;
      if (drop_last_) return;
    }
    if (last >= limit_) keep_best(rows);
  }

 private:
  // Keeps the first top_ rows of the order, in the order they came.
  void keep_best(TResultSet& rows) {
    std::vector<std::int64_t> order;
    if (keys_.empty()) {
      order.resize(static_cast<std::size_t>(top_));
      std::iota(order.begin(), order.end(), std::int64_t{0});
    } else {
      order = sorted_row_order(rows, keys_);
      order.resize(static_cast<std::size_t>(top_));
    }
    const std::int64_t worst = order.back();
    std::sort(order.begin(), order.end());
    cutoff_ = std::lower_bound(order.begin(), order.end(), worst) - order.begin();
    rows.Reorder(order);
  }

  std::vector<RowKeyColumn> keys_;
  std::int64_t top_;
  // Rows kept before the best are picked again.
  std::int64_t limit_;
  // The row (0-based) of the top_-th best row kept, once picked.
  std::int64_t cutoff_ = -1;
};

}  // namespace

void RowsWhileReading::finish(TResultSet& rows) {
  if (!drop_last_) return;
  rows.SetRecno(rows.RecordCount());
  rows.Delete();
  drop_last_ = false;
}

bool groups_rows(const TSqlAnalizer& query) {
  return query.HasAggregates() || query.FGroupByList.Count() > 0 || query.FHavingCol >= 0;
}

int top_row_count(const TSqlAnalizer& query) {
  // TOP written before SELECT limits the rows of each group; a grouped
  // result has one row per group, so it removes nothing there, and over
  // rows that were not grouped it limits them like TOP after SELECT.
  if (query.FTopNInGroupBy > 0) {
    return query.FGroupByList.Count() == 0 && !query.HasAggregates() ? query.FTopNInGroupBy : 0;
  }
  return std::max(query.FTopNInSelect, 0);
}

std::unique_ptr<RowsWhileReading> rows_while_reading(const TSqlAnalizer& query, const TResultSet& rows) {
  if (query.FStatement != TSQLStatement::ssSelect || !query.FPivotStr.empty()) return nullptr;
  std::vector<RowKeyColumn> keys;
  if (groups_rows(query)) {
    if (query.FGroupAggregates && query.FGroupAggregates->has_distinct()) return nullptr;
    if (!list_keys(query.FGroupByList, rows, false, keys)) return nullptr;
    return std::make_unique<GroupsWhileReading>(std::move(keys), query.FGroupAggregates.get(), rows);
  }
  const int top = top_row_count(query);
  if (top <= 0 || query.FIsDistinct || !list_keys(query.FOrderByList, rows, true, keys)) return nullptr;
  return std::make_unique<TopRowsWhileReading>(std::move(keys), top);
}

}  // namespace sql
