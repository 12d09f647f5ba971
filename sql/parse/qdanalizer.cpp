/*
 * Carries an analyzer from construction through parsing to clearing, and resolves names for
 * compiled expressions. Parse() builds a fresh lexer and parser over the host's SQL text; the pair
 * is kept afterwards so that error_message() can read the position of a failure from it.
 * ClearSQL() empties the lists, the subqueries and the result set.
 */
#include "sql/parse/qdanalizer.h"

#include "platform/delphi_format.h"
#include "platform/spare_blocks.h"
#include "sql/base/qd_text.h"
#include "sql/execution/bookmark_list.h"
#include "sql/execution/group_aggregates.h"
#include "sql/execution/join_steps.h"
#include "sql/execution/row_filler.h"
#include "sql/execution/rows_while_reading.h"
#include "sql/execution/subquery_values.h"
#include "sql/parse/qdlex.h"
#include "sql/parse/qdyacc.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

TSqlAnalizer::TSqlAnalizer(TSqlAnalizer* ParentAnalizer, AnalizerHost* Qandor)
    : FParentAnalizer(ParentAnalizer), FQandor(Qandor), FJoinList(this), FBindings(std::make_unique<TExprBindings>(Qandor)) {}

// An analyzer is made for every statement, subquery and UNION part. A block
// above 1,032 bytes misses the allocator's per-thread cache, and with small
// freed blocks pending the allocator first gathers them all (~2K
// instructions each time): keep the analyzer under that line.
static_assert(sizeof(TSqlAnalizer) <= 1024, "keep rarely used parts of TSqlAnalizer in TStatementExtras");

// Defined here, where the types the header only forward-declares are complete, as the unique_ptr
// members need to delete them.
TSqlAnalizer::~TSqlAnalizer() = default;

// Without extras the reference is to one shared empty object, so a reference taken before the
// first extras_to_write() does not show what is written later.
const TStatementExtras& TSqlAnalizer::extras() const {
  static const TStatementExtras kNone;
  return FExtras ? *FExtras : kNone;
}

TStatementExtras& TSqlAnalizer::extras_to_write() {
  if (!FExtras) FExtras = std::make_unique<TStatementExtras>();
  return *FExtras;
}

// The parser reads through the lexer: one allocation for both, of a block
// the last statement on the thread gave back.
struct TSqlAnalizer::ParseState : platform::MadeFromSpareBlocks {
  // The parser holds the lexer's address, so the lexer is declared first: made before the parser
  // and destroyed after it.
  ParseState(TSqlAnalizer* analizer, std::string_view text) : lexer(text), parser(analizer, &lexer) {}
  TqdLexer lexer;
  TqdParser parser;
};

TqdLexer* TSqlAnalizer::lexer() const { return FParse ? &FParse->lexer : nullptr; }
TqdParser* TSqlAnalizer::parser() const { return FParse ? &FParse->parser : nullptr; }

int TSqlAnalizer::Parse() {
  // The old state is freed before the new one is made, so its block can be used again.
  FParse.reset();
  FParse = std::make_unique<ParseState>(this, FQandor->SQLText());
  FParse->lexer.DateFormat = FQandor->DateFormat();
  return FParse->parser.yyparse();
}

std::string TSqlAnalizer::error_message() const {
  if (!FParse) return {};
  const TqdLexer& lexer = FParse->lexer;
  return platform::Format(" %s at line : %d, Column: %d, token: %s",
                          {FParse->parser.yyerrormsg, std::int64_t{lexer.yylineno()}, std::int64_t{lexer.yycolno()},
                           lexer.yytext()});
}

void TSqlAnalizer::AddFieldIfNot(const std::string& fieldName) {
  platform::TStringList& refs = FQandor->RefFields();
  if (refs.IndexOf(fieldName) < 0) refs.Add(fieldName);
}

void TSqlAnalizer::ClearSQL() {
  FColumnResolvers.clear();
  FMainWhereResolver.reset();
  FWhereCheck.reset();
  FColumnList.Clear();
  FTableList.Clear();
  FOrderByList.Clear();
  FGroupByList.Clear();
  FJoinList.Clear();
  FJoinSteps.clear();
  FUpdateColumnList.Clear();
  FWhereOptimizeList.Clear();
  if (FExtras) FExtras->FCreateTableList.Clear();
  for (auto& sub : FSubQueryList) {
    // An entry may be null: a derived table's analyzer is dropped while its position stays.
    if (sub) sub->ClearSQL();
  }
  FSubQueryList.clear();
  FSubQueryKindList.clear();
  FSubqueryValues.clear();
  if (FResultSet) FResultSet->Clear();
}

// Leaves FResultSet null, so ResultSet() returns nullptr until a new result is made.
std::unique_ptr<TResultSet> TSqlAnalizer::TakeResultSet() { return std::move(FResultSet); }

ExprDataSet* TSqlAnalizer::FindExprDataSet(const std::string& qualifier) {
  return FBindings->dataset(FindDataSetByName(qualifier));
}

// Splits the parameter's value at its first dot: "t.price" gives qualifier "t" and field "price".
// A plain "price" takes the first table's alias, or an empty qualifier when there are no tables.
// When the name is unknown, both outputs stay untouched.
bool TSqlAnalizer::ParamAsField(const std::string& name, std::string& qualifier, std::string& field) {
  const TParamsAsFieldsItem* item = FQandor->ParamsAsFields().ParamByName(name);
  if (item == nullptr) return false;
  const std::string& value = item->Value();
  const std::size_t dot = value.find('.');
  if (dot == std::string::npos) {
    qualifier = FTableList.Count() > 0 ? FTableList.GetItem(0)->Alias : std::string();
    field = value;
  } else {
    qualifier = value.substr(0, dot);
    field = value.substr(dot + 1);
  }
  return true;
}

}  // namespace sql
