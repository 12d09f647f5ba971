// Compiling expression texts and evaluating a compiled expression: 100,000
// small texts of the kinds a statement holds (comparisons, arithmetic,
// function calls, BETWEEN, IN, LIKE, CASE) through one parser; and a
// compiled 10-node WHERE condition read 1,000,000 times as the row under its
// fields changes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/sql/expression/expr_host_fakes.h"
#include "sql/parse/qexpryacc.h"

namespace {

struct Row {
  double price;
  std::int64_t qty;
  std::string name;
};

// Not owned. It must point to a living row before any field is read, since RowField follows it
// without a check.
const Row* current_row = nullptr;

// A field read straight from the row under the cursor, as a dataset field is.
class RowField : public sql::ExprField {
 public:
  // One class serves all three columns, but only AsFloat looks at type_. AsString gives the name
  // and AsInteger the quantity for whichever field is asked, so an expression has to read each
  // column in its own type, as the texts below do.
  RowField(sql::ExprDataSet* owner, sql::TFieldType type) : owner_(owner), type_(type) {}
  sql::TFieldType DataType() const override { return type_; }
  int Size() const override { return 20; }
  sql::ExprDataSet* DataSet() const override { return owner_; }
  std::string AsString() const override { return current_row->name; }
  double AsFloat() const override {
    return type_ == sql::TFieldType::ftFloat ? current_row->price
                                             : static_cast<double>(current_row->qty);
  }
  std::int64_t AsInteger() const override { return current_row->qty; }
  bool AsBoolean() const override { return false; }
  double AsDateTime() const override { return 0; }
  // No value is null, so the figures cover the path for present values only.
  bool IsNull() const override { return false; }

 private:
  sql::ExprDataSet* owner_;
  sql::TFieldType type_;
};

class RowDataSet : public sql::ExprDataSet {
 public:
  // The match is exact and in upper case, as the texts write their fields. An unknown name gives
  // null; a found field belongs to this dataset and lives as long as it does.
  sql::ExprField* FindField(const std::string& name) override {
    if (name == "PRICE") return &price_;
    if (name == "QTY") return &qty_;
    if (name == "NAME") return &name_;
    return nullptr;
  }
  bool Active() const override { return true; }
  void Open() override {}

 private:
  // Each field keeps a pointer to this dataset, so a copy of the dataset would have fields that
  // still name the original as their owner.
  RowField price_{this, sql::TFieldType::ftFloat};
  RowField qty_{this, sql::TFieldType::ftInteger};
  RowField name_{this, sql::TFieldType::ftString};
};

// i mod 6 picks the kind of expression, and i itself goes into the text, so no two texts are alike
// and each has to be compiled for itself.
std::vector<std::string> small_texts(int count) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:
        // i = 102 gives "c.QTY * 102 + 1 > 5", as 102 mod 97 is 5.
        texts.push_back("c.QTY * " + n + " + 1 > " + std::to_string(i % 97));
        break;
      case 1:
        texts.push_back("UPPER(c.NAME) = 'N" + n + "'");
        break;
      case 2:
        // Putting "0.25" behind the digits makes the upper bound about ten times the lower: i = 8
        // gives BETWEEN 8.5 AND 80.25.
        texts.push_back("c.PRICE BETWEEN " + n + ".5 AND " + n + "0.25");
        break;
      case 3:
        texts.push_back("c.QTY IN (1, 2, " + n + ") OR c.NAME LIKE 'ab%'");
        break;
      case 4:
        texts.push_back("IF(c.QTY > " + n + ", 'a', 'b') + c.NAME");
        break;
      default:
        texts.push_back("CASE WHEN c.QTY < " + n + " THEN c.PRICE ELSE 0.5 END");
        break;
    }
  }
  return texts;
}

void BM_Compile100kSmallExpressions(benchmark::State& state) {
  RowDataSet table;
  expr_test::FakeAnalizer analizer;
  analizer.tables["C"] = &table;
  const std::vector<std::string> texts = small_texts(100000);
  // IF takes its type from the branch its condition chooses, so compiling
  // reads the fields of the current row.
  const Row row{1.5, 2, "abc"};
  // row is a local and current_row only points to it, so it has to outlive the whole loop.
  current_row = &row;
  // A single parser takes all the texts, so building one is not part of the time per expression.
  sql::TExprParser parser(&analizer, &table);
  for (auto _ : state) {
    for (const std::string& text : texts) {
      parser.ParseExpression(text);
      benchmark::DoNotOptimize(parser.Expression());
    }
  }
  state.counters["expressions_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(texts.size()),
      benchmark::Counter::kIsRate);
}

void BM_Evaluate10NodeExpression1M(benchmark::State& state) {
  RowDataSet table;
  expr_test::FakeAnalizer analizer;
  analizer.tables["C"] = &table;
  sql::TExprParser parser(&analizer, &table);
  // Ten nodes: PRICE, QTY, *, 100, >, QTY, 3, =, NOT, AND.
  parser.ParseExpression("c.PRICE * c.QTY > 100 AND NOT (c.QTY = 3)");
  // root comes from the parser, so the parser stays alive and is given no other text while root is
  // being read.
  const sql::TExpression& root = *parser.Expression();
  std::vector<Row> rows(1000);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Prices run from 0 to 149.5 and quantities from 0 to 6, so the condition goes both ways. Row
    // 151 has 75.5 * 4 = 302 and matches; row 150 has 75 * 3 = 225 but fails because its quantity
    // is 3.
    rows[i] = Row{static_cast<double>(i % 300) / 2, static_cast<std::int64_t>(i % 7), "abc"};
  }
  constexpr int kReads = 1000000;
  std::int64_t matches = 0;
  for (auto _ : state) {
    // Starting from zero makes the counter one pass's result. The 1,000 rows are gone through
    // exactly 1,000 times, so it is a multiple of 1,000 and the same on every pass.
    matches = 0;
    for (int i = 0; i < kReads; ++i) {
      // Moving the pointer is all a new row takes: the compiled tree reads through it and is not
      // bound again.
      current_row = &rows[static_cast<std::size_t>(i) % rows.size()];
      matches += root.AsBoolean() ? 1 : 0;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["reads_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kReads, benchmark::Counter::kIsRate);
  state.counters["matches"] = static_cast<double>(matches);
}

}  // namespace

BENCHMARK(BM_Compile100kSmallExpressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Evaluate10NodeExpression1M)->Unit(benchmark::kMillisecond);
