// The query expression tree: typed nodes that compute their value on demand
// from their children each time they are read. The expression parser builds a
// tree per expression text and binds its leaves to the current rows of the
// source datasets; the executor then reads the root once per row. Apart from
// the literals no node keeps a value, so the same tree follows the datasets as
// they move.
//
// Types are ordered ttString < ttFloat < ttInteger < ttBoolean: the common type
// of two operands is the lower one, and a node can be read as its own type or
// any lower one (CanReadAs). Integers are 64-bit; integer arithmetic that
// overflows raises instead of wrapping, and float arithmetic that would give an
// infinity or NaN raises instead (EExpression "Integer overflow", "Division by
// zero", "Floating point division by zero", "Floating point overflow",
// "Invalid floating point operation").
//
// Text is UTF-8; lengths count characters. Main thread only.
//
// Ownership: a node owns its children (operands, parameter lists); destroying
// the root destroys the whole tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/spare_blocks.h"
#include "sql/expression/stored_text_equality.h"

namespace platform {
class TDataSet;
}

namespace sql {

// The failure of building or evaluating an expression tree.
class EExpression : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

enum class TExprType { ttString, ttFloat, ttInteger, ttBoolean };

enum class TOperator {
  opNot,
  opExp,
  opMult,
  opDivide,
  opDiv,
  opMod,
  opAnd,
  opShl,
  opShr,
  opPlus,
  opMinus,
  opOr,
  opXor,
  opEq,
  opNEQ,
  opLT,
  opGT,
  opLTE,
  opGTE
};

// "String", "Float", "Integer", "Boolean".
const std::string& ExprTypeName(TExprType type);
// "FALSE", "TRUE".
const std::string& BooleanText(bool value);
// "opNot" .. "opGTE".
const std::string& OperatorName(TOperator op);

// The lower of the two types: the type in which two operands are combined.
TExprType CommonType(TExprType a, TExprType b);

// A node of the tree. Every read may throw EExpression or the platform's
// conversion errors (platform::EConvertError). A read the node's type cannot
// give throws EExpression "Cannot read %s as String|Float|Integer|boolean".
// Each statement compiles its trees anew: their nodes take the blocks the
// last statement's gave back on the thread.
class TExpression : public platform::MadeFromSpareBlocks {
 public:
  // The classes of node that the compiler and binding look for in a tree's
  // shape (node_as); kOther for every other class. A node of a subclass
  // answers its base's kind, as a cast to the base succeeds for it; so no
  // class of a kind derives from another class of a kind.
  enum class TNodeKind : std::uint8_t {
    kOther,
    kStringLiteral,
    kFloatLiteral,
    kIntegerLiteral,
    kUnaryOp,
    kBinaryOp,
    kRelationalOp,
    kField,
    kSubqueryRef
  };

  virtual ~TExpression() = default;

  TNodeKind NodeKind() const { return FNodeKind; }

  // A sample of the longest text the node can produce (sizes result columns).
  virtual std::string MaxString() const;
  // The characters of MaxString. A node whose longest text is plain
  // repetition (a field's width) counts it without making the sample.
  virtual std::int64_t MaxChars() const;
  virtual std::string AsString() const;
  virtual double AsFloat() const;
  virtual std::int64_t AsInteger() const;
  virtual bool AsBoolean() const;
  virtual TExprType ExprType() const = 0;
  virtual bool IsNull() const;
  // IsNull and the value in one step: false for NULL (`out` then holding
  // nothing of use). The defaults ask IsNull, then the value; a field's
  // node answers both from one read.
  virtual bool ReadString(std::string& out) const;
  virtual bool ReadFloat(double& out) const;
  virtual bool ReadInteger(std::int64_t& out) const;
  // ReadString's text viewed: in `room` (ReadString's default), or where
  // the node keeps it (a text field's record bytes), valid until the node
  // is read again or its row moves. For a comparison that only looks.
  virtual bool ReadText(std::string_view& out, std::string& room) const;
  // Whether reading the value can raise nothing and change nothing that
  // the null test alone would not (literals and fields), so that a
  // comparison may read each operand in one step instead of testing both
  // for NULL before reading either.
  virtual bool ReadsPlainValue() const { return false; }
  // Whether this node and `other` read the same value whenever both are
  // read (one field of one dataset), so that a condition comparing both
  // with literals may read it once.
  virtual bool ReadsSameValueAs(const TExpression& /*other*/) const { return false; }

  // 0 for a node that is not a string; otherwise twice the characters of
  // MaxString (the size of that text in 16-bit units).
  std::int64_t MaxLen() const;
  // ExprType() is aExprType or higher in the type order.
  bool CanReadAs(TExprType aExprType) const;

 protected:
  TExpression() = default;
  explicit TExpression(TNodeKind kind) : FNodeKind(kind) {}
  TExpression(const TExpression&) = delete;
  TExpression& operator=(const TExpression&) = delete;

 private:
  TNodeKind FNodeKind = TNodeKind::kOther;
};

using ExprPtr = std::unique_ptr<TExpression>;

// `node` as a T (a class with a kNodeKind) when it is one, else nullptr:
// what dynamic_cast<const T*> gives, for the compare of one byte.
template <class T>
const T* node_as(const TExpression* node) {
  return node != nullptr && node->NodeKind() == T::kNodeKind ? static_cast<const T*>(node) : nullptr;
}

class TStringLiteral : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kStringLiteral;
  explicit TStringLiteral(std::string aAsString) : TExpression(kNodeKind), FAsString(std::move(aAsString)) {}
  std::string AsString() const override { return FAsString; }
  const std::string& Text() const { return FAsString; }
  TExprType ExprType() const override { return TExprType::ttString; }
  bool ReadsPlainValue() const override { return true; }

 private:
  std::string FAsString;
};

class TFloatLiteral : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kFloatLiteral;
  explicit TFloatLiteral(double aAsFloat) : TExpression(kNodeKind), FAsFloat(aAsFloat) {}
  double AsFloat() const override { return FAsFloat; }
  TExprType ExprType() const override { return TExprType::ttFloat; }
  bool ReadsPlainValue() const override { return true; }

 private:
  double FAsFloat;
};

class TIntegerLiteral : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kIntegerLiteral;
  explicit TIntegerLiteral(std::int64_t aAsInteger) : TExpression(kNodeKind), FAsInteger(aAsInteger) {}
  double AsFloat() const override { return static_cast<double>(FAsInteger); }
  std::int64_t AsInteger() const override { return FAsInteger; }
  TExprType ExprType() const override { return TExprType::ttInteger; }
  bool ReadsPlainValue() const override { return true; }

 private:
  std::int64_t FAsInteger;
};

class TBooleanLiteral : public TExpression {
 public:
  explicit TBooleanLiteral(bool aAsBoolean) : FAsBoolean(aAsBoolean) {}
  std::string MaxString() const override { return BooleanText(false); }
  bool AsBoolean() const override { return FAsBoolean; }
  TExprType ExprType() const override { return TExprType::ttBoolean; }
  bool ReadsPlainValue() const override { return true; }

 private:
  bool FAsBoolean;
};

// Unary plus, unary minus and NOT.
class TUnaryOp : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kUnaryOp;
  // Throws EExpression "%s is not simple unary operator" for any other operator.
  TUnaryOp(TOperator aOperator, ExprPtr aOperand);

  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  // Throws EExpression "Operator %s incompatible with %s" when the operator
  // does not fit the operand's type.
  TExprType ExprType() const override;
  // The parts, for the executor's reading of conditions.
  TOperator Op() const { return Operator; }
  const TExpression* Inner() const { return Operand.get(); }

 private:
  ExprPtr Operand;
  TExprType OperandType;
  TOperator Operator;

  friend class TBinaryOp;
};

class TRelationalOp;

// The value a condition over one field reads once, in the type its
// comparisons compare in. A text is viewed (TExpression::ReadText), in
// `room` where it is not kept elsewhere; a literal's text is in room.
struct TOneValue {
  std::string_view text;
  std::string room;
  double real = 0;
  std::int64_t whole = 0;
};

// + - * / DIV MOD AND OR XOR SHL SHR and the power operator. AND and OR on
// booleans do not evaluate the second operand when the first decides.
// AND and OR whose every term compares one field with a literal in one type,
// perhaps under NOT (IN and NOT IN lists, BETWEEN, ID = 1 OR ID = 3,
// NOT (ID = 1) AND NOT (ID = 6)), read the field once and decide the terms
// on that value: every comparison with NULL is false, and the outcome on
// NULL follows from that.
class TBinaryOp : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kBinaryOp;
  // Throws EExpression "%s is not a simple binary operator" for opNot and the
  // relational operators.
  TBinaryOp(TOperator aOperator, ExprPtr aOperand1, ExprPtr aOperand2);

  std::string MaxString() const override;
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  TExprType ExprType() const override;
  // The parts, for the executor's reading of conditions (join keys).
  TOperator Op() const { return Operator; }
  const TExpression* Left() const { return Operand1.get(); }
  const TExpression* Right() const { return Operand2.get(); }
  // The field every term compares with a literal, which the node reads
  // once and alone; nullptr when the terms are others.
  const TExpression* OneField() const { return FOneField; }

 private:
  double float_value() const;
  std::int64_t integer_value() const;
  // The terms decided on the field's value, read once by the caller.
  bool holds_for(const TOneValue& value) const;
  // The terms decided on each term's outcome, as `holds(term)` gives it.
  template <class Holds>
  bool decide(const Holds& holds) const;
  // A number field's terms: the outcome on each region the sorted
  // literals cut the numbers into (each literal, the spans between them
  // and beyond), worked out at the first read, so that a row's value only
  // finds its region. Not for texts, nor more than kRegionTerms terms,
  // whose planning would cost more than the rows save.
  static constexpr std::size_t kRegionTerms = 16;
  // The terms, false once past kRegionTerms.
  bool collect_terms(std::vector<const TRelationalOp*>& terms) const;
  void plan_regions() const;
  bool region_holds(const TOneValue& value) const;

  ExprPtr Operand1;
  ExprPtr Operand2;
  TOperator Operator;
  TExprType OperandType;
  // With every term a comparison of one field with a literal: that field,
  // the type compared in, and each operand as a comparison or as such a
  // condition itself, and whether it stands under NOT; the outcome when
  // the field is NULL.
  const TExpression* FOneField = nullptr;
  TExprType FOneType = TExprType::ttBoolean;
  const TRelationalOp* FTerm1 = nullptr;
  const TRelationalOp* FTerm2 = nullptr;
  const TBinaryOp* FPart1 = nullptr;
  const TBinaryOp* FPart2 = nullptr;
  bool FNot1 = false;
  bool FNot2 = false;
  bool FOnNull = false;
  // AND's operands in the order it reads them: an AND of two comparisons
  // of fields with literals whose second is an equality and first is not
  // reads the second first.
  const TExpression* FFirstSide = nullptr;
  const TExpression* FSecondSide = nullptr;
  // The two sides of an AND of two comparisons, in that order: read
  // without the type test and the call through the vtable a row.
  const TRelationalOp* FFirstTerm = nullptr;
  const TRelationalOp* FSecondTerm = nullptr;
  // AND, OR and XOR of booleans: the result type is boolean (ExprType()
  // need not be asked a row).
  bool FBooleanLogic = false;
  // A text field's terms, each an equality or inequality its stored bytes
  // decide (TRelationalOp::FStoredPlan): decided on the field's stored
  // record, planned at the first read, with the field's dataset; off
  // where any term is not so.
  enum class StoredTerms : std::uint8_t { kUnplanned, kOn, kOff };
  mutable StoredTerms FStoredTerms = StoredTerms::kUnplanned;
  mutable platform::TDataSet* FStoredDataSet = nullptr;
  void plan_stored_terms() const;
  mutable TOneValue FValue;
  // plan_regions()'s: the distinct literals ascending (of FOneType), and
  // the outcome on region 2i (below literal i, above the one before), 2i + 1
  // (literal i) and 2k (above all k).
  enum class RegionPlan : std::uint8_t { kUnplanned, kRegions, kTerms };
  mutable RegionPlan FRegionPlan = RegionPlan::kUnplanned;
  mutable std::vector<std::int64_t> FRegionWholes;
  mutable std::vector<double> FRegionReals;
  mutable std::vector<std::uint8_t> FRegionOutcomes;

  friend class TRelationalOp;
};

// = <> < > <= >=. A comparison with a NULL operand is false, <> included.
class TRelationalOp final : public TExpression {
 public:
  static constexpr TNodeKind kNodeKind = TNodeKind::kRelationalOp;
  // Throws EExpression "%s is not relational operator" for other operators.
  TRelationalOp(TOperator aOperator, ExprPtr aOperand1, ExprPtr aOperand2);

  std::string MaxString() const override { return BooleanText(false); }
  bool AsBoolean() const override;
  TExprType ExprType() const override { return TExprType::ttBoolean; }
  // The parts, for the executor's reading of conditions (join keys).
  TOperator Op() const { return Operator; }
  const TExpression* Left() const { return Operand1.get(); }
  const TExpression* Right() const { return Operand2.get(); }
  // Left() is a field compared with the literal Right(), read alone.
  bool ComparesFieldWithLiteral() const { return FFieldWithLiteral; }

 private:
  // The order of the operands read each in one step; false when either is
  // NULL.
  bool read_order(TExprType type, int& order) const;
  // The outcome for the left operand's value (not NULL), when this
  // compares a field with a literal (FFieldWithLiteral).
  bool holds_for(const TOneValue& value) const;
  bool outcome(int order) const;
  ExprPtr Operand1;
  ExprPtr Operand2;
  TOperator Operator;
  bool FPlainOperands;
  TExprType FPlainType;
  // The right operand when it is a text literal.
  const TStringLiteral* FTextLiteral2;
  // A field (left) compared with a literal (right) that reads in the
  // compared type without any conversion of text: the literal's value.
  bool FFieldWithLiteral = false;
  TOneValue FLiteral;
  // A whole number's outcome, the comparison with FLiteral.whole as a
  // span: the value holds where it lies within [FWholeLow, FWholeLow +
  // FWholeSpan] (wrapping, as unsigned numbers), or outside it where
  // !FWholeInside.
  std::uint64_t FWholeLow = 0;
  std::uint64_t FWholeSpan = 0;
  bool FWholeInside = true;
  // The field's value as the last AsBoolean read it (its room kept).
  mutable TOneValue FValue;
  // A text field compared by = or <> with a text literal its stored bytes
  // decide (StoredTextEquality::decides): the test planned at the first
  // read, with the field's dataset, whose stored record it reads; off
  // where the dataset keeps no stored place for the field.
  enum class StoredPlan : std::uint8_t { kOff, kUnplanned, kOn };
  mutable StoredPlan FStoredPlan = StoredPlan::kOff;
  mutable platform::TDataSet* FStoredDataSet = nullptr;
  mutable StoredTextEquality FStoredText;
  void plan_stored_text() const;
  // The outcome from the stored bytes; false in `decided` where the
  // dataset has no stored record now.
  bool stored_text_holds(bool& decided) const;
  // The outcome for the field's bytes in the dataset's stored `record`
  // (FStoredPlan kOn), its dataset not disabled.
  bool stored_outcome(const char* record) const {
    if (FStoredText.equal(record)) return Operator == TOperator::opEq;
    return Operator == TOperator::opNEQ && !FStoredText.blank(record);
  }

  friend class TBinaryOp;
};

// The ordered, owned arguments of a function node.
class TParameterList {
 public:
  TParameterList() = default;
  // The arguments taken whole, in their order.
  explicit TParameterList(std::vector<ExprPtr> items) : items_(std::move(items)) {}
  void Add(ExprPtr expression) { items_.push_back(std::move(expression)); }
  int Count() const { return static_cast<int>(items_.size()); }

  // REQUIRES: 0 <= Index < Count(); otherwise throws EExpression
  // "Parameter index out of range".
  TExpression& Expression(int Index) const;
  std::string AsString(int Index) const { return Expression(Index).AsString(); }
  double AsFloat(int Index) const { return Expression(Index).AsFloat(); }
  std::int64_t AsInteger(int Index) const { return Expression(Index).AsInteger(); }
  bool AsBoolean(int Index) const { return Expression(Index).AsBoolean(); }
  TExprType ExprType(int Index) const { return Expression(Index).ExprType(); }

 private:
  std::vector<ExprPtr> items_;
};

using ParamListPtr = std::unique_ptr<TParameterList>;

// Convenience for building argument lists in code.
ParamListPtr MakeParameterList(std::vector<ExprPtr> arguments);

// The base of every function node; a function may have no parameter list.
class TFunction : public TExpression {
 public:
  int ParameterCount() const {
    const TParameterList* list = arguments();
    return list != nullptr ? list->Count() : 0;
  }
  // The argument node at Index (0-based); throws EExpression
  // "Parameter index out of range" when there is none.
  TExpression& Param(int Index) const;

 protected:
  explicit TFunction(ParamListPtr aParameterList, TNodeKind kind = TNodeKind::kOther)
      : TExpression(kind), FParameterList(std::move(aParameterList)) {}
  // The argument list (nullptr: none). A node whose arguments only describe
  // it, and are never read to evaluate it, may make them when first asked.
  virtual const TParameterList* arguments() const { return FParameterList.get(); }

  ParamListPtr FParameterList;
};

}  // namespace sql
