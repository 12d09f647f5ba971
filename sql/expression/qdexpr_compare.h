// Comparing two nodes' current values the way the relational operators do:
// in the common type of the two, texts by code point (case-sensitive, no
// locale), floats exactly, integers signed, booleans only for (in)equality.
#pragma once

#include "sql/expression/qdexpr.h"

namespace sql {

// <0, 0 or >0. REQUIRES: neither operand IsNull(). Throws EExpression
// "cannot apply %s to boolean operands" (name of `op`) when both are boolean
// and `op` is neither opEq nor opNEQ.
int compare_values(const TExpression& a, const TExpression& b, TOperator op);

// a = b, false when either is NULL.
bool values_equal(const TExpression& a, const TExpression& b);

}  // namespace sql
