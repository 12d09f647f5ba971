// Mathematical functions, casts, date and time parts, MINOF and MAXOF.
#include <cmath>
#include <numbers>

#include "platform/datetime.h"
#include "platform/delphi_format.h"
#include "sql/expression/qdexpr_math.h"
#include "sql/expression/qdfunctions.h"

namespace sql {

// Computes the numeric function nodes: mathematical functions, casts, date and time parts, and the
// least or greatest of a list. A mathematical node validates its arguments on each value read,
// then switches on its operator, with separate float and integer paths so that integer results
// need not pass through a double. Casts choose their conversion by the argument's type, and the
// checked helpers stand between raw arithmetic and the result.
const std::string& MathFunctionName(TMF op) {
  // The order must follow TMF, whose value is the index: mfTrunc is 0 and mfPower is 13. A new
  // operator needs its name at the same position.
  static const std::array<std::string, 14> kNames{"TRUNC", "ROUND", "ABS",  "ARCTAN", "COS",
                                                  "EXP",   "FRAC",  "INT",  "LN",     "PI",
                                                  "SIN",   "SQR",   "SQRT", "POWER"};
  return kNames[static_cast<std::size_t>(op)];
}

// Only strings are refused, so boolean arguments pass; PI accepts any argument list.
void TMathExpression::check() const {
  bool ok;
  switch (Operator) {
    case TMF::mfPi:
      ok = true;
      break;
    case TMF::mfPower:
      ok = ParameterCount() == 2 && Param(0).ExprType() != TExprType::ttString &&
           Param(1).ExprType() != TExprType::ttString;
      break;
    default:
      ok = ParameterCount() == 1 && Param(0).ExprType() != TExprType::ttString;
  }
  if (!ok) throw EExpression("Invalid parameter to " + MathFunctionName(Operator));
}

TExprType TMathExpression::ExprType() const {
  return Operator == TMF::mfTrunc || Operator == TMF::mfRound ? TExprType::ttInteger
                                                              : TExprType::ttFloat;
}

double TMathExpression::AsFloat() const {
  check();
  // PI returns before Param(0) is read, since it may have been written without arguments.
  if (Operator == TMF::mfPi) return std::numbers::pi;
  const double x = Param(0).AsFloat();
  switch (Operator) {
    case TMF::mfTrunc:
      return static_cast<double>(checked_trunc(x));
    case TMF::mfRound:
      return static_cast<double>(checked_round(x));
    case TMF::mfAbs:
      return std::fabs(x);
    case TMF::mfArcTan:
      return std::atan(x);
    case TMF::mfCos:
      return checked_float(std::cos(x));
    case TMF::mfSin:
      return checked_float(std::sin(x));
    case TMF::mfExp:
      return checked_float(std::exp(x));
    case TMF::mfFrac:
      // The fraction keeps the sign of x: -2.5 gives -2.5 - (-2) = -0.5.
      return x - std::trunc(x);
    case TMF::mfInt:
      return std::trunc(x);
    case TMF::mfLn:
      // The test comes first because std::log and std::sqrt report a bad argument through their
      // return value, such as minus infinity for 0, rather than by throwing.
      if (x <= 0) raise_invalid_float_operation();
      return std::log(x);
    case TMF::mfSqr:
      return checked_float(x * x);
    case TMF::mfSqrt:
      if (x < 0) raise_invalid_float_operation();
      return std::sqrt(x);
    case TMF::mfPower:
      return checked_power(x, Param(1).AsFloat());
    case TMF::mfPi:
      break;
  }
  return std::numbers::pi;
}

std::int64_t TMathExpression::AsInteger() const {
  check();
  switch (Operator) {
    case TMF::mfTrunc:
      return checked_trunc(Param(0).AsFloat());
    case TMF::mfRound:
      return checked_round(Param(0).AsFloat());
    case TMF::mfAbs: {
      // Reading the argument as an integer keeps values beyond 2^53 exact, which a double could
      // not. The negation is checked because the smallest 64-bit integer has no positive
      // counterpart.
      const std::int64_t value = Param(0).AsInteger();
      return value < 0 ? checked_neg(value) : value;
    }
    default:
      return TExpression::AsInteger();
  }
}

std::string TTypeCast::MaxString() const {
  return Operator == TExprType::ttString ? Param(0).MaxString() : AsString();
}

std::string TTypeCast::AsString() const {
  return Operator == TExprType::ttString ? Param(0).AsString() : TExpression::AsString();
}

double TTypeCast::AsFloat() const {
  const TExpression& a = Param(0);
  // Text is parsed here rather than left to the argument's own AsFloat.
  if (a.ExprType() == TExprType::ttString) return platform::StrToFloat(a.AsString());
  return a.AsFloat();
}

std::int64_t TTypeCast::AsInteger() const {
  const TExpression& a = Param(0);
  // The argument's type decides, not the target type: the text "12" is parsed, while the float
  // 12.9 is truncated to 12.
  switch (a.ExprType()) {
    case TExprType::ttString:
      return platform::StrToInt64(a.AsString());
    case TExprType::ttFloat:
      return checked_trunc(a.AsFloat());
    default:
      return a.AsInteger();
  }
}

std::int64_t TDecodeDateTimeExpr::AsInteger() const {
  const double value = Param(0).AsFloat();
  std::uint16_t part[4];
  switch (FDecodeKind) {
    case TDecodeKind::dkYear:
    case TDecodeKind::dkMonth:
    case TDecodeKind::dkDay:
      platform::DecodeDate(value, part[0], part[1], part[2]);
      // dkYear, dkMonth and dkDay are 0, 1 and 2, matching the order in which DecodeDate fills the
      // parts; reordering the enum would return the wrong one.
      return part[static_cast<int>(FDecodeKind)];
    case TDecodeKind::dkHour:
    case TDecodeKind::dkMin:
    case TDecodeKind::dkSec:
    case TDecodeKind::dkMSec:
      platform::DecodeTime(value, part[0], part[1], part[2], part[3]);
      // Subtracting dkHour rebases the index to the time parts: dkSec is 5, and 5 - 3 = 2 selects
      // the third.
      return part[static_cast<int>(FDecodeKind) - static_cast<int>(TDecodeKind::dkHour)];
    case TDecodeKind::dkWeek:
      break;
  }
  return 0;
}

TMinMaxOfExpr::TMinMaxOfExpr(ParamListPtr ParameterList, bool IsMin)
    : TFunction(std::move(ParameterList)), FIsMin(IsMin) {
  if (ParameterCount() < 1) throw EExpression("MINOF, MAXOF: Incorrect number of arguments");
}

double TMinMaxOfExpr::AsFloat() const {
  // Starting from the first argument relies on the constructor having refused an empty list.
  // MINOF(3, 1, 2) starts at 3, drops to 1 and stays there.
  double result = Param(0).AsFloat();
  for (int i = 1; i < ParameterCount(); ++i) {
    const double value = Param(i).AsFloat();
    if (FIsMin ? value < result : value > result) result = value;
  }
  return result;
}

}  // namespace sql
