// Values written into the fields of source datasets by INSERT, UPDATE and
// SELECT ... INTO, "by field kind": a value is read from its source (a
// compiled expression or a result column) in the type the field's kind takes
// (sql/base/qdmiscel.h FieldTypeToExprType) and written through the field's
// setter of that type. Reading first and writing afterwards lets a statement
// read every value of a row before it changes the row, and fail before a
// record is opened for editing when a value does not convert.
//
// Binary blobs (ftBlob) travel through SQL text as hexadecimal (a blob
// parameter's literal, sql/binding/sql_literal.h): a text written into one
// from an expression is decoded first. Memos take text as it is. Main thread
// only.
#pragma once

#include "platform/field.h"
#include "platform/variant.h"
#include "sql/expression/qdexpr.h"
#include "sql/results/qdfields.h"

namespace sql {

class TResultSet;

// The value of `value` as `field`'s kind takes it; Null for NULL. Throws what
// reading the expression in that type throws, and EQandorError "<c> is not a
// hex digit" / "Odd number of hex digits in <s>" for a binary blob.
platform::Variant kind_value(const TExpression& value, const platform::TField& field);
// The same for the current row's value of a result column (no hexadecimal
// decoding: a column holds values, not SQL text).
platform::Variant kind_value(const TqdField& column, const platform::TField& field);
// The current row's value of result column `column` of `rows`, as above. A
// column copied from a blob holds no contents (only that its record had
// some): the record is found again through the row's source bookmark and
// the blob read from it, which moves the result's source dataset. Throws
// EQandorError "The blob of column %s cannot be copied: it is not of the
// first table" for a blob of a joined table, whose record the row does not
// keep.
platform::Variant row_value(TResultSet& rows, const TqdField& column, const platform::TField& field);
// Writes a value made by kind_value (or read with TField::AsVariant): Null
// clears the field (a blank field in a table file). REQUIRES: the field's
// dataset is in an edit state. Throws what the field's setter throws.
void write_kind_value(platform::TField& field, const platform::Variant& value);

}  // namespace sql
