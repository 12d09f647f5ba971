// Checked arithmetic of the expression tree: integer results that do not fit
// 64 bits and float results that are infinite or not a number raise
// EExpression with the platform's texts instead of wrapping or going on with
// inf/NaN.
#pragma once

#include <cmath>
#include <cstdint>

#include "sql/expression/qdexpr.h"

namespace sql {

[[noreturn]] void raise_integer_overflow();
[[noreturn]] void raise_division_by_zero();
[[noreturn]] void raise_invalid_float_operation();
[[noreturn]] void raise_float_overflow();
[[noreturn]] void raise_float_division_by_zero();

inline std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) raise_integer_overflow();
  return r;
}
inline std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) raise_integer_overflow();
  return r;
}
inline std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) raise_integer_overflow();
  return r;
}
inline std::int64_t checked_neg(std::int64_t a) { return checked_sub(0, a); }

// A float result must be finite.
inline double checked_float(double r) {
  if (std::isnan(r)) raise_invalid_float_operation();
  if (std::isinf(r)) raise_float_overflow();
  return r;
}

double checked_divide(double a, double b);
// a to the power b (0^2 = 0, (-2)^2 = 4); a negative base with a fractional
// exponent is an invalid operation, 0 to a negative power a division by zero.
double checked_power(double a, double b);
// The integer part toward zero, or rounded half to even, as a 64-bit integer;
// raises "Integer overflow" outside the 64-bit range.
std::int64_t checked_trunc(double value);
std::int64_t checked_round(double value);

}  // namespace sql
