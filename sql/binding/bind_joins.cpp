// The join seams of binding: WHERE equalities that become joins, and the
// JOIN items' references, hidden WHERE columns and key lists. Joins are
// built on these seams; until then a statement that needs them is refused
// with a message that says so, never run with a wrong result.
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

void TSqlAnalizer::bind_where_joins() {
  // An equality between fields of two different FROM tables joins them.
  if (FTableList.Count() > 1 && FLJoinCandidateList.Count() > 0) {
    throw EQandorError("Joins through the WHERE clause are not supported yet");
  }
}

void TSqlAnalizer::bind_joins() {
  if (FJoinList.Count() > 0) throw EQandorError("JOIN ... ON is not supported yet");
}

}  // namespace sql
