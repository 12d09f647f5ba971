// The base node's default reads, the name tables, parameter lists.
#include "sql/expression/qdexpr.h"

#include "platform/convert_error.h"
#include "platform/delphi_format.h"
#include "platform/utf8_chars.h"

namespace sql {

// The enum value is the index, so the names must stay in the order of TExprType; the reference is
// to a static and outlives the call.
const std::string& ExprTypeName(TExprType type) {
  static const std::array<std::string, 4> kNames{"String", "Float", "Integer", "Boolean"};
  return kNames[static_cast<std::size_t>(type)];
}

const std::string& BooleanText(bool value) {
  static const std::array<std::string, 2> kTexts{"FALSE", "TRUE"};
  return kTexts[value ? 1 : 0];
}

const std::string& OperatorName(TOperator op) {
  static const std::array<std::string, 19> kNames{
      "opNot", "opExp", "opMult", "opDivide", "opDiv", "opMod", "opAnd",
      "opShl", "opShr", "opPlus", "opMinus",  "opOr",  "opXor", "opEq",
      "opNEQ", "opLT",  "opGT",   "opLTE",    "opGTE"};
  return kNames[static_cast<std::size_t>(op)];
}

// Relies on the declaration order of TExprType: ttInteger with ttString gives ttString.
TExprType CommonType(TExprType a, TExprType b) { return a < b ? a : b; }

namespace {

// Being noreturn lets the switch cases below end in this call without falling into the next case.
[[noreturn]] void cannot_read(TExprType type, const char* as) {
  throw EExpression("Cannot read " + ExprTypeName(type) + " as " + as);
}

}  // namespace

std::string TExpression::MaxString() const { return AsString(); }

// Converts from the read that matches the node's own type. A string node has nothing to convert
// from, so it must override this or the read throws.
std::string TExpression::AsString() const {
  switch (const TExprType type = ExprType()) {
    case TExprType::ttString:
      cannot_read(type, "String");
    case TExprType::ttFloat:
      return platform::FloatToStr(AsFloat());
    case TExprType::ttInteger:
      return platform::IntToStr(AsInteger());
    case TExprType::ttBoolean:
      return BooleanText(AsBoolean());
  }
  return {};
}

// A boolean takes two steps: TRUE becomes 1 in AsInteger, then 1.0 here. Integers beyond 2^53 may
// be rounded.
double TExpression::AsFloat() const {
  switch (const TExprType type = ExprType()) {
    case TExprType::ttString: {
      const std::string text = AsString();
      double value;
      if (platform::TryStrToFloat(text, value)) return value;
      // A text that is no number may still be a date-time in the current
      // short date format; its conversion error is the one reported.
      return platform::StrToDateTime(text);
    }
    case TExprType::ttFloat:
      cannot_read(type, "Float");
    case TExprType::ttInteger:
    case TExprType::ttBoolean:
      return static_cast<double>(AsInteger());
  }
  return 0;
}

// A float is refused rather than rounded or cut. An integer node lands on the same error unless it
// overrides this.
std::int64_t TExpression::AsInteger() const {
  switch (const TExprType type = ExprType()) {
    case TExprType::ttString:
      return platform::StrToInt64(AsString());
    case TExprType::ttFloat:
    case TExprType::ttInteger:
      cannot_read(type, "Integer");
    case TExprType::ttBoolean:
      return AsBoolean() ? 1 : 0;
  }
  return 0;
}

// No other type converts to boolean, so each boolean node has to override this.
bool TExpression::AsBoolean() const { cannot_read(ExprType(), "boolean"); }

bool TExpression::IsNull() const { return false; }

// NULL is tested before the value is read, and then `out` is left as it was.
bool TExpression::ReadString(std::string& out) const {
  if (IsNull()) return false;
  out = AsString();
  return true;
}

// The view points into `room`, so the caller must keep `room` alive and unchanged while using
// `out`.
bool TExpression::ReadText(std::string_view& out, std::string& room) const {
  if (!ReadString(room)) return false;
  out = room;
  return true;
}

bool TExpression::ReadFloat(double& out) const {
  if (IsNull()) return false;
  out = AsFloat();
  return true;
}

bool TExpression::ReadInteger(std::int64_t& out) const {
  if (IsNull()) return false;
  out = AsInteger();
  return true;
}

// A string node whose sample is "abc" gives 6.
std::int64_t TExpression::MaxLen() const {
  if (ExprType() != TExprType::ttString) return 0;
  return 2 * MaxChars();
}

std::int64_t TExpression::MaxChars() const { return static_cast<std::int64_t>(platform::utf8_length(MaxString())); }

bool TExpression::CanReadAs(TExprType aExprType) const { return ExprType() >= aExprType; }

// The test comes before the cast, which would turn -1 into a huge index.
TExpression& TParameterList::Expression(int Index) const {
  if (Index < 0 || Index >= Count()) throw EExpression("Parameter index out of range");
  return *items_[static_cast<std::size_t>(Index)];
}

ParamListPtr MakeParameterList(std::vector<ExprPtr> arguments) {
  return std::make_unique<TParameterList>(std::move(arguments));
}

// Asks the virtual arguments(), not FParameterList, so that a node making its list on demand works
// here too.
TExpression& TFunction::Param(int Index) const {
  const TParameterList* list = arguments();
  if (list == nullptr) throw EExpression("Parameter index out of range");
  return list->Expression(Index);
}

}  // namespace sql
