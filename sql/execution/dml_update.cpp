// UPDATE in its two forms, and DELETE. SET ... WHERE and DELETE: the scan
// notes the rows that pass the WHERE and they are changed or deleted once
// it has ended, so that a change which moves a row in the dataset's order
// is neither met again nor makes the scan skip a row, and a deleted record
// that stays visible (deleted records shown) is not met again forever. Every value of a row is read before the row is changed
// (SET A = B, B = A swaps), a NULL value makes the field NULL, and a row
// whose change fails is given back unchanged (its edit is cancelled); rows
// changed before it stay changed.
//
// SET ... = (subquery): row n of the dataset takes the values of row n of
// the subquery's result, column i for SET item i. Everything is checked and
// every value read before the first row changes; a failure while writing
// puts the rows changed so far back, so the statement applies whole or not
// at all.
#include <string>
#include <vector>

#include "sql/base/qd_errors.h"
#include "sql/execution/bookmark_list.h"
#include "sql/execution/field_kind.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

using platform::TDataSet;
using platform::Variant;

bool editing(const TDataSet& dataset) {
  return dataset.State() == platform::TDataSetState::dsEdit ||
         dataset.State() == platform::TDataSetState::dsInsert;
}

// Writes the values into the current row; on failure the edit is cancelled
// and the failure propagates.
void change_row(TDataSet& dataset, const TUpdateList& items, const Variant* values) {
  try {
    dataset.Edit();
    for (int i = 0; i < items.Count(); ++i) write_kind_value(*items.GetItem(i)->Field, values[i]);
    dataset.Post();
  } catch (...) {
    if (editing(dataset)) dataset.Cancel();
    throw;
  }
}

}  // namespace

void TSqlAnalizer::compile_set_values() {
  FSetResolvers.clear();
  for (int i = 0; i < FUpdateColumnList.Count(); ++i) {
    const TUpdateItem* item = FUpdateColumnList.GetItem(i);
    std::unique_ptr<TExprParser> resolver;
    if (!item->ColExpr.empty()) {
      resolver = std::make_unique<TExprParser>(this, FBindings->dataset(FDefDataSet));
      resolver->ParseExpression(item->ColExpr);
    }
    FSetResolvers.push_back(std::move(resolver));
  }
}

void TSqlAnalizer::DoUpdateRecord() { FChangedRows->add(FDefDataSet->GetBookmark()); }

void TSqlAnalizer::apply_updates() {
  TDataSet& dataset = *FDefDataSet;
  const int count = FUpdateColumnList.Count();
  std::vector<Variant> values(static_cast<std::size_t>(count));
  for (std::size_t r = 0; r < FChangedRows->size(); ++r) {
    dataset.GotoBookmark(FChangedRows->at(r));
    for (int i = 0; i < count; ++i) {
      const TExprParser* resolver = FSetResolvers[static_cast<std::size_t>(i)].get();
      values[static_cast<std::size_t>(i)] =
          resolver == nullptr ? Variant()
                              : kind_value(*resolver->Expression(), *FUpdateColumnList.GetItem(i)->Field);
    }
    change_row(dataset, FUpdateColumnList, values.data());
    ++FQandor->RowsAffected;
  }
  FChangedRows->clear();
}

void TSqlAnalizer::apply_deletes() {
  TDataSet& dataset = *FDefDataSet;
  for (std::size_t r = 0; r < FChangedRows->size(); ++r) {
    dataset.GotoBookmark(FChangedRows->at(r));
    dataset.Delete();
    ++FQandor->RowsAffected;
  }
  FChangedRows->clear();
}

void TSqlAnalizer::DoUpdateFromSubquery() {
  const TSqlAnalizer* sub = FSubQueryList.empty() ? nullptr : FSubQueryList.front().get();
  if (sub == nullptr || sub->ResultSet() == nullptr) throw EQandorError("UPDATE: the subquery gave no result");
  TResultSet& source = *sub->ResultSet();
  const int count = FUpdateColumnList.Count();
  if (count > source.Fields().Count()) {
    throw EQandorError("UPDATE: " + std::to_string(count) + " columns to set from a subquery of " +
                       std::to_string(source.Fields().Count()));
  }
  TDataSet& dataset = *FDefDataSet;
  BookmarkList rows;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) rows.add(dataset.GetBookmark());
  if (static_cast<std::int64_t>(rows.size()) > source.RecordCount()) throw EQandorError("Recno out of range");

  std::vector<Variant> values(rows.size() * static_cast<std::size_t>(count));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    source.SetRecno(static_cast<std::int64_t>(r) + 1);
    for (int i = 0; i < count; ++i) {
      values[r * static_cast<std::size_t>(count) + static_cast<std::size_t>(i)] =
          kind_value(*source.Fields().Items(i), *FUpdateColumnList.GetItem(i)->Field);
    }
  }

  std::vector<Variant> before(values.size());
  std::size_t done = 0;
  try {
    for (; done < rows.size(); ++done) {
      dataset.GotoBookmark(rows.at(done));
      for (int i = 0; i < count; ++i) {
        before[done * static_cast<std::size_t>(count) + static_cast<std::size_t>(i)] =
            FUpdateColumnList.GetItem(i)->Field->AsVariant();
      }
      change_row(dataset, FUpdateColumnList, &values[done * static_cast<std::size_t>(count)]);
    }
  } catch (...) {
    // The rows changed so far get their values back, last first; the
    // failure that stopped the statement is the one reported.
    while (done > 0) {
      --done;
      try {
        dataset.GotoBookmark(rows.at(done));
        change_row(dataset, FUpdateColumnList, &before[done * static_cast<std::size_t>(count)]);
      } catch (...) {
      }
    }
    throw;
  }
  FQandor->RowsAffected += static_cast<int>(rows.size());
}

}  // namespace sql
