/*
 * Drives the compilation of one expression text. compile clears leftovers, tries the direct way,
 * and only when that declines sets up a lexer and runs the table-driven parse; both ways leave
 * their nodes on the operand stack. Exactly one node there is the result, and anything else is
 * reported as an error. ParseExpression and CheckExpression reset the previous results before they
 * call compile, so a throw leaves no old tree behind. TakeCompiled has to come before the next
 * compilation, which replaces what it hands over.
 */
#include "sql/parse/qexpryacc.h"

#include "platform/delphi_format.h"
#include "sql/base/qd_errors.h"
#include "sql/parse/qexprlex.h"

namespace sql {

namespace {

constexpr YYTokenKinds kExprTokens{etok::COMMENT, etok::NEWLINE, etok::ERRCHAR};

// The lexer lives only for one compilation.
class LexerScope {
 public:
  // The lexer is a local of compile, so the parser's pointer to it must be cleared on every way
  // out, a throw from an action included.
  LexerScope(TCustomLexer*& slot, TCustomLexer* lexer) : slot_(slot) { slot_ = lexer; }
  ~LexerScope() { slot_ = nullptr; }
  LexerScope(const LexerScope&) = delete;
  LexerScope& operator=(const LexerScope&) = delete;

 private:
  TCustomLexer*& slot_;
};

}  // namespace

TExprParser::TExprParser(ExprAnalizer* SqlAnalizer, ExprDataSet* DataSet)
    : TCustomParser(nullptr), fDefaultDataSet(DataSet), fAnalizer(SqlAnalizer) {}

TExprParser::~TExprParser() = default;

int TExprParser::yyparse() { return parse(qexpryacc_tables(), kExprTokens); }

void TExprParser::reset_state() {
  // Most calls find nothing left: a compile that ends well leaves no state.
  if (fExprList.empty() && fNames.empty() && fStackedParamCount.empty() && fCases.empty()) return;
  fExprList.clear();
  fNames.clear();
  fStackedParamCount.clear();
  fCases.clear();
}

ExprPtr TExprParser::compile(const std::string& text, bool parse_expression) {
  // Whatever a failed compilation left behind must not reach this one.
  reset_state();
  // Room for the operands of a usual text at once (growing one at a time
  // took an allocation at the 1st, 2nd and 3rd).
  fExprList.reserve(kUsualOperands);
  fIsComplex = false;
  fFieldDataSets.clear();
  yyerrormsg.clear();
  fCompiledDirectly = false;
  if (fDirectCompile && compile_directly(text)) {
    ExprPtr expression = GetExpression();
    reset_state();
    if (!expression) throw EQandorError(text + ": no expression");
    return expression;
  }
  TExprLexer lexer(text);
  LexerScope scope(yyLexer, &lexer);
  if (yyparse() != 0) {
    const std::string first = parse_expression ? text + ": " + yyerrormsg : yyerrormsg;
    // Steps back over the last token and one more: with yycolno at 9 and a token of three
    // characters, the message says column 5.
    const std::int64_t column = lexer.yycolno() - lexer.yyTextLen() - 1;
    const std::string message =
        platform::Format(" %s at line : %d, Column: %d, token: %s",
                         {first, std::int64_t{lexer.yylineno()}, column, lexer.yytext()});
    reset_state();
    throw EQandorError(message);
  }
  ExprPtr expression = GetExpression();
  reset_state();
  if (!expression) throw EQandorError(text + ": no expression");
  return expression;
}

void TExprParser::ParseExpression(const std::string& ExprStr) {
  CheckData = TCheckData{};
  Expression_.reset();
  if (ExprStr.empty()) return;
  Expression_ = compile(ExprStr, true);
  CheckData.HasMorefunctions = CheckData.HasMorefunctions || fIsComplex;
}

bool TExprParser::CheckExpression(const std::string& ExprStr) {
  CheckData = TCheckData{};
  Expression_.reset();
  if (ExprStr.empty()) return false;
  Expression_ = compile(ExprStr, false);
  CheckData.HasMorefunctions = CheckData.HasMorefunctions || fIsComplex;
  return CheckData.RefCount > 0;
}

CompiledExpr TExprParser::TakeCompiled() {
  CompiledExpr compiled;
  compiled.tree = std::move(Expression_);
  compiled.field_datasets = std::move(fFieldDataSets);
  // Moving copies the plain size_ member and leaves it set, so without this the parser would go on
  // reporting a count for datasets it has handed over.
  fFieldDataSets.clear();
  compiled.complex = fIsComplex;
  if (CheckData.FieldCount == 1) compiled.only_field = CheckData.Fields[0];
  return compiled;
}

ExprPtr TExprParser::GetExpression() {
  if (fExprList.size() != 1) return nullptr;
  return pop();
}

}  // namespace sql
