// The seams of INSERT, UPDATE, DELETE and SELECT ... INTO in the run. The
// data-changing statements are built on them; until then a statement that
// needs one is refused with a message that says so.
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

void TSqlAnalizer::compile_set_values() {}

void TSqlAnalizer::compile_insert_values() {}

void TSqlAnalizer::DoInsert() { throw EQandorError("INSERT is not supported yet"); }

void TSqlAnalizer::DoUpdateFromSubquery() {
  throw EQandorError("UPDATE from a subquery is not supported yet");
}

void TSqlAnalizer::DoUpdateRecord() { throw EQandorError("UPDATE is not supported yet"); }

void TSqlAnalizer::DoSelectInto() {
  if (!FIntoTable.empty()) throw EQandorError("SELECT ... INTO is not supported yet");
}

}  // namespace sql
