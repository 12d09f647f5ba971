// TgsExpHandler: alias stripping, the tokenizer and the grouping of the
// token list into a tree by operator precedence.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/expression/gs_expression.h"
#include "engine/expression/gs_number_truth.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_variant.h"
#include "platform/exception.h"

namespace engine {
namespace {

using Node = std::unique_ptr<TgsExpBaseObject>;

// The cast matters: where char is signed, bytes from 0x80 up would be negative and count as
// blanks, so accented text would be trimmed away. Control characters such as tab and newline do
// count as blanks.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c); }

// The result is a view into the caller's storage, so it is valid as long as that text is. Text
// made up of blanks gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Doubles as the test for "does a literal start here", since 0 is false. Quotes and square
// brackets enclose text, braces enclose a date.
char closing_of(char open) {
  switch (open) {
    case '"':
      return '"';
    case '\'':
      return '\'';
    case '[':
      return ']';
    case '{':
      return '}';
    default:
      return 0;
  }
}

// From the "(" at `open`, the position of its matching ")" (npos when
// missing), skipping literals; `commas` receives the separators at depth 0.
size_t bracket_scan(std::string_view text, size_t open, std::vector<size_t>* commas) {
  // Depth counts brackets opened after the one at `open`. For "F(A,G(B,C))" with open = 1, the
  // comma at 3 is recorded, the one at 7 is skipped because depth is 1 there, and 10 is returned.
  int depth = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (const char close = closing_of(c)) {
      // A literal ends at the first closing character; there is no escape. Brackets and commas
      // inside it are therefore ignored, and an unclosed literal makes the whole scan fail, which
      // callers report as a missing parenthesis.
      const size_t end = text.find(close, i + 1);
      if (end == std::string_view::npos) return std::string_view::npos;
      i = end;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return i;
      --depth;
    } else if (c == ',' && depth == 0 && commas) {
      commas->push_back(i);
    }
  }
  return std::string_view::npos;
}

struct WordOperator {
  std::string_view word;
  uint8_t code;
};
// The words must be upper case, because read_operator compares them with upper-cased text. They
// match with or without surrounding periods. NOT is absent since it is a prefix and is read as
// part of an operand.
constexpr WordOperator kWordOperators[] = {
    {"AND", kOpAnd},    {"OR", kOpOr},   {"EQ", kOpEqual},        {"NE", kOpNotEqual},
    {"GT", kOpGreater}, {"LT", kOpLess}, {"GE", kOpGreaterEqual}, {"LE", kOpLessEqual},
};

struct SymbolOperator {
  std::string_view text;
  uint8_t code;
};
// Matched against a complete run of symbol characters, so the order of entries does not matter and
// "<" cannot win over "<=". Several spellings share one code, as "=>" and ">=" do.
constexpr SymbolOperator kSymbolOperators[] = {
    {"^", kOpPower},      {"**", kOpPower},        {"*", kOpMultiply},      {"/", kOpDivide},
    {"+", kOpAdd},        {"-", kOpSubtract},      {"=", kOpEqual},         {"==", kOpEqual},
    {"<>", kOpNotEqual},  {"!=", kOpNotEqual},     {"#", kOpNotEqual},      {">", kOpGreater},
    {"<", kOpLess},       {">=", kOpGreaterEqual}, {"=>", kOpGreaterEqual}, {"<=", kOpLessEqual},
    {"=<", kOpLessEqual}, {"$", kOpInString},
};

// The word must be given in upper case, because only the text side is folded, and only for a to z.
// `pos` may not exceed text.size(), or the unsigned subtraction would wrap around.
bool starts_with_no_case(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != word[i]) return false;
  }
  return true;
}

// The length of the logical constant or operator (.T., .F., .AND., .OR.,
// .NOT.) starting at pos, 0 when none does.
size_t dotted_word_length(std::string_view text, size_t pos) {
  // Reads text[pos] unchecked, so callers must pass a position inside the text.
  if (text[pos] != '.') return 0;
  for (const std::string_view word : {".T.", ".F.", ".AND.", ".OR.", ".NOT."})
    if (starts_with_no_case(text, pos, word)) return word.size();
  return 0;
}

// Tells an operator still waiting for its operands from one that already has them. Once folded, an
// operator counts as an operand for its neighbours.
bool is_unfolded_operator(const TgsExpBaseObject* node) {
  return node->ExpType() == etOperator && !static_cast<const TgsExpOperator*>(node)->folded_;
}

}  // namespace

// Removes the alias together with the "." or "->" right after it. With alias CUST, "CUST.NAME =
// 'CUST.X'" becomes "NAME = 'CUST.X'": the literal is copied untouched. The comparison ignores
// case.
std::string gsStripAlias(std::string_view expression, std::string_view alias) {
  if (alias.empty()) return std::string(expression);
  const std::string upper_alias = gsUpperCase(alias);
  std::string out;
  size_t i = 0;
  while (i < expression.size()) {
    const char c = expression[i];
    // A dotted word is never an alias: under the alias T, ".T." must stay true.
    if (const size_t word = dotted_word_length(expression, i)) {
      out.append(expression.substr(i, word));
      i += word;
      continue;
    }
    if (const char close = closing_of(c)) {
      const size_t end = expression.find(close, i + 1);
      // An unclosed literal is copied through to the end, which leaves the error to the parser.
      const size_t stop = end == std::string_view::npos ? expression.size() : end + 1;
      out.append(expression.substr(i, stop - i));
      i = stop;
      continue;
    }
    // The whole run of name characters is taken at once, so an alias that is merely the tail of a
    // longer name, as CUST in MYCUST.X, is not cut out.
    if (is_name_char(c)) {
      size_t end = i;
      while (end < expression.size() && is_name_char(expression[end])) ++end;
      const std::string_view name = expression.substr(i, end - i);
      if (is_letter(c) && gsUpperCase(name) == upper_alias) {
        if (expression.substr(end, 1) == ".") {
          i = end + 1;
          continue;
        }
        if (expression.substr(end, 2) == "->") {
          i = end + 2;
          continue;
        }
      }
      out.append(name);
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Builds the tree of one text (the whole expression, a group's content or a
// function argument) for a handler.
class ExpressionParser {
 public:
  // `whole` is held as a view for error messages, so the caller's string must outlive the parser.
  ExpressionParser(TgsExpHandler& handler, std::string_view whole)
      : handler_(handler), whole_(whole) {}

  // Null for an empty text.
  Node parse(std::string_view text);

 private:
  // Reports the whole expression, even when the fault lies inside a group or a function argument.
  [[noreturn]] void syntax_error() const {
    gsRaiseExpression(GSMsg::SyntaxError, {std::string_view(whole_)});
  }
  Node make_operator(uint8_t code);
  // Reads one operand at pos (advancing it) into `list`.
  void read_operand(std::string_view text, size_t& pos, std::vector<Node>& list);
  Node read_name(std::string_view text, size_t& pos);
  Node read_function(std::string_view text, size_t name_start, size_t& pos);
  Node read_number(std::string_view text, size_t& pos);
  Node read_operator(std::string_view text, size_t& pos);
  Node fold(std::vector<Node>& list);
  void count_hints(const TgsExpBaseObject& node);

  TgsExpHandler& handler_;
  std::string_view whole_;
  int depth_ = 0;   // groups and argument lists entered
  int tokens_ = 0;  // tokens read in the whole expression
};

// Bounds that keep evaluation, which recurses through the tree, well inside
// the stack: far beyond any key or filter a user writes.
constexpr int kMaxNesting = 100;
// The nesting limit does not catch a long flat chain: "1+1+1..." folds into a left-leaning tree
// that gains a level with each operator. This limit caps such a chain at just under 2000 levels.
constexpr int kMaxTokens = 4000;

// Copies the matching options from the handler when the node is made, so the handler must have
// them set before parsing starts. Later changes reach existing nodes through
// apply_operator_settings.
Node ExpressionParser::make_operator(uint8_t code) {
  auto op = std::make_unique<TgsExpOperator>(code);
  op->FInsensitive = handler_.FInsensitive;
  op->FWildCards = handler_.FWildCards;
  op->FWildCharAll = handler_.FWildCharAll;
  op->FWildCharOne = handler_.FWildCharOne;
  return op;
}

// Counts literals, fields and function calls, but not operators or groups. "F(A,1)" adds 3: the
// two arguments and then the function itself. Length and decimals become the maximum over fields
// and numeric literals.
void ExpressionParser::count_hints(const TgsExpBaseObject& node) {
  ++handler_.FArgCount;
  if (node.ExpType() == etFieldVar || node.ExpType() == etNumLit) {
    handler_.FExpLen = std::max(handler_.FExpLen, node.FExpLen);
    handler_.FExpDec = std::max(handler_.FExpDec, node.FExpDec);
  }
}

// Reads operands and operators in turn into a flat list, then lets fold turn the list into a tree.
// Groups and arguments come back here through read_operand and read_function, so the two counters
// span the whole expression.
Node ExpressionParser::parse(std::string_view text) {
  // The outermost text already counts as one level, so 99 nested groups pass and the hundredth
  // raises.
  if (++depth_ > kMaxNesting) gsRaiseExpression(GSMsg::CannotEvaluate);
  // Restores the depth on return and when an exception passes through, so sibling groups do not
  // add up as if they were nested.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  text = trim(text);
  std::vector<Node> list;
  bool want_operand = true;
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    // A group counts as one token plus its content: "(A+B)" uses 4.
    if (++tokens_ > kMaxTokens) gsRaiseExpression(GSMsg::CannotEvaluate);
    if (want_operand) {
      const size_t before = list.size();
      read_operand(text, pos, list);
      // A prefix NOT leaves an operand still to come.
      want_operand = list.size() > before && is_unfolded_operator(list.back().get());
    } else {
      // In this position "-" is subtraction; after an operator it would be the sign of a number.
      // The alternation is what tells "A-1" from "A*-1".
      list.push_back(read_operator(text, pos));
      want_operand = true;
    }
  }
  if (list.empty()) return nullptr;
  // The text ended after an operator, as in "A +" or a lone NOT.
  if (want_operand) syntax_error();
  return fold(list);
}

// The order of the tests matters: the NOT forms come before the general period and letter
// branches, which would otherwise read .NOT. as a bad logical constant and NOT as a field name.
void ExpressionParser::read_operand(std::string_view text, size_t& pos, std::vector<Node>& list) {
  const char c = text[pos];
  // Prefix NOT: "!", ".NOT." or the whole word NOT.
  if (c == '!') {
    // In operand position "!" is NOT by itself. The "!=" operator is recognised in read_operator,
    // where a left operand has already been read.
    ++pos;
    list.push_back(make_operator(kOpNot));
    return;
  }
  if (c == '.' && starts_with_no_case(text, pos, ".NOT.")) {
    pos += 5;
    list.push_back(make_operator(kOpNot));
    return;
  }
  // The character after the word is checked so that a field called NOTE is not split. "NOT(X)" is
  // the operator applied to a group, not a function call.
  if (is_letter(c) && starts_with_no_case(text, pos, "NOT") &&
      (pos + 3 >= text.size() || !is_name_char(text[pos + 3]))) {
    pos += 3;
    list.push_back(make_operator(kOpNot));
    return;
  }
  if (c == '(') {
    const size_t close = bracket_scan(text, pos, nullptr);
    if (close == std::string_view::npos) gsRaiseExpression(GSMsg::MissingParenthesis);
    // The group keeps its own node, with its content in FArgRight. Because that node is not an
    // operator, fold treats it as a finished operand and outer precedence cannot reach inside.
    auto group = std::make_unique<TgsExpContainer>();
    group->FArgRight = parse(text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    list.push_back(std::move(group));
    return;
  }
  // A number has to begin with a digit or a sign, so ".5" ends up here and is rejected.
  if (c == '.') {
    const size_t close = text.find('.', pos + 1);
    if (close == std::string_view::npos) gsRaiseExpression(GSMsg::MissingPeriod);
    const std::string word = gsUpperCase(text.substr(pos, close - pos + 1));
    if (word != ".T." && word != ".F.") gsRaiseExpression(GSMsg::ExpectingLogical);
    pos = close + 1;
    auto lit = std::make_unique<TgsExpBlnLit>(word == ".T.");
    count_hints(*lit);
    list.push_back(std::move(lit));
    return;
  }
  if (is_letter(c)) {
    list.push_back(read_name(text, pos));
    return;
  }
  if (const char close = closing_of(c)) {
    const size_t end = text.find(close, pos + 1);
    if (end == std::string_view::npos)
      gsRaiseExpression(GSMsg::MissingQuote, {std::string_view(&text[pos], 1)});
    // A literal cannot contain its own closing character, but another delimiter can be chosen, as
    // in "it's" or [it's]. Doubling the quote does not work: 'it''s' is a literal followed by
    // something that is not an operator.
    const std::string_view inner = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    Node lit;
    if (c == '{') {
      int32_t day = 0;
      // Only a platform::Exception from the date conversion becomes a syntax error; other
      // exceptions pass through unchanged.
      try {
        day = gsDateGlobal().CTOD(inner);
      } catch (const platform::Exception&) {
        syntax_error();
      }
      lit = std::make_unique<TgsExpDateLit>(day);
    } else {
      lit = std::make_unique<TgsExpTextLit>(std::string(inner));
    }
    count_hints(*lit);
    list.push_back(std::move(lit));
    return;
  }
  // A sign is part of the numeric literal; there is no unary minus operator, so "-A" is a syntax
  // error. It also means that "-2^2" groups as (-2)^2.
  if (c == '+' || c == '-' || is_digit(c)) {
    list.push_back(read_number(text, pos));
    return;
  }
  syntax_error();
}

Node ExpressionParser::read_number(std::string_view text, size_t& pos) {
  const size_t start = pos++;
  while (pos < text.size() && (is_digit(text[pos]) || text[pos] == '.')) ++pos;
  // In "5.AND.X" the loop takes "5."; stepping back one character leaves "5" and lets
  // read_operator find ".AND.". Without this the operator would lose its first period.
  if (pos - start > 1 && text[pos - 1] == '.') --pos;  // a final "." starts an operator
  const std::string_view number = text.substr(start, pos - start);
  // Rejects input such as "1.2.3", which the loop above collects as one run.
  if (std::count(number.begin(), number.end(), '.') > 1) syntax_error();
  auto lit = std::make_unique<TgsExpNumLit>(number);
  count_hints(*lit);
  return lit;
}

// Resolves a field, adding one member at a time until a known variable is found. The "(" of a
// function call must follow its name directly, without a blank.
Node ExpressionParser::read_name(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && is_name_char(text[pos])) ++pos;
  if (pos < text.size() && text[pos] == '(') return read_function(text, start, pos);

  std::string name = gsUpperCase(text.substr(start, pos - start));
  const std::string first_part = name;
  TgsExpUserLink* link = handler_.FUserLink;
  while (true) {
    // Global variables take priority over those of the user link. The name is looked up again
    // after each added part.
    TgsUserDefFieldVar* var = gsGlobalFieldVars().Find(name);
    if (!var && link) var = link->FindFieldVar(name);
    size_t separator = 0;  // length of "." or "->" that follows
    if (text.substr(pos, 2) == "->")
      separator = 2;
    else if (text.substr(pos, 1) == ".")
      separator = 1;
    // An unknown name may be the first part of a longer one, and a known variable with descendants
    // gives way to its member when a period follows. For a known variable without descendants the
    // period is left alone, so in "A.AND.B" it opens the operator.
    const bool qualify = !var || (var->Descendents() && separator == 1);
    if (!qualify) {
      auto node = std::make_unique<TgsExpFieldvar>(&handler_, var);
      count_hints(*node);
      return node;
    }
    // Nothing is left to add to the name. Errors cite the first part as written in upper case, not
    // the extended name.
    if (separator == 0 || (var && separator == 2))
      gsRaiseExpression(GSMsg::NoFunction, {std::string_view(first_part)});
    size_t member = pos + separator;
    const size_t member_start = member;
    while (member < text.size() && is_name_char(text[member])) ++member;
    if (member == member_start || !is_letter(text[member_start]))
      gsRaiseExpression(GSMsg::NoFunction, {std::string_view(first_part)});
    // Both separators become a period, so "TBL->NAME" is looked up as TBL.NAME.
    name += '.';
    name += gsUpperCase(text.substr(member_start, member - member_start));
    pos = member;
  }
}

// On entry pos stands on the "(", on return just past its matching ")". Arguments are cut at the
// top-level commas and parsed separately, so each becomes a tree of its own.
Node ExpressionParser::read_function(std::string_view text, size_t name_start, size_t& pos) {
  const std::string name = gsUpperCase(text.substr(name_start, pos - name_start));
  std::vector<size_t> commas;
  const size_t close = bracket_scan(text, pos, &commas);
  if (close == std::string_view::npos) gsRaiseExpression(GSMsg::MissingParenthesis);

  TgsExpUserLink* link = handler_.FUserLink;
  // Lookup goes from global functions to those of the link; OnNoFunction is the link's last chance
  // to supply one before the call is refused.
  TgsUserDefFunction* udf = gsGlobalFunctions().Find(name);
  if (!udf && link) udf = link->FindFunction(name);
  if (!udf && link) udf = link->OnNoFunction(name);
  if (!udf) gsRaiseExpression(GSMsg::NoFunction, {std::string_view(name)});

  auto node = std::make_unique<TgsExpFunction>(&handler_, udf);
  const std::string_view inner = text.substr(pos + 1, close - pos - 1);
  // "F()" and "F( )" are calls without arguments, whereas in "F(A,)" the blank piece after the
  // comma is an error.
  if (!trim(inner).empty()) {
    size_t from = pos + 1;
    // Adding the closing bracket as a last separator lets the loop treat the final argument like
    // the others. For "F(A,B)" the separators are 3 and 5, giving the pieces at 2 and 4.
    commas.push_back(close);
    for (size_t comma : commas) {
      Node arg = parse(text.substr(from, comma - from));
      if (!arg) syntax_error();  // an empty argument
      node->FArgList.push_back(std::move(arg));
      from = comma + 1;
    }
  }
  pos = close + 1;
  count_hints(*node);
  return node;
}

Node ExpressionParser::read_operator(std::string_view text, size_t& pos) {
  const char c = text[pos];
  // "-" and "+" can start an operator but not continue one, so "A*-1" stops after "*" and leaves
  // "-1" to be read as a number. The whole run must match an entry: "===" is a syntax error rather
  // than "==" and "=".
  static constexpr std::string_view kSymbolStarts = "!#$*+-/<=>^";
  static constexpr std::string_view kSymbolFollows = "*<=>";
  if (kSymbolStarts.find(c) != std::string_view::npos) {
    size_t end = pos + 1;
    while (end < text.size() && kSymbolFollows.find(text[end]) != std::string_view::npos) ++end;
    const std::string_view symbol = text.substr(pos, end - pos);
    for (const auto& op : kSymbolOperators) {
      if (op.text == symbol) {
        pos = end;
        return make_operator(op.code);
      }
    }
    syntax_error();
  }
  size_t start = pos;
  // AND and .AND. are both accepted, but an opening period requires the closing one.
  const bool dotted = c == '.';
  if (dotted) ++start;
  size_t end = start;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (end == start) syntax_error();
  const std::string word = gsUpperCase(text.substr(start, end - start));
  if (dotted) {
    if (end >= text.size() || text[end] != '.') syntax_error();
    ++end;
  }
  for (const auto& op : kWordOperators) {
    if (op.word == word) {
      pos = end;
      return make_operator(op.code);
    }
  }
  syntax_error();
}

// Works on the flat list, one precedence at a time, with lower numbers binding tighter. Every fold
// moves the neighbouring operands into the operator node and removes their slots until one node is
// left. Equal precedence groups from the left: "8-3-2" becomes (8-3)-2, and "2^3^2" becomes
// (2^3)^2.
Node ExpressionParser::fold(std::vector<Node>& list) {
  for (uint8_t precedence = 2; precedence <= 8; ++precedence) {
    while (list.size() > 1) {
      // The first operator of this precedence; prefix NOT from the right, so
      // that .NOT. .NOT. x takes its operand before the outer one does.
      long at = -1;
      for (size_t i = 0; i < list.size(); ++i) {
        if (!is_unfolded_operator(list[i].get())) continue;
        const auto* op = static_cast<const TgsExpOperator*>(list[i].get());
        if (op->FPrecedence != precedence) continue;
        at = static_cast<long>(i);
        // A binary operator ends the search at the first match; for NOT the search goes on, so the
        // rightmost one is kept.
        if (op->FOperator != kOpNot) break;
      }
      if (at < 0) break;
      const size_t i = static_cast<size_t>(at);
      auto* op = static_cast<TgsExpOperator*>(list[i].get());
      const bool prefix = op->FOperator == kOpNot;
      // A neighbour that is still an unfolded operator is not a value yet. This can happen when a
      // prefix NOT directly follows an operator that is folded earlier.
      if (i + 1 >= list.size() || is_unfolded_operator(list[i + 1].get()))
        gsRaiseExpression(GSMsg::CannotEvaluate);
      if (!prefix && (i == 0 || is_unfolded_operator(list[i - 1].get())))
        gsRaiseExpression(GSMsg::CannotEvaluate);
      op->FArgRight = std::move(list[i + 1]);
      // The right slot goes first, so that index i still points at the operator when the left
      // operand is taken. `op` stays valid throughout, as erasing moves the owning pointers and
      // not the nodes.
      list.erase(list.begin() + static_cast<long>(i) + 1);
      if (!prefix) {
        op->FArgLeft = std::move(list[i - 1]);
        list.erase(list.begin() + static_cast<long>(i) - 1);
      }
      // From here on the node counts as an operand in the searches and neighbour checks above.
      op->folded_ = true;
    }
  }
  if (list.size() != 1 || is_unfolded_operator(list.front().get()))
    gsRaiseExpression(GSMsg::CannotEvaluate);
  return std::move(list.front());
}

// ---- TgsExpHandler ----

TgsExpHandler::TgsExpHandler(TgsExpUserLink* AUser, std::string_view AExpression,
                             std::string_view FAlias, bool IsSQL)
    : FUserLink(AUser) {
  // The wildcard characters must be in place before SetExpression parses, because make_operator
  // copies them into the nodes. Alias stripping happens here alone: text given directly to
  // SetExpression keeps its aliases.
  if (IsSQL) {
    FWildCharAll = '%';
    FWildCharOne = '_';
  }
  SetExpression(gsStripAlias(AExpression, FAlias));
}

TgsExpHandler::~TgsExpHandler() = default;

// The source text is not kept; it is rebuilt from the tree, so an alias removed by the constructor
// does not reappear.
std::string TgsExpHandler::Expression() const {
  return FParseObj ? FParseObj->ExpRebuildExpression() : std::string();
}

void TgsExpHandler::SetExpression(std::string_view Value) {
  // The flat form belongs to the old tree and must not answer for the new one. Clearing the tried
  // flag lets ExpressionTruth compile again.
  FNumberTruth.reset();
  FNumberTruthTried = false;
  FParseObj.reset();
  FExpLen = FExpDec = FArgCount = 0;
  FResultType = rtUnknown;
  if (trim(Value).empty()) return;
  // The parser holds a view of this copy, which therefore has to live until parsing ends.
  const std::string whole(Value);
  try {
    ExpressionParser parser(*this, whole);
    FParseObj = parser.parse(whole);
  } catch (...) {
    // The tree is still null after a failed parse, but operands read before the error have already
    // been counted. Resetting the hints leaves the handler as for an empty expression, and the
    // caller still gets the exception.
    FExpLen = FExpDec = FArgCount = 0;
    throw;
  }
}

// With an empty expression BufVar is left untouched; the caller has to look at FResultType.
void TgsExpHandler::ExpressionResult(platform::Variant& BufVar) {
  if (!FParseObj) {
    FResultType = rtUnknown;
    return;
  }
  TgsExpResultType type = rtUnknown;
  FParseObj->ExpParse(BufVar, type);
  FResultType = type;
}

// Returns 0 or more for a logical answer and a negative value when there is none, as for an empty
// expression. A negative answer from the flat form is not final: the tree is asked instead.
int TgsExpHandler::ExpressionTruth() {
  if (!FParseObj) return -1;
  if (FNumberTruth) {
    const int flat = FNumberTruth->Evaluate();
    if (flat >= 0) {
      FResultType = rtBoolean;
      return flat;
    }
  }
  const int truth = TgsExpOperator::truth_of(*FParseObj);
  if (truth < 0) return truth;
  FResultType = rtBoolean;
  // The flat form only once the tree has answered: by then every side of
  // its .AND.s and .OR.s is known to be logical, so a record left to the
  // tree spares the sides it spares after the flat form as before it.
  if (!FNumberTruthTried) {
    // Set before compiling, so that an expression without a flat form, or one whose compilation
    // throws, is not tried again on each call.
    FNumberTruthTried = true;
    FNumberTruth = TgsNumberTruth::Compile(*FParseObj);
  }
  return truth;
}

namespace {

// A date result: its whole day number, 0 when out of range.
void put_day(TgsVariant& out, double value) {
  // The fraction is dropped, so 45000.75 gives day 45000. The range is checked before the cast
  // because converting an out-of-range double to an integer is undefined; NaN fails the first
  // comparison and gives 0.
  const double day = std::trunc(value);
  out.PutDate(day > 0 && day <= INT32_MAX ? static_cast<int32_t>(day) : 0);
}

}  // namespace

// An empty expression yields an empty string with an unknown type, while a null result from
// evaluation leaves AVar as it was.
void TgsExpHandler::ExpressionAsVariant(TgsVariant& AVar) {
  if (!FParseObj) {
    AVar.PutString("");
    FResultType = rtUnknown;
    return;
  }
  // A lone field (the usual index key) is read in place: the general path
  // below copies its text twice on the way.
  if (FParseObj->FExpType == etFieldVar) {
    TgsUserDefFieldVar& field = *static_cast<TgsExpFieldvar&>(*FParseObj).FUDF;
    std::string_view text;
    double number = 0;
    TgsExpResultType type = rtUnknown;
    if (field.FieldVarText(text)) {
      AVar.PutString(text);
      FResultType = FParseObj->FResultType = rtText;
      return;
    }
    // Other types, such as logical fields, fall through to the general path. The result type is
    // stored in the node as well as in the handler.
    if (field.FieldVarNumber(number, type) && (type == rtFloat || type == rtDate)) {
      FResultType = FParseObj->FResultType = type;
      if (type == rtFloat)
        AVar.PutFloat(number);
      else
        put_day(AVar, number);
      return;
    }
  }
  platform::Variant value;
  ExpressionResult(value);
  if (value.IsNull()) return;
  switch (FResultType) {
    case rtText:
      AVar.PutString(value.AsString());
      break;
    case rtFloat:
    // A date with time is stored as a float, which keeps its fraction; put_day would cut it off.
    case rtDateTime:
      AVar.PutFloat(value.AsDouble());
      break;
    case rtDate:
      put_day(AVar, value.AsDouble());
      break;
    case rtBoolean:
      AVar.PutBoolean(value.AsBoolean());
      break;
    default:
      // A type without a matching Put call leaves AVar unchanged and is reported as unknown.
      FResultType = rtUnknown;
      break;
  }
}

std::string TgsExpHandler::EnumerateType(int32_t AType) const {
  std::string out;
  if (FParseObj) FParseObj->ExpEnumTypes(AType, out);
  return out;
}

// Arguments of a function live in FArgList rather than in the two side pointers, so they need
// their own walk; the content of a group is reached through FArgRight. The wildcard characters are
// not copied, so a change to them affects operators of a later parse only.
void TgsExpHandler::apply_operator_settings(TgsExpBaseObject* node) {
  if (!node) return;
  if (node->ExpType() == etOperator) {
    auto* op = static_cast<TgsExpOperator*>(node);
    op->FInsensitive = FInsensitive;
    op->FWildCards = FWildCards;
  }
  if (node->ExpType() == etFunction)
    for (auto& arg : static_cast<TgsExpFunction*>(node)->FArgList)
      apply_operator_settings(arg.get());
  apply_operator_settings(node->FArgLeft.get());
  apply_operator_settings(node->FArgRight.get());
}

// The flag stays in the handler for later parses and is also pushed into the present tree, so the
// expression need not be set again. An empty expression is fine, as the walk stops at null.
void TgsExpHandler::SetCaseInsensitive(bool v) {
  FInsensitive = v;
  apply_operator_settings(FParseObj.get());
}

void TgsExpHandler::SetUseWildCards(bool v) {
  FWildCards = v;
  apply_operator_settings(FParseObj.get());
}

}  // namespace engine
