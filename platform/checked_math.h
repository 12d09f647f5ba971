// Arithmetic that fails loudly: integer division by zero and overflow, and
// float results that are invalid, infinite or divided by zero, raise an
// exception instead of wrapping or producing inf/NaN.
// Header-only; no state.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/exception.h"

namespace platform {

class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};
class EIntOverflow : public Exception {
 public:
  EIntOverflow() : Exception("Integer overflow") {}
};
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};
class EInvalidOp : public Exception {
 public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};
class EOverflow : public Exception {
 public:
  EOverflow() : Exception("Floating point overflow") {}
};

inline int64_t checked_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
inline int64_t checked_sub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
inline int64_t checked_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
// Truncating division (div) and remainder (mod).
inline int64_t checked_div(int64_t a, int64_t b) {
  if (b == 0) throw EDivByZero();
  if (b == -1 && a == INT64_MIN) throw EIntOverflow();
  return a / b;
}
inline int64_t checked_mod(int64_t a, int64_t b) {
  if (b == 0) throw EDivByZero();
  if (b == -1) return 0;
  return a % b;
}
// Narrows to 32 bits, raising when the value does not fit.
inline int32_t checked_int32(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  return static_cast<int32_t>(v);
}

// A float result must be finite: NaN is an invalid operation, infinity an
// overflow.
inline double checked_float(double r) {
  if (std::isnan(r)) throw EInvalidOp();
  if (std::isinf(r)) throw EOverflow();
  return r;
}
inline double checked_fdiv(double a, double b) {
  if (b == 0.0) {
    if (a == 0.0 || std::isnan(a)) throw EInvalidOp();
    throw EZeroDivide();
  }
  return checked_float(a / b);
}
// Float to integer conversion (Trunc/Round) that raises when out of range.
inline int64_t checked_trunc(double v) {
  if (std::isnan(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) throw EInvalidOp();
  return static_cast<int64_t>(v);
}

}  // namespace platform
