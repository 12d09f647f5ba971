// The candidates of a WHERE from the host's indexes (where_candidates.h).
#include "sql/execution/where_candidates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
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

// What a comparison of a field with a literal gives the plan.
enum class Literal {
  kAny,      // no candidates: any record may pass
  kValue,    // the records whose field may hold the value
  kNothing,  // no record: a whole-number field never equals a fraction
};

// The values of a field of type `field_type` compared by `op` with
// `literal`, when the comparison reads the field's own value in the field's
// own kind: a text field equal to a text, a number field compared with a
// number (=, <, <=, >, >=). Anything else (a text compared as a number,
// <>, a boolean) has no candidates.
Literal literal_value(const TExpression& literal, TExprType field_type, TOperator op,
                      AnalizerHost::FieldValue& value) {
  if (const auto* text = node_as<TStringLiteral>(&literal)) {
    if (field_type != TExprType::ttString || op != TOperator::opEq) return Literal::kAny;
    value.is_text = true;
    value.text = text->Text();
    return Literal::kValue;
  }
  if (!is_number(field_type)) return Literal::kAny;
  double number = 0;
  if (const auto* whole = node_as<TIntegerLiteral>(&literal)) {
    // Beyond 2^53 the number would stand for several integers.
    const std::int64_t n = whole->AsInteger();
    if (n > (std::int64_t{1} << 53) || n < -(std::int64_t{1} << 53)) return Literal::kAny;
    number = static_cast<double>(n);
  } else if (const auto* real = node_as<TFloatLiteral>(&literal)) {
    number = real->AsFloat();
    if (!std::isfinite(number)) return Literal::kAny;
  } else {
    return Literal::kAny;
  }
  switch (op) {
    case TOperator::opEq:
      // A whole-number field reads whole numbers only (another program's
      // "1.4" reads as 1), and is compared with a fraction as a number.
      if (field_type == TExprType::ttInteger && number != std::trunc(number)) return Literal::kNothing;
      value.low = value.high = number;
      return Literal::kValue;
    case TOperator::opLT:
    case TOperator::opLTE:
      value.high = number;
      value.high_open = op == TOperator::opLT;
      return Literal::kValue;
    case TOperator::opGT:
    case TOperator::opGTE:
      value.low = number;
      value.low_open = op == TOperator::opGT;
      return Literal::kValue;
    default: return Literal::kAny;
  }
}

// Narrows the number range `range` to the values `other` also lets pass:
// each end the nearer one (of two at one value, the one that leaves it out).
void narrow_range(AnalizerHost::FieldValue& range, const AnalizerHost::FieldValue& other) {
  if (other.low > range.low || (other.low == range.low && other.low_open)) {
    range.low = other.low;
    range.low_open = other.low_open;
  }
  if (other.high < range.high || (other.high == range.high && other.high_open)) {
    range.high = other.high;
    range.high_open = other.high_open;
  }
}

void narrow_walk_range(const TExpression* node, const platform::TField* field, AnalizerHost::FieldValue& range) {
  if (const auto* terms = node_as<TBinaryOp>(node)) {
    if (terms->Op() != TOperator::opAnd) return;
    narrow_walk_range(terms->Left(), field, range);
    narrow_walk_range(terms->Right(), field, range);
    return;
  }
  const auto* comparison = node_as<TRelationalOp>(node);
  if (comparison == nullptr || !comparison->ComparesFieldWithLiteral()) return;
  const auto* read = node_as<TFieldExpr>(comparison->Left());
  if (read == nullptr || read->PlainField() != field) return;
  AnalizerHost::FieldValue value;
  switch (literal_value(*comparison->Right(), read->ExprType(), comparison->Op(), value)) {
    case Literal::kValue: narrow_range(range, value); break;
    case Literal::kNothing:
      // No value passes: an empty range.
      value.low = HUGE_VAL;
      value.high = -HUGE_VAL;
      narrow_range(range, value);
      break;
    case Literal::kAny: break;
  }
}

// The field of `node` when it is a field of `dataset` alone.
const platform::TField* field_of(const TExpression* node, const platform::TDataSet* dataset, TExprType& type) {
  const auto* field_node = node_as<TFieldExpr>(node);
  if (field_node == nullptr) return nullptr;
  const platform::TField* field = TExprBindings::source_of(field_node->Field());
  if (field == nullptr || &field->DataSet() != dataset) return nullptr;
  type = field_node->ExprType();
  return field;
}

// The field and the values of `field op literal` (either way round), as
// literal_value takes them.
Literal field_compared_with_literal(const TExpression& node, const platform::TDataSet* dataset,
                                    const platform::TField*& field, AnalizerHost::FieldValue& value) {
  const auto* comparison = node_as<TRelationalOp>(&node);
  if (comparison == nullptr) return Literal::kAny;
  TOperator op = comparison->Op();
  TExprType type = TExprType::ttBoolean;
  const TExpression* literal = comparison->Right();
  field = field_of(comparison->Left(), dataset, type);
  if (field == nullptr && node_as<TFieldExpr>(comparison->Left()) == nullptr) {
    field = field_of(comparison->Right(), dataset, type);
    literal = comparison->Left();
    op = mirrored(op);
  }
  if (field == nullptr || literal == nullptr) return Literal::kAny;
  return literal_value(*literal, type, op, value);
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
    if (const auto* op = node_as<TBinaryOp>(&node)) {
      const bool is_and = op->Op() == TOperator::opAnd;
      if (!is_and && op->Op() != TOperator::opOr) return nullptr;
      std::unique_ptr<Plan> left = plan(*op->Left());
      if (!left && !is_and) return nullptr;
      std::unique_ptr<Plan> right = plan(*op->Right());
      if (!left || !right) return is_and ? (left ? std::move(left) : std::move(right)) : nullptr;
      if (is_and && left->kind == Plan::Kind::kValue && right->kind == Plan::Kind::kValue &&
          left->field == right->field && !left->value.is_text && !right->value.is_text) {
        // BETWEEN, and any two bounds of one number: one range, each end
        // the nearer one (of two at one value, the one that leaves it out).
        narrow_range(left->value, right->value);
        return left;
      }
      auto both = std::make_unique<Plan>();
      both->kind = is_and ? Plan::Kind::kAnd : Plan::Kind::kOr;
      both->left = std::move(left);
      both->right = std::move(right);
      return both;
    }
    if (IsQuantified(node)) return values_plan(static_cast<const TQuantifiedCompare&>(node));
    auto comparison = std::make_unique<Plan>();
    switch (field_compared_with_literal(node, dataset, comparison->field, comparison->value)) {
      case Literal::kAny: return nullptr;
      case Literal::kNothing: comparison->kind = Plan::Kind::kNone; break;
      case Literal::kValue: break;
    }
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
      const Literal kind = literal_value(*values.Value(i), type, TOperator::opEq, value);
      if (kind == Literal::kAny) return nullptr;
      if (kind == Literal::kNothing) continue;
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

  // Appends the records of a plan to `found`, in any order and maybe twice;
  // false when the host finds more keys than `budget` allows after all.
  bool records(const Plan& plan, std::int64_t& budget, std::vector<int>& found) {
    switch (plan.kind) {
      case Plan::Kind::kNone: return true;
      case Plan::Kind::kAnd: return records(*plan.left, budget, found);
      case Plan::Kind::kOr: return records(*plan.left, budget, found) && records(*plan.right, budget, found);
      case Plan::Kind::kValue: return host.RecordsOfValue(dataset, *plan.field, plan.value, budget, found);
    }
    return false;
  }
};

}  // namespace

AnalizerHost::TWalkBounds walk_bounds(const TExpression* where, const platform::TField* field) {
  AnalizerHost::FieldValue range;
  if (where != nullptr) narrow_walk_range(where, field, range);
  return {range.low, range.high, range.low_open, range.high_open};
}

namespace {

// Two runs of ascending records merged into `out`, a record both hold
// once; the end of what was written.
int* merge_distinct(const int* a, const int* a_end, const int* b, const int* b_end, int* out) {
  while (a != a_end && b != b_end) {
    const int x = *a, y = *b;
    *out++ = x < y ? x : y;
    a += x <= y;
    b += y <= x;
  }
  out = std::copy(a, a_end, out);
  return std::copy(b, b_end, out);
}

}  // namespace

void ascending_distinct(std::vector<int>& records) {
  const std::size_t n = records.size();
  if (n < 2) return;
  // Keys of one value give their records ascending, and an OR appends the
  // records of each side: a few values' keys (ID < 3) or a short OR are a
  // few runs, merged in pairs.
  constexpr std::size_t kMergedRuns = 8;
  std::array<std::size_t, kMergedRuns + 1> starts{};
  std::size_t runs = 1;
  for (std::size_t i = 1; i < n && runs <= kMergedRuns; ++i) {
    if (records[i - 1] < records[i]) continue;
    if (runs < kMergedRuns) starts[runs] = i;
    ++runs;
  }
  if (runs == 1) return;
  if (runs <= kMergedRuns) {
    starts[runs] = n;
    const auto spare = std::make_unique_for_overwrite<int[]>(n);
    int* from = records.data();
    int* to = spare.get();
    while (runs > 1) {
      // Each merged pair's start is written over one already read.
      std::size_t merged = 0, written = 0;
      for (std::size_t k = 0; k < runs; k += 2) {
        const int* a = from + starts[k];
        const int* middle = from + starts[std::min(k + 1, runs)];
        const int* end = from + starts[std::min(k + 2, runs)];
        starts[merged++] = written;
        written =
            static_cast<std::size_t>(merge_distinct(a, middle, middle, end, to + written) - to);
      }
      starts[merged] = written;
      runs = merged;
      std::swap(from, to);
    }
    const std::size_t distinct = starts[1];
    if (from != records.data()) std::copy(from, from + distinct, records.data());
    records.resize(distinct);
    return;
  }
  int low = records.front(), high = low;
  for (const int r : records) {
    low = std::min(low, r);
    high = std::max(high, r);
  }
  // More runs: a set of bits over their span orders and merges them in one
  // pass, where it is not much longer than the records.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
  if (span / 64 > 4 * records.size()) {
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return;
  }
  std::vector<std::uint64_t> bits(span / 64 + 1);
  for (const int r : records) {
    const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(r) - low);
    bits[at / 64] |= std::uint64_t{1} << (at % 64);
  }
  records.clear();
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      records.push_back(low + static_cast<int>(w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
    }
  }
}

std::optional<std::vector<int>> where_candidates(const TExpression& where, AnalizerHost& host,
                                                 platform::TDataSet* dataset, bool filtered) {
  std::int64_t budget = host.BeginCandidates(dataset, filtered);
  if (budget <= 0) return std::nullopt;
  Candidates candidates{host, dataset};
  // The keys are counted before any is walked: a plan that would look at
  // more of them than the budget allows reads the table instead.
  const std::unique_ptr<Plan> plan = candidates.plan(where);
  if (!plan || !candidates.count(*plan, budget) || plan->keys > budget) return std::nullopt;
  // Counts across pages are estimates: the walk may look at some more.
  std::int64_t walk = 2 * budget;
  std::vector<int> found;
  if (!candidates.records(*plan, walk, found)) return std::nullopt;
  ascending_distinct(found);
  return found;
}

}  // namespace sql
