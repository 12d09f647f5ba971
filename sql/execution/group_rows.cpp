// GROUP BY, HAVING and the aggregates over the rows the scan stored: the
// rows are put in groups by a hash of the GROUP BY columns, every aggregate
// is accumulated per group in one pass (or the scan did both as it read,
// keeping only each group's first row: rows_while_reading.h), the first row
// of each group takes
// the values of the aggregate columns, HAVING drops groups, and the groups
// are ordered by their GROUP BY values.
//
// Without GROUP BY the whole result is one group, also when it has no rows
// (COUNT gives 0); with GROUP BY no rows give no groups.
#include <numeric>

#include "sql/base/qd_errors.h"
#include "sql/execution/group_aggregates.h"
#include "sql/execution/row_keys.h"
#include "sql/execution/rows_while_reading.h"
#include "sql/execution/store_value.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

void TSqlAnalizer::DoGroupBy() {
  if (!groups_rows(*this)) return;
  TResultSet& rows = *FResultSet;
  rows.SetIsSequenced(false);
  std::vector<RowKeyColumn> group_keys;
  for (int i = 0; i < FGroupByList.Count(); ++i) {
    group_keys.push_back(row_key_column(rows, FGroupByList.GetItem(i)->ColIndex));
  }
  std::vector<std::int64_t> first_rows;
  // One group of no rows (a scan that adds none plans no reduction), in a
  // row of its own: row 0, with no list made for it.
  const bool no_rows = rows.RecordCount() == 0;
  if (no_rows) {
    if (!group_keys.empty()) return;
    rows.Insert();
    if (FGroupAggregates) FGroupAggregates->reset(1);
  } else if (FRowsWhileReading && FRowsWhileReading->grouped()) {
    // The rows left are the groups' first rows, the aggregates added up.
    first_rows.resize(static_cast<std::size_t>(rows.RecordCount()));
    std::iota(first_rows.begin(), first_rows.end(), std::int64_t{0});
  } else {
    const std::int64_t count = rows.RecordCount();
    std::vector<std::string_view> images(static_cast<std::size_t>(count));
    for (std::int64_t r = 0; r < count; ++r) images[static_cast<std::size_t>(r)] = rows.RowImage(r + 1);
    RowGroups grouped_rows = group_row_images(images, group_keys);
    first_rows = std::move(grouped_rows.first_rows);
    if (group_keys.empty()) first_rows.push_back(0);
    if (FGroupAggregates) {
      FGroupAggregates->accumulate(rows, images, grouped_rows.group_of, static_cast<std::int64_t>(first_rows.size()),
                                   group_keys);
    }
  }
  const auto group_count = no_rows ? std::int64_t{1} : static_cast<std::int64_t>(first_rows.size());

  const TExpression* having = nullptr;
  if (FHavingCol >= 0) {
    having = FColumnResolvers[static_cast<std::size_t>(FHavingCol)].Expression();
    if (having->ExprType() != TExprType::ttBoolean) throw EQandorError("Expresion is not of boolean type !");
  }
  // The groups HAVING keeps are gathered over the first rows themselves
  // (never ahead of the group read): no second list a statement.
  std::size_t kept = 0;
  for (std::int64_t g = 0; g < group_count; ++g) {
    if (FGroupAggregates) FGroupAggregates->set_current(g);
    if (having != nullptr && !having->AsBoolean()) continue;
    const std::int64_t row = no_rows ? 0 : first_rows[static_cast<std::size_t>(g)];
    rows.SetRecno(row + 1);
    for (int c = 0; c < FColumnList.Count(); ++c) {
      if (c == FHavingCol || FColumnList.GetItem(c)->AggregateList->Count() == 0) continue;
      store_value(*rows.Fields().Items(c), *FColumnResolvers[static_cast<std::size_t>(c)].Expression());
    }
    if (!no_rows) first_rows[kept] = row;
    ++kept;
  }
  if (no_rows) {
    static const std::vector<std::int64_t> kTheRow{0};
    rows.Reorder(kept == 1 ? kTheRow : first_rows);  // the row, or none (HAVING)
    return;
  }
  first_rows.resize(kept);
  rows.Reorder(first_rows);
  if (!group_keys.empty() && rows.RecordCount() > 1) rows.Reorder(sorted_row_order(rows, group_keys));
}

}  // namespace sql
