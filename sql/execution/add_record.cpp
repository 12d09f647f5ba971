// TSqlAnalizer::AddThisRecord: one result row from the current rows of the
// source datasets.
#include "sql/execution/rows_while_reading.h"
#include "sql/execution/store_value.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

void TSqlAnalizer::AddThisRecord(platform::TDataSet* Dataset) {
  TResultSet& rows = *FResultSet;
  RowsWhileReading* reducing = FRowsWhileReading.get();
  if (reducing && reducing->reuse_last_row()) {
    rows.BlankLastRow();
  } else {
    rows.Insert();
  }
  if (reducing) reducing->begin_row();
  const TqdFields& fields = rows.Fields();
  const auto fill = [&](int i) {
    // Aggregated columns get their values from the grouping.
    if (FColumnList.GetItem(i)->AggregateList->Count() > 0) return;
    TqdField& field = *fields.Items(i);
    const platform::TField* source = field.SourceField();
    if (source != nullptr && source->IsBlob()) {
      // The blob itself is read later through the row's source bookmark.
      if (!source->IsNull() && !FQandor->IsDataSetDisabled(&source->DataSet())) {
        field.SetAsInteger(const_cast<platform::TDataSet&>(source->DataSet()).RecNo());
      }
      return;
    }
    const TExpression& value = *FColumnResolvers[static_cast<std::size_t>(i)]->Expression();
    store_value(field, value);
  };
  if (reducing) {
    for (const int i : reducing->first_columns()) fill(i);
    const RowsWhileReading::Fill need = reducing->decide(rows);
    if (need != RowsWhileReading::Fill::kAll) {
      for (const int i : reducing->needed()) fill(i);
      if (need == RowsWhileReading::Fill::kDrop) {
        reducing->dropped();
      } else {
        reducing->added(rows);
      }
      return;
    }
  }
  Dataset->GetBookmark(FRowBookmark);
  rows.SetSourceBookmark(FRowBookmark);
  for (int i = 0; i < FColumnList.Count(); ++i) {
    if (reducing == nullptr || !reducing->is_first(i)) fill(i);
  }
  if (reducing) reducing->added(rows);
}

}  // namespace sql
