// TSqlAnalizer::ProcessStatement: subqueries first, then binding, the
// compiled columns, the result set, the scan and the finishing of the rows.
#include "sql/base/qd_errors.h"
#include "sql/execution/bookmark_list.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

void TSqlAnalizer::ProcessStatement() {
  for (auto& sub : FSubQueryList) {
    if (sub) sub->ProcessStatement();
  }
  const bool is_union = FStatement == TSQLStatement::ssUnion;
  // From here a union runs as a plain SELECT for its first half; is_union remembers to join the
  // second half at the end.
  if (is_union) FStatement = TSQLStatement::ssSelect;
  CheckIntegrity();
  compile_columns();
  if (FStatement == TSQLStatement::ssUpdate && FUpdateColumnList.SyntaxUsed == 0) compile_set_values();
  if (FStatement == TSQLStatement::ssInsert) compile_insert_values();

  CreateResultSet();
  FResultSet->SetSourceDataSet(FDefDataSet);
  create_result_columns();

  if (FStatement == TSQLStatement::ssInsert) {
    DoInsert();
    return;
  }
  if (FStatement == TSQLStatement::ssUpdate && FUpdateColumnList.SyntaxUsed == 1) {
    DoUpdateFromSubquery();
    return;
  }
  const bool changes = FStatement == TSQLStatement::ssUpdate || FStatement == TSQLStatement::ssDelete;
  // Made anew before the scan, since apply_updates and apply_deletes run only once the scan is
  // over. A cancelled scan returns before either, so neither is called.
  if (changes) FChangedRows = std::make_unique<BookmarkList>();
  scan();
  if (FCancelled) return;
  if (changes) {
    FStatement == TSQLStatement::ssUpdate ? apply_updates() : apply_deletes();
    return;
  }
  finish_rows();
  if (is_union && FUnionAnalizer) {
    // The second half must be marked as a SELECT and as second before its own ProcessStatement
    // runs, and DoUnion needs both halves finished. If the second is cancelled, this statement
    // counts as cancelled too and DoUnion is skipped.
    FUnionAnalizer->FStatement = TSQLStatement::ssSelect;
    FUnionAnalizer->FUnionSecond = true;
    bind_union_order();
    FUnionAnalizer->ProcessStatement();
    if (FUnionAnalizer->Cancelled()) {
      FCancelled = true;
      return;
    }
    DoUnion();
  }
}

}  // namespace sql
