// What compiled expressions need from the world outside the tree: the fields
// of source datasets, the parameters and host functions of the query, and
// the statement analyzer that resolves qualified names (and may hand over a
// result set whose columns they read).
//
// These are narrow interfaces, so that the expression parser and its nodes
// depend on nothing else. Who implements them:
//   ExprDataSet, ExprField, ExprParam  thin adapters over the dataset layer's
//       TDataSet, TField and TParam (sql/binding/expr_adapters.h), made and
//       owned by the statement's TExprBindings;
//   ExprQuery     TQueryExprAdapter (sql/binding/expr_adapters.h) over the
//       query's AnalizerHost (sql/binding/analizer_host.h), owned likewise;
//   ExprAnalizer  the statement analyzer TSqlAnalizer itself.
// None of the objects reached through them is owned by an expression, and
// each must outlive the trees compiled against it: the bindings live as
// long as the analyzer that compiled the trees.
//
// Units: text is UTF-8 (lengths in characters); Size() is in characters for
// the text kinds and 0 for the others; date and time values are TDateTime
// (days since 1899-12-30, the fraction the time of day).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db_types.h"
#include "platform/variant.h"
#include "sql/expression/qdexpr.h"

namespace platform {
class TDataSet;
class TField;
}

namespace sql {

class TResultSet;

// One list of field types for the whole system: the dataset layer's.
using TFieldType = platform::TFieldType;

class ExprDataSet;

// A field of a source dataset, read at the dataset's current record.
class ExprField {
 public:
  virtual ~ExprField() = default;
  virtual TFieldType DataType() const = 0;
  // Characters for text fields; 0 for the others.
  virtual int Size() const = 0;
  virtual ExprDataSet* DataSet() const = 0;
  virtual std::string AsString() const = 0;
  virtual double AsFloat() const = 0;
  virtual std::int64_t AsInteger() const = 0;
  virtual bool AsBoolean() const = 0;
  virtual double AsDateTime() const = 0;
  virtual bool IsNull() const = 0;
  // The dataset field of a number kind its dataset reads plainly
  // (platform::TDataSet::ReadPlainValues), for a reader that takes the
  // value from there without the native form; nullptr for other fields.
  virtual const platform::TField* PlainNumber() const { return nullptr; }
  // The dataset field of a text kind, which ReadString reads as the field's
  // own ReadAsString; nullptr for other fields.
  virtual const platform::TField* PlainText() const { return nullptr; }
  // IsNull and the value in one read: false for NULL. The defaults ask
  // twice.
  virtual bool ReadString(std::string& out) const {
    if (IsNull()) return false;
    out = AsString();
    return true;
  }
  virtual bool ReadFloat(double& out) const {
    if (IsNull()) return false;
    out = AsFloat();
    return true;
  }
  virtual bool ReadInteger(std::int64_t& out) const {
    if (IsNull()) return false;
    out = AsInteger();
    return true;
  }
};

class ExprDataSet {
 public:
  virtual ~ExprDataSet() = default;
  // The field of that name (compared without regard to case), or nullptr.
  virtual ExprField* FindField(const std::string& name) = 0;
  virtual bool Active() const = 0;
  virtual void Open() = 0;
};

// A parameter of the query (":name" in the text).
class ExprParam {
 public:
  virtual ~ExprParam() = default;
  virtual const std::string& Name() const = 0;
  virtual TFieldType DataType() const = 0;
  virtual std::string AsString() const = 0;
  virtual double AsFloat() const = 0;
  virtual std::int64_t AsInteger() const = 0;
  virtual bool AsBoolean() const = 0;
  virtual bool IsNull() const = 0;
};

// The query dataset's part: disabled datasets, parameters, the master data
// source and the host's own functions.
class ExprQuery {
 public:
  virtual ~ExprQuery() = default;
  // The dataset is on the query's disabled list (its fields read as NULL).
  virtual bool IsDataSetDisabled(const ExprDataSet* dataset) const = 0;
  // False when no dataset is disabled now, without a call: asked before
  // IsDataSetDisabled at every field read, and only outer joins ever
  // disable a dataset.
  bool MayDisable() const { return disabled_ == nullptr || !disabled_->empty(); }
  // The query's parameter of that name, or nullptr.
  virtual ExprParam* FindParam(const std::string& name) = 0;
  // The query has a master data source (its DataSource).
  virtual bool HasDataSource() const = 0;
  // The master data source's dataset, or nullptr when it has none.
  virtual ExprDataSet* MasterDataSet() = 0;
  // Both host-function events are assigned.
  virtual bool HasUDF() const = 0;
  // OnUDFCheck: sets Accept, with the result type and the longest text, when
  // the host takes the function.
  virtual void UDFCheck(const std::string& Identifier, const TParameterList* Params,
                        TExprType& DataType, int& MaxLen, bool& Accept) = 0;
  // OnUDFSolve: the function's value for the current arguments; Value is
  // Null on entry.
  virtual void UDFSolve(const std::string& Identifier, const TParameterList* Params,
                        platform::Variant& Value) = 0;

 protected:
  // The list IsDataSetDisabled looks in, when the implementation has one
  // that outlives it (nullptr: MayDisable always asks).
  const std::vector<const platform::TDataSet*>* disabled_ = nullptr;
};

// The statement analyzer's part: the names a statement's expressions refer to.
class ExprAnalizer {
 public:
  virtual ~ExprAnalizer() = default;
  virtual ExprQuery* Qandor() = 0;
  // The FROM table named by the qualifier (name or alias), or nullptr.
  virtual ExprDataSet* FindExprDataSet(const std::string& qualifier) = 0;
  // Qualified names read columns of this result set (nullptr: they do not)
  // while the WHERE is not made of basic fields only and the statement has
  // join items.
  virtual TResultSet* JoinResultSet() = 0;
  // A parameter the statement reads as a field (its ParamsAsFields): true
  // with the field's qualifier and name.
  virtual bool ParamAsField(const std::string& name, std::string& qualifier,
                            std::string& field) = 0;
  // `left op (Subquery index)`: the comparison of a value with the stored
  // rows of the statement's WHERE subquery `index`, true for any row (IN,
  // ANY) or for every row (NOT IN, ALL) as the subquery's kind says. Owned
  // by the caller. nullptr when the analyzer has no such subquery.
  virtual ExprPtr SubqueryComparison(TOperator op, ExprPtr left, int index) {
    (void)op, (void)left, (void)index;
    return nullptr;
  }
  // The value of scalar subquery `index` of select column `column`: NULL
  // when the subquery gave no row. nullptr when there is no such subquery.
  virtual ExprPtr ScalarSubquery(int column, int index) {
    (void)column, (void)index;
    return nullptr;
  }
  // The value, for the group being finished, of aggregate `index` of select
  // column `column`. nullptr when there is no such aggregate.
  virtual ExprPtr AggregateValue(int column, int index) {
    (void)column, (void)index;
    return nullptr;
  }
};

}  // namespace sql
