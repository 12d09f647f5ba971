// The function nodes of the query expression tree: string and mathematical
// functions, casts, IF, ASCII, LEFT, RIGHT, LIKE, IN, BETWEEN, CASE, DECODE,
// the three formatting functions, the date and time parts, MINOF and MAXOF.
// Each is a TFunction whose arguments are its parameter list in the order
// written; what a node does not override behaves as the base node's defaults
// for its type (sql/expression/qdexpr.h).
//
// Functions with requirements check their arguments at the start of every
// read (so an ill-formed call fails when first evaluated) and throw
// EExpression "Invalid parameter to %s" with the function's name. Text is
// UTF-8; positions and lengths count characters. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "sql/expression/qdexpr.h"

namespace sql {

enum class TSF { sfUpper, sfLower, sfCopy, sfPos, sfLength, sfLTrim, sfRTrim, sfTrim };
enum class TMF {
  mfTrunc,
  mfRound,
  mfAbs,
  mfArcTan,
  mfCos,
  mfExp,
  mfFrac,
  mfInt,
  mfLn,
  mfPi,
  mfSin,
  mfSqr,
  mfSqrt,
  mfPower
};
enum class TDecodeKind { dkYear, dkMonth, dkDay, dkHour, dkMin, dkSec, dkMSec, dkWeek };
enum class TLikePos { lpNone, lpLeft, lpMiddle, lpRight };
enum class TLikeCode { lcSingle, lcMultiple, lcOnlyUnderscores };

// "UPPER", "LOWER", "COPY", "POS", "LENGTH", "LTRIM", "RTRIM", "TRIM".
const std::string& StringFunctionName(TSF op);
// "TRUNC", "ROUND", "ABS", "ARCTAN", ..., "POWER".
const std::string& MathFunctionName(TMF op);

// UPPER LOWER COPY/SUBSTRING POS/CHARINDEX LENGTH LTRIM RTRIM TRIM.
class TStringExpression : public TFunction {
 public:
  TStringExpression(ParamListPtr aParameterList, TSF aOperator)
      : TFunction(std::move(aParameterList)), Operator(aOperator) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  std::int64_t AsInteger() const override;
  TExprType ExprType() const override;

 private:
  void check() const;
  TSF Operator;
};

// TRUNC ROUND ABS ARCTAN COS EXP FRAC INT LN PI SIN SQR SQRT POWER. Failures
// of the floating-point functions (LN of 0, SQRT of a negative number) raise
// EExpression "Invalid floating point operation".
class TMathExpression : public TFunction {
 public:
  TMathExpression(ParamListPtr aParameterList, TMF aOperator)
      : TFunction(std::move(aParameterList)), Operator(aOperator) {}
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  TExprType ExprType() const override;

 private:
  void check() const;
  TMF Operator;
};

// CAST(a AS STRING|FLOAT|INTEGER|BOOLEAN).
class TTypeCast : public TFunction {
 public:
  TTypeCast(ParamListPtr aParameterList, TExprType aOperator)
      : TFunction(std::move(aParameterList)), Operator(aOperator) {}
  // A cast to STRING reads the argument's text; other casts give the text of
  // their own value (CAST(12.9 AS INTEGER) reads as "12").
  std::string MaxString() const override;
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override { return Param(0).AsBoolean(); }
  TExprType ExprType() const override { return Operator; }
  bool IsNull() const override { return Param(0).IsNull(); }

 private:
  TExprType Operator;
};

// IF(condition, then, else): every read, ExprType included, is the chosen
// argument's. Throws EExpression "IF: Invalid parameters" unless there are
// three arguments and the first is boolean.
class TConditional : public TFunction {
 public:
  explicit TConditional(ParamListPtr aParameterList) : TFunction(std::move(aParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override { return chosen().AsString(); }
  double AsFloat() const override { return chosen().AsFloat(); }
  std::int64_t AsInteger() const override { return chosen().AsInteger(); }
  bool AsBoolean() const override { return chosen().AsBoolean(); }
  TExprType ExprType() const override { return chosen().ExprType(); }
  bool IsNull() const override { return chosen().IsNull(); }

 private:
  TExpression& chosen() const;
};

// ASCII(text): the code of its first character, 0 for the empty text.
class TASCIIExpr : public TFunction {
 public:
  // Throws EExpression "ASCII: Incorrect argument" unless given exactly one
  // string argument.
  explicit TASCIIExpr(ParamListPtr ParameterList);
  std::int64_t AsInteger() const override;
  TExprType ExprType() const override { return TExprType::ttInteger; }
};

// LEFT(text, n), RIGHT(text, n).
class TLeftExpr : public TFunction {
 public:
  explicit TLeftExpr(ParamListPtr aParameterList) : TFunction(std::move(aParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  TExprType ExprType() const override { return TExprType::ttString; }
};

class TRightExpr : public TFunction {
 public:
  explicit TRightExpr(ParamListPtr aParameterList) : TFunction(std::move(aParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  TExprType ExprType() const override { return TExprType::ttString; }
};

// One part of a compiled LIKE pattern: a run of the pattern between two "%"
// wildcards, escapes resolved. Single-character wildcards inside the run are
// marked in Wildcards (one flag per byte of LikeText).
struct TLikeItem {
  std::string LikeText;
  TLikePos LikePos = TLikePos::lpNone;
  TLikeCode LikeCode = TLikeCode::lcSingle;
  std::vector<bool> Wildcards;
};

class TLikeList {
 public:
  TLikeItem& Add() { return fItems.emplace_back(); }
  void Clear() { fItems.clear(); }
  void Delete(int Index) { fItems.erase(fItems.begin() + Index); }
  int Count() const { return static_cast<int>(fItems.size()); }
  const TLikeItem& Item(int Index) const { return fItems[static_cast<std::size_t>(Index)]; }

 private:
  std::vector<TLikeItem> fItems;
};

// a1 [NOT] LIKE a2 [ESCAPE a3]: "%" matches any run of characters, "_" any one
// character, both anywhere in the pattern; the match is anchored at both ends
// and case-sensitive. The escape character makes the "%", "_" or escape
// character after it literal. The pattern and the escape are read once, at
// creation; a NULL tested value matches neither LIKE nor NOT LIKE.
class TSQLLikeExpr : public TFunction {
 public:
  TSQLLikeExpr(ParamListPtr ParameterList, bool IsNotLike);
  bool AsBoolean() const override;
  TExprType ExprType() const override { return TExprType::ttBoolean; }

  void AddToList(const TLikeItem& Like) { LikeList.Add() = Like; }
  const TLikeList& Items() const { return LikeList; }

 private:
  TLikeList LikeList;
  bool FIsNotLike;
  // The tested value of the row, its room kept from row to row.
  mutable std::string FText;
};

// a1 [NOT] IN (a2, ..., an): true at the first ai equal to a1, compared as
// the relational "=" compares; NULL values are equal to nothing.
class TSQLInPredicateExpr : public TFunction {
 public:
  TSQLInPredicateExpr(ParamListPtr ParameterList, bool IsNotIn)
      : TFunction(std::move(ParameterList)), FIsNotIn(IsNotIn) {}
  bool AsBoolean() const override;
  TExprType ExprType() const override { return TExprType::ttBoolean; }

 private:
  bool FIsNotIn;
};

// a1 [NOT] BETWEEN a2 AND a3: a2 <= a1 and a1 <= a3 as the relational
// operators compare; a3 is read only when the first holds.
class TBetweenExpr : public TFunction {
 public:
  TBetweenExpr(ParamListPtr ParameterList, bool IsNotBetween)
      : TFunction(std::move(ParameterList)), FIsNotBetween(IsNotBetween) {}
  bool AsBoolean() const override;
  TExprType ExprType() const override { return TExprType::ttBoolean; }

 private:
  bool FIsNotBetween;
};

// CASE WHEN c1 THEN v1 ... [ELSE e] END. Every read checks that each WHEN is
// boolean ("Expression in Case must be boolean") and that every THEN after
// the first and the ELSE can be read as the first THEN's type ("Expressions
// in THEN section must be all of same type"). Without a true WHEN and without
// ELSE the value is the empty text, 0, 0.0 or false.
class TCaseWhenElseExpr : public TFunction {
 public:
  TCaseWhenElseExpr(ParamListPtr WhenParamList, ParamListPtr ThenParamList, ExprPtr ElseExpr);
  std::string MaxString() const override;
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override;
  TExprType ExprType() const override;
  bool IsNull() const override;

 private:
  // The selected value, or nullptr when no WHEN holds and there is no ELSE.
  const TExpression* chosen() const;

  ExprPtr FElseExpr;
  ParamListPtr FThenParamList;
};

// DECODE(x, s1, r1, s2, r2, ..., d): the ri of the first si equal to x
// (compared as IN compares), else d; the type is r1's.
class TDecodeExpr : public TFunction {
 public:
  // Throws EExpression "DECODE: Incorrect number of arguments" unless there is
  // an even number of at least four arguments.
  explicit TDecodeExpr(ParamListPtr ParameterList);
  std::string MaxString() const override;
  std::string AsString() const override { return chosen().AsString(); }
  double AsFloat() const override { return chosen().AsFloat(); }
  std::int64_t AsInteger() const override { return chosen().AsInteger(); }
  bool AsBoolean() const override { return chosen().AsBoolean(); }
  TExprType ExprType() const override { return Param(2).ExprType(); }
  bool IsNull() const override { return chosen().IsNull(); }

 private:
  TExpression& chosen() const;
};

// FORMATDATETIME(format, value), FORMATFLOAT(format, value).
class TFormatDateTimeExpr : public TFunction {
 public:
  explicit TFormatDateTimeExpr(ParamListPtr aParameterList)
      : TFunction(std::move(aParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  TExprType ExprType() const override { return TExprType::ttString; }
};

class TFormatFloatExpr : public TFunction {
 public:
  explicit TFormatFloatExpr(ParamListPtr aParameterList) : TFunction(std::move(aParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  TExprType ExprType() const override { return TExprType::ttString; }
};

// FORMAT(format, v1, ...): at most 20 values, each passed by its own type.
// AsString formats under the user locale's settings (the process-wide ones
// are saved and put back around it); MaxString under the current settings.
class TFormatExpr : public TFunction {
 public:
  explicit TFormatExpr(ParamListPtr aParameterList) : TFunction(std::move(aParameterList)) {}
  std::string MaxString() const override;
  std::string AsString() const override;
  TExprType ExprType() const override { return TExprType::ttString; }

 private:
  std::string format_with(const std::string& format) const;
};

// YEAR MONTH DAY HOUR MIN SEC MSEC of a date-time value; dkWeek gives 0.
class TDecodeDateTimeExpr : public TFunction {
 public:
  TDecodeDateTimeExpr(ParamListPtr ParameterList, TDecodeKind DecodeKind)
      : TFunction(std::move(ParameterList)), FDecodeKind(DecodeKind) {}
  std::int64_t AsInteger() const override;
  TExprType ExprType() const override { return TExprType::ttInteger; }

 private:
  TDecodeKind FDecodeKind;
};

// MINOF(a1, ...), MAXOF(a1, ...): the least or greatest, read as floats.
class TMinMaxOfExpr : public TFunction {
 public:
  // Throws EExpression "MINOF, MAXOF: Incorrect number of arguments" without
  // arguments.
  TMinMaxOfExpr(ParamListPtr ParameterList, bool IsMin);
  double AsFloat() const override;
  TExprType ExprType() const override { return TExprType::ttFloat; }

 private:
  bool FIsMin;
};

}  // namespace sql
