// The SQL parser: reads the tokens of TqdLexer with the SQL grammar
// (resources/sql_grammar.y) and, in the actions of its rules
// (sql/parse/qdyacc_actions.cpp), fills the statement model of the analyzer
// that owns it. It builds no syntax tree:
// every expression is rebuilt as a text of the expression language, field
// references written as field markers (\f"name").
//
// Pending state that a nested construct could overwrite (aggregates and
// select-list subqueries of the column being read) is kept per analyzer
// level; TRIM, EXTRACT, SUBSTRING, CASE and DISTINCT inside aggregates travel
// as rule values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"
#include "sql/parse/qdbase.h"
#include "sql/parse/qdjoin_item.h"
#include "sql/parse/qyacclib.h"

namespace sql {

class TSqlAnalizer;
class TqdLexer;

// The parse tables, generated at build time from resources/sql_grammar.y.
const YYParseTables& qdyacc_tables();

class TqdParser : public TCustomParser {
 public:
  // REQUIRES: `Analizer` and `lexer` outlive the parser.
  TqdParser(TSqlAnalizer* Analizer, TqdLexer* lexer);
  ~TqdParser() override;

  // 0 when accepted, 1 on a syntax error or a semantic error ("Duplicate
  // field name", "BLOB FIELD: wrong type (1-5)", "PRIMARY KEY: field not
  // found") with the message in yyerrormsg. Throws what the lexer throws,
  // platform::EConvertError "'%s' is not a valid integer value" for a number
  // that does not fit 32 bits where its value is needed, and the error of a
  // missing parameter.
  int yyparse() override;

  TSqlAnalizer* Analizer() const { return FAnalizer; }
  // The analyzer now being filled.
  TSqlAnalizer* CurrentAnalizer() const { return FCurrAnalizer ? FCurrAnalizer : FAnalizer; }

  // Helpers of the rule actions.
  void AddColumn(std::string AColText, bool IsTransformColumn);
  std::string AddAggregate(TAggregateKind pAggregate, const std::string& pAggregateStr,
                           bool distinct);
  void AddGroupBy(std::string_view ColName);
  void AddOrderBy(std::string_view ColName, bool Descending);
  void AddTable(std::string_view TableName, std::string_view Alias, bool IsFullPath);
  void AddJoin();
  void AddJoinCandidate(const std::string& LeftExpr, const std::string& RightExpr);
  void AddHavingColumn(const std::string& ColText);
  void AddUpdateColumn(const std::string& ColumnName, const std::string& ColumnExpr);
  // Takes the texts given.
  void AddWhereOptimize(std::string&& AFieldName, std::string&& ARangeStart,
                        std::string&& ARangeEnd, TRelationalOperator ARelOperator);

  static std::string UnquoteToken(const std::string& s);
  static std::string StripFieldMarkers(const std::string& text);
  static std::string StripRangeQuotes(const std::string& s);
  static std::string field_marker(std::string_view name);

 protected:
  void yyaction(int rule) override;

 private:
  // A comparison of the WHERE that binding may turn into a key range or a
  // join: recorded once the whole WHERE is read, and only when reached from
  // its top through AND and parentheses.
  struct Fact {
    bool join;  // field = field; else field <op> constant
    std::string left, start, end;
    TRelationalOperator op;
  };
  // The facts of a condition: its own comparison's, or (for two conditions
  // joined by AND, each with facts) the groups of its two operands, linked
  // rather than copied so that a chain of n ANDs costs n steps, not n
  // squared.
  struct FactGroup {
    bool leaf;  // one comparison's fact; else lhs and rhs
    Fact fact;
    int lhs, rhs;  // tags of the joined groups (from 3 on)
  };
  // Pending parts of the select column being read, one set per analyzer level.
  struct Level {
    std::unique_ptr<TAggregateList> FAggregateList;
    std::vector<std::unique_ptr<TSqlAnalizer>> FColSubqueryList;
  };

  void actions_queries(int rule);
  void actions_conditions(int rule);
  void actions_changes(int rule);

  void set(std::string text, int tag = 0) {
    yyval.yystring = std::move(text);
    yyval.yytag = tag;
    yyval.yyop = 0;
    yyval_set = true;
  }
  // Sets `left op right` for AND, OR and ^, with parentheses where the
  // expression language would group the operands differently.
  void set_grouped(int op, int tag = 0);
  int to_int(std::string_view text) const;
  std::string BuildInList(const std::string& e);
  std::string AddColumnSubquery();
  // Hands the pending aggregates and subqueries to `column`; true when there
  // were subqueries.
  bool take_pending(TColumnItem* column);
  void SetJoinRefs(const std::string& left, const std::string& right);
  void BeginSubquery();
  void EndSubquery();
  TSqlAnalizer* RootAnalizer() const;
  // A new group at the end of facts_, its tag 3 + its index.
  FactGroup& add_fact_group();
  // The tag of one comparison's fact, its texts copied in place.
  int facts_tag(bool join, std::string_view left, std::string_view start, std::string_view end,
                TRelationalOperator op);
  // The tag of two operands' facts joined by AND: 0 when neither has any,
  // the one operand's own when the other has none.
  int joined_facts_tag(int lhs_tag, int rhs_tag);
  void record_where_facts(int tag);
  TInsertItem* CurrentInsert();
  TCreateTableItem* CurrentCreateTable();
  TCreateTableItem* CurrentAlterTable();
  void SetPendingFieldType(int type, int scale, int precision, int size, int blob);
  void AddCreateField(const std::string& name);
  void AddAlterField(const std::string& name, bool drop);
  void AddPrimaryKeyField(const std::string& name);
  Level& level() { return nested_levels_.empty() ? first_level_ : nested_levels_.back(); }
  // The facts' room the last parse on the thread gave back, up to
  // kKeptFacts groups.
  static std::vector<FactGroup>& spare_facts();
  static constexpr std::size_t kKeptFacts = 64;

  TSqlAnalizer* FAnalizer;
  TSqlAnalizer* FCurrAnalizer = nullptr;
  TqdLexer* lexer_;
  int FCastType = 0;
  int FCastLen = 0;
  std::string FAsAlias;
  int FNumInserts = 0;
  bool FIsFullPath = false;
  TJOINOnItem FTempJoinOnItem;
  bool FIsNotInList = false;
  platform::TStringList FInPredicateList;
  int FNumTables = 0;
  int FFieldType = 0, FScale = 0, FPrecision = 0, FSize = 0, FBlobType = 0;
  int FtempTopNInSelect = 0;
  int FtempTopNInGroupBy = 0;
  // The statement's own level, and those of the subqueries being read
  // (most statements have none: no list to allocate).
  Level first_level_;
  std::vector<Level> nested_levels_;
  std::vector<FactGroup> facts_;
};

}  // namespace sql
