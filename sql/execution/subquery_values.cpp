#include "sql/execution/subquery_values.h"

#include "sql/base/qd_errors.h"
#include "sql/expression/qdexpr_compare.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

ExprPtr literal(const TqdField& field) {
  switch (field.DataType()) {
    case TExprType::ttString:
      return std::make_unique<TStringLiteral>(field.Asstring());
    case TExprType::ttFloat:
      return std::make_unique<TFloatLiteral>(field.AsFloat());
    case TExprType::ttInteger:
      return std::make_unique<TIntegerLiteral>(field.AsInteger());
    case TExprType::ttBoolean:
      return std::make_unique<TBooleanLiteral>(field.AsBoolean());
  }
  return nullptr;
}

}  // namespace

TSubqueryValues::TSubqueryValues(TResultSet& rows) {
  if (rows.Fields().Count() == 0) return;
  const TqdField& field = *rows.Fields().Items(0);
  type_ = field.DataType();
  for (std::int64_t r = 1; r <= rows.RecordCount(); ++r) {
    rows.SetRecno(r);
    if (field.IsNull()) {
      has_null_ = true;
      values_.push_back(nullptr);
      continue;
    }
    values_.push_back(literal(field));
    const TExpression& v = *values_.back();
    switch (type_) {
      case TExprType::ttString: texts_.insert(v.AsString()); break;
      case TExprType::ttFloat: floats_.insert(v.AsFloat()); break;
      case TExprType::ttInteger: integers_.insert(v.AsInteger()); break;
      case TExprType::ttBoolean: (v.AsBoolean() ? has_true_ : has_false_) = true; break;
    }
  }
}

bool TSubqueryValues::Contains(const TExpression& left) const {
  const TExprType common = CommonType(left.ExprType(), type_);
  if (common == type_) {
    switch (common) {
      case TExprType::ttString: return texts_.count(left.AsString()) > 0;
      case TExprType::ttFloat: return floats_.count(left.AsFloat()) > 0;
      case TExprType::ttInteger: return integers_.count(left.AsInteger()) > 0;
      case TExprType::ttBoolean: return left.AsBoolean() ? has_true_ : has_false_;
    }
  }
  // The values convert to the common type one by one.
  for (const ExprPtr& v : values_) {
    if (v && compare_values(left, *v, TOperator::opEq) == 0) return true;
  }
  return false;
}

int TSubqueryValues::Lookup(const TExpression& left) const {
  if (CommonType(left.ExprType(), type_) == type_) {
    switch (type_) {
      case TExprType::ttString:
        if (!left.ReadString(text_)) return -1;
        return texts_.count(text_) > 0 ? 1 : 0;
      case TExprType::ttFloat: {
        double value = 0;
        if (!left.ReadFloat(value)) return -1;
        return floats_.count(value) > 0 ? 1 : 0;
      }
      case TExprType::ttInteger: {
        std::int64_t value = 0;
        if (!left.ReadInteger(value)) return -1;
        return integers_.count(value) > 0 ? 1 : 0;
      }
      case TExprType::ttBoolean:
        break;
    }
  }
  if (left.IsNull()) return -1;
  return Contains(left) ? 1 : 0;
}

TQuantifiedCompare::TQuantifiedCompare(TOperator op, ExprPtr left, const TSubqueryValues& values,
                                       bool all)
    : op_(op), left_(std::move(left)), values_(values), all_(all) {}

bool TQuantifiedCompare::AsBoolean() const {
  if (values_.Count() == 0) return all_;
  // IN and NOT IN: one read of a field gives its null test and its value.
  if (op_ == TOperator::opEq && !all_) return values_.Lookup(*left_) == 1;
  if (op_ == TOperator::opNEQ && all_) return values_.Lookup(*left_) == 0 && !values_.HasNull();
  if (left_->IsNull()) return false;
  for (int i = 0; i < values_.Count(); ++i) {
    const TExpression* v = values_.Value(i);
    bool holds = false;
    if (v != nullptr) {
      const int order = compare_values(*left_, *v, op_);
      switch (op_) {
        case TOperator::opEq: holds = order == 0; break;
        case TOperator::opNEQ: holds = order != 0; break;
        case TOperator::opLT: holds = order < 0; break;
        case TOperator::opGT: holds = order > 0; break;
        case TOperator::opLTE: holds = order <= 0; break;
        default: holds = order >= 0; break;
      }
    }
    if (all_ && !holds) return false;
    if (!all_ && holds) return true;
  }
  return all_;
}

TScalarValueExpr::TScalarValueExpr(TResultSet& rows) {
  if (rows.Fields().Count() != 1) throw EQandorError("Subquery with more than one column");
  const TqdField& field = *rows.Fields().Items(0);
  type_ = field.DataType();
  if (rows.RecordCount() > 1) throw EQandorError("Subquery in the select list gave more than one row");
  if (rows.RecordCount() == 1) {
    rows.SetRecno(1);
    value_ = field.AsVariant();
    if (type_ == TExprType::ttString) max_ = value_.IsNull() ? std::string() : value_.AsString();
  }
}

std::string TScalarValueExpr::AsString() const {
  if (value_.IsNull()) return {};
  if (type_ == TExprType::ttBoolean) return BooleanText(value_.AsBoolean());
  return value_.AsString();
}

double TScalarValueExpr::AsFloat() const { return value_.IsNull() ? 0.0 : value_.AsDouble(); }
std::int64_t TScalarValueExpr::AsInteger() const { return value_.IsNull() ? 0 : value_.AsInt64(); }
bool TScalarValueExpr::AsBoolean() const { return value_.IsNull() ? false : value_.AsBoolean(); }

}  // namespace sql
