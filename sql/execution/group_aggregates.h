// The accumulators of a grouped SELECT: for every aggregate of the select
// columns (and of HAVING) and every group, the count of non-NULL arguments,
// their sum, sum of squares, minimum and maximum. The column expressions
// read an aggregate's value for the group being finished through
// TAggregateValueExpr (the compiler's __AGGREGATE(column, index)), so that a
// column is compiled once and evaluated once per group.
//
// Values: COUNT counts the non-NULL arguments (COUNT(*) every row); SUM of
// integers is an integer, of anything else a float; AVG and STDEV (the
// sample standard deviation) are floats; MIN and MAX keep the argument's
// type. An aggregate that saw no value gives 0 (NULL for MIN and MAX of a
// text). A DISTINCT aggregate takes each value once per group; it never
// removes rows from the other aggregates or groups.
//
// Main thread only; owned by the statement analyzer, it lives as long as
// the trees compiled against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/field.h"
#include "sql/execution/row_keys.h"
#include "sql/expression/qdexpr.h"
#include "sql/parse/qdbase.h"

namespace sql {

class TResultSet;

class GroupAggregates {
 public:
  // Registers aggregate `index` of select column `column`, whose argument is
  // in result column `argument` and of type `argument_type`. Returns its id.
  // Throws EQandorError when SUM, AVG or STDEV is given a text.
  int add(int column, int index, TAggregateKind kind, bool distinct, int argument, TExprType argument_type);
  // The id of aggregate `index` of `column`, or -1.
  int find(int column, int index) const;
  TExprType type(int id) const;

  // Accumulates every row into its group. `images` are the result rows,
  // `group_of` each row's group number (0-based, < groups), `group_keys`
  // the grouping columns (the DISTINCT sets are kept per group through them).
  void accumulate(const TResultSet& rows, const std::vector<std::string_view>& images,
                  const std::vector<std::int64_t>& group_of, std::int64_t groups,
                  const std::vector<RowKeyColumn>& group_keys);
  // Empty accumulators for `groups` groups (an aggregate over no rows).
  void reset(std::int64_t groups);

  // Accumulating while the rows are read, one row at a time: begin_rows
  // finds each argument's place in `rows` and starts with no groups,
  // add_group adds an empty group after the last, add_row adds a row's
  // values to `group` (a DISTINCT aggregate's values it has not seen in
  // that group yet). REQUIRES for add_row, add_values and
  // add_plain_values: begin_rows, and no reset since.
  // The result columns that hold the aggregates' arguments.
  std::vector<int> argument_columns() const;
  void begin_rows(const TResultSet& rows);
  void add_group();
  void add_row(std::int64_t group, std::string_view row);
  // The same from the arguments' values, one an aggregate in the order they
  // were added, as the row would hold them.
  void add_values(std::int64_t group, const SlotValue* values);
  // No aggregate is DISTINCT, nor other than COUNT, SUM or AVG of numbers,
  // or MIN or MAX of numbers: their steps call nothing.
  bool calls_nothing() const { return calling_ == 0; }
  // add_values in a loop that calls nothing, and so keeps none of its
  // caller's registers aside, row after row. REQUIRES: calls_nothing().
  void add_plain_values(std::int64_t group, const SlotValue* values);
  // add_values from a row's plain reads (RowFiller::plain_row): an
  // argument is `slot` of those reads, or, `constant`, `value` on every row.
  // plan_plain_reads takes one an aggregate, in their order, after share:
  // a read's value is the one RowFiller::read_value gives (SUM reads its
  // whole number or float, COUNT whether there is one). False (nothing
  // planned) where a DISTINCT aggregate, or one other than COUNT, SUM or
  // AVG of numbers, has a constant argument.
  struct PlainArgument {
    bool constant = false;
    std::uint32_t slot = 0;
    SlotValue value;
  };
  bool plan_plain_reads(const std::vector<PlainArgument>& arguments);
  // Some argument is no constant: add_plain_reads needs the reads.
  bool reads_fields() const { return !field_steps_.empty() || !calling_steps_.empty(); }
  // REQUIRES: plan_plain_reads, and `values` the reads (nullptr when
  // !reads_fields()); kCalling unless calls_nothing().
  template <bool kCalling>
  void add_plain_reads(std::int64_t group, const platform::TPlainValue* values) {
    Totals* t = totals_.data() + static_cast<std::size_t>(group) * per_group_;
    // A constant is added alike on every row: its count, its whole value
    // and its float (0 where the step leaves one alone).
    for (const ConstantStep& step : constant_steps_) {
      Totals& totals = t[step.index];
      ++totals.count;
      totals.integer_sum += step.whole;
      totals.sum += step.number;
    }
    for (const FieldStep& step : field_steps_) {
      const platform::TPlainValue& value = values[step.slot];
      if (!value.has) continue;
      take_number_step(step.step, t[step.index], value.whole, value.number);
    }
    if constexpr (kCalling) add_calling_reads(group, values);
  }
  // Aggregate `id` keeps no totals of its own and reads those of `same`,
  // an earlier one of the same kind and DISTINCT whose argument has the
  // same value in every row (the caller knows it: the same field or
  // literal). False (nothing done) when they differ in kind, DISTINCT or
  // argument type, or `same` reads another's. Cleared by begin_rows and
  // reset; to be asked before the first row is added.
  bool share(int id, int same);
  // The group the values are read for.
  void set_current(std::int64_t group) { current_ = static_cast<std::size_t>(group); }

  // The values of aggregate `id` for the current group.
  bool is_null(int id) const;
  double as_float(int id) const;
  std::int64_t as_integer(int id) const;
  std::string as_string(int id) const;

 private:
  struct Aggregate {
    int column, index;
    TAggregateKind kind;
    bool distinct;
    int argument;
    TExprType argument_type;
    // What a value not NULL does to its totals: COUNT counts it, SUM and
    // AVG of numbers add it up, MIN and MAX of numbers keep the least or
    // greatest (take_extreme), the others go through add_value.
    enum class Step {
      kCount,
      kSumInteger,
      kSumFloat,
      kMinInteger,
      kMaxInteger,
      kMinFloat,
      kMaxFloat,
      kOther
    } step;
    std::vector<std::string> text;  // per group: MIN and MAX of texts
    // DISTINCT, while reading: each group's values seen.
    GroupValueSet seen;
    // The aggregate whose totals this one reads (share), or -1.
    int same = -1;
  };
  // Per aggregate and group: the values counted, their sum (also of
  // integers: AVG and STDEV), the sum of their squares, an integer sum, the
  // MIN or MAX of numbers (in sum or integer_sum).
  struct Totals {
    std::int64_t count = 0;
    double sum = 0, squares = 0;
    std::int64_t integer_sum = 0;
  };
  // The aggregate whose totals `id` reads (itself, or the one it shares).
  std::size_t read_id(int id) const {
    const Aggregate& a = aggregates_[static_cast<std::size_t>(id)];
    return static_cast<std::size_t>(a.same < 0 ? id : a.same);
  }
  const Aggregate& read(int id) const { return aggregates_[read_id(id)]; }
  // The totals of the current group for `id`.
  const Totals& current_totals(int id) const { return totals_[current_ * per_group_ + read_id(id)]; }
  // MIN (`least`) or MAX of numbers: the first value counted, then any
  // less or greater than the one kept (a NaN first stays, a NaN later is
  // never kept).
  template <class Number>
  static void take_extreme(bool least, std::int64_t& count, Number& kept, Number value) {
    const bool first = count++ == 0;
    if (first || (least ? value < kept : value > kept)) kept = value;
  }
  // A value not NULL (`whole` the integers', `number` the floats') counted
  // and summed or kept by one of the steps that call nothing; an aggregate
  // whose step is kOther is left to add_value.
  static void take_number_step(Aggregate::Step step, Totals& t, std::int64_t whole, double number) {
    switch (step) {
      case Aggregate::Step::kCount:
        ++t.count;
        break;
      case Aggregate::Step::kSumInteger:
        ++t.count;
        t.integer_sum += whole;
        t.sum += static_cast<double>(whole);
        break;
      case Aggregate::Step::kSumFloat:
        ++t.count;
        t.sum += number;
        break;
      case Aggregate::Step::kMinInteger:
        take_extreme(true, t.count, t.integer_sum, whole);
        break;
      case Aggregate::Step::kMaxInteger:
        take_extreme(false, t.count, t.integer_sum, whole);
        break;
      case Aggregate::Step::kMinFloat:
        take_extreme(true, t.count, t.sum, number);
        break;
      case Aggregate::Step::kMaxFloat:
        take_extreme(false, t.count, t.sum, number);
        break;
      case Aggregate::Step::kOther:
        break;  // add_value's, which the caller calls
    }
  }
  // A value not NULL, into `t`, aggregate `a`'s totals of group `g`.
  static void add_value(Aggregate& a, Totals& t, std::size_t g, const SlotValue& value);

  std::vector<Aggregate> aggregates_;
  // Every group's totals, group after group, the aggregates' in their order
  // within a group: one array for all (a group of a statement without GROUP
  // BY is one allocation, not one an aggregate).
  BlockVector<Totals> totals_;
  // aggregates_.size(), kept: a row's steps would otherwise divide by the
  // size of an aggregate to learn it.
  std::size_t per_group_ = 0;
  // The aggregates that are DISTINCT or whose step is kOther.
  std::size_t calling_ = 0;
  // Of begin_rows: a step an aggregate that keeps totals of its own (share
  // takes out the one that reads another's, so that a row's steps never
  // look at it), with its place among the aggregates, the values and the
  // totals, and its argument's slot in a row.
  struct RowStep {
    std::uint32_t index;
    std::uint32_t slot;
    Aggregate::Step step;
  };
  std::vector<RowStep> row_steps_;
  // Of plan_plain_reads: the steps of constant arguments not NULL, and of
  // the others, with the place of each value in the reads.
  struct ConstantStep {
    std::uint32_t index;
    std::int64_t whole;
    double number;
  };
  struct FieldStep {
    std::uint32_t index;
    std::uint32_t slot;
    Aggregate::Step step;
  };
  std::vector<ConstantStep> constant_steps_;
  std::vector<FieldStep> field_steps_;
  // The steps of plan_plain_reads that are DISTINCT or call add_value:
  // each an aggregate and the place of its value in the reads.
  struct CallingStep {
    std::uint32_t index;
    std::uint32_t slot;
  };
  std::vector<CallingStep> calling_steps_;
  // add_plain_reads' calling steps. Out of line: the steps that call
  // nothing keep their registers.
  [[gnu::noinline]] void add_calling_reads(std::int64_t group, const platform::TPlainValue* values);
  std::size_t current_ = 0;
};

class TAggregateValueExpr final : public TExpression {
 public:
  TAggregateValueExpr(const GroupAggregates& values, int id) : values_(values), id_(id) {}
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  TExprType ExprType() const override { return values_.type(id_); }
  bool IsNull() const override { return values_.is_null(id_); }
  std::string MaxString() const override { return {}; }

 private:
  const GroupAggregates& values_;
  int id_;
};

}  // namespace sql
