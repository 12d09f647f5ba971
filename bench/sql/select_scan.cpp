// SELECT over in-memory datasets, side by side with SQLite's in-memory
// database on the same rows: a scan with a WHERE that keeps 1% or 50% of
// the rows, and IN (subquery) with 1,000 subquery rows over 100,000 rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/sqlite_support.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"
#include "tests/platform/mem_dataset.h"

namespace {

using tabulon_test::MemDataSet;
using platform::TFieldType;

// Each fixture loads the same generated rows twice, into in-memory datasets t and s and into a
// SQLite database with the same two tables. An engine benchmark puts the query text into the host,
// and a new analizer parses and runs it; its SQLite twin passes the same text to sqlite_rows. Both
// report a row count, so a difference between the two sides shows in the results. The fixtures are
// built on first use and then shared, so a benchmark must leave their rows unchanged.
class BenchQandor : public sql::AnalizerHost {
 public:
  const std::string& SQLText() const override { return sql; }
  std::string sql;
};

// ID 0..n-1, V = ID mod 100, NAME a short text.
std::unique_ptr<MemDataSet> make_table(int n, const char* name) {
  auto t = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
      {"ID", TFieldType::ftInteger}, {"V", TFieldType::ftInteger}, {"NAME", TFieldType::ftString, 12}});
  t->SetName(name);
  t->Open();
  for (int i = 0; i < n; ++i) t->AddRow({i, i % 100, "n" + std::to_string(i % 977)});
  t->First();
  return t;
}

sqlite3* make_sqlite(int n, int keys) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // BEGIN here and COMMIT at the end put all the inserts into one transaction instead of one for
  // each row.
  sqlite3_exec(db, "CREATE TABLE t (ID INTEGER, V INTEGER, NAME TEXT); CREATE TABLE s (K INTEGER);"
               "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &ins, nullptr);
  for (int i = 0; i < n; ++i) {
    const std::string name = "n" + std::to_string(i % 977);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_int(ins, 2, i % 100);
    // SQLITE_TRANSIENT makes SQLite copy the text, because name is destroyed at the end of each
    // pass.
    sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_prepare_v2(db, "INSERT INTO s VALUES (?)", -1, &ins, nullptr);
  for (int k = 0; k < keys; ++k) {
    // These keys must match the ones Fixture adds to its own s. The last is 999 * 97 = 96,903, so
    // with 100,000 rows in t all 1,000 keys find a row.
    sqlite3_bind_int(ins, 1, k * 97);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

std::int64_t run_engine(BenchQandor& host, const std::string& text) {
  host.sql = text;
  // The analizer lives for one call, so parsing is part of the measured time, and the count is
  // read before the analizer is destroyed.
  sql::TSqlAnalizer analizer(nullptr, &host);
  analizer.Parse();
  analizer.doSelect();
  return analizer.ResultSet()->RecordCount();
}


struct Fixture {
  Fixture(int n, int keys) : table(make_table(n, "t")), db(make_sqlite(n, keys)) {
    auto s = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{{"K", TFieldType::ftInteger}});
    s->SetName("s");
    s->Open();
    for (int k = 0; k < keys; ++k) s->AddRow({k * 97});
    s->First();
    keys_table = std::move(s);
    host.AddDataSet(table.get(), "t");
    host.AddDataSet(keys_table.get(), "s");
  }
  ~Fixture() { sqlite3_close(db); }
  std::unique_ptr<MemDataSet> table, keys_table;
  sqlite3* db;
  // Declared last and so destroyed first, before the datasets whose plain pointers it was given.
  BenchQandor host;
};

Fixture& scan_fixture() {
  // The first call builds the tables; the benchmarks make it before their loop, which keeps the
  // loading out of the timing.
  static Fixture f(bench_support::table_records(), 1000);
  return f;
}

Fixture& in_fixture() {
  static Fixture f(bench_support::table_records() / 10, 1000);
  return f;
}

// V is ID mod 100, so 1,000,000 rows give IDs 7, 107, 207 and so on, 10,000 in all; V < 50 below
// keeps 500,000.
const char* const kOnePercent = "SELECT ID, NAME FROM t WHERE V = 7";
const char* const kHalf = "SELECT ID, NAME FROM t WHERE V < 50";
const char* const kIn = "SELECT ID FROM t WHERE ID IN (SELECT K FROM s)";

void BM_Engine_Where1Percent(benchmark::State& state) {
  Fixture& f = scan_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_engine(f.host, kOnePercent));
}
void BM_SQLite_Where1Percent(benchmark::State& state) {
  Fixture& f = scan_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(bench_support::sqlite_rows(f.db, kOnePercent));
}
void BM_Engine_Where50Percent(benchmark::State& state) {
  Fixture& f = scan_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_engine(f.host, kHalf));
}
void BM_SQLite_Where50Percent(benchmark::State& state) {
  Fixture& f = scan_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(bench_support::sqlite_rows(f.db, kHalf));
}
void BM_Engine_InSubquery1000(benchmark::State& state) {
  Fixture& f = in_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_engine(f.host, kIn));
}
void BM_SQLite_InSubquery1000(benchmark::State& state) {
  Fixture& f = in_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(bench_support::sqlite_rows(f.db, kIn));
}

BENCHMARK(BM_Engine_Where1Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Where1Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Where50Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Where50Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_InSubquery1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_InSubquery1000)->Unit(benchmark::kMillisecond);

}  // namespace
