/*
 * Adds up the aggregates of a grouped query and hands the results to expressions. Rows arrive in
 * one of two ways: accumulate takes all of them with their group numbers known, or begin_rows and
 * add_group prepare for values added row by row. Both fill one array of totals, where aggregate i
 * of group g sits at g * per_group_ + i, while the MIN and MAX of texts are kept beside it in each
 * aggregate. After set_current picks a group, the reading methods work out the result from its
 * totals, following a share to the aggregate that holds them.
 */
#include "sql/execution/group_aggregates.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sql/base/qd_errors.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"

namespace sql {

namespace {

constexpr std::size_t kFewAggregates = 4;

bool is_min_max(TAggregateKind kind) { return kind == TAggregateKind::akMIN || kind == TAggregateKind::akMAX; }

}  // namespace

// Settles the step once from kind and argument type, so that no row has to work it out again.
// STDEV, booleans under anything but COUNT, and MIN or MAX of texts stay kOther. The id returned
// is the position in aggregates_. Since per_group_ is the stride of totals_, aggregates have to be
// registered before the totals are laid out.
int GroupAggregates::add(int column, int index, TAggregateKind kind, bool distinct, int argument,
                         TExprType argument_type) {
  if (argument_type == TExprType::ttString && !is_min_max(kind) && kind != TAggregateKind::akCOUNT) {
    throw EQandorError("SUM, AVG and STDEV need a numeric argument");
  }
  Aggregate::Step step = Aggregate::Step::kOther;
  const bool sums = kind == TAggregateKind::akSUM || kind == TAggregateKind::akAVG;
  if (kind == TAggregateKind::akCOUNT) {
    step = Aggregate::Step::kCount;
  } else if (sums && argument_type == TExprType::ttInteger) {
    step = Aggregate::Step::kSumInteger;
  } else if (sums && argument_type == TExprType::ttFloat) {
    step = Aggregate::Step::kSumFloat;
  } else if (is_min_max(kind) && argument_type == TExprType::ttInteger) {
    step =
        kind == TAggregateKind::akMIN ? Aggregate::Step::kMinInteger : Aggregate::Step::kMaxInteger;
  } else if (is_min_max(kind) && argument_type == TExprType::ttFloat) {
    step = kind == TAggregateKind::akMIN ? Aggregate::Step::kMinFloat : Aggregate::Step::kMaxFloat;
  }
  // A COUNT DISTINCT has the step kCount but is included here as well, because its values must
  // pass through the set of those seen.
  if (distinct || step == Aggregate::Step::kOther) ++calling_;
  // A statement has a few aggregates: room for them at once, not a new
  // array (and a move of the ones before) at each.
  if (aggregates_.empty()) aggregates_.reserve(kFewAggregates);
  Aggregate a{column, index, kind, distinct, argument, argument_type, step, {}, {}};
  aggregates_.push_back(std::move(a));
  per_group_ = aggregates_.size();
  return static_cast<int>(per_group_) - 1;
}

int GroupAggregates::find(int column, int index) const {
  for (std::size_t i = 0; i < aggregates_.size(); ++i) {
    if (aggregates_[i].column == column && aggregates_[i].index == index) return static_cast<int>(i);
  }
  return -1;
}

// A boolean never comes out as the type of a result: add_value keeps it as 0 or 1, so its SUM, MIN
// and MAX are integers.
TExprType GroupAggregates::type(int id) const {
  const Aggregate& a = aggregates_[static_cast<std::size_t>(id)];
  switch (a.kind) {
    case TAggregateKind::akCOUNT: return TExprType::ttInteger;
    case TAggregateKind::akAVG:
    case TAggregateKind::akSTDEV: return TExprType::ttFloat;
    case TAggregateKind::akSUM:
      return a.argument_type == TExprType::ttFloat ? TExprType::ttFloat : TExprType::ttInteger;
    case TAggregateKind::akMIN:
    case TAggregateKind::akMAX:
      return a.argument_type == TExprType::ttBoolean ? TExprType::ttInteger : a.argument_type;
  }
  return TExprType::ttFloat;
}

// Also drops the DISTINCT sets and every share, so a share has to be asked for again afterwards.
void GroupAggregates::reset(std::int64_t groups) {
  const auto n = static_cast<std::size_t>(groups);
  totals_.assign(n * per_group_, Totals{});
  for (Aggregate& a : aggregates_) {
    if (is_min_max(a.kind) && a.argument_type == TExprType::ttString) a.text.assign(n, std::string());
    a.seen.reset(a.argument_type);
    a.same = -1;
  }
  current_ = 0;
}

bool GroupAggregates::share(int id, int same) {
  Aggregate& a = aggregates_[static_cast<std::size_t>(id)];
  const Aggregate& b = aggregates_[static_cast<std::size_t>(same)];
  // The target must be earlier and keep its own totals because read_id follows a single hop. If 1
  // reads 0, then 2 may share 0 but not 1.
  if (same >= id || b.same >= 0 || a.kind != b.kind || a.distinct != b.distinct ||
      a.argument_type != b.argument_type) {
    return false;
  }
  a.same = same;
  // Without its step the aggregate gets no more values from the loops over row_steps_; add_values
  // walks all aggregates and tests `same` itself.
  std::erase_if(row_steps_, [id](const RowStep& step) { return step.index == static_cast<std::uint32_t>(id); });
  return true;
}

std::vector<int> GroupAggregates::argument_columns() const {
  std::vector<int> columns;
  columns.reserve(aggregates_.size());
  for (const Aggregate& a : aggregates_) columns.push_back(a.argument);
  return columns;
}

// Rebuilds the steps for every aggregate, matching the shares that reset has just cleared. Each
// argument's slot is looked up here once, not per row.
void GroupAggregates::begin_rows(const TResultSet& rows) {
  reset(0);
  row_steps_.clear();
  row_steps_.reserve(per_group_);
  for (std::size_t i = 0; i < per_group_; ++i) {
    const Aggregate& a = aggregates_[i];
    row_steps_.push_back({static_cast<std::uint32_t>(i), row_key_column(rows, a.argument).slot, a.step});
  }
}

// Totals and texts grow together, since add_value indexes both by group. With 3 aggregates and 2
// groups, 6 totals become 9.
void GroupAggregates::add_group() {
  totals_.resize(totals_.size() + per_group_);
  for (Aggregate& a : aggregates_) {
    if (is_min_max(a.kind) && a.argument_type == TExprType::ttString) a.text.emplace_back();
  }
}

void GroupAggregates::add_row(std::int64_t group, std::string_view row) {
  const auto g = static_cast<std::size_t>(group);
  Totals* t = totals_.data() + g * per_group_;
  for (const RowStep& step : row_steps_) {
    Aggregate& a = aggregates_[step.index];
    // NULL is left out before the count is touched, which is why COUNT of a column passes over it
    // and AVG does not divide by it.
    if (row_image::is_null(row, step.slot)) continue;
    const SlotValue value = slot_value(row, step.slot, a.argument_type);
    if (a.distinct && !a.seen.insert(group, value)) continue;
    add_value(a, t[step.index], g, value);
  }
}

void GroupAggregates::add_plain_values(std::int64_t group, const SlotValue* values) {
  Totals* t = totals_.data() + static_cast<std::size_t>(group) * per_group_;
  // The values are found by step.index and not by position in the loop, because share may have
  // taken steps out.
  for (const RowStep& step : row_steps_) {
    const SlotValue& value = values[step.index];
    // No kOther here: calls_nothing().
    if (!value.null) take_number_step(step.step, t[step.index], value.integer, value.number);
  }
}

// Sorts the remaining row steps into three lists: constants, numbers read from a slot, and those
// that need a set or add_value. Shared aggregates have no row step and so get no entry.
bool GroupAggregates::plan_plain_reads(const std::vector<PlainArgument>& arguments) {
  constant_steps_.clear();
  field_steps_.clear();
  calling_steps_.clear();
  for (const RowStep& row_step : row_steps_) {
    const Aggregate& a = aggregates_[row_step.index];
    const PlainArgument& argument = arguments[row_step.index];
    // A constant is added alike on every row (constant_steps_): COUNT, SUM
    // and AVG take it so, the others are left to the values.
    const bool adds_alike = a.step == Aggregate::Step::kCount ||
                            a.step == Aggregate::Step::kSumInteger ||
                            a.step == Aggregate::Step::kSumFloat;
    // Repeating a constant would have to count once for DISTINCT and not be summed for MIN or MAX,
    // which a constant step cannot express. The lists are emptied so that no half-made plan
    // remains.
    if (argument.constant && (a.distinct || !adds_alike)) {
      constant_steps_.clear();
      field_steps_.clear();
      calling_steps_.clear();
      return false;
    }
    if (a.distinct || a.step == Aggregate::Step::kOther) {
      calling_steps_.push_back({row_step.index, argument.slot});
      continue;
    }
    if (!argument.constant) {
      field_steps_.push_back({row_step.index, argument.slot, a.step});
      continue;
    }
    // A constant NULL gets no step at all, so its count stays 0 as it would row by row.
    if (argument.value.null) continue;
    // Both amounts start at 0, so COUNT raises just the count. For SUM or AVG of the integer 2
    // they are 2 and 2.0: three rows give count 3, integer_sum 6 and sum 6.0, from which AVG reads
    // 2.
    ConstantStep step{row_step.index, 0, 0.0};
    if (a.step == Aggregate::Step::kSumInteger) {
      step.whole = argument.value.integer;
      step.number = static_cast<double>(argument.value.integer);
    } else if (a.step == Aggregate::Step::kSumFloat) {
      step.number = argument.value.number;
    }
    constant_steps_.push_back(step);
  }
  return true;
}

// step.slot finds the value among the reads and step.index finds the aggregate, so several
// aggregates can take the same read.
void GroupAggregates::add_calling_reads(std::int64_t group, const platform::TPlainValue* values) {
  const auto g = static_cast<std::size_t>(group);
  Totals* t = totals_.data() + g * per_group_;
  for (const CallingStep& step : calling_steps_) {
    const platform::TPlainValue& plain = values[step.slot];
    if (!plain.has) continue;
    // The value RowFiller::read_value gives of the read.
    SlotValue value;
    value.null = false;
    value.text = plain.text;
    value.number = plain.number;
    value.integer = plain.whole;
    Aggregate& a = aggregates_[step.index];
    if (a.distinct && !a.seen.insert(group, value)) continue;
    add_value(a, t[step.index], g, value);
  }
}

void GroupAggregates::add_values(std::int64_t group, const SlotValue* values) {
  const auto g = static_cast<std::size_t>(group);
  const std::size_t n = per_group_;
  Totals* t = totals_.data() + g * n;
  Aggregate* a = aggregates_.data();
  for (std::size_t i = 0; i < n; ++i, ++a) {
    const SlotValue& value = values[i];
    // This loop passes every aggregate, so those that read another's totals are skipped here.
    if (value.null || a->same >= 0) continue;
    if (a->distinct) {
      if (a->seen.insert(group, value)) add_value(*a, t[i], g, value);
      continue;
    }
    // The usual steps here, as add_value takes them.
    if (a->step == Aggregate::Step::kOther) {
      add_value(*a, t[i], g, value);
    } else {
      take_number_step(a->step, t[i], value.integer, value.number);
    }
  }
}

// Takes a value already known to be not NULL and, for DISTINCT, new to its group. `g` serves the
// texts alone, as `t` is already the group's.
void GroupAggregates::add_value(Aggregate& a, Totals& t, std::size_t g, const SlotValue& value) {
  const bool first = t.count++ == 0;
  if (a.kind == TAggregateKind::akCOUNT) return;
  switch (a.argument_type) {
    case TExprType::ttString: {
      const std::string_view text = value.text;
      // The first value is stored whatever it is; compared with the initial empty string, no text
      // would ever be less and MIN would stay empty.
      if (first || (a.kind == TAggregateKind::akMIN ? text < a.text[g] : text > a.text[g])) a.text[g] = text;
      return;
    }
    case TExprType::ttFloat: {
      const double number = value.number;
      if (is_min_max(a.kind)) {
        // MIN and MAX use `sum` as the value kept. For MIN over 5, 3, 8 it holds 5, 3, 3; without
        // `first` the initial 0 would win.
        if (first || (a.kind == TAggregateKind::akMIN ? number < t.sum : number > t.sum)) t.sum = number;
        return;
      }
      t.sum += number;
      if (a.kind == TAggregateKind::akSTDEV) t.squares += number * number;
      return;
    }
    case TExprType::ttInteger:
    case TExprType::ttBoolean: {
      const std::int64_t number =
          a.argument_type == TExprType::ttInteger ? value.integer : (value.boolean ? 1 : 0);
      if (is_min_max(a.kind)) {
        if (first || (a.kind == TAggregateKind::akMIN ? number < t.integer_sum : number > t.integer_sum)) {
          t.integer_sum = number;
        }
        return;
      }
      // Kept twice: SUM reads the whole number without going through a double, while AVG and STDEV
      // divide the float.
      t.integer_sum += number;
      t.sum += static_cast<double>(number);
      if (a.kind == TAggregateKind::akSTDEV) t.squares += static_cast<double>(number) * static_cast<double>(number);
      return;
    }
  }
}

void GroupAggregates::accumulate(const TResultSet& rows, const std::vector<std::string_view>& images,
                                 const std::vector<std::int64_t>& group_of, std::int64_t groups,
                                 const std::vector<RowKeyColumn>& group_keys) {
  reset(groups);
  // Plain aggregates are added up in one pass over the rows (the rows are
  // read once, not once an aggregate); a DISTINCT one in a pass of its own.
  const std::size_t n = per_group_;
  // The two lists run in parallel: an aggregate's number and its argument's slot, looked up before
  // the rows are walked.
  std::vector<std::size_t> plain;
  std::vector<std::uint32_t> plain_slots;
  for (std::size_t i = 0; i < n; ++i) {
    Aggregate& a = aggregates_[i];
    const RowKeyColumn argument = row_key_column(rows, a.argument);
    if (!a.distinct) {
      plain.push_back(i);
      plain_slots.push_back(argument.slot);
      continue;
    }
    // A DISTINCT aggregate's values are kept once per group: the set is
    // keyed by the grouping columns and the argument.
    std::vector<RowKeyColumn> keys = group_keys;
    keys.push_back(argument);
    RowKeySet seen(std::move(keys), images.size());
    for (std::size_t r = 0; r < images.size(); ++r) {
      const std::string_view row = images[r];
      if (row_image::is_null(row, argument.slot)) continue;
      // The set answers with the row that first brought the key. For (A,5), (A,5), (B,5) it gives
      // 0, 0, 2: row 1 gets a number not its own and is skipped, row 2 counts in its own group.
      if (seen.find_or_add(row, static_cast<std::int64_t>(r)) != static_cast<std::int64_t>(r)) continue;
      const auto g = static_cast<std::size_t>(group_of[r]);
      add_value(a, totals_[g * n + i], g, slot_value(row, argument.slot, a.argument_type));
    }
  }
  if (plain.empty()) return;
  for (std::size_t r = 0; r < images.size(); ++r) {
    const std::string_view row = images[r];
    const auto g = static_cast<std::size_t>(group_of[r]);
    Totals* t = totals_.data() + g * n;
    // `k` counts plain aggregates only, so the totals are reached through plain[k]. With the
    // second of three DISTINCT, plain is 0, 2 and k = 1 leads to t[2].
    for (std::size_t k = 0; k < plain.size(); ++k) {
      if (!row_image::is_null(row, plain_slots[k])) {
        Aggregate& a = aggregates_[plain[k]];
        add_value(a, t[plain[k]], g, slot_value(row, plain_slots[k], a.argument_type));
      }
    }
  }
}

bool GroupAggregates::is_null(int id) const {
  const Aggregate& a = read(id);
  return a.argument_type == TExprType::ttString && is_min_max(a.kind) && current_totals(id).count == 0;
}

double GroupAggregates::as_float(int id) const {
  const Aggregate& a = read(id);
  const Totals& t = current_totals(id);
  const std::int64_t n = t.count;
  switch (a.kind) {
    case TAggregateKind::akCOUNT: return static_cast<double>(n);
    case TAggregateKind::akAVG: return n < 1 ? 0.0 : t.sum / static_cast<double>(n);
    case TAggregateKind::akSTDEV: {
      // The sample formula divides by n - 1, which a single value would make 0.
      if (n < 2) return 0.0;
      const double s = t.sum;
      // The squared deviations from the running sums: 2, 4, 6 give 56 - 144 / 3 = 8, then 8 / 2 =
      // 4 and a result of 2. Rounding can push nearly equal values just below 0, where the square
      // root would be NaN, hence the max.
      const double g = std::max(0.0, t.squares - s * s / static_cast<double>(n));
      return std::sqrt(g / static_cast<double>(n - 1));
    }
    case TAggregateKind::akSUM:
    case TAggregateKind::akMIN:
    case TAggregateKind::akMAX:
      if (n == 0) return 0.0;
      return a.argument_type == TExprType::ttFloat ? t.sum : static_cast<double>(t.integer_sum);
  }
  return 0.0;
}

std::int64_t GroupAggregates::as_integer(int id) const {
  const Aggregate& a = read(id);
  const Totals& t = current_totals(id);
  if (a.kind == TAggregateKind::akCOUNT) return t.count;
  if (t.count == 0) return 0;
  // llround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  if (a.argument_type == TExprType::ttFloat) return static_cast<std::int64_t>(std::llround(as_float(id)));
  return t.integer_sum;
}

std::string GroupAggregates::as_string(int id) const {
  const Aggregate& a = read(id);
  // Only MIN and MAX of texts fill `text`; for the others it is empty and must not be indexed.
  return a.text.empty() ? std::string() : a.text[current_];
}

std::string TAggregateValueExpr::AsString() const {
  switch (ExprType()) {
    case TExprType::ttString: return values_.as_string(id_);
    case TExprType::ttInteger: return std::to_string(values_.as_integer(id_));
    // Left for floats, since type() gives no boolean. Integers are printed above without passing
    // through a double, which would lose digits beyond 2^53.
    default: return TExpression::AsString();
  }
}

double TAggregateValueExpr::AsFloat() const { return values_.as_float(id_); }

std::int64_t TAggregateValueExpr::AsInteger() const {
  // AVG and STDEV are floats even over integers and must be rounded from as_float, because
  // as_integer gives the integer sum there. AVG of 1 and 2 is 1.5 and reads as 2, not 3.
  if (ExprType() == TExprType::ttFloat) return static_cast<std::int64_t>(std::llround(values_.as_float(id_)));
  return values_.as_integer(id_);
}

}  // namespace sql
