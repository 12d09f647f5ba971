// TSqlAnalizer::CheckIntegrity, the orderings: GROUP BY and ORDER BY items
// bound to select columns, and the column order TRANSFORM requires.
#include <optional>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

// The first select column that a GROUP BY or ORDER BY name denotes, or -1.
int TSqlAnalizer::find_order_column(const std::string& written, const std::string& qualified) {
  // Written with the tables' names instead of their aliases: made only when
  // a column is not the qualified text itself (it is, mostly). It fails
  // where the qualified text would have.
  std::optional<std::string> unaliased;
  for (int i = 0; i < FColumnList.Count(); ++i) {
    const TColumnItem* column = FColumnList.GetItem(i);
    if (equals_ignore_case(column->ColumnExpr, qualified)) return i;
    if (!unaliased) unaliased = QualifiedField(written, false);
    if (equals_ignore_case(column->ColumnExpr, *unaliased) ||
        (column->IsAsExplicit && equals_ignore_case(column->AsAlias, qualified))) {
      return i;
    }
  }
  return -1;
}

void TSqlAnalizer::bind_orderings() {
  for (int i = 0; i < FGroupByList.Count(); ++i) {
    TOrderByItem* item = FGroupByList.GetItem(i);
    if (item->ColIndex < 0) {
      const std::string written = item->Alias;
      item->Alias = QualifiedField(written, true);
      item->ColIndex = find_order_column(written, item->Alias);
      if (item->ColIndex < 0) throw EQandorError("Fields in GROUP BY must also exists in SELECT columns");
    } else if (item->ColIndex >= FColumnList.Count()) {
      throw EQandorError("No. of fields in GROUP unmatched with SELECT");
    }
  }
  for (int i = 0; i < FOrderByList.Count(); ++i) {
    TOrderByItem* item = FOrderByList.GetItem(i);
    if (item->ColIndex >= 0) {
      if (item->ColIndex >= FColumnList.Count()) throw EQandorError("Field index incorrect");
      continue;
    }
    const std::string written = item->Alias;
    // The name within the marker, made for the first aliased aggregate.
    std::optional<std::string> name;
    for (int c = 0; c < FColumnList.Count() && item->ColIndex < 0; ++c) {
      const TColumnItem* column = FColumnList.GetItem(c);
      if (!column->IsAsExplicit || column->ColumnExpr.find("{Aggregate") == std::string::npos) {
        continue;
      }
      if (!name) name = UnquoteFieldRef(written);
      if (equals_ignore_case(column->AsAlias, *name)) item->ColIndex = c;
    }
    if (item->ColIndex >= 0) continue;
    item->Alias = QualifiedField(written, true);
    item->ColIndex = find_order_column(written, item->Alias);
    if (item->ColIndex < 0) throw EQandorError("Field " + item->Alias + " was not found");
  }
  if (!IsTransform()) return;
  if (FGroupByList.Count() > FColumnList.Count()) {
    throw EQandorError("Number of columns in SELECT mismatch in GROUP BY");
  }
  for (int i = 0; i < FGroupByList.Count(); ++i) {
    if (FGroupByList.GetItem(i)->ColIndex != i) {
      throw EQandorError("Column order in GROUP BY must match in SELECT");
    }
  }
  if (FOrderByList.Count() > FColumnList.Count()) {
    throw EQandorError("Number of columns in SELECT mismatch in ORDER BY");
  }
  for (int i = 0; i < FOrderByList.Count(); ++i) {
    if (FOrderByList.GetItem(i)->ColIndex != i) {
      throw EQandorError("Column order in order BY must match in SELECT");
    }
  }
  bind_transform();
}

}  // namespace sql
