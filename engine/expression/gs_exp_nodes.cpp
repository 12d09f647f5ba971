// The tree's nodes: rebuilding text, listing names, and evaluation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/expression/gs_expression.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_number_round.h"
#include "platform/checked_math.h"
#include "platform/number_text.h"

namespace engine {
namespace {

using platform::Variant;
using platform::VarType;

// Evaluates expression trees and turns them back into text. Evaluation starts at a node's
// ExpParse, which evaluates its children, returns a value with its type and notes that type in
// FResultType. Operators have a shorter path beside it, answering 1, 0 or -1 without building
// Variants, where -1 sends the caller to the general path; both must decide alike. Nodes keep
// state between records: places_ and no_truth_ remember what the short path found out, and a
// FResultType left by an earlier evaluation lets AND and OR skip their left side.
struct OperatorInfo {
  uint8_t code;
  uint8_t precedence;
  std::string_view display;
};

// A lower precedence number binds tighter: power 2, multiplication 3, addition 4, comparisons 5,
// then NOT, AND and OR. Rows are found by code, so their order is free.
constexpr OperatorInfo kOperators[] = {
    {kOpEqual, 5, "="},
    {kOpNotEqual, 5, "#"},
    {kOpGreater, 5, ">"},
    {kOpLess, 5, "<"},
    {kOpGreaterEqual, 5, ">="},
    {kOpLessEqual, 5, "<="},
    {kOpInString, 5, "in string"},
    {kOpExactlyEqual, 5, "exactly equal"},
    {kOpAdd, 4, "+"},
    {kOpSubtract, 4, "-"},
    {kOpMultiply, 3, "*"},
    {kOpDivide, 3, "/"},
    {kOpPower, 2, "^"},
    {kOpAnd, 7, ".AND."},
    {kOpOr, 8, ".OR."},
    {kOpNot, 6, ".NOT."},
};

// An unknown code gives null, which the callers turn into precedence 0 or an empty text.
const OperatorInfo* info_of(uint8_t code) {
  for (const auto& op : kOperators)
    if (op.code == code) return &op;
  return nullptr;
}

std::string_view trim_right_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Whether two texts are equal once trailing blanks are trimmed: equal over
// the shorter one's length, the rest of the longer one blanks.
bool equal_but_blanks(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return false;
  // The longer text is the one with something left over; with equal lengths the rest is empty.
  // "AB" and "AB  " share two characters and leave two blanks, so they are equal.
  const std::string_view rest = (a.size() > common ? a : b).substr(common);
  for (char c : rest)
    if (c != ' ') return false;
  return true;
}

// Text of a value that travels as text (Null is empty).
std::string text_of(const Variant& v) {
  if (v.Type() == VarType::varString) return v.AsString();
  if (v.IsNull()) return {};
  return v.AsString();
}

double number_of(const Variant& v) { return v.IsNull() ? 0.0 : v.AsDouble(); }

// Relies on the comparison codes forming one unbroken range. kOpInString passes as well, so
// callers deal with it separately after this test.
bool is_comparison(uint8_t code) { return code >= kOpEqual && code <= kOpExactlyEqual; }

// Whether a comparison needs the order of its sides, not only their equality.
bool needs_order(uint8_t code) {
  return code != kOpEqual && code != kOpExactlyEqual && code != kOpNotEqual;
}

// Takes the sign of left against right. kOpInString is not decided by a sign and would come out
// false here, which is why callers handle it first.
bool compare_result(uint8_t code, int cmp) {
  switch (code) {
    case kOpEqual:
    case kOpExactlyEqual:
      return cmp == 0;
    case kOpNotEqual:
      return cmp != 0;
    case kOpGreater:
      return cmp > 0;
    case kOpLess:
      return cmp < 0;
    case kOpGreaterEqual:
      return cmp >= 0;
    case kOpLessEqual:
      return cmp <= 0;
    default:
      return false;
  }
}

[[noreturn]] void raise_invalid(std::string_view what) {
  gsRaiseExpression(GSMsg::ValueRequiredInvalid, {what});
}

}  // namespace

// ---- base ----

std::string TgsExpBaseObject::ExpTypeText() const {
  // Indexed by FExpType, so the names must stand in the order of the type values; a new type below
  // etDataField needs its name at the same place.
  static constexpr std::string_view kNames[] = {
      "etUnknown", "etAbsorbed", "etContainer", "etOperator", "etFunction", "etFieldVar",
      "etTextLit", "etNumLit",   "etDateLit",   "etBlnLit",   "etVariable"};
  return FExpType < etDataField ? std::string(kNames[FExpType]) : std::string("etNothing");
}

std::string TgsExpBaseObject::ExpRebuildExpression() const { return ExpObjectContains(); }

void TgsExpBaseObject::ExpEnumTypes(int32_t AType, std::string& out) const {
  // Left, itself, right: the names come out in the order of the written expression, each closed by
  // a semicolon, as in "A;B;".
  if (FArgLeft) FArgLeft->ExpEnumTypes(AType, out);
  if (ExpObjectType() == AType) {
    out += ExpObjectContains();
    out += ';';
  }
  if (FArgRight) FArgRight->ExpEnumTypes(AType, out);
}

// ---- container ----

std::string TgsExpContainer::ExpRebuildExpression() const {
  std::string out(1, '(');
  // The content of the parentheses hangs on the right argument; without it the text is "()".
  if (FArgRight) out += FArgRight->ExpRebuildExpression();
  out += ')';
  return out;
}

void TgsExpContainer::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  if (!FArgRight) {
    // Empty parentheses evaluate to Null with type rtEmpty rather than raising.
    BufVar = Variant();
    ExpResult = rtEmpty;
  } else {
    FArgRight->ExpParse(BufVar, ExpResult);
  }
  FResultType = ExpResult;
}

// ---- function ----

std::string TgsExpFunction::ExpObjectContains() const { return Name(); }

std::string TgsExpFunction::ExpRebuildExpression() const {
  std::string out = Name() + "(";
  for (size_t i = 0; i < FArgList.size(); ++i) {
    if (i) out += ',';
    out += FArgList[i]->ExpRebuildExpression();
  }
  return out + ")";
}

void TgsExpFunction::ExpEnumTypes(int32_t AType, std::string& out) const {
  // The function's own name comes before those of its arguments, which lie in FArgList, where the
  // base class's walk over left and right would not find them.
  if (ExpObjectType() == AType) {
    out += ExpObjectContains();
    out += ';';
  }
  for (const auto& arg : FArgList) arg->ExpEnumTypes(AType, out);
}

void TgsExpFunction::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  // The function receives this node and can evaluate its arguments through FetchArg as it needs
  // them, so nothing is evaluated beforehand.
  FUDF->FunctionResult(*this, BufVar, ExpResult);
  FResultType = ExpResult;
}

// Evaluates the argument at a zero-based index and checks its type against the wanted one. A
// missing argument is reported as rtEmpty with BufVar untouched, which leaves it to the function
// whether the argument may be omitted.
void TgsExpFunction::FetchArg(int Index, Variant& BufVar, TgsExpResultType wanted,
                              TgsExpResultType& kind) {
  if (Index < 0 || Index >= ArgCount()) {
    kind = rtEmpty;
    return;
  }
  FArgList[static_cast<size_t>(Index)]->ExpParse(BufVar, kind);
  // A result of type rtVariant passes whatever was wanted, as its kind is not settled here.
  if (wanted == rtAny || kind == rtVariant || kind == wanted) return;
  if (gsIsNumericResult(kind) && gsIsNumericResult(wanted)) return;
  // Users count arguments from 1, so index 0 is reported as argument 1.
  gsRaiseExpression(GSMsg::ArgumentNeeded,
                    {gsResultTypeName(wanted), int64_t{Index} + 1, std::string_view(Name())});
}

int32_t TgsExpFunction::FetchArgLen(int Index) const {
  // A length of 10 stands in for an argument that is not there.
  if (Index < 0 || Index >= ArgCount()) return 10;
  return FArgList[static_cast<size_t>(Index)]->FExpLen;
}

TgsExpUserLink* TgsExpFunction::FetchUser() const { return FOwner ? FOwner->UserLink() : nullptr; }

// ---- field variable ----

TgsExpFieldvar::TgsExpFieldvar(TgsExpHandler* AOwner, TgsUserDefFieldVar* AUDF)
    : TgsExpBaseObject(etFieldVar), FOwner(AOwner), FUDF(AUDF) {
  FExpLen = AUDF->VarLength();
}

void TgsExpFieldvar::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  FUDF->FieldVarResult(BufVar, ExpResult);
  FResultType = ExpResult;
}

// ---- literals ----

TgsExpTextLit::TgsExpTextLit(std::string value)
    : TgsExpBaseObject(etTextLit), FExpValue(std::move(value)) {
  FExpLen = static_cast<int32_t>(FExpValue.size());
}

std::string TgsExpTextLit::ExpObjectContains() const {
  std::string out(1, '"');
  out += FExpValue;
  out += '"';
  return out;
}

void TgsExpTextLit::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  BufVar = FExpValue;
  ExpResult = FResultType = rtText;
}

TgsExpNumLit::TgsExpNumLit(std::string_view text) : TgsExpBaseObject(etNumLit) {
  FExpLen = static_cast<int32_t>(text.size());
  const size_t dot = text.find('.');
  // Counts the characters after the point: "12.50" has 5, the point is at 2, so 5 - 2 - 1 gives 2
  // decimals.
  FExpDec = dot == std::string_view::npos ? 0 : static_cast<int32_t>(text.size() - dot - 1);
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // An empty text or a sign alone counts as 0; past this test there is at least one further
  // character, so normal.back() below has something to read.
  if (digits.empty() || digits == "-") {
    FExpFloat = 0;
  } else {
    // The literal's digits may lack a digit before or after the point.
    std::string normal;
    for (char c : digits) {
      // A point with no digit ahead of it gets a zero: "-.5" becomes "-0.5". The line after the
      // loop does the same behind the point, so "5." becomes "5.0".
      if (c == '.' && (normal.empty() || normal == "-")) normal += '0';
      normal += c;
    }
    if (normal.back() == '.') normal += '0';
    FExpFloat = platform::text_to_double(normal).value_or(0.0);
  }
}

// Written from the value with the literal's own count of decimals, so a plus sign is not kept.
std::string TgsExpNumLit::ExpObjectContains() const { return gsFormatFixed(FExpFloat, FExpDec); }

void TgsExpNumLit::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  BufVar = FExpFloat;
  ExpResult = FResultType = rtFloat;
}

std::string TgsExpDateLit::ExpObjectContains() const {
  const double d = FExpDate;
  // The bounds keep the conversion to int32_t defined, since 1e8 fits; a NaN fails both
  // comparisons and becomes day 0. A fraction of a day is dropped.
  const int32_t day = (d > 0 && d < 1e8) ? static_cast<int32_t>(d) : 0;
  std::string out(1, '{');
  out += gsDateGlobal().DTOC(day);
  out += '}';
  return out;
}

void TgsExpDateLit::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  BufVar = FExpDate;
  ExpResult = FResultType = rtDate;
}

void TgsExpBlnLit::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  BufVar = FExpLogic;
  ExpResult = FResultType = rtBoolean;
}

// ---- operators ----

TgsExpOperator::TgsExpOperator(uint8_t code)
    : TgsExpBaseObject(etOperator), FOperator(code), FPrecedence(PrecedenceOf(code)) {}

uint8_t TgsExpOperator::PrecedenceOf(uint8_t code) {
  const auto* op = info_of(code);
  return op ? op->precedence : 0;
}

std::string TgsExpOperator::ExpObjectContains() const {
  const auto* op = info_of(FOperator);
  return op ? std::string(op->display) : std::string();
}

std::string TgsExpOperator::ExpRebuildExpression() const {
  std::string out;
  if (FArgLeft) out += FArgLeft->ExpRebuildExpression();
  out += ExpObjectContains();
  if (FArgRight) out += FArgRight->ExpRebuildExpression();
  return out;
}

// Returns the sign of left against right. With ordered false, a result other than 0 means just
// "different" and its sign says nothing.
int TgsExpOperator::compare_text(std::string_view left_in, std::string_view right_in,
                                 bool ordered) const {
  const bool left_empty = left_in.empty(), right_empty = right_in.empty();
  // Emptiness is judged before trimming, so an empty text equals another empty one but is less
  // than a text of blanks.
  if (left_empty || right_empty) return left_empty == right_empty ? 0 : (left_empty ? -1 : 1);
  std::string_view right = trim_right_blanks(right_in);
  // Wildcards count on the right side, and only when the trimmed text begins or ends with
  // FWildCharAll. With '*' and '?', "AB*" is a pattern, while "A?C" is compared as it stands.
  const bool wild = FWildCards && !right.empty() &&
                    (right.front() == FWildCharAll || right.back() == FWildCharAll);
  // Equality of bytes, the left side's trailing blanks aside, without
  // trimming it first: a field compared with a literal mostly differs in
  // its first bytes.
  if (!ordered && !FInsensitive && !wild) return equal_but_blanks(left_in, right) ? 0 : 1;
  std::string_view left = trim_right_blanks(left_in);
  // These hold the upper-case copies that the views point into, so they must live until the
  // comparison is done.
  std::string left_up, right_up;
  if (FInsensitive) {
    left_up = gsUpperCase(left);
    right_up = gsUpperCase(right);
    left = left_up;
    right = right_up;
  }
  if (FWildCards && !right.empty() &&
      (right.front() == FWildCharAll || right.back() == FWildCharAll)) {
    // A text that does not match counts as less, so an ordering operator against a pattern sees -1
    // and not an alphabetical order.
    if (FWildCharAll == '*' && FWildCharOne == '?') return gsMatchWild(right, left) ? 0 : -1;
    // gsMatchWild is given '*' and '?', so other wildcard characters are translated in a copy.
    std::string pattern(right);
    for (char& c : pattern) {
      if (c == FWildCharAll)
        c = '*';
      else if (c == FWildCharOne)
        c = '?';
    }
    return gsMatchWild(pattern, left) ? 0 : -1;
  }
  if (left == right) return 0;
  return ordered ? gsCompareStr(left, right) : 1;
}

namespace {

// A literal's text or a table field's bytes, read in place.
bool text_leaf(TgsExpBaseObject& node, std::string_view& out) {
  bool read = false;
  if (node.FExpType == etTextLit) {
    out = static_cast<TgsExpTextLit&>(node).FExpValue;
    read = true;
  } else if (node.FExpType == etFieldVar) {
    read = static_cast<TgsExpFieldvar&>(node).FUDF->FieldVarText(out);
  }
  // Set as ExpParse would set it, but not after a failed read, because AND and OR rely on the
  // type.
  if (read) node.FResultType = rtText;
  return read;
}

// A literal's number or a table field's number.
bool number_leaf(TgsExpBaseObject& node, double& out) {
  if (node.FExpType == etNumLit) {
    out = static_cast<TgsExpNumLit&>(node).FExpFloat;
    node.FResultType = rtFloat;
    return true;
  }
  if (node.FExpType != etFieldVar) return false;
  TgsExpResultType type = rtUnknown;
  if (!static_cast<TgsExpFieldvar&>(node).FUDF->FieldVarNumber(out, type)) return false;
  node.FResultType = type;
  return true;
}

}  // namespace

// Filters and FOR conditions are mostly a field against a literal: those
// compare without copying either side into a value first, with the rules
// of the general path below.
void TgsExpOperator::find_places() {
  // -1 means searched without success and 0 not searched yet, so the search runs once per
  // operator. The outcome must not depend on the record at hand.
  places_ = -1;
  auto text_place = [](TgsExpBaseObject& node, LeafPlace& place) {
    if (node.FExpType == etTextLit) {
      // A fresh place has no record, and that is how the readers tell a literal from a field.
      place = LeafPlace();
      place.text = static_cast<TgsExpTextLit&>(node).FExpValue;
      return true;
    }
    return node.FExpType == etFieldVar &&
           static_cast<TgsExpFieldvar&>(node).FUDF->FieldVarPlace(place.record, place.offset,
                                                                    place.length);
  };
  auto number_place = [](TgsExpBaseObject& node, LeafPlace& place) {
    if (node.FExpType == etNumLit) {
      place = LeafPlace();
      place.number = static_cast<TgsExpNumLit&>(node).FExpFloat;
      return true;
    }
    return node.FExpType == etFieldVar &&
           static_cast<TgsExpFieldvar&>(node).FUDF->FieldVarNumberPlace(
               place.record, place.offset, place.length);
  };
  // Both sides must be of one kind. If the right side is text and the left is not, right_place_ is
  // already filled, but places_ keeps it from being used.
  if (text_place(*FArgRight, right_place_) && text_place(*FArgLeft, left_place_)) {
    places_ = kTextPlaces;
  } else if (FOperator != kOpInString && number_place(*FArgRight, right_place_) &&
             number_place(*FArgLeft, left_place_)) {
    places_ = kNumberPlaces;
  }
}

// Reads a number from its place. False means the text is no plain decimal and the caller has to
// read it another way; blanks alone count as 0.
bool TgsExpOperator::number_at(const LeafPlace& place, double& value) {
  if (!place.record) {
    value = place.number;
    return true;
  }
  // The record pointer is followed anew on each read, so the place stays good when the table's
  // current record moves to another buffer.
  const char* first = *place.record + place.offset;
  const char* end = first + place.length;
  // Numbers stand right-aligned: the leading blanks eight at a time.
  for (uint64_t word = 0; end - first >= 8; first += 8) {
    // Copied because the field may start at an odd address. Eight blanks look the same in either
    // byte order.
    std::memcpy(&word, first, 8);
    if (word != 0x2020202020202020ull) break;
  }
  while (first < end && *first == ' ') ++first;
  // A whole number up to the field's end, as numbers are mostly stored (an
  // optional minus, at most 15 digits), read in the same pass: the value
  // plain_decimal gives it. A filter reads one for every record.
  const char* const digits = first + (first < end && *first == '-' ? 1 : 0);
  // Fifteen digits stay below 2^53, so the conversion to double is exact. A lone minus or a blank
  // field has no digits and goes on to the slower steps.
  if (digits < end && end - digits <= 15) {
    uint64_t whole = 0;
    const char* at = digits;
    for (; at < end; ++at) {
      // Characters below '0' wrap round to large unsigned values, so one comparison rejects both
      // sides of the digit range.
      const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
      if (digit > 9) break;
      whole = whole * 10 + digit;
    }
    if (at == end) {
      const auto number = static_cast<double>(whole);
      // For "     -42" the blanks are skipped, the digits begin after the minus, whole goes from 4
      // to 42 and the value is -42. A point or trailing blank stops the loop early and leaves the
      // text to plain_decimal.
      value = digits != first ? -number : number;
      return true;
    }
  }
  while (end > first && end[-1] == ' ') --end;
  if (first == end) {
    value = 0;
    return true;
  }
  return platform::plain_decimal(std::string_view(first, static_cast<size_t>(end - first)), value);
}

bool TgsExpOperator::numbers_compare(uint8_t op, double left, double right) {
  // A NaN difference is neither above nor below zero and so counts as equal, the same as in
  // ExpParse.
  const double diff = left - right;
  return compare_result(op, diff > 0 ? 1 : (diff < 0 ? -1 : 0));
}

// Lets a caller read both numbers itself. The pointers lead to this operator's members and must
// not outlive it; on false they are left as they were.
bool TgsExpOperator::NumberPlaces(const LeafPlace*& left, const LeafPlace*& right) {
  if (!is_comparison(FOperator) || !FArgLeft || !FArgRight) return false;
  if (places_ == 0) find_places();
  if (places_ != kNumberPlaces) return false;
  left = &left_place_;
  right = &right_place_;
  return true;
}

// Answers 1 or 0 for a comparison of two leaves, or -1 when the sides are not leaves of one kind
// that can be read in place. The right side is read first, as in the general path.
int TgsExpOperator::compare_leaves_truth() {
  const uint8_t op = FOperator;
  if (!is_comparison(op) || !FArgLeft || !FArgRight) return -1;
  std::string_view left_text, right_text;
  double left_number = 0, right_number = 0;
  bool result;
  if (places_ == 0) find_places();
  if (places_ == kNumberPlaces) {
    // What number_leaf reads, read straight from where it lies, the right
    // side first; a text that is no plain decimal goes the long way.
    if (!number_at(right_place_, right_number)) number_leaf(*FArgRight, right_number);
    if (!number_at(left_place_, left_number)) number_leaf(*FArgLeft, left_number);
    FArgRight->FResultType = FArgLeft->FResultType = rtFloat;
    result = numbers_compare(op, left_number, right_number);
    FResultType = rtBoolean;
    return result ? 1 : 0;
  }
  bool texts = places_ == kTextPlaces;
  if (texts) {
    // What text_leaf reads, read straight from where it lies.
    right_text = right_place_.record ? right_place_.bytes() : right_place_.text;
    left_text = left_place_.record ? left_place_.bytes() : left_place_.text;
    FArgRight->FResultType = FArgLeft->FResultType = rtText;
  } else if (text_leaf(*FArgRight, right_text)) {
    // A text against something else is left to ExpParse, which evaluates the left side and raises
    // if the types do not match.
    if (!text_leaf(*FArgLeft, left_text)) return -1;
    texts = true;
  }
  if (texts) {
    // find reports an empty text at position 0, so the extra test is what makes an empty left side
    // false.
    result = op == kOpInString
                 ? !left_text.empty() && right_text.find(left_text) != std::string_view::npos
                 : compare_result(op, compare_text(left_text, right_text, needs_order(op)));
  } else if (op != kOpInString && number_leaf(*FArgRight, right_number)) {
    if (!number_leaf(*FArgLeft, left_number)) return -1;
    result = numbers_compare(op, left_number, right_number);
  } else {
    return -1;
  }
  FResultType = rtBoolean;
  return result ? 1 : 0;
}

bool TgsExpOperator::compare_leaves(Variant& BufVar, TgsExpResultType& ExpResult) {
  const int truth = compare_leaves_truth();
  // BufVar and ExpResult are untouched here, and ExpParse goes on as if nothing had been tried.
  if (truth < 0) return false;
  BufVar = truth != 0;
  ExpResult = rtBoolean;
  return true;
}

int TgsExpOperator::truth_of(TgsExpBaseObject& node) {
  switch (node.FExpType) {
    case etOperator:
      return static_cast<TgsExpOperator&>(node).truth();
    case etContainer: {
      // Empty parentheses have no truth value; the general path gives them type rtEmpty.
      if (!node.FArgRight) return -1;
      const int truth = truth_of(*node.FArgRight);
      if (truth >= 0) node.FResultType = rtBoolean;
      return truth;
    }
    case etBlnLit:
      node.FResultType = rtBoolean;
      return static_cast<TgsExpBlnLit&>(node).FExpLogic ? 1 : 0;
    case etFieldVar: {
      bool value = false;
      if (!static_cast<TgsExpFieldvar&>(node).FUDF->FieldVarLogical(value)) return -1;
      node.FResultType = rtBoolean;
      return value ? 1 : 0;
    }
    // Texts, numbers, dates and functions are left to the general path, so one of them as a direct
    // operand of AND, OR or NOT gives -1.
    default:
      return -1;
  }
}

// The same decisions as ExpParse's, in the same order: the right side
// first, then the left unless the right decides.
int TgsExpOperator::truth() {
  // no_truth_ lasts: after one failure later calls return at once instead of walking the tree in
  // vain for each record.
  if (no_truth_ || !FArgRight || (!FArgLeft && FOperator != kOpNot)) return -1;
  int result = -1;
  if (is_comparison(FOperator)) {
    result = compare_leaves_truth();
  } else if (FOperator == kOpNot) {
    const int right = truth_of(*FArgRight);
    if (right >= 0) result = right ? 0 : 1;
  } else if (FOperator == kOpAnd || FOperator == kOpOr) {
    const int right = truth_of(*FArgRight);
    if (right >= 0) {
      const int decides = FOperator == kOpOr ? 1 : 0;
      // The left side may be skipped once an earlier evaluation has shown it to be logical. On the
      // first record it is therefore evaluated even if the right side decides, so that a side of
      // the wrong type is still noticed.
      if (right == decides && FArgLeft->FResultType == rtBoolean) {
        result = decides;
      } else {
        const int left = truth_of(*FArgLeft);
        // Both sides are 0 or 1 here, so the bit operators give the logical result.
        if (left >= 0) result = FOperator == kOpOr ? (left | right) : (left & right);
      }
    }
  }
  if (result < 0) {
    no_truth_ = true;
    return -1;
  }
  FResultType = rtBoolean;
  return result;
}

void TgsExpOperator::ExpParse(Variant& BufVar, TgsExpResultType& ExpResult) {
  // NOT is the one operator with a single operand, which sits on the right.
  if (!FArgRight || (!FArgLeft && FOperator != kOpNot))
    gsRaiseExpression(GSMsg::TargetMissing, {std::string_view(ExpObjectContains())});
  // Tried before the Variants are built; operators that are no comparisons drop through at once.
  if (compare_leaves(BufVar, ExpResult)) return;

  Variant right, left;
  TgsExpResultType right_type = rtUnknown, left_type = rtUnknown;
  FArgRight->ExpParse(right, right_type);
  if (FOperator != kOpNot) {
    // A false right side decides an AND and a true one an OR, once the left
    // side has shown itself logical: most records of a filter are refused
    // by one of its conditions.
    if ((FOperator == kOpAnd || FOperator == kOpOr) && right_type == rtBoolean &&
        FArgLeft->FResultType == rtBoolean &&
        (right.IsNull() ? false : right.AsBoolean()) == (FOperator == kOpOr)) {
      // The test above holds for a true right side of OR and a false one of AND, so the result is
      // true exactly for OR. Null counts as false.
      BufVar = FOperator == kOpOr;
      ExpResult = FResultType = rtBoolean;
      return;
    }
    FArgLeft->ExpParse(left, left_type);
    // Different numeric types may be mixed; otherwise both sides need the same type. From here on
    // right_type can therefore speak for both sides.
    if (left_type != right_type && !(gsIsNumericResult(left_type) && gsIsNumericResult(right_type)))
      gsRaiseExpression(GSMsg::SidesDoNotMatch);
  }
  const uint8_t op = FOperator;

  if (right_type == rtBoolean) {
    const bool r = right.IsNull() ? false : right.AsBoolean();
    // NOT has not evaluated a left side, so l is a mere filler for it.
    const bool l = (op == kOpNot || left.IsNull()) ? false : left.AsBoolean();
    bool result;
    switch (op) {
      case kOpEqual:
      case kOpExactlyEqual:
        result = l == r;
        break;
      case kOpNotEqual:
        result = l != r;
        break;
      case kOpAnd:
        result = l && r;
        break;
      case kOpOr:
        result = l || r;
        break;
      case kOpNot:
        result = !r;
        break;
      case kOpAdd:
      case kOpSubtract:
      case kOpMultiply:
      case kOpDivide:
      case kOpPower:
        raise_invalid("number");
      // Ordering comparisons and kOpInString end here, as logical values are compared for equality
      // alone.
      default:
        raise_invalid("assigned");
    }
    BufVar = result;
    ExpResult = FResultType = rtBoolean;
    return;
  }

  // A logical operand has returned above, so NOT arrives here with an operand of another type.
  if (op == kOpNot) raise_invalid("assigned");

  if (gsIsNumericResult(right_type)) {
    const double r = number_of(right), l = number_of(left);
    if (is_comparison(op)) {
      if (op == kOpInString) raise_invalid("assigned");
      const double diff = l - r;
      BufVar = compare_result(op, diff > 0 ? 1 : (diff < 0 ? -1 : 0));
      ExpResult = FResultType = rtBoolean;
      return;
    }
    double value;
    switch (op) {
      case kOpAdd:
        value = l + r;
        break;
      case kOpSubtract:
        value = l - r;
        break;
      case kOpMultiply:
        value = l * r;
        break;
      case kOpDivide:
        // Floating-point division would quietly give infinity or NaN, so the cases are raised by
        // hand: 0 / 0 as an invalid operation, 5 / 0 as a division by zero.
        if (r == 0) {
          if (l == 0 || std::isnan(l)) throw platform::EInvalidOp();
          throw platform::EZeroDivide();
        }
        value = l / r;
        break;
      case kOpPower:
        value = std::pow(l, r);
        // A NaN made by the power itself, as from -8 ^ 0.5, is an error; one that came in with an
        // operand is passed on.
        if (std::isnan(value) && !std::isnan(l) && !std::isnan(r)) throw platform::EInvalidOp();
        break;
      default:
        raise_invalid("assigned");
    }
    BufVar = value;
    // Where the numeric types differ, the result takes the right side's type.
    ExpResult = FResultType = right_type;
    return;
  }

  if (right_type == rtText) {
    const std::string r = text_of(right), l = text_of(left);
    if (op == kOpInString) {
      BufVar = !l.empty() && r.find(l) != std::string::npos;
      ExpResult = FResultType = rtBoolean;
      return;
    }
    if (is_comparison(op)) {
      BufVar = compare_result(op, compare_text(l, r, needs_order(op)));
      ExpResult = FResultType = rtBoolean;
      return;
    }
    if (op == kOpAdd) {
      BufVar = l + r;
    } else if (op == kOpSubtract) {
      // Subtraction moves the left side's trailing blanks to the end and keeps the total length:
      // "AB  " - "CD" gives "ABCD  ", six characters, where addition gives "AB  CD".
      std::string out(trim_right_blanks(l));
      out += r;
      out.resize(l.size() + r.size(), ' ');
      BufVar = std::move(out);
    } else {
      raise_invalid("assigned");
    }
    ExpResult = FResultType = rtText;
    return;
  }

  // Memo, empty or unknown operands carry no value an operator can use.
  gsRaiseExpression(GSMsg::SidesDoNotMatch);
}

}  // namespace engine
