// The rule actions of the expression grammar: rule n of
// resources/expr_grammar.y is case n here.
#include <charconv>
#include <limits>

#include "platform/convert_error.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/execution/subquery_values.h"
#include "sql/expression/qdfunctions.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

// `complex` defaults to true, so operators and functions mark the compilation complex; literals
// pass false, which keeps a text that is a lone constant simple. `depth` is the height of the
// subtree under `node`, with a literal counting as 1.
void TExprParser::push(ExprPtr node, int depth, bool complex) {
  if (complex) fIsComplex = true;
  fExprList.push_back(Operand{std::move(node), depth});
}

// The stack must not be empty; callers check with short_of or by size first.
ExprPtr TExprParser::pop() {
  ExprPtr node = std::move(fExprList.back().node);
  fExprList.pop_back();
  return node;
}

// Needs at least n nodes on the stack, as the start index is an unsigned subtraction that would
// wrap round. The nodes are moved out from the lowest up, which keeps the order of the text, and
// the emptied entries are then cut off.
std::vector<ExprPtr> TExprParser::pop_n(std::size_t n, int& depth) {
  std::vector<ExprPtr> nodes;
  nodes.reserve(n);
  depth = 0;
  const std::size_t first = fExprList.size() - n;
  for (std::size_t i = first; i < fExprList.size(); ++i) {
    depth = std::max(depth, fExprList[i].depth);
    nodes.push_back(std::move(fExprList[i].node));
  }
  fExprList.resize(first);
  return nodes;
}

// Both references point into the stack, so the nodes and depths are taken out before the resize
// ends those entries.
TExprParser::TwoOperands TExprParser::pop_two() {
  Operand& right = fExprList.back();
  Operand& left = fExprList[fExprList.size() - 2];
  TwoOperands two{std::move(left.node), std::move(right.node), std::max(left.depth, right.depth)};
  fExprList.resize(fExprList.size() - 2);
  return two;
}

// On true the error is already recorded and the parse told to stop, so the caller has only to
// return without touching the stack.
bool TExprParser::short_of(std::size_t n) {
  if (fExprList.size() >= n) return false;
  // Only a construct that produced no node can get here; every rule that
  // reduces an operand pushes one.
  yyerror("Operand expected");
  yyabort();
  return true;
}

// The count is popped even when the result is nullptr, so the next count on top belongs to the
// enclosing list again. With a count of 2 the top two nodes become the list, in the order written.
ParamListPtr TExprParser::take_arguments(int& depth) {
  depth = 0;
  if (fStackedParamCount.empty()) return nullptr;
  const int count = fStackedParamCount.back();
  fStackedParamCount.pop_back();
  if (count == 0 || fExprList.size() < static_cast<std::size_t>(count)) return nullptr;
  return MakeParameterList(pop_n(static_cast<std::size_t>(count), depth));
}

void TExprParser::unary(TOperator op) {
  if (short_of(1)) return;
  // Read before pop() removes the entry that holds it.
  const int depth = fExprList.back().depth;
  push(std::make_unique<TUnaryOp>(op, pop()), depth + 1);
}

// Serves arithmetic, shifts and the logical operators alike. The new node is one level deeper than
// its deeper operand: depths 1 and 3 give 4.
void TExprParser::binary(TOperator op) {
  if (short_of(2)) return;
  TwoOperands two = pop_two();
  // A side a subquery with no rows decides: the whole is one side, and the
  // conditions built on it read as if the other were not written.
  if (fMadeQuantified && (op == TOperator::opAnd || op == TOperator::opOr) &&
      (IsQuantified(*two.left) || IsQuantified(*two.right))) {
    if (ExprPtr* whole = decided_junction(op, two.left, two.right)) {
      // The surviving side is moved out of `two` before `two` goes out of scope. It is pushed with
      // the depth a joining node would have had, though no such node is made.
      push(std::move(*whole), two.depth + 1);
      return;
    }
  }
  push(std::make_unique<TBinaryOp>(op, std::move(two.left), std::move(two.right)), two.depth + 1);
}

// The left side is looked at first, so with subqueries on both sides the left one gives the index
// and the right one is passed as the compared value. Without an analyzer a subquery reference is
// an ordinary operand of TRelationalOp.
void TExprParser::relational(TOperator op) {
  if (short_of(2)) return;
  TwoOperands two = pop_two();
  ExprPtr* const nodes[2] = {&two.left, &two.right};
  const int depth = two.depth;
  // A comparison with a WHERE subquery: the quantified comparison; with the
  // subquery on the left the operator turns round.
  for (int side = 0; side < 2; ++side) {
    const auto* ref = node_as<TSubqueryRefExpr>(nodes[side]->get());
    if (ref == nullptr || fAnalizer == nullptr) continue;
    TOperator compared = op;
    if (side == 0) {
      static constexpr std::pair<TOperator, TOperator> kMirror[] = {
          {TOperator::opLT, TOperator::opGT}, {TOperator::opGT, TOperator::opLT},
          {TOperator::opLTE, TOperator::opGTE}, {TOperator::opGTE, TOperator::opLTE}};
      for (const auto& [from, to] : kMirror) {
        // The test is on `op`, not on `compared`: for < the first pair sets >, and testing the
        // changed value would let the second pair turn it back to <. Operators outside the table,
        // such as =, read the same both ways and stay.
        if (op == from) compared = to;
      }
    }
    const int index = ref->Index();
    ExprPtr node = fAnalizer->SubqueryComparison(compared, std::move(*nodes[1 - side]), index);
    if (!node) throw EQandorError("Subquery " + std::to_string(index) + " does not exist");
    fMadeQuantified = true;
    push(std::move(node), depth + 1);
    return;
  }
  push(std::make_unique<TRelationalOp>(op, std::move(two.left), std::move(two.right)), depth + 1);
}

// Takes exactly one operand straight from the stack and leaves the argument counts alone, unlike
// cast_arguments, which relies on a count pushed by the list's rules and may hand the node a null
// list.
void TExprParser::cast_top(TExprType type) {
  if (short_of(1)) return;
  int depth = 0;
  ParamListPtr args = MakeParameterList(pop_n(1, depth));
  push(std::make_unique<TTypeCast>(std::move(args), type), depth + 1);
}

void TExprParser::cast_arguments(TExprType type) {
  int depth = 0;
  ParamListPtr args = take_arguments(depth);
  push(std::make_unique<TTypeCast>(std::move(args), type), depth + 1);
}

void TExprParser::between(bool is_not) {
  if (short_of(3)) return;
  int depth = 0;
  // Pushed in reading order: x BETWEEN 1 AND 5 gives the list x, 1, 5.
  ParamListPtr args = MakeParameterList(pop_n(3, depth));
  push(std::make_unique<TBetweenExpr>(std::move(args), is_not), depth + 1);
}

void TExprParser::in_list(bool is_not) {
  // The list's count is popped like any argument list's, so that an IN
  // inside the arguments of a function leaves that function's count alone.
  int count = 0;
  if (!fStackedParamCount.empty()) {
    count = fStackedParamCount.back();
    fStackedParamCount.pop_back();
  }
  // The tested value lies under the list's items and is not in the count: x IN (1, 2, 3) has a
  // count of 3 and takes 4 nodes, x first.
  const std::size_t taken = static_cast<std::size_t>(count) + 1;
  if (short_of(taken)) return;
  int depth = 0;
  ParamListPtr args = MakeParameterList(pop_n(taken, depth));
  push(std::make_unique<TSQLInPredicateExpr>(std::move(args), is_not), depth + 1);
}

// Always takes three operands, so a LIKE written without an escape string still needs a third node
// on the stack; rule 61 pushes an empty literal.
void TExprParser::like(bool is_not) {
  if (short_of(3)) return;
  int depth = 0;
  ParamListPtr args = MakeParameterList(pop_n(3, depth));
  push(std::make_unique<TSQLLikeExpr>(std::move(args), is_not), depth + 1);
}

void TExprParser::add_when(bool first) {
  if (short_of(2)) return;
  // A CASE nested in a THEN or ELSE completes before its enclosing CASE
  // reads on, so the pending CASEs form a stack: the first WHEN of a CASE
  // opens its entry.
  if (first || fCases.empty()) {
    fCases.push_back(PendingCase{MakeParameterList({}), MakeParameterList({}), nullptr, 0});
  }
  int depth = 0;
  // nodes[0] is the WHEN part and nodes[1] the THEN part; adding one to each list keeps the two
  // the same length, so a condition and its result share an index.
  std::vector<ExprPtr> nodes = pop_n(2, depth);
  fCases.back().depth = std::max(fCases.back().depth, depth);
  fCases.back().whens->Add(std::move(nodes[0]));
  fCases.back().thens->Add(std::move(nodes[1]));
}

// Closes the innermost pending CASE. else_expr is still nullptr when no ELSE was read, and the
// node is given that as it is. The entry leaves fCases before the push, so an enclosing CASE is on
// top again.
void TExprParser::make_case() {
  if (fCases.empty()) {
    yyerror("Operand expected");
    yyabort();
    return;
  }
  PendingCase pending = std::move(fCases.back());
  fCases.pop_back();
  const int depth = pending.depth + 1;
  push(std::make_unique<TCaseWhenElseExpr>(std::move(pending.whens), std::move(pending.thens),
                                           std::move(pending.else_expr)),
       depth);
}

// Text that does not fit 32 bits becomes a float instead of an error: 2147483647 is an integer
// literal, 2147483648 falls through to float_literal. A leading "-" needs no care, as from_chars
// reads it.
void TExprParser::integer_literal(const std::string& text) {
  // A "+" sign is part of signed integer tokens; from_chars reads no sign.
  const std::string_view digits =
      !text.empty() && text[0] == '+' ? std::string_view(text).substr(1) : std::string_view(text);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc() && end == digits.data() + digits.size()) {
    push(std::make_unique<TIntegerLiteral>(value), 1, false);
    return;
  }
  float_literal(text);
}

void TExprParser::float_literal(const std::string& text) {
  // The language writes numbers with "." whatever the process's settings.
  const std::string_view digits =
      !text.empty() && text[0] == '+' ? std::string_view(text).substr(1) : std::string_view(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up, and a value beyond the range of double fails as well. The
  // exception leaves the parse at once, without the line and column that compile adds to syntax
  // errors.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    throw platform::EConvertError("'" + text + "' is not a valid floating point value");
  }
  push(std::make_unique<TFloatLiteral>(value), 1, false);
}

void TExprParser::string_literal(const std::string& text) {
  // The token keeps its quotes; inside, a doubled quote of the kind that
  // delimits the literal stands for one.
  std::string value;
  if (text.size() >= 2) {
    const char quote = text.front();
    value.reserve(text.size() - 2);
    // Starts after the opening quote and stops before the closing one. For 'it''s' it copies i and
    // t, copies the first inner quote and steps over the second, then copies s, giving it's. In a
    // literal delimited by double quotes, two single quotes both stay.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      value += text[i];
      if (text[i] == quote && text[i + 1] == quote && i + 2 < text.size()) ++i;
    }
  }
  push(std::make_unique<TStringLiteral>(std::move(value)), 1, false);
}

// Runs when the parser reduces a rule; arg(n) is the text of the rule's nth symbol. Operands were
// pushed by earlier reductions, so each action finds its own on top of the stack.
void TExprParser::yyaction(int rule) {
  const auto deeper = [this] {
    // Looking at the top alone is enough, since a new node is pushed there and its depth already
    // covers everything below it in the tree. A depth of 10000 passes, 10001 fails.
    if (!fExprList.empty() && fExprList.back().depth > kMaxTreeDepth) {
      yyerror("Expression too deeply nested");
      yyabort();
    }
  };
  switch (rule) {
    case 1:
      break;
    case 2:
      resolve_name();
      break;
    case 3:
      cast_top(TExprType::ttString);
      break;
    case 4:
      cast_arguments(TExprType::ttFloat);
      break;
    case 5:
      cast_top(TExprType::ttFloat);
      break;
    case 6:
      cast_arguments(TExprType::ttInteger);
      break;
    case 7:
      cast_top(TExprType::ttInteger);
      break;
    case 8:
      cast_arguments(TExprType::ttBoolean);
      break;
    case 9:
      cast_top(TExprType::ttBoolean);
      break;
    case 10: {
      int depth = 0;
      ParamListPtr args = take_arguments(depth);
      push(std::make_unique<TConditional>(std::move(args)), depth + 1);
      break;
    }
    case 11:
      make_case();
      break;
    case 12:
      between(false);
      break;
    case 13:
      between(true);
      break;
    case 14:
      in_list(false);
      break;
    case 15:
      in_list(true);
      break;
    case 16:
      like(false);
      break;
    case 17:
      like(true);
      break;
    case 18:
      unary(TOperator::opMinus);
      break;
    case 19:
      unary(TOperator::opPlus);
      break;
    case 20:
      unary(TOperator::opNot);
      break;
    case 21:
      binary(TOperator::opPlus);
      break;
    case 22:
      binary(TOperator::opMinus);
      break;
    case 23:
      binary(TOperator::opMult);
      break;
    case 24:
      binary(TOperator::opDivide);
      break;
    case 25:
      binary(TOperator::opDiv);
      break;
    case 26:
      binary(TOperator::opExp);
      break;
    case 27:
      binary(TOperator::opMod);
      break;
    case 28:
      binary(TOperator::opShl);
      break;
    case 29:
      binary(TOperator::opShr);
      break;
    case 30:
      relational(TOperator::opGTE);
      break;
    case 31:
      relational(TOperator::opLTE);
      break;
    case 32:
      relational(TOperator::opGT);
      break;
    case 33:
      relational(TOperator::opLT);
      break;
    case 34:
      relational(TOperator::opEq);
      break;
    case 35:
      relational(TOperator::opNEQ);
      break;
    case 36:
      binary(TOperator::opAnd);
      break;
    case 37:
      binary(TOperator::opOr);
      break;
    case 38:
      binary(TOperator::opXor);
      break;
    case 39:
      fIsComplex = true;
      break;
    case 40:
      // Opens a count of its own for this list, so nested calls do not mix: in F(G(a, b), c) the
      // entry for G reaches 2 and is popped before F's entry counts G's result as one argument.
      fStackedParamCount.push_back(0);
      break;
    case 41:
    case 42:
      break;
    case 43:
      fStackedParamCount.push_back(0);
      break;
    case 44:
    case 45:
      if (!fStackedParamCount.empty()) ++fStackedParamCount.back();
      break;
    case 46:
      break;
    case 47:
      add_when(true);
      break;
    case 48:
      add_when(false);
      break;
    case 49:
    case 50:
      break;
    case 51:
      if (short_of(1)) break;
      if (fCases.empty()) {
        yyerror("Operand expected");
        yyabort();
        break;
      }
      // An ELSE can be the deepest branch, so it counts towards the depth make_case gives the
      // node; the depth is read before pop() drops the entry.
      fCases.back().depth = std::max(fCases.back().depth, fExprList.back().depth);
      fCases.back().else_expr = pop();
      break;
    case 52:
      // Only noted here: resolve_name runs later, under rule 2, once any arguments are on the
      // stack. The upper-case form is for lookup, the written one for messages.
      fNames.push_back(PendingName{"", upper_text(arg(1)), arg(1)});
      break;
    case 53:
      fNames.push_back(PendingName{upper_text(arg(1)), upper_text(arg(3)), arg(3)});
      break;
    case 54:
    case 55:
      integer_literal(arg(1));
      break;
    case 56:
      float_literal(arg(1));
      break;
    case 57:
      string_literal(arg(1));
      break;
    case 58:
      push(std::make_unique<TBooleanLiteral>(true), 1, false);
      break;
    case 59:
      push(std::make_unique<TBooleanLiteral>(false), 1, false);
      break;
    case 60:
      parameter(arg(2));
      break;
    case 61:
      push(std::make_unique<TStringLiteral>(std::string()), 1, false);
      break;
    case 62:
      string_literal(arg(2));
      break;
    default:
      break;
  }
  deeper();
}

}  // namespace sql
