// TRANSFORM ... PIVOT: the scanned rows (select columns, pivot value,
// TRANSFORM aggregate columns and their arguments) become a cross table with
// one row per group of the GROUP BY columns and, for every pivot value, one
// column per TRANSFORM aggregate over the group's rows with that value.
//
// One pass over the rows puts each into its group (a hash of the GROUP BY
// columns) and its pivot value, and adds its arguments to the accumulators
// of that cell; every cell has accumulators of its own, so nothing carries
// over from one pivot value to the next. As in every aggregate, NULL
// arguments are left out: COUNT counts the non-NULL ones (COUNT(*) every
// row), and a cell whose arguments were all NULL gives NULL (COUNT gives 0).
// A cell without rows is NULL. The select columns are finished per group as
// in a GROUP BY (their own aggregates, HAVING), then ordered by ORDER BY or
// else by the GROUP BY columns, then cut by TOP.
//
// Pivot values: the IN list as written, the first column of the IN
// subquery, or else every value that occurs, sorted ignoring case. Values
// are matched as texts ignoring case; rows whose value is not among them,
// or NULL, are counted in no cell (they still count in the select columns'
// aggregates). The value columns are named after their value: several
// TRANSFORM columns give several columns of one name.
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/string_list.h"
#include "platform/text_fold.h"
#include "sql/base/qd_errors.h"
#include "sql/execution/group_aggregates.h"
#include "sql/execution/row_keys.h"
#include "sql/execution/store_value.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"

namespace sql {

namespace {

// One TRANSFORM column: its first aggregate and where its argument is.
struct Measure {
  TAggregateKind kind;
  std::uint32_t slot;  // the argument column's BufferOffset
  TExprType type;      // the argument column's type
  int cast_type, cast_len;
};

// The accumulators of one TRANSFORM column in one cell.
struct Accumulator {
  std::int64_t count = 0;  // non-NULL arguments
  double sum = 0, squares = 0;
  double min = 0, max = 0;
  std::string text_min, text_max;  // MIN and MAX of a text argument
};

bool text_min_max(const Measure& measure) {
  return measure.type == TExprType::ttString &&
         (measure.kind == TAggregateKind::akMIN || measure.kind == TAggregateKind::akMAX);
}

double number_at(std::string_view row, const Measure& measure) {
  switch (measure.type) {
    case TExprType::ttFloat: return row_image::float_at(row, measure.slot);
    case TExprType::ttInteger: return static_cast<double>(row_image::integer_at(row, measure.slot));
    case TExprType::ttBoolean: return row_image::boolean_at(row, measure.slot) ? 1 : 0;
    case TExprType::ttString: break;
  }
  return 0;
}

void add_value(Accumulator& a, std::string_view row, const Measure& measure) {
  if (row_image::is_null(row, measure.slot)) return;
  const bool first = a.count++ == 0;
  if (measure.kind == TAggregateKind::akCOUNT) return;
  if (text_min_max(measure)) {
    const std::string_view text = row_image::text_at(row, measure.slot);
    if (first || text < a.text_min) a.text_min = text;
    if (first || text > a.text_max) a.text_max = text;
    return;
  }
  const double x = number_at(row, measure);
  a.sum += x;
  a.squares += x * x;
  a.min = first ? x : std::min(a.min, x);
  a.max = first ? x : std::max(a.max, x);
}

void write_cell(TqdField& field, const Accumulator& a, const Measure& measure) {
  if (measure.kind == TAggregateKind::akCOUNT) return field.SetAsInteger(a.count);
  if (a.count == 0) return;  // NULL: no value to aggregate
  if (text_min_max(measure)) return field.SetAsstring(measure.kind == TAggregateKind::akMIN ? a.text_min : a.text_max);
  const auto n = static_cast<double>(a.count);
  switch (measure.kind) {
    case TAggregateKind::akAVG: return field.SetAsFloat(a.sum / n);
    case TAggregateKind::akSTDEV: {
      if (a.count < 2) return field.SetAsFloat(0);
      const double spread = std::max(0.0, a.squares - a.sum * a.sum / n);
      return field.SetAsFloat(std::sqrt(spread / (n - 1)));
    }
    case TAggregateKind::akMIN: return field.SetAsFloat(a.min);
    case TAggregateKind::akMAX: return field.SetAsFloat(a.max);
    default: return field.SetAsFloat(a.sum);
  }
}

}  // namespace

void TSqlAnalizer::DoTransform() {
  TResultSet& rows = *FResultSet;
  rows.SetIsSequenced(false);
  const int base = FTransfBaseColumns;
  const int pivot_column = base;
  const int transforms = extras().FTransformColumnList.Count();
  const int grouped = FTransfGroupedColumns - 1;

  std::vector<Measure> measures;
  for (int e = 0; e < transforms; ++e) {
    const TColumnItem* column = FColumnList.GetItem(base + 1 + e);
    const TAggregateItem* aggregate = column->AggregateList->GetItem(0);
    if (aggregate->IsDistinctAg) throw EQandorError("TRANSFORM does not take DISTINCT aggregates");
    const TqdField& argument = *rows.Fields().Items(aggregate->ColIndex);
    measures.push_back({aggregate->Aggregate, argument.BufferOffset(), argument.DataType(), column->CastType,
                     column->CastLen});
  }

  // The pivot values, and their positions by folded text.
  platform::TStringList values;
  if (FSubqueryInPivotPredicate) {
    TSqlAnalizer* sub = FSubQueryList.empty() ? nullptr : FSubQueryList.back().get();
    if (sub == nullptr || sub->ResultSet() == nullptr) throw EQandorError("PIVOT: the IN subquery gave no result");
    TResultSet& listed = *sub->ResultSet();
    for (std::int64_t r = 1; r <= listed.RecordCount(); ++r) {
      listed.SetRecno(r);
      const TqdField& first = *listed.Fields().Items(0);
      if (!first.IsNull()) values.Add(first.Asstring());
    }
  } else if (extras().FPivotInList.Count() > 0) {
    for (int i = 0; i < extras().FPivotInList.Count(); ++i) values.Add(extras().FPivotInList[i]);
  }
  const bool values_from_rows = !FSubqueryInPivotPredicate && extras().FPivotInList.Count() == 0;
  std::unordered_map<std::string, int> value_index;
  for (int v = 0; v < values.Count(); ++v) value_index.emplace(platform::fold_text(values[v]), v);

  const std::int64_t count = rows.RecordCount();
  std::vector<std::string_view> images(static_cast<std::size_t>(count));
  for (std::int64_t r = 0; r < count; ++r) images[static_cast<std::size_t>(r)] = rows.RowImage(r + 1);

  // Groups.
  std::vector<RowKeyColumn> group_keys;
  for (int i = 0; i < grouped; ++i) group_keys.push_back(row_key_column(rows, i));
  RowGroups grouped_rows = group_row_images(images, group_keys);
  const std::vector<std::int64_t>& group_of = grouped_rows.group_of;
  std::vector<std::int64_t>& first_rows = grouped_rows.first_rows;
  if (group_keys.empty() && count > 0) first_rows.push_back(0);
  const auto group_count = static_cast<std::int64_t>(first_rows.size());

  // Each row's pivot value: looked up once per distinct stored value. The
  // values that occur are collected in order of first appearance.
  const TqdField& pivot_field = *rows.Fields().Items(pivot_column);
  const std::uint32_t pivot_slot = pivot_field.BufferOffset();
  std::vector<int> pivot_of(images.size(), -1);
  {
    RowKeySet distinct({row_key_column(rows, pivot_column)}, 64);
    std::vector<int> value_of_first(images.size(), -1);
    for (std::size_t r = 0; r < images.size(); ++r) {
      if (row_image::is_null(images[r], pivot_slot)) continue;
      const auto number = static_cast<std::int64_t>(r);
      const std::int64_t first = distinct.find_or_add(images[r], number);
      if (first == number) {
        rows.SetRecno(number + 1);
        const std::string text = pivot_field.Asstring();
        const std::string folded = platform::fold_text(text);
        auto found = value_index.find(folded);
        if (found == value_index.end() && values_from_rows) {
          found = value_index.emplace(folded, values.Count()).first;
          values.Add(text);
        }
        value_of_first[r] = found == value_index.end() ? -1 : found->second;
      }
      pivot_of[r] = value_of_first[static_cast<std::size_t>(first)];
    }
  }
  // Values taken from the rows are sorted; the cells keep their numbers
  // and are read through `order`.
  std::vector<int> column_of_value(static_cast<std::size_t>(values.Count()));
  for (int v = 0; v < values.Count(); ++v) column_of_value[static_cast<std::size_t>(v)] = v;
  if (values_from_rows) {
    platform::TStringList sorted;
    for (int v = 0; v < values.Count(); ++v) {
      sorted.AddObject(values[v], reinterpret_cast<void*>(static_cast<std::intptr_t>(v)));
    }
    sorted.Sort();
    for (int p = 0; p < sorted.Count(); ++p) {
      column_of_value[static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(sorted.Objects(p)))] = p;
    }
    values.Clear();
    for (int p = 0; p < sorted.Count(); ++p) values.Add(sorted[p]);
  }

  // The cells: per (group, pivot value), one accumulator per TRANSFORM column.
  const auto value_count = static_cast<std::int64_t>(values.Count());
  std::unordered_map<std::int64_t, std::size_t> cell_of;
  std::vector<Accumulator> cells;
  for (std::size_t r = 0; r < images.size(); ++r) {
    if (pivot_of[r] < 0) continue;
    const std::int64_t key = group_of[r] * value_count + column_of_value[static_cast<std::size_t>(pivot_of[r])];
    auto [at, added] = cell_of.emplace(key, cells.size());
    if (added) cells.resize(cells.size() + measures.size());
    for (std::size_t e = 0; e < measures.size(); ++e) add_value(cells[at->second + e], images[r], measures[e]);
  }

  // The select columns per group, as GROUP BY finishes them.
  if (FGroupAggregates) FGroupAggregates->accumulate(rows, images, group_of, group_count, group_keys);
  images.clear();  // the rows change below
  const TExpression* having = nullptr;
  if (FHavingCol >= 0) {
    having = FColumnResolvers[static_cast<std::size_t>(FHavingCol)].Expression();
    if (having->ExprType() != TExprType::ttBoolean) throw EQandorError("Expresion is not of boolean type !");
  }
  std::vector<std::int64_t> kept;
  std::vector<std::int64_t> group_of_row;  // of every kept row, its group
  for (std::int64_t g = 0; g < group_count; ++g) {
    if (FGroupAggregates) FGroupAggregates->set_current(g);
    if (having != nullptr && !having->AsBoolean()) continue;
    const std::int64_t row = first_rows[static_cast<std::size_t>(g)];
    rows.SetRecno(row + 1);
    for (int c = 0; c < base; ++c) {
      if (c == FHavingCol || FColumnList.GetItem(c)->AggregateList->Count() == 0) continue;
      store_value(*rows.Fields().Items(c), *FColumnResolvers[static_cast<std::size_t>(c)].Expression());
    }
    kept.push_back(row);
    group_of_row.push_back(g);
  }
  rows.Reorder(kept);
  std::vector<RowKeyColumn> order_keys;
  for (int i = 0; i < FOrderByList.Count(); ++i) {
    const TOrderByItem* item = FOrderByList.GetItem(i);
    order_keys.push_back(row_key_column(rows, item->ColIndex, item->Desc));
  }
  if (order_keys.empty()) order_keys = group_keys;
  if (!order_keys.empty() && rows.RecordCount() > 1) {
    const std::vector<std::int64_t> order = sorted_row_order(rows, order_keys);
    rows.Reorder(order);
    std::vector<std::int64_t> groups(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) groups[i] = group_of_row[static_cast<std::size_t>(order[i])];
    group_of_row.swap(groups);
  }

  // The cross table.
  std::unique_ptr<TResultSet> out;
  if (FQandor->InMemResultSet) {
    out = std::make_unique<TMemResultSet>();
  } else {
    out = std::make_unique<TFileResultSet>(FQandor->MapFileSize);
  }
  std::vector<int> shown;  // the select columns shown
  for (int c = 0; c < base; ++c) {
    if (FColumnList.GetItem(c)->IsTemporaryCol) continue;
    const TqdField& f = *rows.Fields().Items(c);
    out->AddField(f.FieldName(), f.Alias(), f.DataType(), f.DataSize(), f.SourceField(), f.ReadOnly(), f.CastType(),
                  f.CastLen(), f.UseDisplayLabel());
    shown.push_back(c);
  }
  for (int v = 0; v < values.Count(); ++v) {
    for (const Measure& measure : measures) {
      const TExprType type = measure.kind == TAggregateKind::akCOUNT ? TExprType::ttInteger
                             : text_min_max(measure)                 ? TExprType::ttString
                                                                  : TExprType::ttFloat;
      out->AddField(values[v], values[v], type, 0, nullptr, true, measure.cast_type, measure.cast_len, false);
    }
  }
  const int first_cell_column = static_cast<int>(shown.size());
  for (std::int64_t r = 0; r < rows.RecordCount(); ++r) {
    rows.SetRecno(r + 1);
    out->Insert();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const TqdField& from = *rows.Fields().Items(shown[i]);
      if (!from.IsNull()) out->Fields().Items(static_cast<int>(i))->SetAsVariant(from.AsVariant());
    }
    const std::int64_t group = group_of_row[static_cast<std::size_t>(r)];
    for (std::int64_t v = 0; v < value_count; ++v) {
      const auto cell = cell_of.find(group * value_count + v);
      if (cell == cell_of.end()) continue;
      for (std::size_t e = 0; e < measures.size(); ++e) {
        const int column = first_cell_column + static_cast<int>(v * static_cast<std::int64_t>(measures.size()) + e);
        write_cell(*out->Fields().Items(column), cells[cell->second + e], measures[e]);
      }
    }
  }
  out->SetSourceDataSet(FDefDataSet);
  FResultSet = std::move(out);
  DoTopN();
}

}  // namespace sql
