// The expression parser: compiles a text of the expression language into an
// expression tree (sql/expression/qdexpr.h, sql/expression/qdfunctions.h,
// sql/expression/qexpr_nodes.h) with the grammar of resources/expr_grammar.y.
// It keeps no syntax tree of its own: the rule actions
// (sql/parse/qexpryacc_actions.cpp) build the nodes directly on an operand
// stack.
//
// Names are resolved as they are read. With an analyzer, qualified names
// are fields of the statement's tables (or result-set columns) and
// parameters are the query's; without one, unqualified names are fields of
// the default dataset (the query's own filter). Then come NOW, SQLTRIM,
// ROUNDDEC, TRUNCDEC, ISNULL, the host's functions and the built-in
// functions by name.
//
// Precedence, lowest first: AND OR XOR (one level); comparisons, BETWEEN,
// IN, LIKE; + -; * / DIV MOD SHL SHR; unary - +; ^ (right-associative); a
// NOT before an operand takes only that operand (NOT a = b is (NOT a) = b).
// All binary levels but ^ are left-associative, so a OR b AND c is
// (a OR b) AND c.
//
// A parser may compile several texts in turn; each replaces Expression() and
// CheckData. The analyzer, default dataset and referenced-dataset list are
// not owned and must outlive the parser. Main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"
#include "sql/expression/qdexpr.h"
#include "sql/expression/qexpr_host.h"
#include "sql/expression/qexpr_nodes.h"
#include "sql/parse/qyacclib.h"

namespace sql {

// The parse tables, generated at build time from resources/expr_grammar.y.
const YYParseTables& qexpryacc_tables();

// `name` (upper case) is a built-in function: UPPER, ROUND, SQLLIKE and the
// rest that name resolution makes a node of whatever its arguments.
bool is_builtin_function(std::string_view name);

// What a compilation found out about the fields it referenced.
struct TCheckData {
  static constexpr int kMaxFields = 10;
  ExprField* Field = nullptr;                   // the field read when RefCount first became 1
  int RefCount = 0;                             // references to fields of the default dataset
  int FieldCount = 0;                           // fields referenced (qualified names)
  std::array<ExprField*, kMaxFields> Fields{};  // the first ten of them
  bool HasMorefunctions = false;                // an operator or function was compiled
};

// The datasets whose fields a compilation read, each once, in the order
// first read. Most texts read one table: a few are kept in place, where a
// vector took an allocation and a free for every compiled text with a field.
class TDataSetsRead {
 public:
  bool contains(const ExprDataSet* dataset) const {
    const std::span<ExprDataSet* const> read = view();
    return std::find(read.begin(), read.end(), dataset) != read.end();
  }
  // Adds `dataset` unless it was read before.
  void add(ExprDataSet* dataset) {
    if (contains(dataset)) return;
    if (size_ < kInPlace) {
      in_place_[size_++] = dataset;
      return;
    }
    if (size_ == kInPlace) more_.assign(in_place_.begin(), in_place_.end());
    more_.push_back(dataset);
    ++size_;
  }
  void clear() {
    size_ = 0;
    more_.clear();
  }
  std::span<ExprDataSet* const> view() const {
    return size_ <= kInPlace ? std::span<ExprDataSet* const>(in_place_.data(), size_)
                             : std::span<ExprDataSet* const>(more_);
  }

 private:
  static constexpr std::size_t kInPlace = 3;
  std::array<ExprDataSet*, kInPlace> in_place_{};
  std::size_t size_ = 0;
  std::vector<ExprDataSet*> more_;  // all of them once past kInPlace
};

// A compilation kept after its parser is gone (a parser may compile several
// texts in turn, each into one of these): the tree, and what the compilation
// found out about the fields it read.
struct CompiledExpr {
  ExprPtr tree;
  // As TExprParser::FieldDataSets() and IsComplex().
  TDataSetsRead field_datasets;
  bool complex = false;
  // The field read, when the text read exactly one (CheckData.FieldCount 1).
  ExprField* only_field = nullptr;

  TExpression* Expression() const { return tree.get(); }
};

class TExprParser : public TCustomParser {
 public:
  // Deepest expression tree a text may give (deeper ones fail to compile
  // with "Expression too deeply nested").
  static constexpr int kMaxTreeDepth = 10000;

  // Either may be nullptr.
  TExprParser(ExprAnalizer* SqlAnalizer, ExprDataSet* DataSet);
  ~TExprParser() override;

  // Compiles ExprStr into Expression(); an empty text clears Expression()
  // and CheckData. On any error Expression() is nullptr afterwards and the
  // error propagates:
  //   EQandorError " <text>: <message> at line : <l>, Column: <c>, token: <t>"
  //     for a syntax error, an unknown name ("Unknown Identifier <name>") or
  //     a tree nested too deeply;
  //   EQandorError "<text>: no expression" when the text gives no value;
  //   EQandorError "Parameter %s not found in the list of params";
  //   EExpression "DataSet %s doesn't exists", "Field Name %s not found",
  //     "Length of trimmed char in TRIM function must be 1", and the
  //     checks of the nodes' constructors;
  //   EQandorError "LexLib: ..." and platform::EConvertError from the lexer.
  void ParseExpression(const std::string& ExprStr);
  // As ParseExpression, with only the message itself before " at line";
  // false for an empty text. True when a field of the default dataset was
  // referenced.
  bool CheckExpression(const std::string& ExprStr);
  // As ParseExpression("__AGGREGATE(column, index)"), the value of a
  // column's aggregate, without writing and reading the text.
  void ParseAggregateValue(int column, int index);

  // The compiled tree (owned by the parser), or nullptr.
  TExpression* Expression() const { return Expression_.get(); }
  // Hands the compiled tree over to the caller.
  ExprPtr TakeExpression() { return std::move(Expression_); }
  // Hands the last compilation over to the caller: the tree and what it
  // read. The parser may compile the next text at once.
  CompiledExpr TakeCompiled();

  // qualifier.NAME of every field referenced by a qualified name, once each,
  // from the compiles made while SetKeepIdReferences(true) (off by default:
  // few callers read them).
  const platform::TStringList& IdReferences() const { return fIdReferences; }
  void SetKeepIdReferences(bool keep) { fKeepIdReferences = keep; }
  // When set, each referenced dataset is counted there.
  void SetReferencedDataSets(TReferencedDatasetList* list) { fReferencedDataSets = list; }
  TReferencedDatasetList* ReferencedDataSets() const { return fReferencedDataSets; }
  // The last compilation made an operator or function node.
  bool IsComplex() const { return fIsComplex; }
  // The default dataset given at construction.
  ExprDataSet* DefaultDataSet() const { return fDefaultDataSet; }
  // The datasets whose fields the last compilation read by qualified names,
  // each once, in the order first read. A field counts in CheckData.RefCount
  // exactly when its dataset is the default one, so this tells for every
  // dataset what a compilation with it as the default would have counted.
  std::span<ExprDataSet* const> FieldDataSets() const { return fFieldDataSets.view(); }

  TCheckData CheckData;

  // Texts that are one literal, a field's name or qualified name, the
  // executor's "__AGGREGATE(i, k)" and "__SCALARSUBQUERY(i, k)", or a
  // condition or sum of fields, literals and built-in functions' calls
  // joined by AND, OR, XOR, comparisons and + - * / (most texts binding and
  // the executor compile) skip the scanner and the parse tables:
  // the grammar's actions run directly, in the order the parse runs them, so
  // the node, the errors and everything the parser records are the same.
  // Off only to compare the two ways.
  void SetDirectCompile(bool on) { fDirectCompile = on; }
  // The last text went the direct way (also when it failed there).
  bool CompiledDirectly() const { return fCompiledDirectly; }

  int yyparse() override;

 protected:
  void yyaction(int rule) override;

 private:
  struct PendingName {
    std::string qualifier;  // upper case, empty when unqualified
    std::string name;       // upper case
    std::string written;    // the name as written
  };
  struct PendingCase {
    ParamListPtr whens;
    ParamListPtr thens;
    ExprPtr else_expr;
    int depth;  // the deepest of its branches
  };
  struct Operand {
    ExprPtr node;
    int depth;
  };
  static constexpr std::size_t kUsualOperands = 8;

  ExprPtr compile(const std::string& text, bool parse_expression);
  // The direct way of SetDirectCompile (sql/parse/qexpr_direct.cpp): false,
  // with nothing done, when the text is not of those forms.
  bool compile_directly(std::string_view text);
  // The executor's generated call "__AGGREGATE(column, index)" (aggregate)
  // or "__SCALARSUBQUERY(column, index)", as resolve_name makes it.
  // REQUIRES: an analyzer.
  void push_generated_call(bool aggregate, int column, int index);
  bool compile_token(std::string_view text);
  // Conditions read without the parse tables: a small descent over the
  // commonest forms of WHERE and ON texts (sql/parse/qexpr_direct.cpp).
  class Conditions;
  void reset_state();
  // The single node left on the operand stack, removed from it; nullptr when
  // the stack does not hold exactly one node.
  ExprPtr GetExpression();

  void push(ExprPtr node, int depth, bool complex = true);
  ExprPtr pop();
  // The top n nodes in the order they were pushed; their greatest depth in
  // `depth`.
  std::vector<ExprPtr> pop_n(std::size_t n, int& depth);
  // The top two nodes (an operator's operands) without a list to hold them.
  // REQUIRES: two nodes on the stack.
  struct TwoOperands {
    ExprPtr left;
    ExprPtr right;
    int depth;  // the greater of theirs
  };
  TwoOperands pop_two();
  // Pops the argument count of the list just read: its nodes, or nullptr
  // for an empty or missing list; their greatest depth in `depth`.
  ParamListPtr take_arguments(int& depth);
  // The operand stack holds fewer than `n` nodes: the parse fails.
  bool short_of(std::size_t n);

  void unary(TOperator op);
  void binary(TOperator op);
  void relational(TOperator op);
  void cast_top(TExprType type);
  void cast_arguments(TExprType type);
  void between(bool is_not);
  void in_list(bool is_not);
  void like(bool is_not);
  void make_case();
  void add_when(bool first);
  void integer_literal(const std::string& text);
  void float_literal(const std::string& text);
  void string_literal(const std::string& text);
  void parameter(const std::string& name);

  // Name resolution (sql/parse/qexpryacc_names.cpp).
  void resolve_name();
  // ISNULL of two arguments, as resolve_name makes it.
  void isnull_call(ParamListPtr args, int depth);
  // The end of resolve_name for a name with arguments that is none of the
  // names it knows before: a host function, else a built-in one, else the
  // parse fails with "Unknown Identifier `written`". `depth`: the
  // arguments' greatest.
  void function_call(const std::string& name, std::string_view written, ParamListPtr args, int depth);
  void push_field(std::string qualifier, std::string name);
  void add_id_reference(const std::string& reference);
  ExprPtr builtin_function(const std::string& name, ParamListPtr& args);

  ExprDataSet* fDefaultDataSet;
  ExprAnalizer* fAnalizer;
  // The operand stack's first room is the parser's own: most parsers
  // compile one text of a few operands, and took an allocation and a free
  // for it. Room it grows into beyond is given back with the parser.
  alignas(Operand) std::byte fOperandRoom[kUsualOperands * sizeof(Operand)];
  std::pmr::monotonic_buffer_resource fOperandMemory{fOperandRoom, sizeof fOperandRoom};
  platform::TStringList fIdReferences;
  bool fKeepIdReferences = false;
  TReferencedDatasetList* fReferencedDataSets = nullptr;
  std::pmr::vector<Operand> fExprList{&fOperandMemory};
  std::vector<PendingName> fNames;
  std::vector<int> fStackedParamCount;
  std::vector<PendingCase> fCases;
  bool fIsComplex = false;
  // A comparison with a WHERE subquery was made: binary() then looks for
  // one its subquery decided (sql/execution/subquery_values.h).
  bool fMadeQuantified = false;
  bool fDirectCompile = true;
  bool fCompiledDirectly = false;
  TDataSetsRead fFieldDataSets;
  ExprPtr Expression_;
};

}  // namespace sql
