// Values written into expression texts as literals of the expression
// language: parameters, subquery values and computed values that the engine
// pastes into a text before compiling it again. Whatever a value holds, its
// literal reads back as exactly that value and never changes the meaning of
// the text around it:
//   text      in single quotes, each inner single quote doubled;
//   integer   decimal digits, in parentheses when negative;
//   float     plain decimal digits with a point (the expression language
//             has no exponent form after whole digits), the shortest that
//             reads back as the same double, in parentheses when negative,
//             independent of the process's format settings;
//   boolean   TRUE or FALSE;
//   date-time the day number as a float (days since 1899-12-30).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/params.h"
#include "platform/variant.h"
#include "sql/expression/qdexpr.h"

namespace sql {

std::string TextLiteral(std::string_view text);
std::string IntegerLiteral(std::int64_t value);
// Throws EQandorError "Value %s has no literal form" for an infinity or NaN.
std::string FloatLiteral(double value);
std::string BooleanLiteral(bool value);

// The parameter's value by its data type; a blob as the hexadecimal text of
// its bytes. Throws EQandorError "Parameter %s has no value" for a NULL
// value and "Parameter %s has a type with no literal form" for ftUnknown.
std::string ParamLiteral(const platform::TParam& param);

// A value read as `type` (a text, float, integer or boolean).
std::string ValueLiteral(const platform::Variant& value, TExprType type);

}  // namespace sql
