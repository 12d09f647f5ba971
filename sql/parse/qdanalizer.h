// TSqlAnalizer: one parsed statement. The SQL parser fills its statement
// model (sql/parse/qdbase.h); subqueries and the SELECT after UNION get analyzers
// of their own, owned by the enclosing one. Binding and execution work on
// the same object.
//
// The analyzer reaches its query dataset only through AnalizerHost, which
// gives the SQL text, the date format, the literal style and the parameter
// values, and collects the referenced field names. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/string_list.h"
#include "sql/parse/qdbase.h"
#include "sql/parse/qdjoin_item.h"

namespace sql {

class TqdLexer;
class TqdParser;

// What an analyzer needs from the query dataset that owns it.
class AnalizerHost {
 public:
  virtual ~AnalizerHost() = default;
  virtual std::string SQLText() const = 0;
  // Short date format of date literals; empty for the process's.
  virtual std::string DateFormat() const = 0;
  // TRUE and FALSE are written as "DummyBoolean(True)" / "DummyBoolean(False)".
  virtual bool WithDummies() const = 0;
  // The names of the fields the statement references (case-insensitive set).
  virtual platform::TStringList& RefFields() = 0;
  // The parameter's value as text for substitution into an expression text.
  // Throws when the query has no parameter of that name.
  virtual std::string param_value_text(const std::string& name) = 0;
};

class TSqlAnalizer {
 public:
  // REQUIRES: `Qandor` outlives the analyzer. A subquery or UNION analyzer
  // has the analyzer of the enclosing statement as parent (nullptr at top).
  TSqlAnalizer(TSqlAnalizer* ParentAnalizer, AnalizerHost* Qandor);
  ~TSqlAnalizer();
  TSqlAnalizer(const TSqlAnalizer&) = delete;
  TSqlAnalizer& operator=(const TSqlAnalizer&) = delete;

  // Effect: scans and parses the host's SQL text into this analyzer's model.
  // Returns 0 when accepted, 1 when not: the parser's yyerrormsg and the
  // lexer's position then describe the error (see error_message()).
  // Throws what the lexer and the parameter lookup throw (EQandorError
  // "LexLib: ...", platform::EConvertError for a bad date or integer).
  int Parse();
  // After a failed Parse: " <message> at line : <l>, Column: <c>, token: <t>".
  std::string error_message() const;

  // Adds the name to the host's referenced fields unless already there.
  void AddFieldIfNot(const std::string& fieldName);
  // Every parameter (":" and a name, outside quotes) replaced by its value text.
  std::string ReplaceParams(const std::string& SQL);

  TqdLexer* lexer() const { return FLexer.get(); }
  TqdParser* parser() const { return FParser.get(); }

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
  std::vector<std::unique_ptr<TSqlAnalizer>> FSubQueryList;
  std::vector<int> FSubQueryKindList;  // per WHERE subquery: 0 IN or ANY, 1 ALL
  bool FDoSelectAll = false;
  platform::TStringList FTableAllFields;
  TUpdateList FUpdateColumnList;
  TInsertList FInsertList;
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
  std::unique_ptr<TSqlAnalizer> FUnionAnalizer;
  bool FSubqueryInPivotPredicate = false;
  std::string FIntoTable;
  TUserDefinedRange FUserDefinedRange;
  int FTopNInSelect = 0;
  int FTopNInGroupBy = 0;

 private:
  std::unique_ptr<TqdLexer> FLexer;
  std::unique_ptr<TqdParser> FParser;
};

}  // namespace sql
