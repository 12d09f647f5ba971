// The rows after the scan: grouping, ordering, DISTINCT, TOP, the hidden
// columns and TRANSFORM, in that order; and the seams of joins and UNION.
// Grouping, ordering, DISTINCT, TOP, joins, TRANSFORM and UNION are built on
// these seams; until then a statement that needs one is refused with a
// message that says so, never answered with unfinished rows.
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

void TSqlAnalizer::finish_rows() {
  if (!FPivotStr.empty()) {
    throw EQandorError("TRANSFORM ... PIVOT is not supported yet");
  }
  DoGroupBy();
  DoOrderBy();
  DoDistinct();
  DoTopN();
  for (int i = FColumnList.Count() - 1; i >= 0; --i) {
    if (!FColumnList.GetItem(i)->IsTemporaryCol) continue;
    FResultSet->Fields().Delete(i);
    FColumnList.Delete(i);
    FColumnResolvers.erase(FColumnResolvers.begin() + i);
  }
}

void TSqlAnalizer::DoGroupBy() {
  if (HasAggregates() || FGroupByList.Count() > 0 || FHavingCol >= 0) {
    throw EQandorError("GROUP BY, HAVING and aggregate functions are not supported yet");
  }
}

void TSqlAnalizer::DoOrderBy() {
  if (FOrderByList.Count() > 0) throw EQandorError("ORDER BY is not supported yet");
}

void TSqlAnalizer::DoDistinct() {
  if (FIsDistinct) throw EQandorError("SELECT DISTINCT is not supported yet");
}

void TSqlAnalizer::DoTopN() {
  if (FTopNInSelect > 0 || FTopNInGroupBy > 0) throw EQandorError("TOP is not supported yet");
}

void TSqlAnalizer::DoUnion() { throw EQandorError("UNION is not supported yet"); }

void TSqlAnalizer::DoJOINOn() { throw EQandorError("JOIN ... ON is not supported yet"); }

void TSqlAnalizer::DoJoinInWhere() {
  throw EQandorError("Joins through the WHERE clause are not supported yet");
}

}  // namespace sql
