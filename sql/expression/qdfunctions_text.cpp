// String functions, ASCII, LEFT and RIGHT.
#include "platform/utf8_chars.h"
#include "sql/base/qd_text.h"
#include "sql/expression/qdfunctions.h"

namespace sql {
namespace {

// Covers the bytes 0 to 32, the space and the control characters. The cast matters: where char is
// signed, the bytes of a multi-byte UTF-8 character are negative and would otherwise count as
// blanks.
bool is_trimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// The characters of text from the 1-based position `start`, `count` of them:
// a start below 1 counts as 1; a start past the end or a count of 0 or less
// gives the empty text; a count past the end stops at the end.
std::string copy_chars(std::string_view text, std::int64_t start, std::int64_t count) {
  // Raising the start leaves the count as it is: start -1 with count 2 on "abc" gives "ab".
  // Together with the count test below it keeps both casts to size_t from turning a negative
  // number into a huge one.
  if (start < 1) start = 1;
  if (count <= 0) return {};
  return std::string(platform::utf8_substr(text, static_cast<std::size_t>(start - 1),
                                           static_cast<std::size_t>(count)));
}

std::string right_chars(std::string_view text, std::int64_t n) {
  const auto length = static_cast<std::int64_t>(platform::utf8_length(text));
  // For a length of 5 and n of 2 the start is 4, so characters 4 and 5 are copied. An n of 9 gives
  // -3, raised to 1, and the whole text comes back.
  const std::int64_t start = length - n + 1;
  return copy_chars(text, start < 1 ? 1 : start, n);
}

}  // namespace

const std::string& StringFunctionName(TSF op) {
  // Indexed by the operator's numeric value, so the order here must stay that of the TSF
  // enumerators.
  static const std::array<std::string, 8> kNames{"UPPER",  "LOWER", "COPY",  "POS",
                                                 "LENGTH", "LTRIM", "RTRIM", "TRIM"};
  return kNames[static_cast<std::size_t>(op)];
}

void TStringExpression::check() const {
  const int count = ParameterCount();
  bool ok;
  switch (Operator) {
    case TSF::sfCopy:
      // The count is tested first, so Param(1) and Param(2) are read only when they exist. The >=
      // tests depend on the order in which TExprType declares its values.
      ok = count == 3 && Param(1).ExprType() >= TExprType::ttInteger &&
           Param(2).ExprType() >= TExprType::ttInteger;
      break;
    case TSF::sfPos:
      ok = count == 2;
      break;
    default:
      ok = count == 1;
  }
  if (!ok) throw EExpression("Invalid parameter to " + StringFunctionName(Operator));
}

TExprType TStringExpression::ExprType() const {
  return Operator == TSF::sfPos || Operator == TSF::sfLength ? TExprType::ttInteger
                                                             : TExprType::ttString;
}

std::string TStringExpression::MaxString() const {
  check();
  switch (Operator) {
    case TSF::sfCopy:
      return copy_chars(Param(0).MaxString(), Param(1).AsInteger(), Param(2).AsInteger());
    case TSF::sfPos:
    case TSF::sfLength:
      return AsString();
    default:
      // Trimming may remove nothing, so the argument's longest text is the bound.
      return Param(0).MaxString();
  }
}

std::string TStringExpression::AsString() const {
  check();
  switch (Operator) {
    case TSF::sfUpper:
      return upper_text(Param(0).AsString());
    case TSF::sfLower:
      return lower_text(Param(0).AsString());
    case TSF::sfCopy:
      return copy_chars(Param(0).AsString(), Param(1).AsInteger(), Param(2).AsInteger());
    case TSF::sfLTrim:
    case TSF::sfRTrim:
    case TSF::sfTrim: {
      const std::string text = Param(0).AsString();
      std::size_t begin = 0, end = text.size();
      // LTRIM skips the second loop and RTRIM the first. "  ab " under TRIM ends with begin 2 and
      // end 4; a text of blanks only leaves begin equal to end, which gives the empty text.
      if (Operator != TSF::sfRTrim) {
        while (begin < end && is_trimmed(text[begin])) ++begin;
      }
      if (Operator != TSF::sfLTrim) {
        while (end > begin && is_trimmed(text[end - 1])) --end;
      }
      return text.substr(begin, end - begin);
    }
    default:
      return TExpression::AsString();
  }
}

std::int64_t TStringExpression::AsInteger() const {
  check();
  switch (Operator) {
    case TSF::sfPos: {
      const std::string needle = Param(0).AsString();
      const std::string text = Param(1).AsString();
      // find would report an empty needle at offset 0, which would become position 1; it counts as
      // not found instead.
      if (needle.empty()) return 0;
      const std::size_t at = text.find(needle);
      if (at == std::string::npos) return 0;
      // find gives a byte offset, while the result is a 1-based character position. For "b" in
      // "éb" the offset is 2, the part before it holds one character, and the result is 2.
      return static_cast<std::int64_t>(
                 platform::utf8_length(std::string_view(text).substr(0, at))) +
             1;
    }
    case TSF::sfLength:
      return static_cast<std::int64_t>(platform::utf8_length(Param(0).AsString()));
    default:
      return TExpression::AsInteger();
  }
}

TASCIIExpr::TASCIIExpr(ParamListPtr ParameterList) : TFunction(std::move(ParameterList)) {
  // Tested once, at construction, so AsInteger can read Param(0) without a check of its own.
  if (ParameterCount() != 1 || Param(0).ExprType() != TExprType::ttString) {
    throw EExpression("ASCII: Incorrect argument");
  }
}

std::int64_t TASCIIExpr::AsInteger() const {
  const std::string text = Param(0).AsString();
  return text.empty() ? 0 : static_cast<std::int64_t>(platform::utf8_code_point(text, 0));
}

std::string TLeftExpr::MaxString() const {
  return copy_chars(Param(0).MaxString(), 1, Param(1).AsInteger());
}

std::string TLeftExpr::AsString() const {
  return copy_chars(Param(0).AsString(), 1, Param(1).AsInteger());
}

std::string TRightExpr::MaxString() const {
  return right_chars(Param(0).MaxString(), Param(1).AsInteger());
}

std::string TRightExpr::AsString() const {
  return right_chars(Param(0).AsString(), Param(1).AsInteger());
}

}  // namespace sql
