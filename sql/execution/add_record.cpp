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
  if (FRowsWhileReading && FRowsWhileReading->reuse_last_row()) {
    rows.BlankLastRow();
  } else {
    rows.Insert();
  }
  Dataset->GetBookmark(FRowBookmark);
  rows.SetSourceBookmark(FRowBookmark);
  const TqdFields& fields = rows.Fields();
  for (int i = 0; i < FColumnList.Count(); ++i) {
    // Aggregated columns get their values from the grouping.
    if (FColumnList.GetItem(i)->AggregateList->Count() > 0) continue;
    TqdField& field = *fields.Items(i);
    const platform::TField* source = field.SourceField();
    if (source != nullptr && source->IsBlob()) {
      // The blob itself is read later through the row's source bookmark.
      if (!source->IsNull() && !FQandor->IsDataSetDisabled(&source->DataSet())) {
        field.SetAsInteger(const_cast<platform::TDataSet&>(source->DataSet()).RecNo());
      }
      continue;
    }
    const TExpression& value = *FColumnResolvers[static_cast<std::size_t>(i)]->Expression();
    store_value(field, value);
  }
  if (FRowsWhileReading) FRowsWhileReading->added(rows);
}

}  // namespace sql
