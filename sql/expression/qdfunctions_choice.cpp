// IF, IN, BETWEEN, CASE and DECODE.
#include "platform/utf8_chars.h"
#include "sql/expression/qdexpr_compare.h"
#include "sql/expression/qdfunctions.h"

namespace sql {

// ------------------------------------------------------------------- IF

TExpression& TConditional::chosen() const {
  // Since ExprType also goes through here, an ill-formed IF fails even when only its type is asked
  // for. The count is tested first, so Param(0) is not touched when the number of arguments is
  // wrong.
  if (ParameterCount() != 3 || Param(0).ExprType() != TExprType::ttBoolean) {
    throw EExpression("IF: Invalid parameters");
  }
  return Param(0).AsBoolean() ? Param(1) : Param(2);
}

std::string TConditional::MaxString() const {
  chosen();  // the parameter check
  std::string a = Param(1).AsString();
  std::string b = Param(2).AsString();
  // Lengths are compared in characters, not bytes, so a two-byte "é" counts as shorter than "ab".
  // On a tie the third argument's text is returned.
  return platform::utf8_length(a) > platform::utf8_length(b) ? a : b;
}

// -------------------------------------------------------------- IN, BETWEEN

bool TSQLInPredicateExpr::AsBoolean() const {
  const TExpression& value = Param(0);
  // Returning before FIsNotIn is applied makes a NULL value false for NOT IN as well as for IN.
  if (value.IsNull()) return false;
  bool found = false;
  for (int i = 1; i < ParameterCount() && !found; ++i) found = values_equal(value, Param(i));
  // The inequality flips the result for the negated form: a match gives true != false, true for
  // IN, and true != true, false for NOT IN.
  return found != FIsNotIn;
}

bool TBetweenExpr::AsBoolean() const {
  const TExpression& value = Param(0);
  const TExpression& low = Param(1);
  const TExpression& high = Param(2);
  // A NULL in any of the three gives false for both forms, so 1 NOT BETWEEN 5 AND NULL is false
  // even though 1 lies below the lower bound.
  if (value.IsNull() || low.IsNull() || high.IsNull()) return false;
  // Both bounds are inclusive: 5 BETWEEN 1 AND 5 holds because each comparison gives at most 0.
  const bool inside = compare_values(low, value, TOperator::opLTE) <= 0 &&
                      compare_values(value, high, TOperator::opLTE) <= 0;
  return inside != FIsNotBetween;
}

// ------------------------------------------------------------------ CASE

TCaseWhenElseExpr::TCaseWhenElseExpr(ParamListPtr WhenParamList, ParamListPtr ThenParamList,
                                     ExprPtr ElseExpr)
    : TFunction(std::move(WhenParamList)),
      FElseExpr(std::move(ElseExpr)),
      FThenParamList(std::move(ThenParamList)) {
  // Equal counts let chosen() use one index for a WHEN and its THEN, and a count above zero lets
  // ExprType() read the first THEN.
  if (!FThenParamList || FThenParamList->Count() != ParameterCount() || ParameterCount() == 0) {
    throw EExpression("Parameter index out of range");
  }
}

TExprType TCaseWhenElseExpr::ExprType() const { return FThenParamList->ExprType(0); }

// All type checks run before any WHEN is evaluated, so a badly typed later branch throws even when
// the first condition is true.
const TExpression* TCaseWhenElseExpr::chosen() const {
  for (int i = 0; i < ParameterCount(); ++i) {
    if (Param(i).ExprType() != TExprType::ttBoolean) {
      throw EExpression("Expression in Case must be boolean");
    }
  }
  const TExprType type = ExprType();
  for (int i = 1; i < FThenParamList->Count(); ++i) {
    if (!FThenParamList->Expression(i).CanReadAs(type)) {
      throw EExpression("Expressions in THEN section must be all of same type");
    }
  }
  if (FElseExpr && !FElseExpr->CanReadAs(type)) {
    throw EExpression("Expressions in THEN section must be all of same type");
  }
  // The first true WHEN wins; conditions after it are not evaluated.
  for (int i = 0; i < ParameterCount(); ++i) {
    if (Param(i).AsBoolean()) return &FThenParamList->Expression(i);
  }
  return FElseExpr.get();
}

std::string TCaseWhenElseExpr::AsString() const {
  const TExpression* value = chosen();
  return value ? value->AsString() : std::string();
}

double TCaseWhenElseExpr::AsFloat() const {
  const TExpression* value = chosen();
  return value ? value->AsFloat() : 0.0;
}

std::int64_t TCaseWhenElseExpr::AsInteger() const {
  const TExpression* value = chosen();
  return value ? value->AsInteger() : 0;
}

bool TCaseWhenElseExpr::AsBoolean() const {
  const TExpression* value = chosen();
  return value ? value->AsBoolean() : false;
}

bool TCaseWhenElseExpr::IsNull() const {
  const TExpression* value = chosen();
  // A CASE that selects nothing is not NULL; it reads as the default value of the type asked for.
  return value ? value->IsNull() : false;
}

std::string TCaseWhenElseExpr::MaxString() const {
  // The result is dropped, because the width must cover every branch and not just the one this row
  // selects.
  chosen();  // the checks
  if (ExprType() != TExprType::ttString) return {};
  std::string longest;
  std::size_t longest_length = 0;
  auto consider = [&](const TExpression& value) {
    std::string text = value.AsString();
    const std::size_t length = platform::utf8_length(text);
    if (length > longest_length) {
      longest = std::move(text);
      longest_length = length;
    }
  };
  for (int i = 0; i < FThenParamList->Count(); ++i) consider(FThenParamList->Expression(i));
  if (FElseExpr) consider(*FElseExpr);
  return longest;
}

// ---------------------------------------------------------------- DECODE

TDecodeExpr::TDecodeExpr(ParamListPtr ParameterList) : TFunction(std::move(ParameterList)) {
  // One tested value, one default and n pairs make 2 + 2n arguments, so the count is even and at
  // least 4.
  if (ParameterCount() % 2 != 0 || ParameterCount() < 4) {
    throw EExpression("DECODE: Incorrect number of arguments");
  }
}

TExpression& TDecodeExpr::chosen() const {
  const TExpression& value = Param(0);
  const int last = ParameterCount() - 1;
  // With six arguments last is 5, so i takes 1 and 3 and stops at 5, leaving the default out of
  // the pairs.
  for (int i = 1; i + 1 < last; i += 2) {
    if (values_equal(value, Param(i))) return Param(i + 1);
  }
  return Param(last);
}

std::string TDecodeExpr::MaxString() const {
  std::string longest;
  std::size_t longest_length = 0;
  for (int i = 2; i < ParameterCount() - 1; i += 2) {
    std::string text = Param(i).AsString();
    const std::size_t length = platform::utf8_length(text);
    if (i == 2 || length > longest_length) {
      longest = std::move(text);
      longest_length = length;
    }
  }
  return longest;
}

}  // namespace sql
