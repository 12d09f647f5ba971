// Subqueries as values of the outer statement. A subquery runs once, before
// the statement that holds it; its rows are then read from here:
//   TSubqueryValues     the first column of a subquery's result, as typed
//                       values, with sets for the equality tests of IN and
//                       NOT IN;
//   TQuantifiedCompare  `left op ANY (values)` or `left op ALL (values)` as
//                       SQL means them: ANY is true when the comparison holds
//                       for some value (false over no rows), ALL when it
//                       holds for every value (true over no rows). The
//                       engine's comparisons are two-valued: a comparison
//                       with NULL is false, so NOT IN over values holding a
//                       NULL passes no row, as in SQL;
//   TScalarValueExpr    a subquery in the select list: its single value, or
//                       NULL when it gave no row.
// The nodes borrow the values, which the analyzer owns and keeps as long as
// the trees compiled against them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/variant.h"
#include "sql/expression/qdexpr.h"

namespace sql {

class TResultSet;

class TSubqueryValues {
 public:
  // Reads the first column of every row of `rows` (left on its last row).
  // The values are kept distinct: Count() is 0 exactly when no row came.
  explicit TSubqueryValues(TResultSet& rows);

  TExprType Type() const { return type_; }
  int Count() const { return static_cast<int>(values_.size()); }
  bool HasNull() const { return has_null_; }
  // Distinct value `index` as a literal node (nullptr for NULL, held once).
  const TExpression* Value(int index) const { return values_[static_cast<std::size_t>(index)].get(); }

  // Whether some non-NULL value equals `left` in their common type.
  // REQUIRES: left not NULL.
  bool Contains(const TExpression& left) const;
  // Contains, with `left` read and tested for NULL in one step where its
  // type needs no conversion: -1 when left is NULL, else 0 or 1.
  int Lookup(const TExpression& left) const { return Lookup(left, ReadsDirectly(left.ExprType())); }
  // Whether a left of `type` is looked up in the values' own type.
  bool ReadsDirectly(TExprType type) const { return CommonType(type, type_) == type_; }
  // Lookup with ReadsDirectly(left.ExprType()) worked out once by the caller.
  int Lookup(const TExpression& left, bool directly) const;

 private:
  TExprType type_ = TExprType::ttString;
  bool has_null_ = false;
  std::vector<ExprPtr> values_;
  // The distinct non-NULL values of the type, ascending (no NaN: it equals
  // nothing). A row looks one up: sorted vectors cost less than hash sets
  // for the few values a subquery mostly gives. Booleans: has_true_/false_.
  std::vector<std::string> texts_;
  std::vector<double> floats_;
  std::vector<std::int64_t> integers_;
  bool has_true_ = false, has_false_ = false;
  // The text read by Lookup, its room kept from row to row.
  mutable std::string text_;
};

class TQuantifiedCompare final : public TExpression {
 public:
  // REQUIRES: `values` complete, and `left` compiled (its type is read once).
  TQuantifiedCompare(TOperator op, ExprPtr left, const TSubqueryValues& values, bool all);
  bool AsBoolean() const override;
  // Over a subquery that gave no rows the value of every row, left unread
  // (ANY false, ALL true); nullopt otherwise.
  std::optional<bool> ValueWithoutRows() const {
    return values_.Count() == 0 ? std::optional<bool>(all_) : std::nullopt;
  }
  TExprType ExprType() const override { return TExprType::ttBoolean; }
  std::string MaxString() const override { return BooleanText(false); }
  // The parts, for the executor's reading of conditions (candidates).
  TOperator Op() const { return op_; }
  const TExpression* Left() const { return left_.get(); }
  bool All() const { return all_; }
  const TSubqueryValues& Values() const { return values_; }

 private:
  // How a row is decided, worked out at construction.
  enum class Test { kNoRows, kIn, kNotIn, kEach };
  TOperator op_;
  ExprPtr left_;
  const TSubqueryValues& values_;
  bool all_;
  Test test_;
  bool directly_;  // values_.ReadsDirectly(left_'s type)
};

// An AND or OR (`op`) of `left` and `right` where a side is a comparison
// with a subquery that gave no rows, and so has one value on every row with
// its own left never read: the side the whole always equals, reading and
// raising exactly what the whole would (the left side is read first), so
// that `ID = 2 OR ID IN (none) OR ID = 4` is read as `ID = 2 OR ID = 4`.
// nullptr where no side is such, or the other side is not a condition.
// REQUIRES: op AND or OR, both sides compiled, and IsQuantified(*left) or
// IsQuantified(*right).
ExprPtr* decided_junction(TOperator op, ExprPtr& left, ExprPtr& right);

// Whether `node` is a TQuantifiedCompare, told without a cast: most nodes
// have a kind of their own, and the class is final. The type's own record
// is compared, not its name: a copy of it (another shared object's) can
// only miss, never take another type for it.
inline bool IsQuantified(const TExpression& node) {
  return node.NodeKind() == TExpression::TNodeKind::kOther && &typeid(node) == &typeid(TQuantifiedCompare);
}

class TScalarValueExpr : public TExpression {
 public:
  // Throws EQandorError "Subquery in the select list gave more than one row"
  // and "Subquery with more than one column".
  explicit TScalarValueExpr(TResultSet& rows);
  std::string MaxString() const override { return max_; }
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  TExprType ExprType() const override { return type_; }
  bool IsNull() const override { return value_.IsNull(); }
  // The null test and the value in one call, as a row's column reads them.
  bool ReadString(std::string& out) const override;
  bool ReadFloat(double& out) const override;
  bool ReadInteger(std::int64_t& out) const override;

 private:
  TExprType type_ = TExprType::ttString;
  platform::Variant value_;
  std::string max_;
};

}  // namespace sql
