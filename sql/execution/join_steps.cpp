/*
 * Finds the rows of a join's later table that go with the current earlier row without testing the
 * condition on each pair. find_key takes the condition apart into equalities, which form a hash
 * key, and comparisons, which become bounds; prepare then scans the table once, keeping its
 * records or bookmarks, its bound values and chains of rows with equal keys. For an earlier row,
 * first_match looks its key up, and bound_values with mark_passing narrow the rows by the bounds.
 * The order matters: find_key, then prepare, then set_row_terms and the lookups, since prepare
 * clears what the later calls fill. Both sides of a key are read through shared scratch buffers,
 * so one key is used up before the next is read.
 */
#include "sql/execution/join_steps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "sql/binding/expr_adapters.h"
#include "sql/execution/join_where.h"
#include "sql/execution/row_keys.h"
#include "sql/expression/qexpr_nodes.h"

namespace sql {

namespace {

// The terms of the top-level OR chain of `node`.
void or_terms(const TExpression* node, std::vector<const TExpression*>& terms) {
  // (a OR b) OR c gives a, b, c in that order. A root that is no OR comes out as a single term, so
  // find_bounds takes only more than one term for an OR.
  if (const auto* op = node_as<TBinaryOp>(node); op != nullptr && op->Op() == TOperator::opOr) {
    or_terms(op->Left(), terms);
    or_terms(op->Right(), terms);
    return;
  }
  terms.push_back(node);
}

// -0 and 0 are one key.
double number_key(double value) { return value + 0.0; }

// The records' block of a step gone, emptied, for the next step of the
// thread to keep its records in: a statement run again keeps them without
// growing a block record by record (each growth copies every record kept
// so far). Blocks beyond kSpareRecordBytes are freed.
constexpr std::size_t kSpareRecordBytes = std::size_t{4} << 20;
struct SpareRecords {
  std::vector<std::uint8_t> block;
  ~SpareRecords();
};
// Set when the thread's spare block is gone: a step that outlives it
// frees its own.
thread_local bool spare_records_gone = false;
thread_local SpareRecords spare_records;
// The flag is a plain bool with no destructor of its own, so a step destroyed late in the thread's
// life can still read it after the block is gone.
SpareRecords::~SpareRecords() { spare_records_gone = true; }

// From here on a double skips integers, and equal doubles need not be equal
// integers.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

bool is_number(TExprType type) { return type == TExprType::ttInteger || type == TExprType::ttFloat; }

// The source fields an equality of two plain fields compares, or false.
bool equality_fields(const TExpression* term, const platform::TField*& a, const platform::TField*& b) {
  const auto* eq = node_as<TRelationalOp>(term);
  if (eq == nullptr || eq->Op() != TOperator::opEq) return false;
  const auto* left = node_as<TFieldExpr>(eq->Left());
  const auto* right = node_as<TFieldExpr>(eq->Right());
  if (left == nullptr || right == nullptr) return false;
  a = TExprBindings::source_of(left->Field());
  b = TExprBindings::source_of(right->Field());
  // A field compared with itself is refused, as it joins nothing. a and b may have been written
  // even where the answer is false, so they mean something only after true.
  return a != nullptr && b != nullptr && a != b;
}

// The probe tables look at the low bits of a hash, and those of a small whole number's double are
// all zero: 1.0 and 2.0 differ only in their top bits and would both start at slot 0. The shifts
// bring the high bits down. As the bits are hashed, keys must have gone through number_key first,
// or 0 and -0 would part.
std::uint64_t mix(double key) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &key, sizeof bits);
  bits ^= bits >> 33;
  bits *= 0xff51afd7ed558ccdULL;
  bits ^= bits >> 33;
  return bits;
}

// Folds each number of a key of numbers into its hash.
constexpr std::uint64_t kNumbersMix = 0x9E3779B97F4A7C15ULL;

}  // namespace

// A step without a condition joins every pair of rows. The expression reads the tables' current
// rows, so both must be in place before the call.
bool JoinStep::check_condition() const {
  if (!condition_ || condition_->Expression() == nullptr) return true;
  return condition_->Expression()->AsBoolean();
}

// The bounds are looked for first and stay in use where no key is found: false says only that
// there is no key, not that nothing narrows the rows.
bool JoinStep::find_key(const std::vector<platform::TDataSet*>& earlier) {
  if (!condition_ || condition_->Expression() == nullptr) return false;
  find_bounds(condition_->Expression(), earlier);
  const bool keyed = find_key_in(condition_->Expression(), earlier);
  std::vector<const TExpression*> terms;
  and_terms(condition_->Expression(), terms);
  const bool parts_exact =
      std::all_of(key_parts_.begin(), key_parts_.end(), [](const KeyPart& part) { return part.exact; });
  // A term gives at most one key part, so equal counts mean that every term is in the key. x = y
  // AND u = v has two terms and two parts; with AND s < t added there are three terms, and the key
  // alone no longer settles the condition. find_key_in resets this flag, so it is set after that
  // call.
  key_is_condition_ = keyed && terms.size() == key_parts_.size() && parts_exact;
  // Each term is a part of the key (an equality) or a bound (any other
  // comparison), never both: where every one is exact, the rows that pass
  // the bounds (of the key's matches, with a key) are the rows the
  // condition passes. An OR's were settled by find_bounds.
  if (!bounds_any_) {
    // x = y AND s < t has two terms, one part and one bound, and is decided. A term that is
    // neither makes the counts differ, and the condition is still evaluated.
    bounds_decide_ = parts_exact && and_bounds_exact_ && terms.size() == key_parts_.size() + bounds_.size();
  }
  return keyed;
}

// Takes a term as a bound if it compares a number field of this step's table with a number field
// of an earlier one. The bound is turned so that the later field stands on the left: earlier <=
// later becomes later >= earlier, with passes 0b110. An equality is taken only where the caller
// asks, for the terms of an OR; in an AND it belongs to the key. bound and exact are written only
// when the answer is true.
bool JoinStep::as_bound(const TExpression* term, const std::vector<platform::TDataSet*>& earlier, bool equality,
                        Bound& bound, bool& exact) const {
  const auto* op = node_as<TRelationalOp>(term);
  if (op == nullptr) return false;
  TOperator relation = op->Op();
  if (relation != TOperator::opLT && relation != TOperator::opLTE && relation != TOperator::opGT &&
      relation != TOperator::opGTE && relation != TOperator::opNEQ && (!equality || relation != TOperator::opEq)) {
    return false;
  }
  const TExpression* later = op->Left();
  const TExpression* other = op->Right();
  // Also swapped when neither side is a field of this table; the test below then refuses the term.
  // = and <> read the same both ways and keep their operator.
  if (field_dataset(later) != dataset_) {
    std::swap(later, other);
    // earlier op later is later op' earlier.
    switch (relation) {
      case TOperator::opLT: relation = TOperator::opGT; break;
      case TOperator::opLTE: relation = TOperator::opGTE; break;
      case TOperator::opGT: relation = TOperator::opLT; break;
      case TOperator::opGTE: relation = TOperator::opLTE; break;
      default: break;
    }
  }
  platform::TDataSet* source = field_dataset(other);
  if (field_dataset(later) != dataset_ || source == nullptr || source == dataset_ ||
      std::find(earlier.begin(), earlier.end(), source) == earlier.end() || !is_number(later->ExprType()) ||
      !is_number(other->ExprType())) {
    return false;
  }
  // Bit 0 lets a later value less than the earlier one pass, bit 1 an equal one and bit 2 a
  // greater one, so <= is 0b011 and <> is less or greater.
  std::uint8_t passes = 0b101;  // <>
  switch (relation) {
    case TOperator::opLT: passes = 0b001; break;
    case TOperator::opLTE: passes = 0b011; break;
    case TOperator::opGT: passes = 0b100; break;
    case TOperator::opGTE: passes = 0b110; break;
    case TOperator::opEq: passes = 0b010; break;
    default: break;
  }
  bound = {later, other, passes};
  // The comparison reads both in their common type: whole numbers as
  // whole numbers, anything with a decimal as doubles; the values kept are
  // doubles of the same reads.
  const auto own_number = [](const TExpression* node) {
    const platform::TField* field = TExprBindings::source_of(static_cast<const TFieldExpr*>(node)->Field());
    return field != nullptr && platform::IsNumberFieldType(field->DataType());
  };
  exact = own_number(later) && own_number(other);
  return true;
}

// Reads the condition either as an OR made up wholly of bounds, where a row passes if it meets any
// of them (bounds_any_), or as an AND, where it must meet all the bounds found.
void JoinStep::find_bounds(const TExpression* root, const std::vector<platform::TDataSet*>& earlier) {
  bounds_.clear();
  bounds_any_ = false;
  bounds_decide_ = false;
  std::vector<const TExpression*> terms;
  or_terms(root, terms);
  if (terms.size() > 1) {
    // Each term must narrow, or the OR narrows nothing.
    bool exact = true;
    for (const TExpression* term : terms) {
      Bound bound{};
      bool term_exact = false;
      if (!as_bound(term, earlier, true, bound, term_exact)) {
        // One term that is no bound spoils the whole OR: a row that fails all the others may still
        // pass by that one. What was gathered is dropped and the condition is read as an AND
        // instead.
        bounds_.clear();
        break;
      }
      exact = exact && term_exact;
      bounds_.push_back(bound);
    }
    if (!bounds_.empty()) {
      bounds_any_ = true;
      bounds_decide_ = exact;
      return;
    }
  }
  terms.clear();
  and_terms(root, terms);
  and_bounds_exact_ = true;
  for (const TExpression* term : terms) {
    Bound bound{};
    bool exact = false;
    // In an AND a term that is no bound can be passed over: the bounds found still rule rows out,
    // and find_key sees from the counts that they do not decide the condition alone.
    if (!as_bound(term, earlier, false, bound, exact)) continue;
    bounds_.push_back(bound);
    and_bounds_exact_ = and_bounds_exact_ && exact;
  }
}

// Reads the current earlier row's side of each bound and has three answers. True: the bounds can
// be used. False with none set: no row can join. False with none clear: a value is too large to
// compare exactly as a double, so the bounds say nothing about this row. At least one bound is
// needed, as an empty list would be answered as none.
bool JoinStep::bound_values(std::vector<double>& values, bool& none) const {
  values.resize(bounds_.size());
  passes_now_.resize(bounds_.size());
  none = false;
  bool any = false;
  for (std::size_t b = 0; b < bounds_.size(); ++b) {
    passes_now_[b] = bounds_[b].passes;
    if (!bounds_[b].earlier->ReadFloat(values[b])) {
      // NULL compares as nothing: no row passes this bound.
      if (bounds_any_) {
        // In an OR a NULL takes out only its own term: passes 0 lets no row through here, while
        // the other terms may still pass some.
        passes_now_[b] = 0;
        values[b] = 0;
        continue;
      }
      none = true;
      return false;
    }
    // Written as a negated comparison so that infinities are refused along with numbers of 2^53
    // and beyond; a NaN goes on, as mark_bound has a rule for it.
    if (!(std::fabs(values[b]) < kExactIntegers) && !std::isnan(values[b])) return false;
    any = true;
  }
  // Reached in an OR whose earlier values were all NULL.
  if (!any) {
    none = true;
    return false;
  }
  return true;
}

// Makes for each bound a list of the rows in order of value, so that a comparison becomes a run of
// that list. bound_rows_ holds the values row by row: with two bounds, bound 1 of row 3 is at 3 *
// 2 + 1 = 7. NULL rows are left out, since they pass nothing.
void JoinStep::sort_bounds() {
  const std::size_t width = bounds_.size();
  sorted_bounds_.assign(width, SortedBound{});
  for (std::size_t b = 0; b < width; ++b) {
    SortedBound& sorted = sorted_bounds_[b];
    const auto value = [&](std::uint32_t row) { return bound_rows_[row * width + b]; };
    for (std::uint32_t row = 0; row < rows_; ++row) {
      if (bound_nulls_[row * width + b] != 0) continue;
      (std::isnan(value(row)) ? sorted.nans : sorted.rows).push_back(row);
    }
    // The NaNs have to be out of the list by now: a comparison with a NaN is false both ways,
    // which breaks the ordering std::sort requires.
    std::sort(sorted.rows.begin(), sorted.rows.end(),
              [&](std::uint32_t x, std::uint32_t y) { return value(x) < value(y); });
    // The values are copied in sorted order beside the rows, so that the binary searches of
    // mark_bound run over plain doubles.
    sorted.values.reserve(sorted.rows.size());
    for (const std::uint32_t row : sorted.rows) sorted.values.push_back(value(row));
  }
}

// Sets a bit in passing_ for each row that passes the bounds for the current earlier row, from
// passes_now_ and earlier_values_, which must already hold that row's values. Sorting pays only
// over many calls, so the first ones return false, leaving passing_ untouched, until
// kSortAfterCalls is reached.
bool JoinStep::mark_passing() {
  if (sorted_bounds_.empty()) {
    if (++narrowed_calls_ < kSortAfterCalls) return false;
    sort_bounds();
  }
  // Rounded up to whole words: 130 rows take (130 + 63) / 64 = 3.
  const std::size_t words = (std::size_t{rows_} + 63) / 64;
  passing_.assign(words, 0);
  mark_bound(0, passing_);
  // The terms of an OR all mark the same bits. Those of an AND are each marked apart and then
  // intersected, so a row keeps its bit only if every bound passes it.
  for (std::size_t b = 1; b < bounds_.size(); ++b) {
    if (bounds_any_) {
      mark_bound(b, passing_);
      continue;
    }
    passing_term_.assign(words, 0);
    mark_bound(b, passing_term_);
    for (std::size_t w = 0; w < words; ++w) passing_[w] &= passing_term_[w];
  }
  return true;
}

void JoinStep::mark_bound(std::size_t b, std::vector<std::uint64_t>& bits) const {
  // The orders as BoundsNow::pass reads them: bit 0 less, 1 equal (a NaN on
  // either side), 2 greater.
  const std::uint8_t passes = passes_now_[b];
  if (passes == 0) return;
  const SortedBound& sorted = sorted_bounds_[b];
  const auto mark = [&](const std::uint32_t* from, const std::uint32_t* to) {
    // Row 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6.
    for (; from != to; ++from) bits[*from >> 6] |= std::uint64_t{1} << (*from & 63);
  };
  const std::uint32_t* const rows = sorted.rows.data();
  const std::size_t count = sorted.rows.size();
  const bool equal = (passes & 0b010) != 0;
  if (equal) mark(sorted.nans.data(), sorted.nans.data() + sorted.nans.size());
  const double y = earlier_values_[b];
  // Against a NaN every number counts as equal, so all the sorted rows pass or none do, depending
  // on the equal bit alone.
  if (std::isnan(y)) {
    if (equal) mark(rows, rows + count);
    return;
  }
  // low is the first value not less than y and high the first one greater. For values 1, 3, 3, 7
  // and y = 3 they are 1 and 3: row 0 of the list is less, 1 and 2 are equal, 3 is greater.
  const auto low = static_cast<std::size_t>(
      std::lower_bound(sorted.values.begin(), sorted.values.end(), y) - sorted.values.begin());
  const auto high = static_cast<std::size_t>(
      std::upper_bound(sorted.values.begin() + static_cast<std::ptrdiff_t>(low), sorted.values.end(), y) -
      sorted.values.begin());
  if ((passes & 0b001) != 0) mark(rows, rows + low);
  if (equal) mark(rows + low, rows + high);
  if ((passes & 0b100) != 0) mark(rows + high, rows + count);
}

// Tells whether a WHERE term repeats an equality of this step's key, in either order of its
// fields, so that the rows the key matches pass it already. numbers_exact_ is set by prepare, so
// the answer can be yes only for a prepared step.
bool JoinStep::decides(const TExpression* term) const {
  const platform::TField* a = nullptr;
  const platform::TField* b = nullptr;
  if (!numbers_exact_ || !equality_fields(term, a, b)) return false;
  return std::any_of(key_parts_.begin(), key_parts_.end(), [&](const KeyPart& part) {
    const platform::TField* later = TExprBindings::source_of(static_cast<const TFieldExpr*>(part.later)->Field());
    const platform::TField* earlier = TExprBindings::source_of(static_cast<const TFieldExpr*>(part.earlier)->Field());
    return part.exact && ((later == a && earlier == b) || (later == b && earlier == a));
  });
}

// Takes the key from terms other than the step's own condition. The key parts point into the
// parser's tree, so the step takes ownership of it. key_is_condition_ stays false, and the
// condition keeps being checked on the key's matches.
bool JoinStep::find_key(std::unique_ptr<TExprParser> terms, const std::vector<platform::TDataSet*>& earlier) {
  if (terms->Expression() == nullptr || !find_key_in(terms->Expression(), earlier)) return false;
  key_owner_ = std::move(terms);
  return true;
}

bool JoinStep::find_key_in(const TExpression* root, const std::vector<platform::TDataSet*>& earlier) {
  std::vector<const TExpression*> terms;
  and_terms(root, terms);
  key_parts_.clear();
  key_is_condition_ = false;
  for (const TExpression* term : terms) {
    const auto* eq = node_as<TRelationalOp>(term);
    if (eq == nullptr || eq->Op() != TOperator::opEq) continue;
    const TExpression* sides[2] = {eq->Left(), eq->Right()};
    // Either side may be this table's field: the first try takes the left side as the later one,
    // the second the right.
    for (int s = 0; s < 2; ++s) {
      platform::TDataSet* mine = field_dataset(sides[s]);
      platform::TDataSet* other = field_dataset(sides[1 - s]);
      if (mine != dataset_ || other == nullptr ||
          std::find(earlier.begin(), earlier.end(), other) == earlier.end()) {
        continue;
      }
      const TExprType type = CommonType(sides[s]->ExprType(), sides[1 - s]->ExprType());
      // Further equalities join in as texts and numbers only.
      if (!key_parts_.empty() && type != TExprType::ttString && type != TExprType::ttFloat &&
          type != TExprType::ttInteger) {
        // Only this term is given up. It is then missing from the key, so the counts in find_key
        // keep the condition checked.
        break;
      }
      const TExprType mine_type = sides[s]->ExprType();
      const TExprType other_type = sides[1 - s]->ExprType();
      // A text compared with a number can still find rows by the common type, but the match is not
      // held to be the comparison itself.
      const bool exact = (mine_type == TExprType::ttString && other_type == TExprType::ttString) ||
                         (is_number(mine_type) && is_number(other_type));
      key_parts_.push_back({sides[s], sides[1 - s], type == TExprType::ttString, exact});
      break;
    }
  }
  if (key_parts_.empty()) return false;
  // The first part is also kept by itself, for the paths that read a key of a single part.
  later_key_ = key_parts_.front().later;
  earlier_key_ = key_parts_.front().earlier;
  text_key_ = key_parts_.front().text;
  numbers_key_ = composite_key() &&
                 std::none_of(key_parts_.begin(), key_parts_.end(), [](const KeyPart& part) { return part.text; });
  number_probe_.assign(key_parts_.size(), 0.0);
  plan_side(true, later_side_);
  plan_side(false, earlier_side_);
  return true;
}

// Decides whether all of a side's fields can be read with one call on their table. If not, the
// side is left with no dataset, the sign for read_side, side_text and side_number to read each
// part through its expression node.
void JoinStep::plan_side(bool later, KeySide& side) const {
  side = KeySide{};
  for (const KeyPart& part : key_parts_) {
    const auto* node = static_cast<const TFieldExpr*>(later ? part.later : part.earlier);
    const platform::TField* field = TExprBindings::source_of(node->Field());
    platform::TDataSet* dataset = field_dataset(node);
    // The earlier side may span tables: in a.x = c.x AND b.y = c.y, with c the later table, its
    // fields belong to a and b, and no single call reads both.
    if (field == nullptr || dataset == nullptr || (side.dataset != nullptr && dataset != side.dataset)) {
      side = KeySide{};
      return;
    }
    // The node reads the part as its kind reads it: a text field's text, a
    // number field's value (whole numbers as doubles).
    KeySide::Kind kind = KeySide::Kind::kText;
    switch (field->DataType()) {
      case platform::TFieldType::ftString:
      case platform::TFieldType::ftWideString: kind = KeySide::Kind::kText; break;
      case platform::TFieldType::ftSmallint:
      case platform::TFieldType::ftInteger:
      case platform::TFieldType::ftLargeint: kind = KeySide::Kind::kWhole; break;
      case platform::TFieldType::ftFloat:
      case platform::TFieldType::ftCurrency: kind = KeySide::Kind::kDecimal; break;
      default: side = KeySide{}; return;
    }
    // A number field joined as text, or a text field joined as a number, needs the conversion its
    // node makes, so the plain values will not do.
    if ((kind == KeySide::Kind::kText) != part.text) {
      side = KeySide{};
      return;
    }
    side.dataset = dataset;
    side.node = node;
    side.fields.push_back(field);
    side.kinds.push_back(kind);
  }
  side.values.resize(side.fields.size());
}

// False means the side's table is left out by an outer join and its key is NULL. For a side with
// no dataset nothing is read here, and true only lets the caller go on to the nodes.
bool JoinStep::read_side(KeySide& side) {
  if (side.dataset == nullptr) return true;
  if (side.node->disabled()) return false;
  side.dataset->ReadPlainValues(side.fields.data(), side.fields.size(), side.values.data());
  return true;
}

// The view given back points into scratch or to the text in side.values, so it must be used or
// copied before the side or the scratch is read again.
bool JoinStep::side_text(const KeySide& side, std::size_t part, const TExpression& node, std::string& scratch,
                         std::string_view& out) {
  if (side.dataset == nullptr) {
    if (!node.ReadString(scratch)) return false;
    out = scratch;
    return true;
  }
  const platform::TPlainValue& value = side.values[part];
  out = value.text;
  return value.has;
}

// Whole numbers are compared as doubles, which is exact only below 2^53; the callers that read the
// later table track the largest size for that reason.
bool JoinStep::side_number(const KeySide& side, std::size_t part, const TExpression& node, double& out) {
  if (side.dataset == nullptr) return node.ReadFloat(out);
  const platform::TPlainValue& value = side.values[part];
  if (!value.has) return false;
  out = side.kinds[part] == KeySide::Kind::kWhole ? static_cast<double>(value.whole) : value.number;
  return true;
}

// Writes the parts one after another as the bytes of a single key. Each text has its length in
// front: without it, 'ab', 'c' and 'a', 'bc' would both give abc. A NULL or NaN part gives false,
// as such a key matches nothing. largest is only ever raised.
bool JoinStep::composite_value(bool later, std::string_view& key, double& largest) const {
  KeySide& side = later ? later_side_ : earlier_side_;
  if (!read_side(side)) return false;
  // Written into probe_'s bytes, grown as needed and never shrunk: the
  // string's appends cost more than the bytes they copy.
  std::size_t used = 0;
  const auto put = [&](const void* bytes, std::size_t size) {
    if (used + size > probe_.size()) probe_.resize(std::max(probe_.size() * 2, used + size));
    std::memcpy(probe_.data() + used, bytes, size);
    used += size;
  };
  for (std::size_t i = 0; i < key_parts_.size(); ++i) {
    const KeyPart& part = key_parts_[i];
    const TExpression& node = later ? *part.later : *part.earlier;
    if (part.text) {
      std::string_view text;
      if (!side_text(side, i, node, text_, text)) return false;
      const auto length = static_cast<std::uint32_t>(text.size());
      put(&length, sizeof length);
      put(text.data(), text.size());
      continue;
    }
    double number = 0;
    if (!side_number(side, i, node, number) || std::isnan(number)) return false;
    largest = std::max(largest, std::fabs(number));
    number = number_key(number);
    put(&number, sizeof number);
  }
  // The view is made last because put may move the bytes as probe_ grows. It holds until the next
  // key is written.
  key = std::string_view(probe_.data(), used);
  return true;
}

// Inline where a key of numbers is read for every row (prepare,
// first_numbers_match): a call's set-up cost as much as the key's numbers.
[[gnu::always_inline]] inline bool JoinStep::composite_numbers(bool later, double* largest,
                                                               std::size_t& hash) const {
  // Fills number_probe_, which both sides share, with one double for each part; false for a NULL
  // or NaN part. The hash must come out alike for equal keys of either side, so both go through
  // number_key and the same folding.
  KeySide& side = later ? later_side_ : earlier_side_;
  const std::size_t parts = key_parts_.size();
  double* const out = number_probe_.data();
  const platform::TPlainValue* values = nullptr;
  if (side.dataset != nullptr) {
    if (side.node->disabled()) return false;
    side.dataset->ReadPlainValues(side.fields.data(), parts, side.values.data());
    values = side.values.data();
  }
  const KeySide::Kind* const kinds = side.kinds.data();
  // The key's hash, each number folded in as find_numbers and add_numbers
  // expect it.
  std::size_t h = parts;
  double top = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    double number = 0;
    if (values != nullptr) {
      if (!values[i].has) return false;
      number = kinds[i] == KeySide::Kind::kWhole ? static_cast<double>(values[i].whole) : values[i].number;
    } else if (!(later ? key_parts_[i].later : key_parts_[i].earlier)->ReadFloat(number)) {
      return false;
    }
    if (std::isnan(number)) return false;
    top = std::max(top, std::fabs(number));
    number = number_key(number);
    out[i] = number;
    h = (h ^ mix(number)) * kNumbersMix;
  }
  if (largest != nullptr) *largest = std::max(*largest, top);
  // The shift binds before the xor: the upper half is folded into the low bits, which the mask of
  // the table looks at.
  hash = h ^ h >> 32;
  return true;
}

JoinStep::~JoinStep() {
  if (spare_records_gone) return;
  std::vector<std::uint8_t>& spare = spare_records.block;
  // The larger block wins: with a spare of 1 MiB, a block of 3 MiB replaces it, while one of 5 MiB
  // is over the limit and is freed with the step.
  if (records_.capacity() > spare.capacity() && records_.capacity() <= kSpareRecordBytes) {
    records_.clear();
    spare = std::move(records_);
  }
}

// Starts the step afresh and reads the table once from its first record. The key and the bounds
// must have been found before, since they say what is kept of each row; set_row_terms comes after,
// as the row terms are cleared here.
void JoinStep::prepare(std::size_t record_cache_bytes) {
  bookmark_bytes_.clear();
  bookmark_ends_.clear();
  records_.clear();
  if (records_.capacity() == 0 && !spare_records_gone) records_.swap(spare_records.block);
  record_size_ = 0;
  shown_ = kEnd;
  showing_ = true;
  bool keep_records = true;
  for (int f = 0; f < dataset_->Fields().Count() && keep_records; ++f) {
    keep_records = !dataset_->Fields()[f].IsBlob();
  }
  next_.clear();
  number_heads_.clear();
  number_count_ = 0;
  text_heads_.clear();
  text_count_ = 0;
  text_bytes_.clear();
  numbers_heads_.clear();
  numbers_count_ = 0;
  number_keys_.clear();
  rows_ = 0;
  row_terms_.clear();
  verdicts_.clear();
  double largest = 0;
  bound_rows_.clear();
  bound_nulls_.clear();
  chains_.clear();
  plan_forms();
  for (dataset_->First(); !dataset_->Eof(); dataset_->NextRecord()) {
    const std::uint32_t row = rows_++;
    if (keep_records) {
      const platform::TRecordBuffer& record = dataset_->CurrentRecordBuffer();
      record_size_ = record.size();
      // rows_ counts this row already. With room for 1000 bytes and records of 300, three rows are
      // kept (900); the fourth would need 1200, and the step turns to bookmarks for all its rows.
      keep_records = !record.empty() && record_size_ * rows_ <= record_cache_bytes;
      if (keep_records) {
        records_.insert(records_.end(), record.begin(), record.end());
      } else {
        // A kept row needs no bookmark; from here on every row does.
        records_ = {};
        // Reads the earlier rows over again and ends on the present one, so the rest of the loop
        // still reads this row's fields.
        take_bookmarks(row);
      }
    }
    if (!keep_records) {
      dataset_->GetBookmark(current_);
      bookmark_bytes_.insert(bookmark_bytes_.end(), current_.begin(), current_.end());
      bookmark_ends_.push_back(bookmark_bytes_.size());
    }
    for (const Bound& bound : bounds_) {
      double value = 0;
      const bool present = bound.later->ReadFloat(value);
      if (present && !std::isnan(value)) largest = std::max(largest, std::fabs(value));
      bound_rows_.push_back(present ? value : 0.0);
      bound_nulls_.push_back(present ? 0 : 3);
    }
    if (!has_key()) continue;
    // The entry must exist before the row is linked, and it is made for a NULL key too, so that
    // next_ stays indexed by row number.
    next_.push_back(kEnd);
    // NULL never joins: such a row is no key's match. The rows of one key
    // are linked in table order behind its first.
    const std::uint32_t chain = row_chain(largest);
    if (chain != kEnd) link(chain, row);
  }
  matched_.assign(rows_, false);
  sorted_bounds_.clear();
  narrowed_calls_ = 0;
  // 2^53 and 2^53 + 1 become the same double, so one value that large anywhere in the table takes
  // away the right to decide by the doubles alone. The key can still find rows, but the condition
  // is then evaluated on them.
  numbers_exact_ = largest < kExactIntegers;
  bounds_usable_ = !bounds_.empty() && numbers_exact_;
  condition_by_key_ = key_is_condition_ && numbers_exact_;
}

void JoinStep::plan_forms() {
  // A side read through its nodes, or a key of other field kinds, is read
  // by its values alone.
  const auto plan = [](KeySide& side, StoredKeyForms& forms) {
    if (side.dataset == nullptr ||
        !forms.plan(*side.dataset, side.fields.data(), side.fields.size())) {
      forms = StoredKeyForms{};
    }
  };
  plan(later_side_, later_forms_);
  plan(earlier_side_, earlier_forms_);
}

// Gives the chain of the current row's key, making one for a new key, or kEnd for a key with a
// NULL. The stored form of the key is remembered with its chain, so a repeated one is neither read
// nor hashed again. kEnd is remembered as well: only a negative answer means not seen yet.
std::uint32_t JoinStep::row_chain(double& largest) {
  // A table left out by an outer join reads NULL whatever its bytes.
  if (!later_forms_.on() || later_side_.node->disabled()) return row_chain_by_values(largest);
  const std::int64_t found = later_forms_.find();
  if (found >= 0) return static_cast<std::uint32_t>(found);
  const std::uint32_t chain = row_chain_by_values(largest);
  later_forms_.add(chain);
  return chain;
}

// Picks the table by the kind of key: several numbers, several parts with a text among them, one
// text, or one number. first_match_by_values must choose in the same way, or the two sides would
// look in different tables.
std::uint32_t JoinStep::row_chain_by_values(double& largest) {
  if (numbers_key_) {
    std::size_t hash = 0;
    if (!composite_numbers(true, &largest, hash)) return kEnd;
    return add_numbers(number_probe_.data(), hash);
  }
  if (composite_key()) {
    std::string_view key;
    if (!composite_value(true, key, largest)) return kEnd;
    return add_text(key);
  }
  if (text_key_) {
    std::string_view key;
    if (!read_side(later_side_) || !side_text(later_side_, 0, *later_key_, text_, key)) return kEnd;
    return add_text(key);
  }
  double key = 0;
  if (!read_side(later_side_) || !side_number(later_side_, 0, *later_key_, key)) return kEnd;
  if (!std::isnan(key)) largest = std::max(largest, std::fabs(key));
  return add_number(number_key(key));
}

// verdicts_ gets one entry for each row counted by prepare, so calling this before prepare would
// size it wrongly.
void JoinStep::set_row_terms(std::vector<const TExpression*> terms) {
  row_terms_ = std::move(terms);
  verdicts_.assign(row_terms_.empty() ? 0 : rows_, 0);
}

// The verdict is kept by row and serves later earlier rows too, so the terms may depend on nothing
// but this table's row.
bool JoinStep::judge_row(std::uint32_t row) {
  // A kept record the candidates did not show (set_showing) is shown for
  // the terms to read.
  if (!show_now_ && !records_.empty()) {
    dataset_->ShowRecordBuffer(records_.data() + record_size_ * row, record_size_);
  }
  const bool passes = all_hold(row_terms_);
  verdicts_[row] = passes ? kPasses : kFails;
  return passes;
}

// Takes the bookmarks of the first rows records and leaves the dataset on the record after them,
// which prepare relies on. For 0 it does not move the dataset at all.
void JoinStep::take_bookmarks(std::size_t rows) {
  if (rows == 0) return;
  dataset_->First();
  for (std::size_t r = 0; r < rows; ++r, dataset_->NextRecord()) {
    dataset_->GetBookmark(current_);
    bookmark_bytes_.insert(bookmark_bytes_.end(), current_.begin(), current_.end());
    bookmark_ends_.push_back(bookmark_bytes_.size());
  }
}

void JoinStep::seek(std::uint32_t row) {
  // Only the ends are stored, and a bookmark begins where the one before it ends: with ends 4, 8
  // and 14, row 2 has bytes 8 to 13. Needs a table kept by bookmarks.
  const std::size_t begin = row == 0 ? 0 : bookmark_ends_[row - 1];
  current_.assign(bookmark_bytes_.begin() + static_cast<std::ptrdiff_t>(begin),
                  bookmark_bytes_.begin() + static_cast<std::ptrdiff_t>(bookmark_ends_[row]));
  dataset_->GotoBookmark(current_);
}

std::uint32_t JoinStep::first_numbers_match() const {
  // The earlier side's size bounds nothing: only the later's keys are kept.
  std::size_t hash = 0;
  if (!composite_numbers(false, nullptr, hash)) return kEnd;
  const Chain* chain = find_numbers(number_probe_.data(), hash);
  return chain == nullptr ? kEnd : chain->first;
}

// Gives the first row with the current earlier row's key, or kEnd; the others follow through
// next_. The answer is remembered by the key's stored form, no match included, which holds because
// the chains no longer change once prepare is done.
std::uint32_t JoinStep::first_match() const {
  if (!earlier_forms_.on()) return first_match_by_values();
  // An earlier table left out by an outer join reads NULL whatever its
  // bytes: no row matches.
  if (earlier_side_.node->disabled()) return kEnd;
  const std::int64_t found = earlier_forms_.find();
  if (found >= 0) return static_cast<std::uint32_t>(found);
  const std::uint32_t first = first_match_by_values();
  earlier_forms_.add(first);
  return first;
}

std::uint32_t JoinStep::first_match_by_values() const {
  if (numbers_key_) return first_numbers_match();
  if (composite_key()) {
    // Needed for the call only. An earlier value rounded to 2^53 or beyond cannot equal a later
    // one where all of those are smaller, and where they are not, numbers_exact_ is already false.
    double largest = 0;
    std::string_view key;
    if (!composite_value(false, key, largest)) return kEnd;
    const Chain* chain = find_text(key);
    return chain == nullptr ? kEnd : chain->first;
  }
  if (text_key_) {
    std::string_view key;
    if (!read_side(earlier_side_) || !side_text(earlier_side_, 0, *earlier_key_, text_, key)) return kEnd;
    const Chain* chain = find_text(key);
    return chain == nullptr ? kEnd : chain->first;
  }
  double key = 0;
  if (!read_side(earlier_side_) || !side_number(earlier_side_, 0, *earlier_key_, key)) return kEnd;
  const Chain* chain = find_number(number_key(key));
  return chain == nullptr ? kEnd : chain->first;
}

const JoinStep::Chain* JoinStep::find_number(double key) const {
  if (number_heads_.empty()) return nullptr;
  const std::size_t mask = number_heads_.size() - 1;
  // Probing runs on to the next slot and wraps at the end. It stops because add_number keeps at
  // least half of the slots empty.
  for (std::size_t at = mix(key) & mask;; at = (at + 1) & mask) {
    const NumberSlot& slot = number_heads_[at];
    if (slot.chain == kEnd) return nullptr;
    if (slot.key == key) return &chains_[slot.chain];
  }
}

std::uint32_t JoinStep::add_number(double key) {
  // 64 slots take 32 keys: for the 33rd, 33 * 2 = 66 is over 64 and the table doubles to 128. The
  // size stays a power of two, which the mask needs.
  if ((number_count_ + 1) * 2 > number_heads_.size()) {
    std::vector<NumberSlot> old = std::move(number_heads_);
    number_heads_.assign(std::max<std::size_t>(64, old.size() * 2), NumberSlot{0.0, kEnd});
    const std::size_t mask = number_heads_.size() - 1;
    for (const NumberSlot& slot : old) {
      if (slot.chain == kEnd) continue;
      std::size_t at = mix(slot.key) & mask;
      while (number_heads_[at].chain != kEnd) at = (at + 1) & mask;
      // Only the slots move. Chain numbers stay as they are, so the links between rows and the
      // numbers remembered by key form remain good.
      number_heads_[at] = slot;
    }
  }
  const std::size_t mask = number_heads_.size() - 1;
  for (std::size_t at = mix(key) & mask;; at = (at + 1) & mask) {
    NumberSlot& slot = number_heads_[at];
    if (slot.chain == kEnd) {
      slot.key = key;
      ++number_count_;
      slot.chain = new_chain();
      return slot.chain;
    }
    if (slot.key == key) return slot.chain;
  }
}

namespace {

// The text hash's last steps spread its bits over the low ones a table of
// a power of two looks at.
std::size_t text_slot_hash(std::string_view key) {
  std::size_t hash = hash_text(key);
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return hash ^ hash >> 32;
}

}  // namespace

const JoinStep::Chain* JoinStep::find_text(std::string_view key) const {
  if (text_heads_.empty()) return nullptr;
  const std::size_t hash = text_slot_hash(key);
  const std::size_t mask = text_heads_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const TextSlot& slot = text_heads_[at];
    if (slot.chain == kEnd) return nullptr;
    // The full hash is compared first, which spares most texts of other keys a comparison.
    if (slot.hash == hash && texts_equal(std::string_view(text_bytes_).substr(slot.at, slot.length), key)) {
      return &chains_[slot.chain];
    }
  }
}

std::uint32_t JoinStep::add_text(std::string_view key) {
  if ((text_count_ + 1) * 2 > text_heads_.size()) {
    if (text_heads_.empty()) {
      text_heads_.assign(64, TextSlot{});
    } else {
      grow_probe_table(text_heads_, [](const TextSlot& slot) { return slot.chain != kEnd; });
    }
  }
  const std::size_t hash = text_slot_hash(key);
  const std::size_t mask = text_heads_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    TextSlot& slot = text_heads_[at];
    if (slot.chain == kEnd) {
      // The key's place is the end of text_bytes_ before the append, so the slot has to be filled
      // first. It holds an offset and not a pointer, as the appends may move the bytes.
      slot = TextSlot{hash, text_bytes_.size(), key.size(), new_chain()};
      text_bytes_.append(key);
      ++text_count_;
      return slot.chain;
    }
    if (slot.hash == hash &&
        texts_equal(std::string_view(text_bytes_).substr(slot.at, slot.length), key)) {
      return slot.chain;
    }
  }
}

namespace {

// Equal keys are equal bits: -0 is kept as 0, and no key holds a NaN.
bool same_numbers(const double* a, const double* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const JoinStep::Chain* JoinStep::find_numbers(const double* key, std::size_t hash) const {
  if (numbers_heads_.empty()) return nullptr;
  const std::size_t n = key_parts_.size();
  const std::size_t mask = numbers_heads_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const TextSlot& slot = numbers_heads_[at];
    if (slot.chain == kEnd) return nullptr;
    // slot.at counts doubles, not bytes. The length needs no test, since all keys of a step have
    // the same number of parts.
    if (slot.hash == hash && same_numbers(number_keys_.data() + slot.at, key, n)) {
      return &chains_[slot.chain];
    }
  }
}

std::uint32_t JoinStep::add_numbers(const double* key, std::size_t hash) {
  if ((numbers_count_ + 1) * 2 > numbers_heads_.size()) {
    if (numbers_heads_.empty()) {
      numbers_heads_.assign(64, TextSlot{});
    } else {
      grow_probe_table(numbers_heads_, [](const TextSlot& slot) { return slot.chain != kEnd; });
    }
  }
  const std::size_t n = key_parts_.size();
  const std::size_t mask = numbers_heads_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    TextSlot& slot = numbers_heads_[at];
    if (slot.chain == kEnd) {
      // Keys lie end to end: with two parts, the third key starts at index 4.
      slot = TextSlot{hash, number_keys_.size(), n, new_chain()};
      number_keys_.insert(number_keys_.end(), key, key + n);
      ++numbers_count_;
      return slot.chain;
    }
    if (slot.hash == hash && same_numbers(number_keys_.data() + slot.at, key, n)) {
      return slot.chain;
    }
  }
}

// True if the key of some step settles every AND term of the WHERE, so that joined rows need no
// check. WHERE a.id = b.id holds for a step keyed on those fields; with AND a.x > 5 added it does
// not. With no WHERE or no steps the answer is false.
bool keys_decide(const TExpression* where, const std::vector<std::unique_ptr<JoinStep>>& steps) {
  if (where == nullptr || steps.empty()) return false;
  std::vector<const TExpression*> terms;
  and_terms(where, terms);
  return std::all_of(terms.begin(), terms.end(), [&](const TExpression* term) {
    return std::any_of(steps.begin(), steps.end(), [&](const auto& step) { return step->decides(term); });
  });
}

}  // namespace sql
