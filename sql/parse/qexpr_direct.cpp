// Texts the parse would read as one literal, one name or one of the
// executor's generated calls, and the commonest conditions and sums
// (comparisons and arithmetic of fields and literals joined by AND, OR and
// XOR, with NOT, brackets and ISNULL), compiled without the scanner and the
// parse tables. Each form runs
// the grammar's actions for it in the order the parse reduces them; anything
// else, and any case where an action could fail in the parse's own way (an
// unknown name, a syntax error), is left to the parse.
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/code_page.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/parse/qexprlex.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

namespace {

// Far below the scanner's limit on one token (1024 characters).
constexpr std::size_t kLongestDirectText = 255;
// Conditions read directly: no token of them can reach that limit either.
constexpr std::size_t kLongestConditions = 1000;
// Brackets and NOTs within one another.
constexpr int kDeepestConditions = 32;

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

// The bytes of the character at `at` inside a string literal read directly
// (0: left to the parse): printable ASCII, a tab, or a well-formed UTF-8
// character, which the scanner reads as one character of the literal and
// writes back as the same bytes. Malformed UTF-8 it reads as U+FFFD, and
// line breaks and other controls it reads in its own ways.
std::size_t string_char_length(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return (c >= 0x20 && c < 0x7f) || c == '\t' ? 1 : 0;
  std::size_t next = at;
  platform::next_utf8(text, next);
  return next - at > 1 ? next - at : 0;
}

// The whole text is one string token: a quote, characters of
// string_char_length in which the quote appears only doubled, and the
// closing quote.
bool is_string_token(std::string_view text) {
  const char quote = text[0];
  if (text.size() < 2 || text.back() != quote) return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < inner.size();) {
    if (inner[i] == quote) {
      if (i + 1 >= inner.size() || inner[i + 1] != quote) return false;
      i += 2;
      continue;
    }
    const std::size_t length = string_char_length(inner, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

bool TExprParser::compile_token(std::string_view text) {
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

  if (fAnalizer == nullptr) return false;

  if (text[length] == '.') {
    // e_name: IDENT "." IDENT, no arguments: a field of a statement's table.
    // Most texts that get here are longer (a condition): that is seen
    // before the keywords are looked through.
    const std::string_view field = text.substr(length + 1);
    if (field.empty() || name_length(field) != field.size() || is_keyword(name) || is_keyword(field)) return false;
    fCompiledDirectly = true;
    push_field(upper_text(name), upper_text(field));
    return true;
  }

  // The executor's generated "NAME(i, k)": what resolve_name makes of the
  // name with its two integer arguments (read, both, as integer literals of
  // depth 1), without making the literals. Neither name is a keyword.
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
  push_generated_call(name == "__AGGREGATE", column, index);
  return true;
}

void TExprParser::push_generated_call(bool aggregate, int column, int index) {
  if (aggregate) {
    ExprPtr node = fAnalizer->AggregateValue(column, index);
    if (!node) throw EQandorError("Aggregate " + std::to_string(index) + " does not exist");
    push(std::move(node), 2);
  } else {
    ExprPtr node = fAnalizer->ScalarSubquery(column, index);
    if (!node) throw EQandorError("Subquery " + std::to_string(index) + " does not exist");
    push(std::move(node), 2);
  }
}

void TExprParser::ParseAggregateValue(int column, int index) {
  if (fAnalizer == nullptr || !fDirectCompile || column < 0 || index < 0 || column > 999999999 ||
      index > 999999999) {
    ParseExpression("__AGGREGATE(" + std::to_string(column) + ", " + std::to_string(index) + ")");
    return;
  }
  // What ParseExpression and compile do around the direct way.
  CheckData = TCheckData{};
  Expression_.reset();
  reset_state();
  fIsComplex = false;
  fFieldDataSets.clear();
  yyerrormsg.clear();
  fCompiledDirectly = true;
  push_generated_call(true, column, index);
  ExprPtr expression = GetExpression();
  reset_state();
  if (!expression) {
    throw EQandorError("__AGGREGATE(" + std::to_string(column) + ", " + std::to_string(index) + "): no expression");
  }
  Expression_ = std::move(expression);
  CheckData.HasMorefunctions = CheckData.HasMorefunctions || fIsComplex;
}

// ------------------------------------------------------------- conditions
//
// A text is read twice: first to tell whether it is of the forms taken here
// (tokens the scanner reads the same way, a syntax the grammar accepts,
// names that resolve without the parse's own errors), doing nothing; then,
// only if so, running the actions. Forms:
//   expr    := rel { (AND | OR | XOR) rel }        (left to right)
//   rel     := sum { (= <> < > <= >=) sum }        (left to right)
//   sum     := product { (+ -) product }           (left to right)
//   product := unary { (* / DIV MOD SHL SHR) unary }  (left to right)
//   unary   := NOT unary | primary                 (NOT takes one operand)
// (read by precedence climbing, one function for the four binary levels)
//   primary := ( expr ) | literal | qualifier.NAME | NAME (no analyzer)
//            | ISNULL(expr, expr) | __SUBQUERY(n) | __AGGREGATE(i, k)
//            | __SCALARSUBQUERY(i, k)
// with tokens apart by blanks or not, as the scanner takes them. A sign
// followed by a digit is part of a number wherever it stands, as the
// scanner reads it ("a -1" is a name and a number: the parse's error); a
// sign where an operand is due (unary minus) is left to the parse, and so
// is ^ (a level of its own between the unary signs and NOT).

class TExprParser::Conditions {
 public:
  explicit Conditions(TExprParser& parser) : p_(parser) {}

  bool compile(std::string_view text) {
    if (!tokenize(text)) return false;
    emit_ = false;
    at_ = 0;
    if (!expr(0) || kind() != Tok::kEnd) return false;
    emit_ = true;
    at_ = 0;
    p_.fCompiledDirectly = true;
    expr(0);
    return true;
  }

 private:
  enum class Tok { kName, kQualified, kInteger, kReal, kString, kTrue, kFalse, kNot,
                   kConnective, kRelation, kArithmetic, kOpen, kClose, kComma, kEnd };
  // Levels of the binary operators, loosest first; 0 for other tokens.
  static constexpr int kLoosest = 1;  // AND OR XOR
  static constexpr int kRelations = 2;
  static constexpr int kSums = 3;
  static constexpr int kProducts = 4;  // * / DIV MOD SHL SHR

  struct Token {
    Tok kind;
    std::string_view text;       // as written (a qualified name: the field's part)
    std::string_view qualifier;  // of a qualified name
    TOperator op = TOperator::opEq;
    int level = 0;
  };
  static_assert(std::is_trivially_destructible_v<Token>);

  Tok kind() const { return tokens_[at_].kind; }
  const Token& token() const { return tokens_[at_]; }

  // After a name, number or string the scanner reads no further into
  // these; anything else next to one is left to the parse.
  static bool ends_token(std::string_view text, std::size_t i) {
    if (i >= text.size()) return true;
    const char c = text[i];
    return c == ' ' || c == '(' || c == ')' || c == ',' || c == '=' || c == '<' || c == '>' || c == '+' ||
           c == '-' || c == '*' || c == '/';
  }

  bool tokenize(std::string_view text) {
    tokens_.clear();
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == ' ') {
        ++i;
        continue;
      }
      if (c == '(' || c == ')' || c == ',') {
        tokens_.push_back({c == '(' ? Tok::kOpen : c == ')' ? Tok::kClose : Tok::kComma, text.substr(i, 1), {}});
        ++i;
        continue;
      }
      if (c == '=' || c == '<' || c == '>') {
        std::size_t n = 1;
        TOperator op = TOperator::opEq;
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '<' && next == '>') {
          op = TOperator::opNEQ, n = 2;
        } else if (c == '<' && next == '=') {
          op = TOperator::opLTE, n = 2;
        } else if (c == '<') {
          op = TOperator::opLT;
        } else if (c == '>' && next == '=') {
          op = TOperator::opGTE, n = 2;
        } else if (c == '>') {
          op = TOperator::opGT;
        }
        tokens_.push_back({Tok::kRelation, text.substr(i, n), {}, op, kRelations});
        i += n;
        continue;
      }
      if (c == '*' || c == '/') {
        // "/*" opens a comment.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') return false;
        const TOperator op = c == '*' ? TOperator::opMult : TOperator::opDivide;
        tokens_.push_back({Tok::kArithmetic, text.substr(i, 1), {}, op, kProducts});
        ++i;
        continue;
      }
      if ((c == '+' || c == '-') && !(i + 1 < text.size() && is_digit(text[i + 1]))) {
        const TOperator op = c == '+' ? TOperator::opPlus : TOperator::opMinus;
        tokens_.push_back({Tok::kArithmetic, text.substr(i, 1), {}, op, kSums});
        ++i;
        continue;
      }
      if (c == '\'' || c == '"') {
        // To the closing quote; a doubled one goes on.
        std::size_t end = i + 1;
        for (;;) {
          if (end >= text.size()) return false;
          const char d = text[end];
          if (d == c) {
            if (end + 1 < text.size() && text[end + 1] == c) {
              end += 2;
              continue;
            }
            break;
          }
          const std::size_t length = string_char_length(text, end);
          if (length == 0) return false;
          end += length;
        }
        ++end;
        if (!ends_token(text, end)) return false;
        tokens_.push_back({Tok::kString, text.substr(i, end - i), {}});
        i = end;
        continue;
      }
      if (is_digit(c) || c == '+' || c == '-') {
        // D+, D+ "." D*, [+-] D+ or [+-] D+ "." D+; the scanner reads a
        // sign followed by a digit as part of the number wherever it is.
        const std::size_t sign = is_digit(c) ? 0 : 1;
        std::size_t end = i + sign;
        const std::size_t digits = digits_length(text.substr(end));
        if (digits == 0) return false;
        end += digits;
        Tok kind = Tok::kInteger;
        if (end < text.size() && text[end] == '.') {
          const std::size_t fraction = digits_length(text.substr(end + 1));
          if (sign == 1 && fraction == 0) return false;
          end += 1 + fraction;
          kind = Tok::kReal;
        }
        if (!ends_token(text, end)) return false;
        tokens_.push_back({kind, text.substr(i, end - i), {}});
        i = end;
        continue;
      }
      const std::size_t length = name_length(text.substr(i));
      if (length == 0) return false;
      std::size_t end = i + length;
      const std::string_view name = text.substr(i, length);
      if (end < text.size() && text[end] == '.') {
        const std::size_t field = name_length(text.substr(end + 1));
        if (field == 0) return false;
        const std::string_view field_name = text.substr(end + 1, field);
        end += 1 + field;
        if (!ends_token(text, end) || is_keyword(name) || is_keyword(field_name)) return false;
        tokens_.push_back({Tok::kQualified, field_name, name});
        i = end;
        continue;
      }
      if (!ends_token(text, end)) return false;
      int keyword = 0;
      if (TExprLexer::IsKeyword(name, keyword)) {
        Tok kind = Tok::kEnd;
        TOperator op = TOperator::opEq;
        int level = 0;
        switch (keyword) {
          case etok::TRUE: kind = Tok::kTrue; break;
          case etok::FALSE: kind = Tok::kFalse; break;
          case etok::AND: kind = Tok::kConnective, op = TOperator::opAnd, level = kLoosest; break;
          case etok::OR: kind = Tok::kConnective, op = TOperator::opOr, level = kLoosest; break;
          case etok::XOR: kind = Tok::kConnective, op = TOperator::opXor, level = kLoosest; break;
          case etok::NOT: kind = Tok::kNot; break;
          case etok::DIV: kind = Tok::kArithmetic, op = TOperator::opDiv, level = kProducts; break;
          case etok::MOD: kind = Tok::kArithmetic, op = TOperator::opMod, level = kProducts; break;
          case etok::SHL: kind = Tok::kArithmetic, op = TOperator::opShl, level = kProducts; break;
          case etok::SHR: kind = Tok::kArithmetic, op = TOperator::opShr, level = kProducts; break;
          default: return false;
        }
        tokens_.push_back({kind, name, {}, op, level});
      } else {
        tokens_.push_back({Tok::kName, name, {}});
      }
      i = end;
    }
    tokens_.push_back({Tok::kEnd, {}, {}});
    return true;
  }

  // Operands joined by operators of `level` and tighter, each level left
  // to right (precedence climbing: the actions run in the parse's order).
  bool expr(int depth, int level = kLoosest) {
    if (!unary(depth)) return false;
    for (;;) {
      const Token& t = token();
      if (t.level < level) return true;  // also anything but an operator
      const TOperator op = t.op;
      const int tighter = t.level + 1;
      const bool relation = t.kind == Tok::kRelation;
      ++at_;
      if (!expr(depth, tighter)) return false;
      if (!emit_) continue;
      if (relation) {
        p_.relational(op);
      } else {
        p_.binary(op);
      }
    }
  }

  bool unary(int depth) {
    if (depth > kDeepestConditions) return false;
    if (kind() != Tok::kNot) return primary(depth);
    ++at_;
    if (!unary(depth + 1)) return false;
    if (emit_) p_.unary(TOperator::opNot);
    return true;
  }

  bool primary(int depth) {
    const Token t = token();
    switch (t.kind) {
      case Tok::kOpen:
        ++at_;
        if (!expr(depth + 1) || kind() != Tok::kClose) return false;
        ++at_;
        if (emit_) p_.fIsComplex = true;  // "(" e_expr ")"
        return true;
      case Tok::kInteger:
        ++at_;
        if (emit_) p_.integer_literal(std::string(t.text));
        return true;
      case Tok::kReal:
        ++at_;
        if (emit_) p_.float_literal(std::string(t.text));
        return true;
      case Tok::kString:
        ++at_;
        if (emit_) p_.string_literal(std::string(t.text));
        return true;
      case Tok::kTrue:
      case Tok::kFalse:
        ++at_;
        if (emit_) p_.push(std::make_unique<TBooleanLiteral>(t.kind == Tok::kTrue), 1, false);
        return true;
      case Tok::kQualified:
        // e_name e_args without arguments: a field of a statement's table.
        if (p_.fAnalizer == nullptr) return false;
        ++at_;
        if (emit_) p_.push_field(upper_text(t.qualifier), upper_text(t.text));
        return true;
      case Tok::kName:
        ++at_;
        if (kind() == Tok::kOpen) return call(t.text, depth);
        return plain_field(t.text);
      default:
        return false;
    }
  }

  // A name alone: a field of the default dataset when there is no analyzer.
  bool plain_field(std::string_view name) {
    if (p_.fAnalizer != nullptr || p_.fDefaultDataSet == nullptr) return false;
    const std::string upper = upper_text(name);
    if (upper == "NOW") return false;
    ExprField* field = p_.fDefaultDataSet->FindField(upper);
    if (field == nullptr) return false;
    if (emit_) p_.push(std::make_unique<TFilterFieldExpr>(nullptr, field), 1);
    return true;
  }

  // NAME ( arguments ): names that resolve_name settles whatever the host
  // has: ISNULL, the executor's names and the built-in functions, with the
  // argument counts that settle them. The node is made as resolve_name
  // makes it, from the arguments on the operand stack, with no pending name
  // or argument count kept for the call.
  bool call(std::string_view written, int depth) {
    // Every name taken here is at most 16 ASCII letters: it is upper-cased
    // on the stack, and a longer one is none of them.
    char upper[16];
    if (written.size() > sizeof upper) return false;
    for (std::size_t i = 0; i < written.size(); ++i) {
      const char c = written[i];
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    const std::string_view name(upper, written.size());
    if (name == "__SUBQUERY" || name == "__AGGREGATE" || name == "__SCALARSUBQUERY") {
      return p_.fAnalizer != nullptr && generated_call(name);
    }
    // ISNULL of two arguments, and the built-in functions: resolve_name
    // makes a node of them whatever their arguments (a host function of the
    // same name comes first there, as it does in the parse).
    const bool isnull = name == "ISNULL";
    if (!isnull && !is_builtin_function(name)) return false;
    ++at_;  // "("
    std::size_t count = 0;
    for (;;) {
      if (!expr(depth + 1)) return false;
      ++count;
      if (kind() == Tok::kComma) {
        ++at_;
        continue;
      }
      if (kind() != Tok::kClose) return false;
      ++at_;
      break;
    }
    if (isnull && count != 2) return false;
    if (!emit_) return true;
    int arguments_depth = 0;
    ParamListPtr arguments = MakeParameterList(p_.pop_n(count, arguments_depth));
    if (isnull) {
      p_.isnull_call(std::move(arguments), arguments_depth);
    } else {
      p_.function_call(std::string(name), written, std::move(arguments), arguments_depth);
    }
    return true;
  }

  // The executor's names: their arguments are read as numbers when the name
  // is resolved, so only whole numbers written as such are taken, and the
  // node is what resolve_name makes of them (the literals it would read,
  // of depth 1, leave the call at depth 2).
  bool generated_call(std::string_view name) {
    const int wanted = name == "__SUBQUERY" ? 1 : 2;
    int values[2] = {0, 0};
    ++at_;  // "("
    for (int count = 0;; ++at_) {
      const Token t = token();
      if (count == wanted || t.kind != Tok::kInteger || !is_digit(t.text[0]) || t.text.size() > 9) return false;
      values[count++] = to_int(t.text);
      ++at_;
      if (kind() == Tok::kClose) {
        if (count != wanted) return false;
        ++at_;
        break;
      }
      if (kind() != Tok::kComma) return false;
    }
    if (!emit_) return true;
    if (name == "__SUBQUERY") {
      p_.push(std::make_unique<TSubqueryRefExpr>(values[0]), 2);
    } else {
      p_.push_generated_call(name == "__AGGREGATE", values[0], values[1]);
    }
    return true;
  }

  // The tokens of a text: those of a usual condition in place, on the
  // stack (a buffer from the heap cost an allocation and a free on every
  // compile), a longer text's all in a vector.
  class Tokens {
   public:
    Tokens() = default;
    Tokens(const Tokens&) = delete;
    Tokens& operator=(const Tokens&) = delete;
    void clear() {
      size_ = 0;
      spilled_.clear();
      data_ = in_place();
    }
    void push_back(const Token& token) {
      if (size_ < kInPlace) {
        ::new (static_cast<void*>(in_place_ + size_ * sizeof(Token))) Token(token);
      } else {
        if (size_ == kInPlace) spilled_.assign(in_place(), in_place() + kInPlace);
        spilled_.push_back(token);
        data_ = spilled_.data();
      }
      ++size_;
    }
    const Token& operator[](std::size_t i) const { return data_[i]; }

   private:
    static constexpr std::size_t kInPlace = 32;
    Token* in_place() { return std::launder(reinterpret_cast<Token*>(in_place_)); }
    // Tokens hold views and numbers only: nothing to destroy.
    alignas(Token) unsigned char in_place_[kInPlace * sizeof(Token)];
    std::size_t size_ = 0;
    Token* data_ = in_place();
    std::vector<Token> spilled_;
  };

  TExprParser& p_;
  Tokens tokens_;
  std::size_t at_ = 0;
  bool emit_ = false;
};

bool TExprParser::compile_directly(std::string_view text) {
  if (text.empty()) return false;
  // A blank ends every token compile_token takes but a string and the
  // executor's generated calls: a condition is not looked at there.
  const bool one_token = text[0] == '\'' || text[0] == '"' || text[0] == '_' ||
                         text.find(' ') == std::string_view::npos;
  if (one_token && text.size() <= kLongestDirectText && compile_token(text)) return true;
  return text.size() <= kLongestConditions && Conditions(*this).compile(text);
}

}  // namespace sql
