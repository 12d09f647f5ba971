// Evaluating WHERE-like expression trees once per row over 1,000,000 rows of
// values, as the executor does: the leaves read the current row, the root is
// read as a boolean.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sql/expression/qdexpr.h"
#include "sql/expression/qdfunctions.h"

namespace {

struct Row {
  double price;
  std::int64_t qty;
  std::string name;
};

// The row under the cursor, read by the field leaves.
const Row* current_row = nullptr;

// Overrides the float reading alone; any other reading is left to what TExpression does, so a tree
// should use this leaf as a float.
class PriceField : public sql::TExpression {
 public:
  double AsFloat() const override { return current_row->price; }
  sql::TExprType ExprType() const override { return sql::TExprType::ttFloat; }
};

// Gives both readings: a product with the float price can take the quantity as a float, a
// comparison with an integer literal as an integer.
class QtyField : public sql::TExpression {
 public:
  std::int64_t AsInteger() const override { return current_row->qty; }
  double AsFloat() const override { return static_cast<double>(current_row->qty); }
  sql::TExprType ExprType() const override { return sql::TExprType::ttInteger; }
};

class NameField : public sql::TExpression {
 public:
  // Returns the name by value, so the cost of copying a short string is part of each LIKE test.
  std::string AsString() const override { return current_row->name; }
  sql::TExprType ExprType() const override { return sql::TExprType::ttString; }
};

// Made on the first call and kept for the rest of the run, so both benchmarks read the same rows.
const std::vector<Row>& rows() {
  static const std::vector<Row> data = [] {
    // The seed is fixed and the standard defines mt19937's sequence exactly. Taking remainders
    // instead of a library distribution, whose results may differ between implementations, gives
    // the same rows everywhere, so match counts can be compared.
    std::mt19937 random(42);
    std::vector<Row> result(1000000);
    // Three of the six names begin with "ab", while "cabin" and "dabble" hold it further in, so a
    // LIKE that ignored the start of the name would show up in the match count.
    const char* names[] = {"abacus", "abbey", "cabin", "dabble", "zebra", "abstract"};
    for (Row& row : result) {
      row.price = static_cast<double>(random() % 100000) / 100;
      row.qty = static_cast<std::int64_t>(random() % 20);
      row.name = names[random() % 6];
    }
    return result;
  }();
  return data;
}

using sql::ExprPtr;
using O = sql::TOperator;

// Builds a BETWEEN node from the value, the lower and the upper bound, in that order. The pointers
// are moved along, since the node takes over its operands; push_back is used because a braced list
// would copy its elements.
ExprPtr make_params3(ExprPtr a, ExprPtr b, ExprPtr c) {
  std::vector<ExprPtr> list;
  list.push_back(std::move(a));
  list.push_back(std::move(b));
  list.push_back(std::move(c));
  return std::make_unique<sql::TBetweenExpr>(sql::MakeParameterList(std::move(list)), false);
}

// price * qty > 1000.0 AND qty BETWEEN 2 AND 7: ten nodes.
ExprPtr numeric_tree() {
  // A price of 300 with quantity 5 gives 1500 and lies within 2..7, so the row matches. Quantity 8
  // gives 2400 but fails the BETWEEN.
  auto product = std::make_unique<sql::TBinaryOp>(O::opMult, std::make_unique<PriceField>(),
                                                  std::make_unique<QtyField>());
  auto greater = std::make_unique<sql::TRelationalOp>(O::opGT, std::move(product),
                                                      std::make_unique<sql::TFloatLiteral>(1000.0));
  // A second QtyField, because every node owns its operands and a leaf cannot hang under two
  // parents.
  auto between =
      make_params3(std::make_unique<QtyField>(), std::make_unique<sql::TIntegerLiteral>(2),
                   std::make_unique<sql::TIntegerLiteral>(7));
  return std::make_unique<sql::TBinaryOp>(O::opAnd, std::move(greater), std::move(between));
}

// (name LIKE 'ab%' OR qty = 7) AND price < 500.0: ten nodes.
ExprPtr mixed_tree() {
  std::vector<ExprPtr> like_args;
  like_args.push_back(std::make_unique<NameField>());
  like_args.push_back(std::make_unique<sql::TStringLiteral>("ab%"));
  auto like =
      std::make_unique<sql::TSQLLikeExpr>(sql::MakeParameterList(std::move(like_args)), false);
  auto equal = std::make_unique<sql::TRelationalOp>(O::opEq, std::make_unique<QtyField>(),
                                                    std::make_unique<sql::TIntegerLiteral>(7));
  // OR gets a node of its own below the AND, which is what the parentheses in the condition mean.
  // Half the names match and a twentieth of the quantities are 7, so about 0.525 of the rows pass
  // here; the price halves that to some 262,000 matches in a million.
  auto either = std::make_unique<sql::TBinaryOp>(O::opOr, std::move(like), std::move(equal));
  auto cheap = std::make_unique<sql::TRelationalOp>(O::opLT, std::make_unique<PriceField>(),
                                                    std::make_unique<sql::TFloatLiteral>(500.0));
  return std::make_unique<sql::TBinaryOp>(O::opAnd, std::move(either), std::move(cheap));
}

void run(benchmark::State& state, const sql::TExpression& root) {
  // Fetched before the loop, so that making the million rows on the first call is not timed.
  const std::vector<Row>& data = rows();
  std::int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const Row& row : data) {
      current_row = &row;
      // Each row is evaluated from the root down. The sum keeps the result in use, and as the
      // counter "matches" it shows whether a faster evaluator still gives the same answers.
      matches += root.AsBoolean() ? 1 : 0;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(data.size()),
                         benchmark::Counter::kIsRate);
  state.counters["matches"] = static_cast<double>(matches);
}

void BM_NumericWhere1M(benchmark::State& state) {
  const ExprPtr root = numeric_tree();
  run(state, *root);
}

void BM_MixedWhereWithLike1M(benchmark::State& state) {
  const ExprPtr root = mixed_tree();
  run(state, *root);
}

}  // namespace

BENCHMARK(BM_NumericWhere1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedWhereWithLike1M)->Unit(benchmark::kMillisecond);
