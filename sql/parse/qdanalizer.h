// TSqlAnalizer: one parsed statement and its run. The SQL parser fills its
// statement model (sql/parse/qdbase.h); binding (sql/binding/) checks the
// model against the source datasets and rewrites its texts; execution
// (sql/execution/) carries it out into a result set. Subqueries and the
// SELECT after UNION get analyzers of their own, owned by the enclosing one.
// The one class is implemented across those folders, one concern a file:
//   sql/parse/qdanalizer.cpp            parsing, referenced fields
//   sql/binding/replace_params.cpp      ReplaceParams
//   sql/binding/qualified_field.cpp     QualifiedField and the name lookups
//   sql/binding/check_integrity.cpp     CheckIntegrity: tables, columns, subqueries
//   sql/binding/bind_where.cpp          CheckIntegrity: WHERE, host filter, ranges
//   sql/binding/bind_order.cpp          CheckIntegrity: GROUP BY, ORDER BY, TRANSFORM
//   sql/binding/bind_joins.cpp          CheckIntegrity: the join steps
//   sql/execution/execute.cpp           the driver (Execute, doSelect)
//   sql/execution/process_statement.cpp ProcessStatement
//   sql/execution/compile_columns.cpp   select columns and result columns
//   sql/execution/scan.cpp              host requests and the scan
//   sql/execution/where_subqueries.cpp  WHERE subqueries as predicates
//   sql/execution/add_record.cpp        AddThisRecord
//   sql/execution/join_rows.cpp         the joins of each driving row
//   sql/execution/finish_rows.cpp       the finishing steps in order
//   sql/execution/union_rows.cpp        UNION
//   sql/execution/group_rows.cpp        GROUP BY, HAVING, aggregates
//   sql/execution/order_rows.cpp        ORDER BY, DISTINCT, TOP
//   sql/execution/dml_update.cpp        UPDATE, both forms, and DELETE
//   sql/execution/dml_insert.cpp        INSERT, VALUES and SELECT
//   sql/execution/select_into.cpp       SELECT ... INTO
//   sql/execution/transform_rows.cpp    TRANSFORM ... PIVOT
//
// Parsed and bound state: the statement model (the public F lists) holds
// what the parser read; binding rewrites its texts in place and sets the
// datasets of its items. What binding and execution add of their own (the
// expression adapters, the compiled expressions, the result set) is held
// apart below, owned by the analyzer.
//
// The analyzer reaches its query dataset only through AnalizerHost
// (sql/binding/analizer_host.h), and is itself the ExprAnalizer through which
// compiled expressions resolve qualified names. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/string_list.h"
#include "sql/binding/analizer_host.h"
#include "sql/binding/expr_adapters.h"
#include "sql/expression/qexpr_host.h"
#include "sql/parse/qdbase.h"
#include "sql/parse/qdjoin_item.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

class MarkerMemo;
class TqdLexer;
class TqdParser;
class TResultSet;
class TqdSortList;
class TSubqueryValues;
class BookmarkList;
class GroupAggregates;
class JoinStep;
class RowsWhileReading;
class RowFiller;
class TFieldExpr;
class TRunFormatSettings;

// The kind of a WHERE subquery: compared with ANY (IN, = ANY, ...) or ALL
// (NOT IN, > ALL, ...).
enum class TSubqueryKind { skAny = 0, skAll = 1 };

// The parts of the statement model that only DDL, TRANSFORM and SELECT ...
// INTO fill. Most statements never do, and the analyzer is made for every
// statement, subquery and UNION part: kept apart, made on the first write,
// the analyzer stays small enough for the allocator's per-thread cache.
struct TStatementExtras {
  TCreateTableList FCreateTableList;
  TCreateTableList FAlterTableList;
  bool FIndexUnique = false;
  bool FIndexDescending = false;
  platform::TStringList FIndexColumnList;
  std::string FIndexName;
  std::string FIndexTable;
  std::string FPivotStr;
  platform::TStringList FPivotInList;
  TColumnList FTransformColumnList;
  std::string FIntoTable;
};

class TSqlAnalizer : public ExprAnalizer {
 public:
  // REQUIRES: `Qandor` outlives the analyzer. A subquery or UNION analyzer
  // has the analyzer of the enclosing statement as parent (nullptr at top).
  TSqlAnalizer(TSqlAnalizer* ParentAnalizer, AnalizerHost* Qandor);
  ~TSqlAnalizer() override;
  TSqlAnalizer(const TSqlAnalizer&) = delete;
  TSqlAnalizer& operator=(const TSqlAnalizer&) = delete;

  // --- Parsing (sql/parse/qdanalizer.cpp) ---
  // Effect: scans and parses the host's SQL text into this analyzer's model.
  // Returns 0 when accepted, 1 when not: the parser's yyerrormsg and the
  // lexer's position then describe the error (see error_message()).
  // Throws what the lexer and ReplaceParams throw (EQandorError
  // "LexLib: ...", platform::EConvertError for a bad date or integer).
  int Parse();
  // After a failed Parse: " <message> at line : <l>, Column: <c>, token: <t>".
  std::string error_message() const;
  // Adds the name to the host's referenced fields unless already there.
  void AddFieldIfNot(const std::string& fieldName);
  // Empties the statement model and the subqueries; clears the result set.
  void ClearSQL();

  // --- Binding (sql/binding/) ---
  // Every parameter (":" and a name, outside quoted texts, field markers and
  // bracketed names) replaced, in place, by its value as a literal of the
  // expression language (see sql/binding/sql_literal.h). Throws
  // EDatabaseError "Parameter '%s' not found" for a name the query lacks,
  // and EQandorError for a value with no literal form.
  std::string ReplaceParams(const std::string& SQL);
  // The field markers of a text rewritten as qualified names (see
  // qualified_field.cpp); an empty or blank text comes back unchanged.
  // Throws EQandorError "Field %s was not found".
  std::string QualifiedField(const std::string& FieldName, bool UseAlias);
  // Binds and checks the model; true, or throws EQandorError.
  bool CheckIntegrity();
  platform::TDataSet* FindDataSetByName(const std::string& Name) const;
  platform::TField* FindFieldByName(const std::string& FieldName) const;
  std::string GetRealTableName(const std::string& tn, int& Index) const;
  std::string GetTableAlias(const std::string& text) const;
  bool FieldExists(const std::string& text, bool FirstTableOnly) const;
  // The bound WHERE as the host's filter text: the qualifiers of the
  // statement's tables gone from its code. Made only when asked for: most
  // runs never hand it over.
  std::string where_filter_text() const;
  static std::string UnquoteFieldRef(const std::string& text);
  bool HasAggregates() const;
  bool HasDistinctAggregates() const;

  // --- Execution (sql/execution/) ---
  // The driver: host events, format settings and the source datasets'
  // positions around ProcessStatement. Throws what the run throws, and
  // EQandorCancelled when the host cancelled the scan. The format settings
  // are given back before OnAfterQuery: those of `run` when the caller holds
  // them (as they were when it began the run), else those Execute found.
  void Execute(const TRunFormatSettings* run = nullptr);
  // Runs a SELECT (or UNION); other statements raise "You must use UPDATE,
  // DELETE, INSERT or CREATE TABLE only with ExecSQL method !".
  void doSelect(const TRunFormatSettings* run = nullptr);
  void ProcessStatement();
  void AddThisRecord(platform::TDataSet* Dataset);
  void CreateResultSet();
  std::unique_ptr<TqdSortList> CreateSortList(bool UsingBookmark) const;

  // The result; owned. Writing replaces the reference and frees the old one.
  TResultSet* ResultSet() const { return FResultSet.get(); }
  std::unique_ptr<TResultSet> TakeResultSet();
  // The run stopped at the host's request (the rows are not a result).
  bool Cancelled() const { return FCancelled; }

  // --- ExprAnalizer ---
  ExprQuery* Qandor() override { return FBindings->query(); }
  // A joined query's WHERE reads the joined rows of the source datasets,
  // never the result rows.
  TResultSet* JoinResultSet() override { return nullptr; }
  ExprDataSet* FindExprDataSet(const std::string& qualifier) override;
  bool ParamAsField(const std::string& name, std::string& qualifier, std::string& field) override;
  ExprPtr SubqueryComparison(TOperator op, ExprPtr left, int index) override;
  ExprPtr ScalarSubquery(int column, int index) override;
  ExprPtr AggregateValue(int column, int index) override;

  // --- Seams of the Parts built on this run ---
  // Each refuses, with an EQandorError that names what is missing, a
  // statement that needs it; each is replaced where it is built.
  void DoGroupBy();     // grouping, aggregates, HAVING
  void DoOrderBy(const TOrderByList& list);  // ORDER BY
  void DoDistinct();    // SELECT DISTINCT
  void DoTopN();        // TOP
  void DoUnion();       // UNION: appends FUnionAnalizer's rows
  void DoJOINOn();      // the joins, per row of the default dataset
  void DoInsert();
  void DoUpdateFromSubquery();
  void DoUpdateRecord();  // per row that passes the WHERE
  void DoSelectInto();    // after the run
  // TRANSFORM ... PIVOT: the scanned rows made a cross table
  // (sql/execution/transform_rows.cpp).
  void DoTransform();

  // The DDL, TRANSFORM and INTO parts: empty ones until the parser writes
  // the first of them through extras_to_write().
  const TStatementExtras& extras() const;
  TStatementExtras& extras_to_write();
  bool IsTransform() const { return FExtras && !FExtras->FPivotStr.empty(); }

  // The lexer and parser of the last Parse; nullptr before it.
  TqdLexer* lexer() const;
  TqdParser* parser() const;
  TExprBindings& bindings() { return *FBindings; }

  // --- The statement model, as the parser fills it ---
  TSqlAnalizer* FParentAnalizer;
  AnalizerHost* FQandor;
  TSQLStatement FStatement = TSQLStatement::ssSelect;
  TColumnList FColumnList;
  bool FIsDistinct = false;
  TTableList FTableList;
  TJOINOnList FJoinList;
  platform::TStringList FLJoinCandidateList;
  platform::TStringList FRJoinCandidateList;
  std::string FWhereStr;
  TWhereOptimizeList FWhereOptimizeList;
  TOrderByList FOrderByList;
  TOrderByList FGroupByList;
  int FHavingCol = -1;
  // Subquery analyzers of the WHERE, the derived tables and INSERT ...
  // SELECT, numbered by their position: "(Subquery n)" names entry n. A
  // derived table's entry is emptied (never removed) once its rows became a
  // dataset, so the numbers of the others stay.
  std::vector<std::unique_ptr<TSqlAnalizer>> FSubQueryList;
  std::vector<int> FSubQueryKindList;  // per WHERE subquery: 0 IN or ANY, 1 ALL
  // As a WHERE subquery of its parent: compared with ANY or ALL.
  TSubqueryKind FSubqueryKind = TSubqueryKind::skAny;
  // The subquery of an IN or NOT IN: which values its rows hold is all that
  // counts, not how often or in which order.
  bool FValuesOnly = false;
  bool FDoSelectAll = false;
  platform::TStringList FTableAllFields;
  TUpdateList FUpdateColumnList;
  TInsertList FInsertList;
  std::unique_ptr<TSqlAnalizer> FUnionAnalizer;
  bool FSubqueryInPivotPredicate = false;
  // Set by binding: the select columns before the pivot column (which
  // follows them, then the TRANSFORM columns), and GROUP BY items + 1.
  int FTransfBaseColumns = 0;
  int FTransfGroupedColumns = 0;
  TUserDefinedRange FUserDefinedRange;
  int FTopNInSelect = 0;
  int FTopNInGroupBy = 0;

  // --- Bound state (binding and execution) ---
  platform::TDataSet* FDefDataSet = nullptr;  // borrowed
  // The host may be given the WHERE as a filter (where_filter_text()).
  bool FWhereFilterable = false;
  bool FWhereContainsOnlyBasicFields = true;
  // A joined query's WHERE is decided on the driving row (it reads only the
  // first table), not on each joined row.
  bool FWhereOnDrivingRow = true;
  // Nothing of a join's WHERE is left to check on a joined row: it is
  // nothing but its steps' key equalities, which hold for every joined row
  // the keys find (join_steps.h), or the rest of it is checked before.
  bool FWhereByJoinKeys = false;
  // A join's WHERE taken apart by what its terms read (join_where.h): the
  // terms checked once a driving row, and those checked on each joined row
  // (in place of the whole WHERE) where FWhereSplit.
  bool FWhereSplit = false;
  std::vector<const TExpression*> FWhereDrivingTerms;
  std::vector<const TExpression*> FWhereJoinedTerms;
  // The WHERE as the parser wrote it (field markers kept), for the host's
  // filter text.
  std::string FWhereMarked;
  // One compiled expression per select column, in column order (no tree
  // before compilation and for columns whose values come from elsewhere).
  std::vector<CompiledExpr> FColumnResolvers;
  // The compiled WHERE; none without a WHERE, or where it holds on every row.
  ExprPtr FMainWhereResolver;
  // The WHERE as binding compiled it to learn which fields it reads, and
  // that text: the scan takes it over when it would compile the same text.
  std::unique_ptr<TExprParser> FWhereCheck;
  std::string FWhereCheckText;
  // The stored values of each WHERE subquery (by subquery number), read once
  // after the subquery ran.
  std::vector<std::unique_ptr<TSubqueryValues>> FSubqueryValues;
  // The aggregates' accumulators, read by the aggregate columns' trees.
  std::unique_ptr<GroupAggregates> FGroupAggregates;
  // The rows reduced as the scan adds them (groups, TOP); nullptr when all
  // are kept.
  std::unique_ptr<RowsWhileReading> FRowsWhileReading;
  // The SELECT after UNION, run by the first: its rows join the union's.
  bool FUnionSecond = false;
  // One step per FROM table after the first (sql/execution/join_steps.h).
  std::vector<std::unique_ptr<JoinStep>> FJoinSteps;
  // The source bookmark of the row being added, its memory kept between rows.
  platform::TBookmark FRowBookmark;
  // How the result row's columns are filled, made by the first row a scan
  // adds (sql/execution/row_filler.h).
  std::unique_ptr<RowFiller> FRowFiller;
  // UPDATE: the compiled value of each SET item (nullptr for SET ... =
  // NULL). UPDATE and DELETE: the rows the scan selected, changed once it
  // has ended.
  std::vector<std::unique_ptr<TExprParser>> FSetResolvers;
  std::unique_ptr<BookmarkList> FChangedRows;
  // INSERT: per insert item, its compiled value texts (nullptr for NULL).
  std::vector<std::vector<std::unique_ptr<TExprParser>>> FInsertResolvers;

 private:
  // Steps of CheckIntegrity (sql/binding/).
  void bind_derived_tables();
  void bind_tables();
  void bind_columns();
  void check_subqueries() const;
  void bind_where();
  void bind_orderings();
  int find_order_column(const std::string& written, const std::string& qualified);
  // Joins and the seam of TRANSFORM (sql/binding/bind_joins.cpp,
  // sql/binding/bind_transform.cpp).
  void bind_joins();
  std::string qualified_join_text(const std::string& text, int table);
  void bind_transform();

  // Steps of the run (sql/execution/).
  // The WHERE text with each "(Subquery n)" as the compiler's __SUBQUERY(n).
  static std::string with_subquery_names(const std::string& text);
  void compile_set_values();
  void compile_insert_values();
  // Change or delete the rows the scan selected.
  void apply_updates();
  void apply_deletes();
  void compile_columns();
  void create_result_columns();
  void scan();
  // The field of TOP's one ORDER BY column when the column is that field of
  // the default dataset and the SELECT reads it alone (no join, grouping,
  // DISTINCT); nullptr otherwise.
  platform::TField* top_order_field() const;
  // The field every column of a SELECT DISTINCT (or of a UNION) is, of the
  // default dataset, when the SELECT reads nothing else (no WHERE, join,
  // grouping, hidden column); nullptr otherwise.
  platform::TField* distinct_field() const;
  bool where_passes();
  // How a join's WHERE is checked: on the driving row, not at all, or
  // taken apart (sql/execution/join_rows.cpp).
  void plan_join_where(bool where_subqueries);
  // Joins of the current driving row from step `level` on; the rows
  // appended (sql/execution/join_rows.cpp). `first`, where given, is the
  // step's key's first match (JoinStep::first_key_match).
  std::int64_t join_level(std::size_t level, const std::uint32_t* first = nullptr);
  std::int64_t add_joined_row();
  void add_unmatched_right_rows();
  void finish_rows();
  // The ORDER BY after the SELECT that follows UNION sorts the whole union:
  // its names are bound first to the columns of the first SELECT.
  void bind_union_order();
  // Keeps the first of every set of rows equal in the visible columns.
  void remove_duplicate_rows();
  void check_cancel();

  // While CheckIntegrity binds the columns and after them, what the field
  // markers it met stood for (sql/binding/marker_memo.h); nullptr else.
  MarkerMemo* FMarkerMemo = nullptr;
  // The lexer and its parser in one block (qdanalizer.cpp).
  struct ParseState;
  std::unique_ptr<ParseState> FParse;
  // Apart from the analyzer for the same reason as FExtras; always made.
  std::unique_ptr<TExprBindings> FBindings;
  std::unique_ptr<TStatementExtras> FExtras;
  std::unique_ptr<TResultSet> FResultSet;
  bool FCancelled = false;
};

}  // namespace sql
