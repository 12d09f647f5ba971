// CheckIntegrity for TRANSFORM ... PIVOT: after the select columns come the
// pivot column and the TRANSFORM aggregate columns, so that the scan stores
// each row's pivot value and aggregate arguments beside the row's select
// columns (sql/execution/transform_rows.cpp builds the cross table from
// them).
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

void TSqlAnalizer::bind_transform() {
  FTransfBaseColumns = FColumnList.Count();
  FTransfGroupedColumns = FGroupByList.Count() + 1;

  TColumnItem* pivot = FColumnList.Add();
  pivot->ColumnExpr = QualifiedField(extras().FPivotStr, true);
  pivot->AsAlias = pivot->ColumnExpr;
  pivot->CastType = 0;
  pivot->CastLen = 1;

  for (int e = 0; e < extras().FTransformColumnList.Count(); ++e) {
    const TColumnItem* from = extras().FTransformColumnList.GetItem(e);
    if (from->AggregateList->Count() == 0) {
      throw EQandorError("TRANSFORM column " + from->AsAlias + " must be an aggregate");
    }
    TColumnItem* column = FColumnList.Add();
    column->ColumnExpr = QualifiedField(from->ColumnExpr, true);
    column->AsAlias = from->AsAlias.empty() ? column->ColumnExpr : from->AsAlias;
    column->IsAsExplicit = from->IsAsExplicit;
    column->IsTemporaryCol = from->IsTemporaryCol;
    column->CastType = from->CastType;
    column->CastLen = from->CastLen;
    column->AggregateList.Own().Assign(*from->AggregateList);
    for (int k = 0; k < column->AggregateList->Count(); ++k) {
      TAggregateItem* aggregate = column->AggregateList->GetItem(k);
      aggregate->AggregateStr = QualifiedField(aggregate->AggregateStr, true);
    }
  }
}

}  // namespace sql
