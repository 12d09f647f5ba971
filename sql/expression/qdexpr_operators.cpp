// Unary, binary and relational operator nodes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/dataset.h"
#include "platform/delphi_format.h"
#include "sql/expression/qdexpr.h"
#include "sql/expression/qdexpr_compare.h"
#include "sql/expression/qdexpr_math.h"
#include "sql/expression/qexpr_nodes.h"

namespace sql {
namespace {

[[noreturn]] void internal_error(int code) {
  throw EExpression("Internal parser error. Code " + std::to_string(code));
}

[[noreturn]] void incompatible(TOperator op, TExprType type) {
  throw EExpression("Operator " + OperatorName(op) + " incompatible with " + ExprTypeName(type));
}

// Relies on the enum order: the relational operators must stay together at its end, starting with
// opEq.
bool is_relational(TOperator op) { return op >= TOperator::opEq; }

// The result type of an operator applied to operands of a type.
TExprType result_type(TOperator op, TExprType operand) {
  // Comparisons are boolean whatever they compare, so the operand type matters only for the other
  // operators.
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
      // Division and power of integers leave the integers: 7 / 2 is the float 3.5, while opDiv
      // gives 3. The remaining operators, the bitwise ones included, stay integer.
      if (op == TOperator::opExp || op == TOperator::opDivide) return TExprType::ttFloat;
      return TExprType::ttInteger;
    case TExprType::ttBoolean:
      if (op == TOperator::opNot || op == TOperator::opAnd || op == TOperator::opOr ||
          op == TOperator::opXor) {
        return TExprType::ttBoolean;
      }
      break;
  }
  // Each break above ends here. The call never returns, so no result type is needed for a refused
  // pair.
  incompatible(op, operand);
}

}  // namespace

// ------------------------------------------------------------------ unary

TUnaryOp::TUnaryOp(TOperator aOperator, ExprPtr aOperand)
    : TExpression(kNodeKind), Operand(std::move(aOperand)), OperandType(Operand->ExprType()), Operator(aOperator) {
  // Only the operator is checked here. An operand type it cannot take, such as minus on a text,
  // raises later, when ExprType is asked.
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
      // The least 64-bit integer has no positive counterpart, so negating it raises "Integer
      // overflow" instead of wrapping.
      return checked_neg(Operand->AsInteger());
    case TOperator::opNot:
      // NOT on an integer flips its bits: not 5 is -6. On a boolean, AsBoolean has already applied
      // the negation, so its result is only turned into 1 or 0.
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
    : TExpression(kNodeKind),
      Operand1(std::move(aOperand1)),
      Operand2(std::move(aOperand2)),
      Operator(aOperator),
      OperandType(CommonType(Operand1->ExprType(), Operand2->ExprType())) {
  if (aOperator == TOperator::opNot || is_relational(aOperator)) {
    throw EExpression(OperatorName(aOperator) + " is not a simple binary operator");
  }
  // AND, OR and XOR are logical only when the common type is boolean; on integers the same
  // operators work bit by bit in integer_value.
  FBooleanLogic =
      OperandType == TExprType::ttBoolean &&
      (Operator == TOperator::opAnd || Operator == TOperator::opOr || Operator == TOperator::opXor);
  // The rest of the constructor prepares shortcuts for AND and OR; XOR and arithmetic nodes are
  // complete at this point.
  if (Operator != TOperator::opAnd && Operator != TOperator::opOr) return;
  // Each operand a comparison of a field with a literal, or such a
  // condition itself, perhaps under NOT: its field, the type it compares
  // in, and its outcome when the field is NULL.
  const auto field_of = [](const TExpression* e, const TRelationalOp*& term, const TBinaryOp*& part,
                           bool& negated, bool& on_null, TExprType& type) -> const TExpression* {
    // Runs at most twice: once on the operand as given and once more below a single NOT. A double
    // NOT is not recognised and leaves the node to the general evaluation.
    for (;;) {
      if (const auto* r = node_as<TRelationalOp>(e); r != nullptr && r->FFieldWithLiteral) {
        term = r;
        type = r->FPlainType;
        // A comparison with NULL is false, so under NOT it comes out true. That makes the NULL
        // outcome equal to the negation flag.
        on_null = negated;
        return r->Operand1.get();
      }
      if (const auto* b = node_as<TBinaryOp>(e); b != nullptr && b->FOneField != nullptr) {
        part = b;
        type = b->FOneType;
        // A nested condition brings its own NULL outcome, which a NOT above it flips; the
        // inequality of two booleans does just that.
        on_null = negated != b->FOnNull;
        return b->FOneField;
      }
      const auto* u = negated ? nullptr : node_as<TUnaryOp>(e);
      if (u == nullptr || u->Operator != TOperator::opNot) return nullptr;
      negated = true;
      e = u->Operand.get();
    }
  };
  TExprType type1 = TExprType::ttBoolean, type2 = TExprType::ttBoolean;
  bool null1 = false, null2 = false;
  const TExpression* field1 = field_of(Operand1.get(), FTerm1, FPart1, FNot1, null1, type1);
  const TExpression* field2 = field1 ? field_of(Operand2.get(), FTerm2, FPart2, FNot2, null2, type2) : nullptr;
  // Both sides must read the same field in the same type, since one value read once has to serve
  // every comparison below this node.
  if (field2 != nullptr && type1 == type2 && field1->ReadsSameValueAs(*field2)) {
    FOneField = field1;
    FOneType = type1;
    // The NULL outcomes combine like the sides themselves. For x > 5 or not (x = 3) they are false
    // and true, so the whole condition is true for a NULL x.
    FOnNull = Operator == TOperator::opAnd ? null1 && null2 : null1 || null2;
  } else {
    // field_of may have filled in a term, a part or a NOT flag before the match failed. They have
    // meaning only together with FOneField, so all are cleared.
    FTerm1 = FTerm2 = nullptr;
    FPart1 = FPart2 = nullptr;
    FNot1 = FNot2 = false;
  }
  // Two comparisons of fields with literals read one field each and raise
  // nothing: AND gives the same in either order. An equality, which few
  // rows pass, goes first, so that most rows read one field.
  FFirstSide = Operand1.get();
  // The two sides start in written order; only the evaluation order may change below, while
  // Operand1 and Operand2 keep their places.
  FSecondSide = Operand2.get();
  if (FOneField == nullptr && Operator == TOperator::opAnd) {
    const auto* first = dynamic_cast<const TRelationalOp*>(Operand1.get());
    const auto* second = dynamic_cast<const TRelationalOp*>(Operand2.get());
    if (first != nullptr && second != nullptr && first->FFieldWithLiteral && second->FFieldWithLiteral &&
        first->Operator != TOperator::opEq && second->Operator == TOperator::opEq) {
      // For a > 5 and b = 3 the test of b now runs first, and a is read only for rows where b is
      // 3.
      std::swap(FFirstSide, FSecondSide);
    }
  }
  if (FOneField == nullptr && Operator == TOperator::opAnd) {
    FFirstTerm = node_as<TRelationalOp>(FFirstSide);
    FSecondTerm = node_as<TRelationalOp>(FSecondSide);
    // The direct path in AsBoolean needs two comparisons, so a single match is dropped. Taken from
    // the sides after the swap, the terms keep the chosen order.
    if (FFirstTerm == nullptr || FSecondTerm == nullptr) FFirstTerm = FSecondTerm = nullptr;
  }
}

namespace {

// The field's value in the type its comparisons compare in; false for NULL.
bool read_one(const TExpression& field, TExprType type, TOneValue& value) {
  switch (type) {
    case TExprType::ttString:
      return field.ReadText(value.text, value.room);
    case TExprType::ttFloat:
      return field.ReadFloat(value.real);
    case TExprType::ttInteger:
      return field.ReadInteger(value.whole);
    case TExprType::ttBoolean:
      break;
  }
  // Boolean comparisons never get FFieldWithLiteral, so the callers do not ask for this type.
  return false;
}

}  // namespace

// REQUIRES: FOneField is set and `value` is not NULL; AsBoolean answers NULL from FOnNull
// beforehand. Comparing a side's outcome with its NOT flag applies the negation.
bool TBinaryOp::holds_for(const TOneValue& value) const {
  const bool first = FNot1 != (FTerm1 != nullptr ? FTerm1->holds_for(value) : FPart1->holds_for(value));
  // AND is settled by a false first side and OR by a true one; in both cases the first outcome is
  // the answer.
  if (Operator == TOperator::opAnd ? !first : first) return first;
  return FNot2 != (FTerm2 != nullptr ? FTerm2->holds_for(value) : FPart2->holds_for(value));
}

TExprType TBinaryOp::ExprType() const { return result_type(Operator, OperandType); }

std::string TBinaryOp::MaxString() const {
  if (ExprType() == TExprType::ttString) return Operand1->MaxString() + Operand2->MaxString();
  return AsString();
}

std::string TBinaryOp::AsString() const {
  if (ExprType() == TExprType::ttString) {
    // result_type yields a text only for plus, so another operator here means the two have gone
    // out of step.
    if (Operator != TOperator::opPlus) internal_error(10);
    return Operand1->AsString() + Operand2->AsString();
  }
  return TExpression::AsString();
}

// Both operands are read as floats, also when they are integers under division or power. Each
// result is checked, so infinity and NaN raise rather than reach the caller.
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
      // Dividing the least 64-bit integer by -1 overflows, which is undefined in C++. Negation
      // gives the same quotient and raises on that one value.
      if (b == -1) return checked_neg(a);
      return a / b;
    case TOperator::opMod:
      if (b == 0) raise_division_by_zero();
      // The remainder by -1 is 0 for every number, and computing it with % would be undefined for
      // the least 64-bit integer.
      return b == -1 ? 0 : a % b;
    case TOperator::opAnd:
      return a & b;
    case TOperator::opOr:
      return a | b;
    case TOperator::opXor:
      return a ^ b;
    case TOperator::opShl:
      // Only the low six bits of the count are used, as C++ leaves larger or negative counts
      // undefined: 1 shl 65 gives 2.
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (b & 63));
    case TOperator::opShr:
      // Shifting as unsigned fills with zeros from the left, so -1 shr 1 is the largest positive
      // 64-bit integer, not -1.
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

void TBinaryOp::plan_stored_terms() const {
  // Set first, so that every early return leaves a settled plan and AsBoolean does not come back
  // here for each row.
  FStoredTerms = StoredTerms::kOff;
  std::vector<const TRelationalOp*> terms;
  if (FOneType != TExprType::ttString || !collect_terms(terms)) return;
  for (const TRelationalOp* term : terms) {
    if (term->FStoredPlan == TRelationalOp::StoredPlan::kUnplanned) term->plan_stored_text();
    // One comparison that cannot be decided from stored bytes, such as a less-than, turns the
    // shortcut off for the whole condition; the field is then read as usual.
    if (term->FStoredPlan != TRelationalOp::StoredPlan::kOn) return;
  }
  // One field: the terms' datasets are one.
  FStoredDataSet = terms.front()->FStoredDataSet;
  FStoredTerms = StoredTerms::kOn;
}

bool TBinaryOp::AsBoolean() const {
  if (FOneField != nullptr) {
    if (FStoredTerms != StoredTerms::kOff) {
      // Planning waits for the first evaluation. It ends in kOn or kOff, so the repeated call
      // cannot plan again.
      if (FStoredTerms == StoredTerms::kUnplanned) return plan_stored_terms(), AsBoolean();
      // As read_one's field: NULL while its dataset is disabled.
      if (static_cast<const TFieldExpr&>(*FOneField).disabled()) return FOnNull;
      // Without a stored record for the current row, control falls through to reading the field,
      // and the plan stays on for later rows.
      if (const char* const record = FStoredDataSet->StoredRecord(); record != nullptr) {
        return decide([record](const TRelationalOp& term) { return term.stored_outcome(record); });
      }
    }
    // The field is read once for all its comparisons. NULL is answered before the regions are
    // planned or consulted, as they cover actual values only.
    if (!read_one(*FOneField, FOneType, FValue)) return FOnNull;
    if (FRegionPlan == RegionPlan::kUnplanned) plan_regions();
    return FRegionPlan == RegionPlan::kRegions ? region_holds(FValue) : holds_for(FValue);
  }
  // Both terms are comparisons and so boolean, which lets this path skip the type and operator
  // tests below.
  if (FFirstTerm != nullptr) return FFirstTerm->AsBoolean() && FSecondTerm->AsBoolean();
  // FBooleanLogic saves working out the type for each row. For other nodes ExprType also raises
  // when the operator does not fit its operands, as with AND on texts.
  if (!FBooleanLogic && ExprType() != TExprType::ttBoolean) return TExpression::AsBoolean();
  switch (Operator) {
    case TOperator::opAnd:
      return FFirstSide->AsBoolean() && FSecondSide->AsBoolean();
    case TOperator::opOr:
      // The second operand is not evaluated when the first is true, so an error it would raise
      // does not appear. XOR below always needs both.
      return Operand1->AsBoolean() || Operand2->AsBoolean();
    case TOperator::opXor:
      return Operand1->AsBoolean() != Operand2->AsBoolean();
    default:
      internal_error(13);
  }
}

// ------------------------------------------------------------- relational

TRelationalOp::TRelationalOp(TOperator aOperator, ExprPtr aOperand1, ExprPtr aOperand2)
    : TExpression(kNodeKind),
      Operand1(std::move(aOperand1)),
      Operand2(std::move(aOperand2)),
      Operator(aOperator),
      FPlainOperands(Operand1->ReadsPlainValue() && Operand2->ReadsPlainValue()),
      // Fields and literals keep their types.
      FPlainType(FPlainOperands ? CommonType(Operand1->ExprType(), Operand2->ExprType()) : TExprType::ttBoolean),
      FTextLiteral2(node_as<TStringLiteral>(Operand2.get())) {
  if (!is_relational(aOperator)) {
    throw EExpression(OperatorName(aOperator) + " is not relational operator");
  }
  // A field (a node that reads the same value as itself) compared with a
  // literal that reads in the compared type as it stands: numbers, or a text
  // literal compared as text (a number read as text would take the run's
  // format settings).
  if (!FPlainOperands || FPlainType == TExprType::ttBoolean || !Operand1->ReadsSameValueAs(*Operand1)) return;
  const TExpression& literal = *Operand2;
  switch (FPlainType) {
    case TExprType::ttString:
      if (FTextLiteral2 == nullptr) return;
      FLiteral.room = FTextLiteral2->Text();
      FLiteral.text = FLiteral.room;  // the node never moves
      break;
    case TExprType::ttFloat:
      // An integer literal is accepted against a float field and kept as a float: price > 3
      // compares with 3.0.
      if (node_as<TFloatLiteral>(&literal) == nullptr && node_as<TIntegerLiteral>(&literal) == nullptr)
        return;
      FLiteral.real = literal.AsFloat();
      break;
    case TExprType::ttInteger: {
      if (node_as<TIntegerLiteral>(&literal) == nullptr) return;
      FLiteral.whole = literal.AsInteger();
      // Each comparison is a span of the numbers, or all but one.
      constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
      constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
      const std::int64_t literal_whole = FLiteral.whole;
      std::int64_t low = literal_whole, high = literal_whole;
      // LT and GT are stated as being outside the opposite span: x < 10 means not in 10 to kMost.
      // This avoids computing 10 - 1, a step that would overflow for the least integer. Equality
      // keeps the one-number span.
      switch (aOperator) {
        case TOperator::opNEQ: FWholeInside = false; break;
        case TOperator::opLT: high = kMost, FWholeInside = false; break;
        case TOperator::opGTE: high = kMost; break;
        case TOperator::opGT: low = kLeast, FWholeInside = false; break;
        case TOperator::opLTE: low = kLeast; break;
        default: break;
      }
      FWholeLow = static_cast<std::uint64_t>(low);
      // Subtracted as unsigned because the distance can exceed the signed range: from kLeast to
      // kMost it is 2^64 - 1.
      FWholeSpan = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
      break;
    }
    case TExprType::ttBoolean:
      return;
  }
  // Reached only once FLiteral holds the value in the compared type. Each early return above
  // leaves the comparison to the general path.
  FFieldWithLiteral = true;
  if (FPlainType == TExprType::ttString &&
      (aOperator == TOperator::opEq || aOperator == TOperator::opNEQ) &&
      node_as<TFieldExpr>(Operand1.get()) != nullptr &&
      StoredTextEquality::decides(FLiteral.text)) {
    // Only equality and inequality can use the stored bytes, and only for literals that
    // StoredTextEquality accepts. The field's place is looked up at the first evaluation.
    FStoredPlan = StoredPlan::kUnplanned;
  }
}

void TRelationalOp::plan_stored_text() const {
  // As in plan_stored_terms, the plan is off until everything has succeeded, so a field without a
  // usable stored place is looked up only once.
  FStoredPlan = StoredPlan::kOff;
  const platform::TField* text = static_cast<const TFieldExpr&>(*Operand1).TextField();
  if (text == nullptr || text->DataType() != TFieldType::ftString) return;
  platform::TDataSet& dataset = text->DataSet();
  std::size_t offset = 0, width = 0;
  if (!dataset.StoredPlace(*text, offset, width)) return;
  FStoredText.plan(offset, width, FLiteral.text);
  // The dataset is referred to, not owned, so it must outlive the evaluations of this node.
  FStoredDataSet = &dataset;
  FStoredPlan = StoredPlan::kOn;
}

// REQUIRES: the plan is kOn and `decided` is true on entry. It is cleared only when there is no
// stored record; a disabled dataset is a decided false.
[[gnu::always_inline]] inline bool TRelationalOp::stored_text_holds(bool& decided) const {
  // As the field's ReadText: NULL while its dataset is disabled.
  if (static_cast<const TFieldExpr&>(*Operand1).disabled()) return false;
  const char* const record = FStoredDataSet->StoredRecord();
  if (record == nullptr) {
    decided = false;
    return false;
  }
  return stored_outcome(record);
}

namespace {

// Uses only <, so NaN, which is less than nothing and greater than nothing, gives 0 and counts as
// equal.
template <typename T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

// Whether `value` passes a whole-number comparison given as its span
// (TRelationalOp::FWholeLow).
bool in_span(std::int64_t value, std::uint64_t low, std::uint64_t span, bool inside) {
  // One unsigned comparison tests both ends, since a value below `low` wraps to a huge number. For
  // x < 10, the value 7 gives 2^64 - 3, beyond the span; outside is what was asked for, so the
  // result is true.
  return (static_cast<std::uint64_t>(value) - low <= span) == inside;
}

}  // namespace

// `value` must have been read in FPlainType, as only the matching member of it is filled. NULL
// must be handled by the caller.
bool TRelationalOp::holds_for(const TOneValue& value) const {
  switch (FPlainType) {
    case TExprType::ttString:
      return outcome(value.text.compare(FLiteral.text));
    case TExprType::ttFloat:
      return outcome(three_way(value.real, FLiteral.real));
    case TExprType::ttInteger:
      return in_span(value.whole, FWholeLow, FWholeSpan, FWholeInside);
    case TExprType::ttBoolean:
      break;
  }
  return false;
}

// Walks the condition as holds_for does, but asks `holds` for each comparison's outcome, so stored
// records and regions share one logic for AND, OR and NOT. The two walks must stay alike.
template <class Holds>
bool TBinaryOp::decide(const Holds& holds) const {
  const auto side = [&](const TRelationalOp* term, const TBinaryOp* part) {
    return term != nullptr ? holds(*term) : part->decide(holds);
  };
  const bool first = FNot1 != side(FTerm1, FPart1);
  if (Operator == TOperator::opAnd ? !first : first) return first;
  return FNot2 != side(FTerm2, FPart2);
}

namespace {

// The region of `value` among ascending distinct `literals` (see
// TBinaryOp::FRegionOutcomes), found by the comparisons three_way makes.
template <typename T>
std::size_t region_of(const std::vector<T>& literals, T value) {
  const std::size_t count = literals.size();
  std::size_t at = 0;
  // A few literals are scanned in order; longer lists use a binary search. Both stop at the first
  // literal not less than the value.
  if (count <= 8) {
    while (at < count && literals[at] < value) ++at;
  } else {
    at = static_cast<std::size_t>(std::lower_bound(literals.begin(), literals.end(), value) -
                                  literals.begin());
  }
  // Odd regions are the literals, even ones the gaps around them. With 3 and 7: 2 falls in region
  // 0, 3 in 1, 5 in 2, 7 in 3 and 9 in 4.
  return 2 * at + (at < count && !(value < literals[at]) ? 1 : 0);
}

// The order of any value of `region` against literal `literal`.
int region_order(std::size_t region, std::size_t literal) {
  const std::size_t at = region / 2;
  if (region % 2 == 1) return three_way(at, literal);
  // In a gap, the literals from index `at` on lie above the value and the earlier ones below. With
  // 3 and 7, region 2 is greater than literal 0 and less than literal 1.
  return literal >= at ? -1 : 1;
}

}  // namespace

void TBinaryOp::plan_regions() const {
  // The fallback is set first: texts, too many comparisons or a NaN literal return early and keep
  // evaluating term by term.
  FRegionPlan = RegionPlan::kTerms;
  const bool whole = FOneType == TExprType::ttInteger;
  if (!whole && FOneType != TExprType::ttFloat) return;
  std::vector<const TRelationalOp*> terms;
  if (!collect_terms(terms)) return;
  FRegionWholes.clear();
  FRegionReals.clear();
  for (const TRelationalOp* term : terms) {
    if (whole) {
      FRegionWholes.push_back(term->FLiteral.whole);
    } else {
      // NaN has no place in an ascending order, and sorting with it would break what std::sort
      // requires.
      if (std::isnan(term->FLiteral.real)) return;
      FRegionReals.push_back(term->FLiteral.real);
    }
  }
  // Equal by ==, as three_way compares: 0 and -0 are one literal.
  const auto sort_distinct = [](auto& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values.size();
  };
  const std::size_t count = whole ? sort_distinct(FRegionWholes) : sort_distinct(FRegionReals);
  // A literal always falls in its own odd region, and halving that gives its index: 7 among 3 and
  // 7 is in region 3, index 1.
  const auto literal_of = [&](const TRelationalOp& term) {
    return (whole ? region_of(FRegionWholes, term.FLiteral.whole) : region_of(FRegionReals, term.FLiteral.real)) /
           2;
  };
  // One region for each literal, one below each, and one above the last.
  FRegionOutcomes.assign(2 * count + 1, 0);
  for (std::size_t region = 0; region < FRegionOutcomes.size(); ++region) {
    // Each region is decided once, NOTs included, so that a row needs only a lookup. For x > 3 and
    // x <> 7 the outcomes of regions 0 to 4 are 0, 0, 1, 0, 1.
    FRegionOutcomes[region] = decide([&](const TRelationalOp& term) {
      return term.outcome(region_order(region, literal_of(term)));
    })
                                  ? 1
                                  : 0;
  }
  // Switched on last, when the table is complete.
  FRegionPlan = RegionPlan::kRegions;
}

// REQUIRES: plan_regions has ended in kRegions, and `value` is not NULL.
bool TBinaryOp::region_holds(const TOneValue& value) const {
  if (FOneType == TExprType::ttInteger) return FRegionOutcomes[region_of(FRegionWholes, value.whole)] != 0;
  // NaN orders as equal to every literal: the terms say what that gives.
  if (std::isnan(value.real)) return holds_for(value);
  return FRegionOutcomes[region_of(FRegionReals, value.real)] != 0;
}

bool TBinaryOp::collect_terms(std::vector<const TRelationalOp*>& terms) const {
  // With FOneField set, each side has either a term or a part, so a missing term means the part
  // can be followed.
  for (const auto& [term, part] : {std::pair{FTerm1, FPart1}, std::pair{FTerm2, FPart2}}) {
    if (term != nullptr) {
      terms.push_back(term);
    } else if (!part->collect_terms(terms)) {
      return false;
    }
  }
  // The limit counts everything gathered so far, also by outer calls. After false the list may be
  // incomplete and must not be used.
  return terms.size() <= kRegionTerms;
}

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
      // false orders before true, but only whether the result is 0 matters, as the ordering
      // operators were refused above.
      return three_way(a.AsBoolean(), b.AsBoolean());
  }
  return 0;
}

bool values_equal(const TExpression& a, const TExpression& b) {
  // Tested first because compare_values requires values on both sides. Two NULLs are therefore not
  // equal.
  if (a.IsNull() || b.IsNull()) return false;
  return compare_values(a, b, TOperator::opEq) == 0;
}

// Returns false when an operand is NULL, and `order` is then not set. `type` must be the common
// type of both operands.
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
      // The second operand is not read when the first is NULL, since the answer is already known.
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
  // A text field's stored bytes, where they decide, are asked first: a
  // WHERE's comparison of a text with a literal is read for every row.
  if (FStoredPlan == StoredPlan::kOn) {
    bool decided = true;
    const bool holds = stored_text_holds(decided);
    // An undecided result falls through to the ordinary read of the field below.
    if (decided) return holds;
  } else if (FStoredPlan == StoredPlan::kUnplanned) {
    plan_stored_text();
    return AsBoolean();
  }
  if (FFieldWithLiteral) {
    // The literal's value is at hand: the field alone is read. A whole
    // number, the usual field, is decided here by its span.
    if (FPlainType == TExprType::ttInteger) {
      // NULL makes the comparison false whatever the operator, so x <> 5 does not hold for a NULL
      // x.
      if (!Operand1->ReadInteger(FValue.whole)) return false;
      return in_span(FValue.whole, FWholeLow, FWholeSpan, FWholeInside);
    }
    return read_one(*Operand1, FPlainType, FValue) && holds_for(FValue);
  }
  int order = 0;
  if (FPlainOperands && FPlainType != TExprType::ttBoolean) {
    // A field's null test costs a read of its value: each operand is read
    // once, as compare_values compares.
    if (!read_order(FPlainType, order)) return false;
  } else {
    // Expressions that are not plain, and booleans, are tested for NULL before compare_values,
    // which must not be given one.
    if (Operand1->IsNull() || Operand2->IsNull()) return false;
    order = compare_values(*Operand1, *Operand2, Operator);
  }
  return outcome(order);
}

bool TRelationalOp::outcome(int order) const {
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
    // The constructor admits relational operators only, so what remains is opGTE.
    default:
      return order >= 0;
  }
}

}  // namespace sql
