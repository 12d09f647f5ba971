/*
 * Reports arithmetic faults as EExpression and does the float division, power and float-to-integer
 * steps whose operands or range need testing. Division and power refuse a zero divisor or base
 * first, then pass the result through checked_float; both conversions end in to_int64.
 */
#include "sql/expression/qdexpr_math.h"

namespace sql {

void raise_integer_overflow() { throw EExpression("Integer overflow"); }
void raise_division_by_zero() { throw EExpression("Division by zero"); }
void raise_invalid_float_operation() { throw EExpression("Invalid floating point operation"); }
void raise_float_overflow() { throw EExpression("Floating point overflow"); }
void raise_float_division_by_zero() { throw EExpression("Floating point division by zero"); }

double checked_divide(double a, double b) {
  if (b == 0) {
    // 0/0 and NaN/0 are invalid; 5/0 is a division by zero.
    if (a == 0 || std::isnan(a)) raise_invalid_float_operation();
    raise_float_division_by_zero();
  }
  return checked_float(a / b);
}

double checked_power(double a, double b) {
  // Tested first, since pow would give infinity and be reported as overflow.
  if (a == 0 && b < 0) raise_float_division_by_zero();
  return checked_float(std::pow(a, b));
}

namespace {

std::int64_t to_int64(double value) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
    raise_integer_overflow();
  }
  // The range test must precede this cast, which is undefined for values that do not fit.
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::int64_t checked_trunc(double value) { return to_int64(std::trunc(value)); }

std::int64_t checked_round(double value) {
  // nearbyint rounds half to even under the default rounding mode.
  return to_int64(std::nearbyint(value));
}

}  // namespace sql
