// The rows after the scan: grouping, ordering, DISTINCT, TOP and the hidden
// columns, in that order (UNION follows: union_rows.cpp). TRANSFORM finishes
// its rows on its own (transform_rows.cpp).
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

void TSqlAnalizer::finish_rows() {
  if (IsTransform()) {
    DoTransform();
    return;
  }
  DoGroupBy();
  // The ORDER BY after a UNION's second SELECT (which takes no TOP) orders
  // the whole union (DoUnion), with a stable sort that gives the same
  // whatever the order of this SELECT's rows.
  if (!FUnionSecond) DoOrderBy(FOrderByList);
  DoDistinct();
  DoTopN();
  for (int i = FColumnList.Count() - 1; i >= 0; --i) {
    if (!FColumnList.GetItem(i)->IsTemporaryCol) continue;
    FResultSet->Fields().Delete(i);
    FColumnList.Delete(i);
    FColumnResolvers.erase(FColumnResolvers.begin() + i);
  }
}

}  // namespace sql
