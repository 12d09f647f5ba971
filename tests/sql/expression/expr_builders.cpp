/*
 * Reads an expression node through the accessor a letter selects and gives the result as text. A
 * std::exception thrown by the read becomes text too, so tests compare values and failures the
 * same way.
 */
#include "tests/sql/expression/expr_builders.h"

#include "platform/delphi_format.h"

namespace expr_test {

std::string read_as(const sql::TExpression& node, char how) {
  try {
    switch (how) {
      case 'S':
        return node.AsString();
      case 'F':
        return platform::FloatToStr(node.AsFloat());
      case 'I':
        return std::to_string(node.AsInteger());
      case 'B':
        return sql::BooleanText(node.AsBoolean());
      case 'M':
        return node.MaxString();
      // Takes every letter not listed above, '=' among them.
      default: {
        const std::string type = sql::ExprTypeName(node.ExprType());
        return type + ":" + node.AsString();
      }
    }
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace expr_test
