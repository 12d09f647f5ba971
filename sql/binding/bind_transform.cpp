// The TRANSFORM seam of binding: the pivot column and the aggregate columns
// that TRANSFORM ... PIVOT appends. Until it is built, such a statement is
// refused with a message that says so.
#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

void TSqlAnalizer::bind_transform() {
  throw EQandorError("TRANSFORM ... PIVOT is not supported yet");
}

}  // namespace sql
