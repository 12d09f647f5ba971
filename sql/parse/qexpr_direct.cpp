// Texts the parse would read as one literal, one name or one of the
// executor's generated calls, compiled without the scanner and the parse
// tables. Each form runs the grammar's actions for it in the order the parse
// reduces them; anything else, and any case where an action could fail in
// the parse's own way (an unknown name, a syntax error), is left to the
// parse.
#include <string_view>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/parse/qexprlex.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

namespace {

// Far below the scanner's limit on one token (1024 characters).
constexpr std::size_t kLongestDirectText = 255;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// The length of the ASCII identifier `text` begins with (0 for none). The
// scanner takes letters beyond ASCII into names too; such texts go to it.
std::size_t name_length(std::string_view text) {
  if (text.empty() || !is_name_start(text[0])) return 0;
  std::size_t n = 1;
  while (n < text.size() && (is_name_start(text[n]) || is_digit(text[n]))) ++n;
  return n;
}

std::size_t digits_length(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_digit(text[n])) ++n;
  return n;
}

// Up to nine digits.
int to_int(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool is_keyword(std::string_view name) {
  int token = 0;
  return TExprLexer::IsKeyword(name, token);
}

// The whole text is one string token: a quote, printable ASCII in which the
// quote appears only doubled, and the closing quote.
bool is_string_token(std::string_view text) {
  const char quote = text[0];
  if (text.size() < 2 || text.back() != quote) return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == quote) {
      if (i + 1 >= inner.size() || inner[i + 1] != quote) return false;
      ++i;
    } else if ((c < 0x20 || c > 0x7e) && c != '\t') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TExprParser::compile_directly(std::string_view text) {
  if (text.empty() || text.size() > kLongestDirectText) return false;
  const char first = text[0];

  if (first == '\'' || first == '"') {
    if (!is_string_token(text)) return false;
    fCompiledDirectly = true;
    string_literal(std::string(text));  // e_literal: STRLIT
    return true;
  }

  if (is_digit(first) || first == '+' || first == '-') {
    const std::size_t sign = is_digit(first) ? 0 : 1;
    const std::size_t digits = digits_length(text.substr(sign));
    if (digits == 0) return false;
    const std::size_t end = sign + digits;
    if (end == text.size()) {
      fCompiledDirectly = true;
      integer_literal(std::string(text));  // e_literal: UINTNUM or SINTNUM
      return true;
    }
    // "1." and "1.25" are one real number; a signed one needs digits after
    // the point to be one token, which the parse is left to.
    if (sign == 0 && text[end] == '.' && end + 1 + digits_length(text.substr(end + 1)) == text.size()) {
      fCompiledDirectly = true;
      float_literal(std::string(text));  // e_literal: REALNUM
      return true;
    }
    return false;
  }

  const std::size_t length = name_length(text);
  if (length == 0) return false;
  const std::string_view name = text.substr(0, length);

  if (length == text.size()) {
    int token = 0;
    if (TExprLexer::IsKeyword(name, token)) {
      if (token != etok::TRUE && token != etok::FALSE) return false;
      fCompiledDirectly = true;
      push(std::make_unique<TBooleanLiteral>(token == etok::TRUE), 1, false);
      return true;
    }
    // e_name e_args with no arguments: a field of the default dataset when
    // there is no analyzer (NOW and names that are no field are the parse's).
    if (fAnalizer != nullptr || fDefaultDataSet == nullptr) return false;
    const std::string upper = upper_text(name);
    if (upper == "NOW") return false;
    ExprField* field = fDefaultDataSet->FindField(upper);
    if (field == nullptr) return false;
    fCompiledDirectly = true;
    push(std::make_unique<TFilterFieldExpr>(nullptr, field), 1);
    return true;
  }

  if (fAnalizer == nullptr || is_keyword(name)) return false;

  if (text[length] == '.') {
    // e_name: IDENT "." IDENT, no arguments: a field of a statement's table.
    const std::string_view field = text.substr(length + 1);
    if (field.empty() || name_length(field) != field.size() || is_keyword(field)) return false;
    fCompiledDirectly = true;
    push_field(upper_text(name), upper_text(field));
    return true;
  }

  // The executor's generated "NAME(i, k)": what resolve_name makes of the
  // name with its two integer arguments (read, both, as integer literals of
  // depth 1), without making the literals.
  if (text[length] != '(' || (name != "__AGGREGATE" && name != "__SCALARSUBQUERY")) return false;
  std::string_view rest = text.substr(length + 1);
  const std::size_t a = digits_length(rest);
  if (a == 0 || a > 9 || rest.substr(a, 2) != ", ") return false;
  const int column = to_int(rest.substr(0, a));
  rest = rest.substr(a + 2);
  const std::size_t b = digits_length(rest);
  if (b == 0 || b > 9 || rest.substr(b) != ")") return false;
  const int index = to_int(rest.substr(0, b));
  fCompiledDirectly = true;
  if (name == "__AGGREGATE") {
    ExprPtr node = fAnalizer->AggregateValue(column, index);
    if (!node) throw EQandorError("Aggregate " + std::to_string(index) + " does not exist");
    push(std::move(node), 2);
  } else {
    ExprPtr node = fAnalizer->ScalarSubquery(column, index);
    if (!node) throw EQandorError("Subquery " + std::to_string(index) + " does not exist");
    push(std::move(node), 2);
  }
  return true;
}

}  // namespace sql
