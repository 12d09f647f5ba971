#include "sql/execution/subquery_values.h"

#include <algorithm>
#include <cmath>

#include "sql/base/qd_errors.h"
#include "sql/expression/qdexpr_compare.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

// Values repeat: while they are few, one already held is not added again
// (one pass over them); past that they all go in, for sort_distinct.
constexpr std::size_t kFewValues = 8;

template <class T>
void add_value(std::vector<T>& values, T value) {
  if (values.size() <= kFewValues && std::find(values.begin(), values.end(), value) != values.end()) return;
  values.push_back(std::move(value));
}

// Ascending, each value once (0 and -0 are one: they compare and show alike).
template <class T>
void sort_distinct(std::vector<T>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Whether ascending distinct `values` hold `value`: a few are compared in
// turn, more are halved.
template <class T>
bool sorted_has(const std::vector<T>& values, const T& value) {
  if (values.size() <= kFewValues) return std::find(values.begin(), values.end(), value) != values.end();
  const auto at = std::lower_bound(values.begin(), values.end(), value);
  return at != values.end() && *at == value;
}

}  // namespace

TSubqueryValues::TSubqueryValues(TResultSet& rows) {
  if (rows.Fields().Count() == 0) return;
  const TqdField& field = *rows.Fields().Items(0);
  type_ = field.DataType();
  bool has_nan = false;
  for (std::int64_t r = 1; r <= rows.RecordCount(); ++r) {
    rows.SetRecno(r);
    if (field.IsNull()) {
      has_null_ = true;
      continue;
    }
    switch (type_) {
      case TExprType::ttString: add_value(texts_, field.Asstring()); break;
      case TExprType::ttFloat:
        if (const double d = field.AsFloat(); std::isnan(d)) {
          has_nan = true;
        } else {
          add_value(floats_, d);
        }
        break;
      case TExprType::ttInteger: add_value(integers_, field.AsInteger()); break;
      case TExprType::ttBoolean: (field.AsBoolean() ? has_true_ : has_false_) = true; break;
    }
  }
  sort_distinct(texts_);
  sort_distinct(floats_);
  sort_distinct(integers_);
  // Each distinct value once: a comparison's outcome, and an error it
  // raises, depend on the value alone, not on how often rows gave it.
  const std::size_t count = texts_.size() + floats_.size() + integers_.size() + (has_nan ? 1 : 0) +
                            (has_false_ ? 1 : 0) + (has_true_ ? 1 : 0) + (has_null_ ? 1 : 0);
  if (count == 0) return;
  values_.reserve(count);
  for (const std::string& text : texts_) values_.push_back(std::make_unique<TStringLiteral>(text));
  for (const double d : floats_) values_.push_back(std::make_unique<TFloatLiteral>(d));
  if (has_nan) values_.push_back(std::make_unique<TFloatLiteral>(std::nan("")));
  for (const std::int64_t i : integers_) values_.push_back(std::make_unique<TIntegerLiteral>(i));
  if (has_false_) values_.push_back(std::make_unique<TBooleanLiteral>(false));
  if (has_true_) values_.push_back(std::make_unique<TBooleanLiteral>(true));
  if (has_null_) values_.push_back(nullptr);
}

bool TSubqueryValues::Contains(const TExpression& left) const {
  const TExprType common = CommonType(left.ExprType(), type_);
  if (common == type_) {
    switch (common) {
      case TExprType::ttString: return sorted_has(texts_, left.AsString());
      case TExprType::ttFloat: return sorted_has(floats_, left.AsFloat());
      case TExprType::ttInteger: return sorted_has(integers_, left.AsInteger());
      case TExprType::ttBoolean: return left.AsBoolean() ? has_true_ : has_false_;
    }
  }
  // The values convert to the common type one by one.
  for (const ExprPtr& v : values_) {
    if (v && compare_values(left, *v, TOperator::opEq) == 0) return true;
  }
  return false;
}

int TSubqueryValues::Lookup(const TExpression& left, bool directly) const {
  if (directly) {
    switch (type_) {
      case TExprType::ttString:
        if (!left.ReadString(text_)) return -1;
        return sorted_has(texts_, text_) ? 1 : 0;
      case TExprType::ttFloat: {
        double value = 0;
        if (!left.ReadFloat(value)) return -1;
        return sorted_has(floats_, value) ? 1 : 0;
      }
      case TExprType::ttInteger: {
        std::int64_t value = 0;
        if (!left.ReadInteger(value)) return -1;
        return sorted_has(integers_, value) ? 1 : 0;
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
    : op_(op),
      left_(std::move(left)),
      values_(values),
      all_(all),
      test_(values.Count() == 0                      ? Test::kNoRows
            : op == TOperator::opEq && !all          ? Test::kIn
            : op == TOperator::opNEQ && all          ? Test::kNotIn
                                                     : Test::kEach),
      directly_(left_ && values.ReadsDirectly(left_->ExprType())) {}

// Asked once a row: the look-up is taken in, its call left out.
[[gnu::flatten]] bool TQuantifiedCompare::AsBoolean() const {
  switch (test_) {
    case Test::kNoRows: return all_;
    // IN and NOT IN: one read of a field gives its null test and its value
    // (read even where a NULL among the values fails every NOT IN: the
    // scan hands that read to the row's columns).
    case Test::kIn: return values_.Lookup(*left_, directly_) == 1;
    case Test::kNotIn: return values_.Lookup(*left_, directly_) == 0 && !values_.HasNull();
    case Test::kEach: break;
  }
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

ExprPtr* decided_junction(TOperator op, ExprPtr& left, ExprPtr& right) {
  const auto value_without_rows = [](const TExpression& node) {
    return IsQuantified(node) ? static_cast<const TQuantifiedCompare&>(node).ValueWithoutRows() : std::nullopt;
  };
  const std::optional<bool> first = value_without_rows(*left);
  const std::optional<bool> second = first ? std::nullopt : value_without_rows(*right);
  if (!first && !second) return nullptr;
  // Both sides conditions: no side decides a number's bits, and neither
  // raises for the other's type.
  if (left->ExprType() != TExprType::ttBoolean || right->ExprType() != TExprType::ttBoolean) return nullptr;
  // TRUE AND x and FALSE OR x are x; FALSE AND x and TRUE OR x never read x.
  const bool neutral = op == TOperator::opAnd;
  if (first) return *first == neutral ? &right : &left;
  // x AND FALSE and x OR TRUE still read x, which may raise: kept whole.
  return *second == neutral ? &left : nullptr;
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

bool TScalarValueExpr::ReadString(std::string& out) const {
  if (value_.IsNull()) return false;
  // A text's value is kept as its widest text already.
  if (type_ == TExprType::ttString) {
    out = max_;
  } else {
    out = AsString();
  }
  return true;
}

bool TScalarValueExpr::ReadFloat(double& out) const {
  if (value_.IsNull()) return false;
  out = value_.AsDouble();
  return true;
}

bool TScalarValueExpr::ReadInteger(std::int64_t& out) const {
  if (value_.IsNull()) return false;
  out = value_.AsInt64();
  return true;
}

double TScalarValueExpr::AsFloat() const { return value_.IsNull() ? 0.0 : value_.AsDouble(); }
std::int64_t TScalarValueExpr::AsInteger() const { return value_.IsNull() ? 0 : value_.AsInt64(); }
bool TScalarValueExpr::AsBoolean() const { return value_.IsNull() ? false : value_.AsBoolean(); }

}  // namespace sql
