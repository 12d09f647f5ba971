// A small table stand-in for expression tests: a link with text, number,
// date and logical variables whose values the test sets, and a helper that
// evaluates an expression into a tagged text ("C:abc", "N:7", "L:T", "D:day").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/expression/gs_expression.h"

namespace expr_test {

struct TestRow {
  std::map<std::string, platform::Variant> values;
};

class TestVar : public engine::TgsUserDefFieldVar {
 public:
  TestVar(const std::string& names, engine::TgsExpResultType type, int32_t length, TestRow& row)
      : TgsUserDefFieldVar(names, length, false), type_(type), row_(row) {}
  int32_t FieldVarType() const override { return 17; }
  void FieldVarResult(platform::Variant& v, engine::TgsExpResultType& r) override {
    v = row_.values[FieldVarName()];
    r = type_;
  }

 private:
  engine::TgsExpResultType type_;
  TestRow& row_;
};

// Fields NAME C 20, CITY C 15 (also SHOP.CITY), NOTE C 10, AMOUNT N 10 2,
// BORN D, PAID L, and the long name LONGFIELDN.
class TestLink : public engine::TgsExpUserLink {
 public:
  TestLink() {
    add("NAME", engine::rtText, 20, "Smith");
    add("CITY;SHOP.CITY", engine::rtText, 15, "Berlin");
    add("NOTE", engine::rtText, 10, "memo");
    add("AMOUNT", engine::rtFloat, 10, 150.5);
    add("BORN", engine::rtDate, 8, 2444240.0);  // 1980-01-01
    add("PAID", engine::rtBoolean, 1, true);
    add("LONGFIELDN", engine::rtFloat, 5, 3.0);
  }
  TestRow row;

 private:
  void add(const std::string& names, engine::TgsExpResultType type, int32_t len,
           platform::Variant value) {
    auto* var = new TestVar(names, type, len, row);
    row.values[var->FieldVarName()] = std::move(value);
    RegisterFieldVar(var);
  }
};

// The expression's value as a tagged text; the message of an exception
// prefixed with "error: ".
std::string eval(const std::string& expression, engine::TgsExpUserLink* link = nullptr);

struct Case {
  const char* expression;
  const char* expected;
};
// Checks each case's eval against its expected text.
void run_cases(const std::vector<Case>& cases, engine::TgsExpUserLink* link = nullptr);

}  // namespace expr_test
