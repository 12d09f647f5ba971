// The dBASE expression language of index keys, FOR conditions, filters, sort
// keys and searches. TgsExpHandler takes the text, tokenizes it, builds a tree
// of nodes and evaluates the tree against the current state as often as
// asked. Names resolve against two process-wide registries (functions; the
// variables TRUE, FALSE, PI) and against a per-table link (TgsExpUserLink)
// holding the table's own functions and one variable per field.
//
// Values travel as platform::Variant: text as 8-bit bytes, numbers and dates
// (day numbers) as doubles, logicals as booleans, Null for no value.
//
// Grammar, loosest to tightest binding: OR, AND, prefix NOT, comparisons
// (= == # <> != > < >= => <= =< $ and the words EQ NE GT LT GE LE),
// + -, * /, ^ **. Equal precedence groups left to right. Word operators are
// whole words, with or without enclosing periods.
//
// Ownership: a handler owns its tree; nodes own their operands and arguments;
// registries own their functions, and variables are freed when the last
// registry key referring to them goes. Functions and variables found in a
// link are borrowed by the nodes: the link must outlive every handler that
// uses it. Main thread only.
//
// Errors are ECorvaneExpression with the engine's templates: parse errors are
// raised while the text is set (no partial tree survives), evaluation errors
// leave the tree intact.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expression/gs_operator_codes.h"
#include "platform/variant.h"

namespace engine {

class TgsVariant;
class TgsExpHandler;
class TgsExpFunction;
class TgsNumberTruth;

enum TgsExpResultType : uint8_t {
  rtUnknown,
  rtEmpty,
  rtAny,
  rtText,
  rtFloat,
  rtInteger,
  rtDate,
  rtDateTime,
  rtBoolean,
  rtMemo,
  rtPointer,
  rtVariant
};

enum TgsExpressionType : uint8_t {
  etUnknown,
  etAbsorbed,
  etContainer,
  etOperator,
  etFunction,
  etFieldVar,
  etTextLit,
  etNumLit,
  etDateLit,
  etBlnLit,
  etVariable,
  etDataField
};

// rtFloat, rtInteger, rtDate and rtDateTime.
bool gsIsNumericResult(TgsExpResultType type);
// "Text", "Number", ... as used in argument messages.
std::string_view gsResultTypeName(TgsExpResultType type);

// The value CTOD gives an empty text inside expressions: the empty date.
inline constexpr double kEmptyExpDate = 1e100;

// One function of the language.
class TgsUserDefFunction {
 public:
  virtual ~TgsUserDefFunction() = default;
  virtual std::string FunctionName() const { return {}; }
  // Computes the value from the caller's arguments (Caller.FetchArg).
  virtual void FunctionResult(TgsExpFunction& Caller, platform::Variant& BufVar,
                              TgsExpResultType& ExpResult);
};

// One variable. FName may hold several names separated by ";", each a key of
// the same variable in a registry.
class TgsUserDefFieldVar {
 public:
  TgsUserDefFieldVar(std::string_view AName, int32_t AVarLen, bool ADescendents);
  virtual ~TgsUserDefFieldVar() = default;

  virtual std::string FieldVarList() const { return FName; }
  // FName up to its first ";".
  virtual std::string FieldVarName() const;
  // 16 here; table fields say 17.
  virtual int32_t FieldVarType() const { return 16; }
  virtual void FieldVarResult(platform::Variant& BufVar, TgsExpResultType& ExpResult);
  // The value FieldVarResult gives, without a copy, for variables that can
  // give it so: text seen in place (valid until the variable's source
  // changes), or a number with its type. False (nothing set) otherwise.
  virtual bool FieldVarText(std::string_view& text) {
    (void)text;
    return false;
  }
  virtual bool FieldVarNumber(double& value, TgsExpResultType& type) {
    (void)value;
    (void)type;
    return false;
  }
  // The logical value FieldVarResult gives as an rtBoolean, for variables
  // that give one; false (nothing set) otherwise.
  virtual bool FieldVarLogical(bool& value) {
    (void)value;
    return false;
  }
  // Where the text FieldVarText gives lies, for an evaluator that reads it
  // record after record: `length` bytes at `*record + offset`, for as long
  // as the variable lives. False (nothing set) for variables whose text has
  // no such place.
  virtual bool FieldVarPlace(const char* const*& record, int32_t& offset, int32_t& length) {
    (void)record;
    (void)offset;
    (void)length;
    return false;
  }
  // The same for a number kept as text, which FieldVarNumber reads as an
  // rtFloat: blanks around it, and blanks alone read as 0.
  virtual bool FieldVarNumberPlace(const char* const*& record, int32_t& offset,
                                   int32_t& length) {
    (void)record;
    (void)offset;
    (void)length;
    return false;
  }

  int32_t VarLength() const { return FVarLen; }
  bool Descendents() const { return FDescendents; }
  int32_t Reference() const { return FReference; }

  std::string FName;  // upper case
  int32_t FVarLen = 0;
  bool FDescendents = false;
  int32_t FReference = 0;  // registry keys pointing here
};

// Upper-cased function name -> function; owns the functions.
class TgsFunctionReg {
 public:
  TgsFunctionReg() = default;
  TgsFunctionReg(const TgsFunctionReg&) = delete;
  TgsFunctionReg& operator=(const TgsFunctionReg&) = delete;

  // Adds AFunction (taking ownership) under its upper-cased name. True for a
  // null function (nothing added); false for a name already present (the
  // function is freed).
  bool RegisterFunction(std::unique_ptr<TgsUserDefFunction> AFunction);
  // The function of an upper-case name, or null.
  TgsUserDefFunction* Find(std::string_view upper_name) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  // '' / null outside 0..Count()-1.
  std::string FunctionName(int Index) const;
  TgsUserDefFunction* FunctionLink(int Index) const;

 private:
  std::vector<std::pair<std::string, std::unique_ptr<TgsUserDefFunction>>> entries_;  // sorted
};

// Upper-cased variable name -> variable; every ";"-separated part of a
// variable's list is a key. A variable is freed with its last key.
class TgsFieldVarReg {
 public:
  TgsFieldVarReg() = default;
  TgsFieldVarReg(const TgsFieldVarReg&) = delete;
  TgsFieldVarReg& operator=(const TgsFieldVarReg&) = delete;
  ~TgsFieldVarReg();

  // Adds each part of AFieldVar's list as a key, counting each in its
  // FReference. A part already present is skipped and makes the result
  // false. A variable that got no key is freed here.
  bool RegisterFieldVar(TgsUserDefFieldVar* AFieldVar);
  TgsUserDefFieldVar* Find(std::string_view upper_name) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  std::string FieldVarName(int Index) const;
  int32_t FieldVarType(int Index) const;
  TgsUserDefFieldVar* FieldVarLink(int Index) const;

 private:
  std::vector<std::pair<std::string, TgsUserDefFieldVar*>> entries_;  // sorted
};

// A table's own functions and field variables.
class TgsExpUserLink {
 public:
  TgsExpUserLink() = default;
  virtual ~TgsExpUserLink() = default;
  TgsExpUserLink(const TgsExpUserLink&) = delete;
  TgsExpUserLink& operator=(const TgsExpUserLink&) = delete;

  virtual TgsUserDefFunction* FindFunction(std::string_view name);
  // Field names have at most 10 characters: the name (of a qualified name,
  // the part after the last ".") is compared by its first 10 only.
  virtual TgsUserDefFieldVar* FindFieldVar(std::string_view name);
  // Throws ECorvaneExpression "There is no function for %s".
  virtual TgsUserDefFunction* OnNoFunction(std::string_view name);

  bool RegisterFunction(std::unique_ptr<TgsUserDefFunction> AFunction) {
    return UserFunctionRegistry.RegisterFunction(std::move(AFunction));
  }
  bool RegisterFieldVar(TgsUserDefFieldVar* AFieldVar) {
    return UserFieldVarRegistry.RegisterFieldVar(AFieldVar);
  }
  int32_t DefaultStrSize() const { return FStrSize; }
  void SetDefaultStrSize(int32_t size) { FStrSize = size; }

  TgsFunctionReg UserFunctionRegistry;
  TgsFieldVarReg UserFieldVarRegistry;
  int32_t FStrSize = 10;
};

// The process-wide registries, filled with the function library and the
// variables TRUE, FALSE and PI before their first use.
TgsFunctionReg& gsGlobalFunctions();
TgsFieldVarReg& gsGlobalFieldVars();

// ---- Tree nodes ----

class TgsExpBaseObject {
 public:
  explicit TgsExpBaseObject(TgsExpressionType type) : FExpType(type) {}
  virtual ~TgsExpBaseObject() = default;
  TgsExpBaseObject(const TgsExpBaseObject&) = delete;
  TgsExpBaseObject& operator=(const TgsExpBaseObject&) = delete;

  TgsExpressionType ExpType() const { return FExpType; }
  // "etFunction", ...; "etNothing" for etDataField and beyond.
  std::string ExpTypeText() const;
  TgsExpBaseObject* ArgLeft() const { return FArgLeft.get(); }
  TgsExpBaseObject* ArgRight() const { return FArgRight.get(); }

  virtual std::string ExpObjectContains() const { return {}; }
  virtual int32_t ExpObjectType() const { return -1; }
  virtual std::string ExpRebuildExpression() const;
  // Appends ExpObjectContains and ";" of each node of the subtree whose
  // ExpObjectType is AType, in reading order.
  virtual void ExpEnumTypes(int32_t AType, std::string& out) const;
  virtual void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) = 0;

  TgsExpressionType FExpType;
  TgsExpResultType FResultType = rtUnknown;
  bool FExpChg = false;
  int32_t FExpLen = 0;
  int32_t FExpDec = 0;
  std::unique_ptr<TgsExpBaseObject> FArgLeft;
  std::unique_ptr<TgsExpBaseObject> FArgRight;
};

class TgsExpContainer : public TgsExpBaseObject {
 public:
  TgsExpContainer() : TgsExpBaseObject(etContainer) {}
  std::string ExpRebuildExpression() const override;
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;
};

class TgsExpFunction : public TgsExpBaseObject {
 public:
  TgsExpFunction(TgsExpHandler* AOwner, TgsUserDefFunction* AUDF)
      : TgsExpBaseObject(etFunction), FOwner(AOwner), FUDF(AUDF) {}
  std::string ExpObjectContains() const override;
  std::string ExpRebuildExpression() const override;
  void ExpEnumTypes(int32_t AType, std::string& out) const override;
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;

  // Evaluates argument Index (from 0) into BufVar and its type into kind;
  // beyond the last argument kind is rtEmpty and BufVar unchanged. Unless
  // wanted is rtAny, a kind other than wanted (rtVariant aside, and not both
  // numeric) throws "%s needed for Argument %d of %s".
  void FetchArg(int Index, platform::Variant& BufVar, TgsExpResultType wanted,
                TgsExpResultType& kind);
  // The argument's length hint, 10 beyond the last argument.
  int32_t FetchArgLen(int Index) const;
  TgsExpUserLink* FetchUser() const;
  TgsExpHandler* Owner() const { return FOwner; }
  int ArgCount() const { return static_cast<int>(FArgList.size()); }
  std::string Name() const { return FUDF ? FUDF->FunctionName() : std::string(); }

  TgsExpHandler* FOwner;
  TgsUserDefFunction* FUDF;
  std::vector<std::unique_ptr<TgsExpBaseObject>> FArgList;
};

class TgsExpFieldvar : public TgsExpBaseObject {
 public:
  TgsExpFieldvar(TgsExpHandler* AOwner, TgsUserDefFieldVar* AUDF);
  std::string ExpObjectContains() const override { return FUDF->FieldVarName(); }
  std::string ExpRebuildExpression() const override { return ExpObjectContains(); }
  int32_t ExpObjectType() const override { return FUDF->FieldVarType(); }
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;

  TgsExpHandler* FOwner;
  TgsUserDefFieldVar* FUDF;
};

class TgsExpOperator : public TgsExpBaseObject {
 public:
  explicit TgsExpOperator(uint8_t code);
  uint8_t ExpOperator() const { return FOperator; }
  std::string ExpObjectContains() const override;
  std::string ExpRebuildExpression() const override;
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;

  // The precedence of a code (2 binds tightest .. 8), 0 for none.
  static uint8_t PrecedenceOf(uint8_t code);
  // The logical value ExpParse gives, without a value in between, for
  // comparisons of leaves (literals, table fields) and .AND., .OR. and
  // .NOT. over such: 1 true, 0 false. -1 when the tree is of another shape,
  // having evaluated only leaf comparisons (which the general path may
  // evaluate again); a tree once found so is not tried again.
  int truth();
  // truth() of any node: operators, containers around them, logical
  // literals and variables; -1 for other nodes, having evaluated nothing.
  static int truth_of(TgsExpBaseObject& node);

  uint8_t FOperator;
  uint8_t FPrecedence;
  bool FInsensitive = false;
  bool FWildCards = true;
  char FWildCharAll = '*';
  char FWildCharOne = '?';
  bool folded_ = false;  // operands taken while the tree was built

  // A side of a comparison: a literal, or a field's bytes at
  // *record + offset.
  struct LeafPlace {
    const char* const* record = nullptr;
    int32_t offset = 0;
    int32_t length = 0;
    std::string_view text;  // a text literal
    double number = 0;      // a number literal
    std::string_view bytes() const {
      return std::string_view(*record + offset, static_cast<size_t>(length));
    }
  };
  // The sides of a comparison whose both sides are number places (N or F
  // fields, number literals), as its evaluation reads them; false for any
  // other node.
  bool NumberPlaces(const LeafPlace*& left, const LeafPlace*& right);
  // A number side read from its place; false where the field's text is no
  // plain decimal (FieldVarNumber then reads it, or raises its error).
  static bool number_at(const LeafPlace& place, double& value);
  // The comparison `op` of two numbers as the tree decides it.
  static bool numbers_compare(uint8_t op, double left, double right);

 private:
  bool no_truth_ = false;  // truth() gave -1
  // Both sides' places, looked for on the first evaluation: kTextPlaces,
  // kNumberPlaces, -1 when the sides are not both such leaves, 0 not
  // looked for yet.
  static constexpr int8_t kTextPlaces = 1, kNumberPlaces = 2;
  int8_t places_ = 0;
  LeafPlace left_place_, right_place_;
  void find_places();
  // Three-way order of two texts under the operator's switches; with
  // `ordered` false only whether they are equal (0) or not (nonzero): the
  // collation orders no two different texts as equal, so equal bytes decide.
  int compare_text(std::string_view left, std::string_view right, bool ordered = true) const;
  // Comparisons of two leaf operands read in place (literals, table
  // fields); false when the operands are not such leaves.
  bool compare_leaves(platform::Variant& BufVar, TgsExpResultType& ExpResult);
  // compare_leaves' outcome: 1 true, 0 false, -1 not leaves.
  int compare_leaves_truth();
};

class TgsExpTextLit : public TgsExpBaseObject {
 public:
  explicit TgsExpTextLit(std::string value);
  std::string ExpObjectContains() const override;
  std::string ExpRebuildExpression() const override { return ExpObjectContains(); }
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;
  std::string FExpValue;
};

class TgsExpNumLit : public TgsExpBaseObject {
 public:
  // REQUIRES: text is a readable decimal number.
  explicit TgsExpNumLit(std::string_view text);
  std::string ExpObjectContains() const override;
  std::string ExpRebuildExpression() const override { return ExpObjectContains(); }
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;
  double FExpFloat = 0;
};

class TgsExpDateLit : public TgsExpBaseObject {
 public:
  explicit TgsExpDateLit(double day) : TgsExpBaseObject(etDateLit), FExpDate(day) {}
  std::string ExpObjectContains() const override;
  std::string ExpRebuildExpression() const override { return ExpObjectContains(); }
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;
  double FExpDate;
};

class TgsExpBlnLit : public TgsExpBaseObject {
 public:
  explicit TgsExpBlnLit(bool value) : TgsExpBaseObject(etBlnLit), FExpLogic(value) {}
  std::string ExpObjectContains() const override { return FExpLogic ? ".T." : ".F."; }
  std::string ExpRebuildExpression() const override { return ExpObjectContains(); }
  void ExpParse(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;
  bool FExpLogic;
};

// ---- The handler ----

class TgsExpHandler {
 public:
  // Strips the alias qualifier FAlias ("ALIAS." and "ALIAS->", whole names
  // outside literals, any case) and parses AExpression. AUser may be null
  // (then only global names resolve). IsSQL makes the wildcards "%" and "_".
  // Throws ECorvaneExpression for a malformed expression.
  TgsExpHandler(TgsExpUserLink* AUser, std::string_view AExpression, std::string_view FAlias = {},
                bool IsSQL = false);
  virtual ~TgsExpHandler();
  TgsExpHandler(const TgsExpHandler&) = delete;
  TgsExpHandler& operator=(const TgsExpHandler&) = delete;

  // The rebuilt text of the tree ('' without one).
  virtual std::string Expression() const;
  // Frees the tree, resets the hints, and parses Value when not empty.
  void SetExpression(std::string_view Value);
  // Evaluates into BufVar and sets ResultType(); without a tree only sets
  // rtUnknown.
  virtual void ExpressionResult(platform::Variant& BufVar);
  // ExpressionResult of a logical tree that TgsExpOperator::truth decides:
  // 1 true, 0 false (ResultType() rtBoolean); -1 for any other tree, left
  // to ExpressionResult.
  int ExpressionTruth();
  // Evaluates and stores a non-Null result by its type (text, float, date,
  // boolean); other types store nothing and set rtUnknown. Without a tree:
  // empty text and rtUnknown.
  virtual void ExpressionAsVariant(TgsVariant& AVar);
  TgsExpResultType ResultType() const { return FResultType; }
  // ExpObjectContains and ";" of each node whose ExpObjectType is AType (17:
  // the table fields the expression uses).
  std::string EnumerateType(int32_t AType) const;

  TgsExpUserLink* UserLink() const { return FUserLink; }
  int32_t NumberLength() const { return FExpLen; }
  int32_t DecimalCount() const { return FExpDec; }
  TgsExpBaseObject* ObjExpression() const { return FParseObj.get(); }
  // ExpressionTruth's flat form once the tree has answered (null before,
  // and where the tree is of another kind): a scan over many records asks
  // it itself.
  TgsNumberTruth* NumberTruth() const { return FNumberTruth.get(); }
  int32_t ArgCount() const { return FArgCount; }
  bool CaseInsensitive() const { return FInsensitive; }
  void SetCaseInsensitive(bool v);
  bool UseWildCards() const { return FWildCards; }
  void SetUseWildCards(bool v);
  char WildCardAll() const { return FWildCharAll; }
  char WildCardOne() const { return FWildCharOne; }

  TgsExpUserLink* FUserLink;
  TgsExpResultType FResultType = rtUnknown;
  bool FExpChg = false;
  int32_t FExpLen = 0;
  int32_t FExpDec = 0;
  std::unique_ptr<TgsExpBaseObject> FParseObj;
  int32_t FArgCount = 0;
  bool FInsensitive = false;
  bool FWildCards = true;
  char FWildCharAll = '*';
  char FWildCharOne = '?';

 private:
  friend class ExpressionParser;
  void apply_operator_settings(TgsExpBaseObject* node);
  // ExpressionTruth's flat form of a tree of number comparisons, made once
  // the tree has answered; null where the tree is of another kind.
  std::unique_ptr<TgsNumberTruth> FNumberTruth;
  bool FNumberTruthTried = false;
};

// The expression text with every whole-name occurrence of "ALIAS." and
// "ALIAS->" outside literals removed (alias compared without regard to case).
std::string gsStripAlias(std::string_view expression, std::string_view alias);

}  // namespace engine
