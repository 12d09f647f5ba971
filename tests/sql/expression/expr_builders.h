// Building expression trees by hand in tests, as the expression parser would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sql/expression/qdexpr.h"
#include "sql/expression/qdfunctions.h"

namespace expr_test {

using sql::ExprPtr;
using sql::TOperator;

inline ExprPtr S(std::string v) { return std::make_unique<sql::TStringLiteral>(std::move(v)); }
inline ExprPtr F(double v) { return std::make_unique<sql::TFloatLiteral>(v); }
inline ExprPtr I(std::int64_t v) { return std::make_unique<sql::TIntegerLiteral>(v); }
inline ExprPtr B(bool v) { return std::make_unique<sql::TBooleanLiteral>(v); }

// A NULL of a type, as the parser's NULL node reports it.
class NullValue : public sql::TExpression {
 public:
  explicit NullValue(sql::TExprType type) : type_(type) {}
  std::string AsString() const override { return ""; }
  double AsFloat() const override { return 0; }
  std::int64_t AsInteger() const override { return 0; }
  bool AsBoolean() const override { return false; }
  sql::TExprType ExprType() const override { return type_; }
  bool IsNull() const override { return true; }

 private:
  sql::TExprType type_;
};
inline ExprPtr N(sql::TExprType type = sql::TExprType::ttInteger) {
  return std::make_unique<NullValue>(type);
}

inline ExprPtr Un(TOperator op, ExprPtr a) {
  return std::make_unique<sql::TUnaryOp>(op, std::move(a));
}
inline ExprPtr Bin(TOperator op, ExprPtr a, ExprPtr b) {
  return std::make_unique<sql::TBinaryOp>(op, std::move(a), std::move(b));
}
inline ExprPtr Rel(TOperator op, ExprPtr a, ExprPtr b) {
  return std::make_unique<sql::TRelationalOp>(op, std::move(a), std::move(b));
}

template <typename... Args>
sql::ParamListPtr Params(Args... args) {
  std::vector<ExprPtr> list;
  (list.push_back(std::move(args)), ...);
  return sql::MakeParameterList(std::move(list));
}

// A function node of class T over the arguments.
template <typename T, typename... Args>
ExprPtr Fn(Args... args) {
  return std::make_unique<T>(Params(std::move(args)...));
}
// The same with one constructor argument after the list (operator, NOT flag...).
template <typename T, typename X, typename... Args>
ExprPtr FnX(X extra, Args... args) {
  return std::make_unique<T>(Params(std::move(args)...), extra);
}

// The node read as asked: '=' its type and text ("Integer:7"), 'S' AsString,
// 'F' AsFloat, 'I' AsInteger, 'B' AsBoolean, 'M' MaxString; a failure gives
// "error: <message>".
std::string read_as(const sql::TExpression& node, char how);

// Builds and reads in one go, so that creation errors show the same way.
template <typename Build>
std::string eval(Build build, char how = '=') {
  try {
    ExprPtr node = build();
    return read_as(*node, how);
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

// One row of a table of cases: a tree, how to read it, what it must give.
struct Case {
  const char* what;
  std::function<ExprPtr()> build;
  const char* expected;
  char how = '=';
};

inline void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(eval(c.build, c.how), c.expected);
  }
}

}  // namespace expr_test
