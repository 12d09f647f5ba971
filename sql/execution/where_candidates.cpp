// The candidates of a WHERE from the host's indexes (where_candidates.h).
#include "sql/execution/where_candidates.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "sql/binding/expr_adapters.h"
#include "sql/execution/subquery_values.h"
#include "sql/expression/qexpr_nodes.h"

namespace sql {

namespace {

bool is_number(TExprType type) { return type == TExprType::ttFloat || type == TExprType::ttInteger; }

// The comparison with the operands swapped: 3 < X is X > 3.
TOperator mirrored(TOperator op) {
  switch (op) {
    case TOperator::opLT: return TOperator::opGT;
    case TOperator::opGT: return TOperator::opLT;
    case TOperator::opLTE: return TOperator::opGTE;
    case TOperator::opGTE: return TOperator::opLTE;
    default: return op;
  }
}

// The values of a field of type `field_type` compared by `op` with
// `literal`, when the comparison reads the field's own value in the field's
// own kind: a text field equal to a text, a number field compared with a
// number (=, <, <=, >, >=). Anything else (a text compared as a number,
// <>, a boolean) has no candidates.
bool literal_value(const TExpression& literal, TExprType field_type, TOperator op, AnalizerHost::FieldValue& value) {
  if (const auto* text = dynamic_cast<const TStringLiteral*>(&literal)) {
    if (field_type != TExprType::ttString || op != TOperator::opEq) return false;
    value.is_text = true;
    value.text = text->Text();
    return true;
  }
  if (!is_number(field_type)) return false;
  double number = 0;
  if (const auto* whole = dynamic_cast<const TIntegerLiteral*>(&literal)) {
    // Beyond 2^53 the number would stand for several integers.
    const std::int64_t n = whole->AsInteger();
    if (n > (std::int64_t{1} << 53) || n < -(std::int64_t{1} << 53)) return false;
    number = static_cast<double>(n);
  } else if (const auto* real = dynamic_cast<const TFloatLiteral*>(&literal)) {
    number = real->AsFloat();
    if (!std::isfinite(number)) return false;
  } else {
    return false;
  }
  switch (op) {
    case TOperator::opEq: value.low = value.high = number; return true;
    case TOperator::opLT:
    case TOperator::opLTE: value.high = number; return true;
    case TOperator::opGT:
    case TOperator::opGTE: value.low = number; return true;
    default: return false;
  }
}

// The field of `node` when it is a field of `dataset` alone.
const platform::TField* field_of(const TExpression* node, const platform::TDataSet* dataset, TExprType& type) {
  const auto* field_node = dynamic_cast<const TFieldExpr*>(node);
  if (field_node == nullptr) return nullptr;
  const platform::TField* field = TExprBindings::source_of(field_node->Field());
  if (field == nullptr || &field->DataSet() != dataset) return nullptr;
  type = field_node->ExprType();
  return field;
}

// The field and the values of `field op literal` (either way round), as
// literal_value takes them.
bool field_compared_with_literal(const TExpression& node, const platform::TDataSet* dataset,
                                 const platform::TField*& field, AnalizerHost::FieldValue& value) {
  const auto* comparison = dynamic_cast<const TRelationalOp*>(&node);
  if (comparison == nullptr) return false;
  TOperator op = comparison->Op();
  TExprType type = TExprType::ttBoolean;
  const TExpression* literal = comparison->Right();
  field = field_of(comparison->Left(), dataset, type);
  if (field == nullptr && dynamic_cast<const TFieldExpr*>(comparison->Left()) == nullptr) {
    field = field_of(comparison->Right(), dataset, type);
    literal = comparison->Left();
    op = mirrored(op);
  }
  return field != nullptr && literal != nullptr && literal_value(*literal, type, op, value);
}

// A plan of the candidates: the comparisons whose records are taken, joined
// by AND (one side: the one with fewer keys; bounds of one number field
// joined into one range first) and OR (both), with the keys each is
// expected to look at.
struct Plan {
  // kNone: no record (a condition false on every row).
  enum class Kind { kValue, kAnd, kOr, kNone } kind = Kind::kValue;
  const platform::TField* field = nullptr;
  AnalizerHost::FieldValue value;
  std::int64_t keys = 0;
  std::unique_ptr<Plan> left, right;
};

struct Candidates {
  AnalizerHost& host;
  platform::TDataSet* dataset;

  // The plan of `node`, its keys not yet counted; null when any record may
  // pass it.
  std::unique_ptr<Plan> plan(const TExpression& node) {
    if (const auto* op = dynamic_cast<const TBinaryOp*>(&node)) {
      const bool is_and = op->Op() == TOperator::opAnd;
      if (!is_and && op->Op() != TOperator::opOr) return nullptr;
      std::unique_ptr<Plan> left = plan(*op->Left());
      if (!left && !is_and) return nullptr;
      std::unique_ptr<Plan> right = plan(*op->Right());
      if (!left || !right) return is_and ? (left ? std::move(left) : std::move(right)) : nullptr;
      if (is_and && left->kind == Plan::Kind::kValue && right->kind == Plan::Kind::kValue &&
          left->field == right->field && !left->value.is_text && !right->value.is_text) {
        // BETWEEN, and any two bounds of one number: one range.
        left->value.low = std::max(left->value.low, right->value.low);
        left->value.high = std::min(left->value.high, right->value.high);
        return left;
      }
      auto both = std::make_unique<Plan>();
      both->kind = is_and ? Plan::Kind::kAnd : Plan::Kind::kOr;
      both->left = std::move(left);
      both->right = std::move(right);
      return both;
    }
    if (const auto* quantified = dynamic_cast<const TQuantifiedCompare*>(&node)) return values_plan(*quantified);
    auto comparison = std::make_unique<Plan>();
    if (!field_compared_with_literal(node, dataset, comparison->field, comparison->value)) return nullptr;
    return comparison;
  }

  // A field IN (or = ANY) a subquery's values: an equality for each
  // distinct value, joined by OR. IN over no rows holds on no row.
  std::unique_ptr<Plan> values_plan(const TQuantifiedCompare& quantified) {
    if (quantified.ValueWithoutRows() == false) {
      auto none = std::make_unique<Plan>();
      none->kind = Plan::Kind::kNone;
      return none;
    }
    if (quantified.Op() != TOperator::opEq || quantified.All()) return nullptr;
    TExprType type = TExprType::ttBoolean;
    const platform::TField* field = field_of(quantified.Left(), dataset, type);
    if (field == nullptr) return nullptr;
    const TSubqueryValues& values = quantified.Values();
    std::vector<AnalizerHost::FieldValue> distinct;
    for (int i = 0; i < values.Count(); ++i) {
      // A NULL among the values equals nothing.
      if (values.Value(i) == nullptr) continue;
      AnalizerHost::FieldValue value;
      if (!literal_value(*values.Value(i), type, TOperator::opEq, value)) return nullptr;
      const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const AnalizerHost::FieldValue& v) {
        return v.is_text == value.is_text && v.text == value.text && v.low == value.low;
      });
      if (seen) continue;
      // Many values: the scan's look-up in their set costs less.
      if (distinct.size() == kMostValues) return nullptr;
      distinct.push_back(std::move(value));
    }
    std::unique_ptr<Plan> plan;
    for (AnalizerHost::FieldValue& value : distinct) {
      auto equality = std::make_unique<Plan>();
      equality->field = field;
      equality->value = std::move(value);
      if (!plan) {
        plan = std::move(equality);
        continue;
      }
      auto either = std::make_unique<Plan>();
      either->kind = Plan::Kind::kOr;
      either->left = std::move(plan);
      either->right = std::move(equality);
      plan = std::move(either);
    }
    if (!plan) {
      plan = std::make_unique<Plan>();
      plan->kind = Plan::Kind::kNone;
    }
    return plan;
  }
  static constexpr std::size_t kMostValues = 16;

  // Counts the keys of a plan, up to `budget` (more: the count passes it);
  // false when no index serves a part that decides. Either side of an AND
  // holds the records of both: the one with fewer keys costs less to walk
  // than the other would spare in reading.
  bool count(Plan& plan, std::int64_t budget) {
    switch (plan.kind) {
      case Plan::Kind::kNone:
        plan.keys = 0;
        return true;
      case Plan::Kind::kValue:
        plan.keys = host.KeysOfValue(dataset, *plan.field, plan.value);
        return plan.keys >= 0;
      case Plan::Kind::kAnd: {
        const bool left = count(*plan.left, budget);
        const bool right = count(*plan.right, budget);
        if (!left && !right) return false;
        if (!left || (right && plan.right->keys < plan.left->keys)) std::swap(plan.left, plan.right);
        plan.keys = plan.left->keys;
        return true;
      }
      case Plan::Kind::kOr:
        if (!count(*plan.left, budget) || plan.left->keys > budget) return false;
        if (!count(*plan.right, budget - plan.left->keys)) return false;
        plan.keys = plan.left->keys + plan.right->keys;
        return true;
    }
    return false;
  }

  // The records of a plan, ascending and distinct; nullopt when the host
  // finds more keys than `budget` allows after all.
  std::optional<std::vector<int>> records(const Plan& plan, std::int64_t& budget) {
    if (plan.kind == Plan::Kind::kNone) return std::vector<int>();
    if (plan.kind == Plan::Kind::kAnd) return records(*plan.left, budget);
    if (plan.kind == Plan::Kind::kOr) {
      std::optional<std::vector<int>> left = records(*plan.left, budget);
      if (!left) return std::nullopt;
      std::optional<std::vector<int>> right = records(*plan.right, budget);
      if (!right) return std::nullopt;
      std::vector<int> either;
      either.reserve(left->size() + right->size());
      std::set_union(left->begin(), left->end(), right->begin(), right->end(), std::back_inserter(either));
      return either;
    }
    std::vector<int> found;
    if (!host.RecordsOfValue(dataset, *plan.field, plan.value, budget, found)) return std::nullopt;
    if (!std::is_sorted(found.begin(), found.end())) std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }
};

}  // namespace

std::optional<std::vector<int>> where_candidates(const TExpression& where, AnalizerHost& host,
                                                 platform::TDataSet* dataset) {
  std::int64_t budget = host.BeginCandidates(dataset);
  if (budget <= 0) return std::nullopt;
  Candidates candidates{host, dataset};
  // The keys are counted before any is walked: a plan that would look at
  // more of them than the budget allows reads the table instead.
  const std::unique_ptr<Plan> plan = candidates.plan(where);
  if (!plan || !candidates.count(*plan, budget) || plan->keys > budget) return std::nullopt;
  // Counts across pages are estimates: the walk may look at some more.
  std::int64_t walk = 2 * budget;
  return candidates.records(*plan, walk);
}

}  // namespace sql
