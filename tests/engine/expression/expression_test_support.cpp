/*
 * Turns an expression into one tagged string, so that a test case is just a pair of literals.
 * Parsing and evaluation share one try block, so a platform exception from either stage becomes
 * comparable text, while other exceptions escape. The table runner goes through the same path.
 */
#include "tests/engine/expression/expression_test_support.h"

#include <gtest/gtest.h>

#include "platform/number_text.h"

namespace expr_test {

std::string eval(const std::string& expression, engine::TgsExpUserLink* link) {
  try {
    engine::TgsExpHandler handler(link, expression);
    platform::Variant value;
    handler.ExpressionResult(value);
    switch (handler.ResultType()) {
      case engine::rtText:
        return "C:" + (value.IsNull() ? std::string() : value.AsString());
      // Floats, integers and date-times share one tag, so a case cannot tell them apart.
      case engine::rtFloat:
      case engine::rtInteger:
      case engine::rtDateTime:
        return "N:" + platform::double_to_text(value.AsDouble());
      case engine::rtDate:
        return "D:" + platform::double_to_text(value.AsDouble());
      case engine::rtBoolean:
        return std::string("L:") + (value.AsBoolean() ? "T" : "F");
      case engine::rtUnknown:
        return "?";
      default:
        return "other";
    }
  } catch (const platform::Exception& e) {
    return std::string("error: ") + e.what();
  }
}

void run_cases(const std::vector<Case>& cases, engine::TgsExpUserLink* link) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(c.expression, link), c.expected);
  }
}

}  // namespace expr_test
