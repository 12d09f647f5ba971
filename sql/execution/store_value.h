// A compiled value written into a result column: by the expression's type,
// nothing for a NULL (the column stays NULL).
#pragma once

#include <cstdint>
#include <string>

#include "sql/expression/qdexpr.h"
#include "sql/results/qdfields.h"

namespace sql {

inline void store_value(TqdField& field, const TExpression& value) {
  // One step for the null test and the value: a field reads its value once.
  switch (value.ExprType()) {
    case TExprType::ttString: {
      std::string text;
      if (value.ReadString(text)) field.SetAsstring(text);
      break;
    }
    case TExprType::ttFloat: {
      double number = 0;
      if (value.ReadFloat(number)) field.SetAsFloat(number);
      break;
    }
    case TExprType::ttInteger: {
      std::int64_t number = 0;
      if (value.ReadInteger(number)) field.SetAsInteger(number);
      break;
    }
    case TExprType::ttBoolean:
      if (!value.IsNull()) field.SetAsBoolean(value.AsBoolean());
      break;
  }
}

}  // namespace sql
