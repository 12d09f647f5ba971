// Compiles arbitrary text as an expression against an analyzer with two
// tables, parameters and host functions, and reads what compiles: it must
// compile, be rejected with the engine's exceptions, or fail while read with
// them, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/sql/expression/expr_host_fakes.h"
#include "platform/exception.h"
#include "sql/parse/qexpryacc.h"

namespace {

struct World {
  World() {
    c.add("NAME", sql::TFieldType::ftString, "Smith", 20);
    c.add("QTY", sql::TFieldType::ftInteger, 7);
    c.add("PRICE", sql::TFieldType::ftFloat, 2.5);
    c.add("NOTES", sql::TFieldType::ftMemo, "memo");
    c.add("GONE", sql::TFieldType::ftString, platform::Variant(), 5);
    o.add("PAID", sql::TFieldType::ftBoolean, true);
    analizer.tables["C"] = &c;
    analizer.tables["O"] = &o;
    analizer.query.udf = true;
    analizer.query.params.push_back(
        std::make_unique<expr_test::FakeParam>("P", sql::TFieldType::ftInteger, 3));
    analizer.params_as_fields["PF"] = {"c", "name"};
  }
  expr_test::FakeDataSet c, o;
  expr_test::FakeAnalizer analizer;
};

void read_all(const sql::TExpression& e) {
  try {
    const sql::TExprType type = e.ExprType();
    (void)e.IsNull();
    (void)e.MaxLen();
    switch (type) {
      case sql::TExprType::ttString:
        (void)e.AsString();
        break;
      case sql::TExprType::ttFloat:
        (void)e.AsFloat();
        break;
      case sql::TExprType::ttInteger:
        (void)e.AsInteger();
        break;
      case sql::TExprType::ttBoolean:
        (void)e.AsBoolean();
        break;
    }
    (void)e.AsString();
  } catch (const platform::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // With an analyzer (statement texts) and without one (a dataset's filter).
  sql::TExprParser bound(&world.analizer, &world.c);
  sql::TExprParser filter(nullptr, &world.c);
  for (sql::TExprParser* parser : {&bound, &filter}) {
    try {
      parser->ParseExpression(text);
    } catch (const platform::Exception&) {
      continue;
    }
    if (parser->Expression()) read_all(*parser->Expression());
  }
  return 0;
}
