/*
 * Turns typed values into text that can be pasted into an expression. ParamLiteral chooses by the
 * parameter's data type and ValueLiteral by the type asked for; both leave the writing to the
 * text, integer, float and boolean writers, which share no state. ReplaceParams puts
 * ParamLiteral's result where :name stood. A NULL parameter, an infinity or a NaN throws
 * EQandorError.
 */
#include "sql/binding/sql_literal.h"

#include <charconv>
#include <cmath>

#include "sql/base/cnvstrutils.h"
#include "sql/base/qd_errors.h"

namespace sql {

std::string TextLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (const char c : text) {
    out += c;
    // it's becomes 'it''s', so an inner quote cannot close the literal early.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string IntegerLiteral(std::int64_t value) {
  char digits[24];
  // The magnitude is written unsigned, so the smallest integer has digits too.
  const std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const std::string text(digits, end);
  if (value >= 0) return text;
  // Written as a difference, -9223372036854775808 does not overflow the
  // literal 9223372036854775808 that a plain minus would need.
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return "(-9223372036854775807 - 1)";
  // The parentheses keep the sign with its digits: 5-:p with -3 gives 5-(-3), not 5--3.
  return "(-" + text + ")";
}

std::string FloatLiteral(double value) {
  if (!std::isfinite(value)) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    throw EQandorError("Value " + std::string(buf, end) + " has no literal form");
  }
  // Fixed form can be long: the largest double has 309 digits, the smallest over 320 characters.
  char buf[400];
  const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed).ptr;
  std::string text(buf, end);
  // A whole value comes without a point: -2 gives "2", then "2.0", then "(-2.0)".
  if (text.find('.') == std::string::npos) text += ".0";
  // Negative zero has its sign bit set but is written 0.0.
  return std::signbit(value) && value != 0 ? "(-" + text + ")" : text;
}

std::string BooleanLiteral(bool value) { return value ? "TRUE" : "FALSE"; }

std::string ParamLiteral(const platform::TParam& param) {
  using FT = platform::TFieldType;
  // Tested before the type, so a NULL of unknown type reports the missing value.
  if (param.IsNull()) throw EQandorError("Parameter " + param.Name() + " has no value");
  switch (param.DataType()) {
    case FT::ftString:
    case FT::ftWideString:
    case FT::ftMemo:
      return TextLiteral(param.AsString());
    case FT::ftSmallint:
    case FT::ftInteger:
    case FT::ftLargeint:
      return IntegerLiteral(param.AsInteger());
    case FT::ftFloat:
    case FT::ftCurrency:
      return FloatLiteral(param.AsFloat());
    case FT::ftBoolean:
      return BooleanLiteral(param.AsBoolean());
    case FT::ftDate:
    case FT::ftTime:
    case FT::ftDateTime:
      // Noon on 1899-12-31 is written 1.5.
      return FloatLiteral(param.AsDateTime());
    case FT::ftBlob:
      return TextLiteral(StringToHex(param.AsString()));
    case FT::ftUnknown:
      break;
  }
  throw EQandorError("Parameter " + param.Name() + " has a type with no literal form");
}

std::string ValueLiteral(const platform::Variant& value, TExprType type) {
  switch (type) {
    case TExprType::ttString:
      return TextLiteral(value.AsString());
    case TExprType::ttFloat:
      return FloatLiteral(value.AsDouble());
    case TExprType::ttInteger:
      return IntegerLiteral(value.AsInt64());
    case TExprType::ttBoolean:
      return BooleanLiteral(value.AsBoolean());
  }
  return {};
}

}  // namespace sql
