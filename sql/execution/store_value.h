// A compiled value written into a result column: by the expression's type,
// nothing for a NULL (the column stays NULL).
#pragma once

#include "sql/expression/qdexpr.h"
#include "sql/results/qdfields.h"

namespace sql {

inline void store_value(TqdField& field, const TExpression& value) {
  if (value.IsNull()) return;
  switch (value.ExprType()) {
    case TExprType::ttString: field.SetAsstring(value.AsString()); break;
    case TExprType::ttFloat: field.SetAsFloat(value.AsFloat()); break;
    case TExprType::ttInteger: field.SetAsInteger(value.AsInteger()); break;
    case TExprType::ttBoolean: field.SetAsBoolean(value.AsBoolean()); break;
  }
}

}  // namespace sql
