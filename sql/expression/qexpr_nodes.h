// The expression nodes bound to the world outside the tree: fields of source
// datasets, result-set columns, query parameters, host functions, and the
// functions of SQL origin whose arguments the parser checks itself (NOW,
// SQLTRIM, ROUNDDEC, TRUNCDEC, ISNULL, NULL). The expression parser
// (sql/parse/qexpryacc.h) makes them; what a node does not override behaves as the
// base node's defaults for its type (sql/expression/qdexpr.h).
//
// None of these nodes owns the field, column, parameter, query or analyzer
// it refers to (they must outlive the node); each owns its argument list as
// every TFunction does. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/field.h"
#include "sql/expression/qdexpr.h"
#include "sql/results/qdfields.h"
#include "sql/expression/qexpr_host.h"

namespace sql {

// A qualified field of a source dataset. While the query reports the field's
// dataset as disabled it reads as NULL (empty text, 0, false). Blobs are
// binary: integers whose text is empty; memo fields are strings with their
// text.
class TFieldExpr : public TFunction {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kField;
  // Its arguments are two string literals, the qualifier and the name.
  // REQUIRES: F non-null; Qandor may be nullptr (nothing is disabled).
  TFieldExpr(std::string Qualifier, std::string Name, ExprField* F, ExprQuery* Qandor);
  std::string MaxString() const override;
  std::int64_t MaxChars() const override;
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  TExprType ExprType() const override { return FType; }
  bool IsNull() const override;
  bool ReadString(std::string& out) const override;
  bool ReadText(std::string_view& out, std::string& room) const override;
  bool ReadFloat(double& out) const override;
  bool ReadInteger(std::int64_t& out) const override;
  bool ReadsPlainValue() const override { return true; }
  bool ReadsSameValueAs(const TExpression& other) const override {
    const auto* field = node_as<TFieldExpr>(&other);
    return field != nullptr && field->FField == FField && field->FQandor == FQandor && field->FType == FType;
  }
  ExprField* Field() const { return FField; }
  // The source field read plainly (a number field), or nullptr; its value
  // as the last plain read found it, and the count of those reads. A
  // reader that sees the count move over a span in which the field's
  // record stayed has that record's value.
  const platform::TField* PlainField() const { return FPlain; }
  // The source field of a text kind its dataset reads plainly, or nullptr.
  const platform::TField* TextField() const { return FText; }
  const platform::TPlainValue& LastPlainRead() const { return FPlainValue; }
  std::uint64_t PlainReads() const { return FPlainReads; }
  // The query reports the field's dataset disabled: every read is NULL.
  // Asked at every read: inline, with the field's dataset kept.
  bool disabled() const {
    return FQandor != nullptr && FQandor->MayDisable() && FQandor->IsDataSetDisabled(FDataSet);
  }

 protected:
  const TParameterList* arguments() const override;

 private:
  // The two names, made into the argument list only when someone asks for
  // it: a read never does, and every field of every statement would
  // otherwise cost three more nodes and a list.
  std::string FQualifier;
  std::string FName;
  mutable ParamListPtr FNames;
  ExprField* FField;
  // The field's dataset, which stays while the field lives.
  ExprDataSet* FDataSet;
  ExprQuery* FQandor;
  // The field's type, which stays while the field lives.
  TExprType FType;
  // A number field read straight through its dataset's plain reads (one
  // call, no native form between), and whether it is a whole number.
  const platform::TField* FPlain;
  bool FPlainWhole = false;
  mutable platform::TPlainValue FPlainValue;
  mutable std::uint64_t FPlainReads = 0;
  // A text field, read as its own ReadAsString without the adapter.
  const platform::TField* FText;
  // FPlain's value; false for NULL.
  bool read_plain() const;
};

// A column of the analyzer's result set; every read is the column's.
class TResultSetFieldExpr : public TFunction {
 public:
  TResultSetFieldExpr(ParamListPtr ParameterList, TqdField* column)
      : TFunction(std::move(ParameterList)), fqdField(column) {}
  std::string AsString() const override { return fqdField->Asstring(); }
  double AsFloat() const override { return fqdField->AsFloat(); }
  std::int64_t AsInteger() const override { return fqdField->AsInteger(); }
  bool AsBoolean() const override { return fqdField->AsBoolean(); }
  TExprType ExprType() const override { return fqdField->DataType(); }
  bool IsNull() const override { return fqdField->IsNull(); }

 private:
  TqdField* fqdField;
};

// NOW: the current local date and time, read anew at every evaluation.
class TNowExpr : public TFunction {
 public:
  explicit TNowExpr(ParamListPtr ParameterList) : TFunction(std::move(ParameterList)) {}
  double AsFloat() const override;
  TExprType ExprType() const override { return TExprType::ttFloat; }
};

// SQLTRIM(c, s, p): s without its leading (p 0), trailing (p 1) or both
// (p 2) runs of the character c; any other p gives the empty text.
class TSQLTrimExpr : public TFunction {
 public:
  explicit TSQLTrimExpr(ParamListPtr ParameterList) : TFunction(std::move(ParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  TExprType ExprType() const override { return TExprType::ttString; }

 private:
  std::string trimmed(const std::string& s) const;
};

// ROUNDDEC(v, d) and TRUNCDEC(v, d): v rounded half up (floor(v * 10^d +
// 0.5) / 10^d) or cut toward zero at d decimals; a negative d works on the
// digits left of the point (ROUNDDEC(1250, -2) is 1300). Values too large to
// have digits at that place come back unchanged; no step overflows.
class TRoundDecExpr : public TFunction {
 public:
  TRoundDecExpr(ParamListPtr ParameterList, bool IsRound)
      : TFunction(std::move(ParameterList)), FIsRound(IsRound) {}
  double AsFloat() const override;
  TExprType ExprType() const override { return TExprType::ttFloat; }

 private:
  bool FIsRound;
};

// ISNULL(x, flag): whether x is NULL when flag reads true, whether it is not
// otherwise (the SQL IS [NOT] NULL).
class TISNULLExpr : public TFunction {
 public:
  explicit TISNULLExpr(ParamListPtr ParameterList) : TFunction(std::move(ParameterList)) {}
  bool AsBoolean() const override;
  TExprType ExprType() const override { return TExprType::ttBoolean; }
};

// The name NULL: a boolean that reads true and is not itself NULL; the
// executor recognises the node by its class where a value is assigned.
class TNULLValueExpr : public TFunction {
 public:
  explicit TNULLValueExpr(ParamListPtr ParameterList) : TFunction(std::move(ParameterList)) {}
  bool AsBoolean() const override { return true; }
  TExprType ExprType() const override { return TExprType::ttBoolean; }
};

// A function the host accepted: every value read asks the host (UDFSolve)
// anew; a value left Null reads as the empty text, 0 or false.
class TUDFExpr : public TFunction {
 public:
  TUDFExpr(ParamListPtr ParameterList, ExprQuery* Qandor, std::string Identifier,
           TExprType Resulttype, int MaxLen);
  std::string MaxString() const override;
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  TExprType ExprType() const override { return FResulttype; }

 private:
  platform::Variant solve() const;
  ExprQuery* FQandor;
  std::string FIdentifier;
  TExprType FResulttype;
  int FMaxLen;
};

// An unqualified field of the default dataset in a parser without an
// analyzer (the query's own filter). Typed as TFieldExpr types fields; never
// NULL.
class TFilterFieldExpr : public TFunction {
 public:
  TFilterFieldExpr(ParamListPtr ParameterList, ExprField* F)
      : TFunction(std::move(ParameterList)), fField(F) {}
  std::string AsString() const override;
  double AsFloat() const override { return fField->AsFloat(); }
  std::int64_t AsInteger() const override { return fField->AsInteger(); }
  bool AsBoolean() const override { return fField->AsBoolean(); }
  TExprType ExprType() const override;

 private:
  ExprField* fField;
};

// A parameter (":name"). With a master data source the value is the master
// dataset's field of the parameter's name (the dataset is opened when
// closed; no dataset or no such field reads as "", 0 or false); otherwise
// the parameter's own value. IsNull is always the parameter's.
class TExplicitParamExpr : public TExpression {
 public:
  // REQUIRES: Analizer and Param non-null.
  TExplicitParamExpr(ExprAnalizer* Analizer, ExprParam* Param)
      : fAnalizer(Analizer), fParam(Param) {}
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  TExprType ExprType() const override;
  bool IsNull() const override { return fParam->IsNull(); }

 private:
  // With a data source (has_source true): the master dataset's field of the
  // parameter's name, nullptr when there is none.
  ExprField* master_field(bool& has_source) const;
  ExprAnalizer* fAnalizer;
  ExprParam* fParam;
};

// "(Subquery n)" of a WHERE text, which the executor hands to the compiler
// as __SUBQUERY(n): a comparison with it becomes the analyzer's quantified
// comparison (ExprAnalizer::SubqueryComparison). Read on its own it raises
// EExpression "Subquery %d must be compared with a value".
class TSubqueryRefExpr : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kSubqueryRef;
  explicit TSubqueryRefExpr(int Index) : TExpression(kNodeKind), FIndex(Index) {}
  bool AsBoolean() const override;
  TExprType ExprType() const override { return TExprType::ttBoolean; }
  int Index() const { return FIndex; }

 private:
  int FIndex;
};

// The type an expression gives a field of a source dataset: integers for the
// whole-number kinds and blobs (binary, read as integers with an empty text),
// booleans, floats for the float, currency, date and time kinds, text for
// the text kinds, memos and unknown kinds. (FieldTypeToExprType of
// sql/base/qdmiscel.h differs only for blobs, which it reads and writes as
// text.)
TExprType field_expr_type(TFieldType type);

class TReferencedDatasetList;

struct TReferencedDataSetItem {
  TReferencedDatasetList* FReferencedDataSets = nullptr;  // the owning list
  ExprDataSet* DataSet = nullptr;                         // not owned
  int Count = 0;
};

// The datasets an expression refers to, each with its number of references.
class TReferencedDatasetList {
 public:
  TReferencedDataSetItem* Add();
  int GetCount() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= Index < GetCount().
  TReferencedDataSetItem* GetItem(int Index) const {
    return items_[static_cast<std::size_t>(Index)].get();
  }
  void Clear() { items_.clear(); }
  // The first position whose dataset is DataSet, or -1.
  int IndexOf(const ExprDataSet* DataSet) const;

 private:
  std::vector<std::unique_ptr<TReferencedDataSetItem>> items_;
};

}  // namespace sql
