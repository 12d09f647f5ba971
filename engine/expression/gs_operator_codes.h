// The expression engine's operator codes: the byte that names an operator
// in a parsed expression, also used by callers that hand a comparison to an
// index (GSobjIndexTag::KeyFilter).
#pragma once

#include <cstdint>

namespace engine {

enum : uint8_t {
  kOpEqual = 0x81,
  kOpNotEqual = 0x82,
  kOpGreater = 0x83,
  kOpLess = 0x84,
  kOpGreaterEqual = 0x85,
  kOpLessEqual = 0x86,
  kOpInString = 0x87,
  kOpExactlyEqual = 0x88,
  kOpAdd = 0x89,
  kOpSubtract = 0x8A,
  kOpMultiply = 0x8B,
  kOpDivide = 0x8C,
  kOpPower = 0x8D,
  kOpAnd = 0x90,
  kOpOr = 0x91,
  kOpNot = 0x92
};

}  // namespace engine
