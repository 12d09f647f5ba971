// Unary, binary and relational operator nodes.
#include <cmath>
#include <string_view>

#include "platform/delphi_format.h"
#include "sql/expression/qdexpr.h"
#include "sql/expression/qdexpr_compare.h"
#include "sql/expression/qdexpr_math.h"

namespace sql {
namespace {

[[noreturn]] void internal_error(int code) {
  throw EExpression("Internal parser error. Code " + std::to_string(code));
}

[[noreturn]] void incompatible(TOperator op, TExprType type) {
  throw EExpression("Operator " + OperatorName(op) + " incompatible with " + ExprTypeName(type));
}

bool is_relational(TOperator op) { return op >= TOperator::opEq; }

// The result type of an operator applied to operands of a type.
TExprType result_type(TOperator op, TExprType operand) {
  if (is_relational(op)) return TExprType::ttBoolean;
  switch (operand) {
    case TExprType::ttString:
      if (op == TOperator::opPlus) return TExprType::ttString;
      break;
    case TExprType::ttFloat:
      if (op == TOperator::opExp || op == TOperator::opMult || op == TOperator::opDivide ||
          op == TOperator::opPlus || op == TOperator::opMinus) {
        return TExprType::ttFloat;
      }
      break;
    case TExprType::ttInteger:
      if (op == TOperator::opExp || op == TOperator::opDivide) return TExprType::ttFloat;
      return TExprType::ttInteger;
    case TExprType::ttBoolean:
      if (op == TOperator::opNot || op == TOperator::opAnd || op == TOperator::opOr ||
          op == TOperator::opXor) {
        return TExprType::ttBoolean;
      }
      break;
  }
  incompatible(op, operand);
}

}  // namespace

// ------------------------------------------------------------------ unary

TUnaryOp::TUnaryOp(TOperator aOperator, ExprPtr aOperand)
    : Operand(std::move(aOperand)), OperandType(Operand->ExprType()), Operator(aOperator) {
  if (aOperator != TOperator::opNot && aOperator != TOperator::opPlus &&
      aOperator != TOperator::opMinus) {
    throw EExpression(OperatorName(aOperator) + " is not simple unary operator");
  }
}

TExprType TUnaryOp::ExprType() const { return result_type(Operator, OperandType); }

std::string TUnaryOp::AsString() const {
  // Unary plus on a text keeps the text.
  if (ExprType() == TExprType::ttString) return Operand->AsString();
  return TExpression::AsString();
}

double TUnaryOp::AsFloat() const {
  switch (Operator) {
    case TOperator::opPlus:
      return Operand->AsFloat();
    case TOperator::opMinus:
      return -Operand->AsFloat();
    default:
      return TExpression::AsFloat();
  }
}

std::int64_t TUnaryOp::AsInteger() const {
  // A float read as an integer is converted, not refused.
  if (ExprType() == TExprType::ttFloat) return checked_trunc(AsFloat());
  switch (Operator) {
    case TOperator::opPlus:
      return Operand->AsInteger();
    case TOperator::opMinus:
      return checked_neg(Operand->AsInteger());
    case TOperator::opNot:
      if (OperandType == TExprType::ttInteger) return ~Operand->AsInteger();
      if (OperandType == TExprType::ttBoolean) return AsBoolean() ? 1 : 0;
      internal_error(6);
    default:
      return TExpression::AsInteger();
  }
}

bool TUnaryOp::AsBoolean() const {
  if (Operator == TOperator::opNot) return !Operand->AsBoolean();
  return TExpression::AsBoolean();
}

// ----------------------------------------------------------------- binary

TBinaryOp::TBinaryOp(TOperator aOperator, ExprPtr aOperand1, ExprPtr aOperand2)
    : Operand1(std::move(aOperand1)),
      Operand2(std::move(aOperand2)),
      Operator(aOperator),
      OperandType(CommonType(Operand1->ExprType(), Operand2->ExprType())) {
  if (aOperator == TOperator::opNot || is_relational(aOperator)) {
    throw EExpression(OperatorName(aOperator) + " is not a simple binary operator");
  }
}

TExprType TBinaryOp::ExprType() const { return result_type(Operator, OperandType); }

std::string TBinaryOp::MaxString() const {
  if (ExprType() == TExprType::ttString) return Operand1->MaxString() + Operand2->MaxString();
  return AsString();
}

std::string TBinaryOp::AsString() const {
  if (ExprType() == TExprType::ttString) {
    if (Operator != TOperator::opPlus) internal_error(10);
    return Operand1->AsString() + Operand2->AsString();
  }
  return TExpression::AsString();
}

double TBinaryOp::float_value() const {
  const double a = Operand1->AsFloat();
  const double b = Operand2->AsFloat();
  switch (Operator) {
    case TOperator::opPlus:
      return checked_float(a + b);
    case TOperator::opMinus:
      return checked_float(a - b);
    case TOperator::opMult:
      return checked_float(a * b);
    case TOperator::opDivide:
      return checked_divide(a, b);
    case TOperator::opExp:
      return checked_power(a, b);
    default:
      internal_error(11);
  }
}

std::int64_t TBinaryOp::integer_value() const {
  const std::int64_t a = Operand1->AsInteger();
  const std::int64_t b = Operand2->AsInteger();
  switch (Operator) {
    case TOperator::opPlus:
      return checked_add(a, b);
    case TOperator::opMinus:
      return checked_sub(a, b);
    case TOperator::opMult:
      return checked_mul(a, b);
    case TOperator::opDiv:
      if (b == 0) raise_division_by_zero();
      if (b == -1) return checked_neg(a);
      return a / b;
    case TOperator::opMod:
      if (b == 0) raise_division_by_zero();
      return b == -1 ? 0 : a % b;
    case TOperator::opAnd:
      return a & b;
    case TOperator::opOr:
      return a | b;
    case TOperator::opXor:
      return a ^ b;
    case TOperator::opShl:
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (b & 63));
    case TOperator::opShr:
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) >> (b & 63));
    default:
      internal_error(12);
  }
}

double TBinaryOp::AsFloat() const {
  switch (ExprType()) {
    case TExprType::ttFloat:
      return float_value();
    case TExprType::ttInteger:
      return static_cast<double>(integer_value());
    case TExprType::ttBoolean:
      return AsBoolean() ? 1 : 0;
    case TExprType::ttString:
      break;
  }
  return TExpression::AsFloat();
}

std::int64_t TBinaryOp::AsInteger() const {
  switch (ExprType()) {
    case TExprType::ttFloat:
      // A float read as an integer is converted (1.5 * 2 gives 3).
      return checked_trunc(float_value());
    case TExprType::ttInteger:
      return integer_value();
    case TExprType::ttBoolean:
      return AsBoolean() ? 1 : 0;
    case TExprType::ttString:
      break;
  }
  return TExpression::AsInteger();
}

bool TBinaryOp::AsBoolean() const {
  if (ExprType() != TExprType::ttBoolean) return TExpression::AsBoolean();
  switch (Operator) {
    case TOperator::opAnd:
      return Operand1->AsBoolean() && Operand2->AsBoolean();
    case TOperator::opOr:
      return Operand1->AsBoolean() || Operand2->AsBoolean();
    case TOperator::opXor:
      return Operand1->AsBoolean() != Operand2->AsBoolean();
    default:
      internal_error(13);
  }
}

// ------------------------------------------------------------- relational

TRelationalOp::TRelationalOp(TOperator aOperator, ExprPtr aOperand1, ExprPtr aOperand2)
    : Operand1(std::move(aOperand1)),
      Operand2(std::move(aOperand2)),
      Operator(aOperator),
      FPlainOperands(Operand1->ReadsPlainValue() && Operand2->ReadsPlainValue()),
      // Fields and literals keep their types.
      FPlainType(FPlainOperands ? CommonType(Operand1->ExprType(), Operand2->ExprType()) : TExprType::ttBoolean),
      FTextLiteral2(dynamic_cast<const TStringLiteral*>(Operand2.get())) {
  if (!is_relational(aOperator)) {
    throw EExpression(OperatorName(aOperator) + " is not relational operator");
  }
}

namespace {

template <typename T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

int compare_values(const TExpression& a, const TExpression& b, TOperator op) {
  switch (CommonType(a.ExprType(), b.ExprType())) {
    case TExprType::ttString:
      // Byte order of UTF-8 is code point order.
      return a.AsString().compare(b.AsString());
    case TExprType::ttFloat:
      return three_way(a.AsFloat(), b.AsFloat());
    case TExprType::ttInteger:
      return three_way(a.AsInteger(), b.AsInteger());
    case TExprType::ttBoolean:
      if (op != TOperator::opEq && op != TOperator::opNEQ) {
        throw EExpression("cannot apply " + OperatorName(op) + " to boolean operands");
      }
      return three_way(a.AsBoolean(), b.AsBoolean());
  }
  return 0;
}

bool values_equal(const TExpression& a, const TExpression& b) {
  if (a.IsNull() || b.IsNull()) return false;
  return compare_values(a, b, TOperator::opEq) == 0;
}

bool TRelationalOp::read_order(TExprType type, int& order) const {
  switch (type) {
    case TExprType::ttString: {
      std::string a, b;
      if (!Operand1->ReadString(a)) return false;
      // A text literal is compared where it lies.
      if (FTextLiteral2 != nullptr) {
        order = a.compare(FTextLiteral2->Text());
        return true;
      }
      if (!Operand2->ReadString(b)) return false;
      order = a.compare(b);
      return true;
    }
    case TExprType::ttFloat: {
      double a = 0, b = 0;
      if (!Operand1->ReadFloat(a) || !Operand2->ReadFloat(b)) return false;
      order = three_way(a, b);
      return true;
    }
    case TExprType::ttInteger: {
      std::int64_t a = 0, b = 0;
      if (!Operand1->ReadInteger(a) || !Operand2->ReadInteger(b)) return false;
      order = three_way(a, b);
      return true;
    }
    case TExprType::ttBoolean:
      break;
  }
  return false;
}

bool TRelationalOp::AsBoolean() const {
  int order = 0;
  if (FPlainOperands && FPlainType != TExprType::ttBoolean) {
    // A field's null test costs a read of its value: each operand is read
    // once, as compare_values compares.
    if (!read_order(FPlainType, order)) return false;
  } else {
    if (Operand1->IsNull() || Operand2->IsNull()) return false;
    order = compare_values(*Operand1, *Operand2, Operator);
  }
  switch (Operator) {
    case TOperator::opEq:
      return order == 0;
    case TOperator::opNEQ:
      return order != 0;
    case TOperator::opLT:
      return order < 0;
    case TOperator::opGT:
      return order > 0;
    case TOperator::opLTE:
      return order <= 0;
    default:
      return order >= 0;
  }
}

}  // namespace sql
