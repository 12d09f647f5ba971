// The query dataset as a grid or an export reads it: a SELECT of every
// column of a 1,000,000-row table opened as a TQandor and walked with
// First/Next, every field read in its native form. Side by side in one run:
// the same walk over the source dataset itself (the dataset layer's own
// cost) and SQLite's in-memory database stepping the same SELECT and
// reading every column.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/dataset_support.h"
#include "platform/variant.h"
#include "sql/query/qandor.h"
#include "tests/platform/mem_dataset.h"

namespace {

using platform::TFieldType;
using platform::Variant;
using tabulon_test::MemDataSet;

const char* const kSelect = "SELECT ID, NAME, PRICE, D, OK FROM t";

// ID 0..n-1, NAME a short text, PRICE a float, D a date, OK a boolean.
std::unique_ptr<MemDataSet> make_table(int n) {
  auto t = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{{"ID", TFieldType::ftInteger},
                                                                       {"NAME", TFieldType::ftString, 20},
                                                                       {"PRICE", TFieldType::ftFloat},
                                                                       {"D", TFieldType::ftDate},
                                                                       {"OK", TFieldType::ftBoolean}});
  t->SetName("t");
  t->Open();
  for (int i = 0; i < n; ++i) {
    t->AddRow({i, "name " + std::to_string(i % 977), i * 0.25, Variant::FromDateTime(40000.0 + i % 3650),
               i % 3 == 0});
  }
  t->First();
  return t;
}

sqlite3* make_sqlite(int n) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t (ID INTEGER, NAME TEXT, PRICE REAL, D REAL, OK INTEGER); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 0; i < n; ++i) {
    const std::string name = "name " + std::to_string(i % 977);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 3, i * 0.25);
    sqlite3_bind_double(ins, 4, 40000.0 + i % 3650);
    sqlite3_bind_int(ins, 5, i % 3 == 0);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

struct Fixture {
  explicit Fixture(int n) : table(make_table(n)), db(make_sqlite(n)) {
    query.AddDataSet(table.get(), "t");
    query.SetSQL(kSelect);
  }
  ~Fixture() {
    if (query.Active()) query.Close();
    sqlite3_close(db);
  }
  std::unique_ptr<MemDataSet> table;
  sqlite3* db;
  sql::TQandor query;
};

Fixture& fixture() {
  static Fixture f(bench_support::table_records());
  return f;
}

void BM_Qandor_OpenAndWalk(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.query.Close();
    f.query.Open();
    state.counters["rows"] = static_cast<double>(bench_support::read_every_field(f.query));
  }
}

void BM_Qandor_Walk(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.query.Active()) f.query.Open();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(bench_support::read_every_field(f.query));
}

void BM_SourceDataSet_Walk(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(bench_support::read_every_field(*f.table));
}

void BM_SQLite_StepEveryColumn(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(f.db, kSelect, -1, &stmt, nullptr);
    std::int64_t rows = 0, sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int(stmt, 0);
      sum += sqlite3_column_bytes(stmt, 1) + (sqlite3_column_text(stmt, 1) != nullptr);
      sum += static_cast<std::int64_t>(sqlite3_column_double(stmt, 2));
      sum += static_cast<std::int64_t>(sqlite3_column_double(stmt, 3));
      sum += sqlite3_column_int(stmt, 4);
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = static_cast<double>(rows);
  }
}

BENCHMARK(BM_Qandor_OpenAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qandor_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceDataSet_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_StepEveryColumn)->Unit(benchmark::kMillisecond);

}  // namespace
