// ORDER BY, DISTINCT and TOP over the finished rows of a SELECT.
//
// ORDER BY sorts by the result columns as tuples, NULL first in an
// ascending key and last in a descending one, texts by their bytes; rows
// with equal keys keep their order. DISTINCT keeps the first of every set of
// rows equal in all visible columns (hidden helper columns do not make rows
// different), NULL equal only to NULL, and leaves the order as it was. TOP
// keeps the first rows.
#include "sql/execution/row_keys.h"
#include "sql/execution/rows_while_reading.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

void TSqlAnalizer::DoOrderBy(const TOrderByList& list) {
  // One row is in every order.
  if (list.Count() == 0 || FResultSet->RecordCount() < 2) return;
  // The keys of most orders in room on the stack.
  constexpr int kFewKeys = 4;
  RowKeyColumn few[kFewKeys];
  std::vector<RowKeyColumn> many;
  const int count = list.Count();
  if (count > kFewKeys) many.resize(static_cast<std::size_t>(count));
  RowKeyColumn* const keys = count > kFewKeys ? many.data() : few;
  for (int i = 0; i < count; ++i) {
    const TOrderByItem* item = list.GetItem(i);
    keys[i] = row_key_column(*FResultSet, item->ColIndex, item->Desc);
  }
  FResultSet->Reorder(sorted_row_order(*FResultSet, {keys, static_cast<std::size_t>(count)}));
}

void TSqlAnalizer::remove_duplicate_rows() {
  const std::int64_t count = FResultSet->RecordCount();
  if (count < 2) return;
  std::vector<RowKeyColumn> keys;
  for (int i = 0; i < FColumnList.Count(); ++i) {
    if (!FColumnList.GetItem(i)->IsTemporaryCol) keys.push_back(row_key_column(*FResultSet, i));
  }
  if (keys.empty()) return;
  RowKeySet seen(keys, static_cast<std::size_t>(count));
  // The rows up to the first duplicate are all kept: most rows removed of
  // their duplicates have none (the scan kept them apart), and need no list.
  std::int64_t i = 0;
  while (i < count && seen.find_or_add(FResultSet->RowImage(i + 1), i) == i) ++i;
  if (i == count) return;
  std::vector<std::int64_t> kept;
  kept.reserve(static_cast<std::size_t>(count - 1));
  for (std::int64_t r = 0; r < i; ++r) kept.push_back(r);
  for (++i; i < count; ++i) {
    if (seen.find_or_add(FResultSet->RowImage(i + 1), i) == i) kept.push_back(i);
  }
  FResultSet->Reorder(kept);
}

void TSqlAnalizer::DoDistinct() {
  // Rows the scan found equal to an earlier one were not kept.
  if (FIsDistinct && !(FRowsWhileReading && FRowsWhileReading->removed_duplicates())) remove_duplicate_rows();
}

void TSqlAnalizer::DoTopN() {
  const int top = top_row_count(*this);
  if (top <= 0 || FResultSet->RecordCount() <= top) return;
  std::vector<std::int64_t> kept(static_cast<std::size_t>(top));
  for (int i = 0; i < top; ++i) kept[static_cast<std::size_t>(i)] = i;
  FResultSet->Reorder(kept);
}

}  // namespace sql
