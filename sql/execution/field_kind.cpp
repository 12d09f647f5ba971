/*
 * Fetches a value in the type its target field takes, and later stores it in that field. The
 * reading functions choose the accessor from the target field's type and return a Variant; the
 * writing function looks at the Variant's own type instead. Between the two steps the Variant is
 * all that is carried, so a caller can collect a whole row before it edits anything.
 */
#include "sql/execution/field_kind.h"

#include "platform/dataset.h"
#include "sql/base/cnvstrutils.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"
#include "sql/results/qdresultset.h"

namespace sql {

using platform::Variant;

Variant kind_value(const TExpression& value, const platform::TField& field) {
  if (value.IsNull()) return {};
  // Decided ahead of the switch, whose four expression types have no case for binary contents.
  if (field.DataType() == platform::TFieldType::ftBlob) return Variant(HexToString(value.AsString()));
  switch (FieldTypeToExprType(field.DataType())) {
    case TExprType::ttFloat: return Variant(value.AsFloat());
    case TExprType::ttInteger: return Variant(value.AsInteger());
    case TExprType::ttBoolean: return Variant(value.AsBoolean());
    case TExprType::ttString: break;
  }
  return Variant(value.AsString());
}

Variant kind_value(const TqdField& column, const platform::TField& field) {
  if (column.IsNull()) return {};
  switch (FieldTypeToExprType(field.DataType())) {
    case TExprType::ttFloat: return Variant(column.AsFloat());
    case TExprType::ttInteger: return Variant(column.AsInteger());
    case TExprType::ttBoolean: return Variant(column.AsBoolean());
    case TExprType::ttString: break;
  }
  return Variant(column.Asstring());
}

Variant row_value(TResultSet& rows, const TqdField& column, const platform::TField& field) {
  const platform::TField* source = column.SourceField();
  if (source == nullptr || !source->IsBlob()) return kind_value(column, field);
  // Asked before the bookmark is looked at, so a NULL blob of a joined table copies as NULL
  // instead of raising the error below.
  if (column.IsNull()) return {};
  platform::TDataSet& dataset = source->DataSet();
  const platform::TBookmark bookmark = rows.GetSourceBookmark();
  if (&dataset != rows.SourceDataSet() || bookmark.empty()) {
    throw EQandorError("The blob of column " + column.FieldName() +
                       " cannot be copied: it is not of the first table");
  }
  // Reached after both checks, so a refused column leaves the dataset where it stood.
  dataset.GotoBookmark(bookmark);
  if (source->IsNull()) return {};
  // The contents as they are; a field of another kind converts the text.
  return source->AsVariant();
}

// The setter follows the Variant, not the field: an integer 5 goes through SetAsInteger even into
// a text field.
void write_kind_value(platform::TField& field, const Variant& value) {
  switch (value.Type()) {
    case platform::VarType::varNull: field.Clear(); return;
    case platform::VarType::varBoolean: field.SetAsBoolean(value.AsBoolean()); return;
    case platform::VarType::varInt64: field.SetAsInteger(value.AsInt64()); return;
    case platform::VarType::varDouble: field.SetAsFloat(value.AsDouble()); return;
    case platform::VarType::varString: field.SetAsString(value.AsString()); return;
    case platform::VarType::varDate: field.SetAsDateTime(value.AsDateTime()); return;
    case platform::VarType::varArray: break;
  }
  field.SetAsVariant(value);
}

}  // namespace sql
