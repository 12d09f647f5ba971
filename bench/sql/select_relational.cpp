// ORDER BY, GROUP BY, DISTINCT and joins over in-memory datasets, side by
// side with SQLite's in-memory database on the same rows and the same query
// text. Run through bench/sql/run_relational.sh, which prints each ratio.
//
// Table t has TABULON_BENCH_RECORDS rows (1,000,000 unless set):
//   ID     0..n-1
//   G10    ID mod 10                  (10 groups)
//   G10K   10,000 groups of n / 10,000 rows
//   G500K  n / 2 groups (500,000) of 2 rows
//   V      a float from a scramble of ID (few ties)
//   NAME   "n" and a scramble of ID mod 977
//   K      0..n/10-1: every row finds one row of u
//   KL     0..n/5-1: half the rows find no row of u
// The groups and keys come out of row order.
// Table u has n / 10 rows: K 0..n/10-1 (unique) and W = K * 3.
//
// Neither side has an index: SQLite reads plain tables as the engine reads
// datasets. Every benchmark reports the rows of its result; SQLite's rows are
// stepped through and every column read, as the engine stores every value.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"
#include "tests/platform/mem_dataset.h"

namespace {

using platform::TFieldType;
using tabulon_test::MemDataSet;

class BenchQandor : public sql::AnalizerHost {
 public:
  const std::string& SQLText() const override { return sql; }
  std::string sql;
};

// A fixed permutation-like scramble, so that groups and keys do not come in
// the order of the rows.
std::uint32_t scramble(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

struct Row {
  int id, g10, g10k, g500k, k, kl;
  double v;
  std::string name;
};

// i * 7919 runs through every remainder of a modulus that 7919 (a prime)
// does not divide, once per period: exact group and key counts, out of
// row order.
int spread(int i, int modulus) {
  return modulus > 0 ? static_cast<int>((static_cast<std::int64_t>(i) * 7919) % modulus) : 0;
}

Row make_row(int i, int n) {
  const std::uint32_t s = scramble(static_cast<std::uint32_t>(i));
  std::string name = "n";
  name += std::to_string(s % 977U);
  return Row{i,
             i % 10,
             spread(i, 10000),
             spread(i, n / 2),
             spread(i, n / 10),
             spread(i, n / 5),
             static_cast<double>(s) / 4096.0,
             std::move(name)};
}

struct Fixture {
  explicit Fixture(int n) {
    t = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{{"ID", TFieldType::ftInteger},
                                                                      {"G10", TFieldType::ftInteger},
                                                                      {"G10K", TFieldType::ftInteger},
                                                                      {"G500K", TFieldType::ftInteger},
                                                                      {"V", TFieldType::ftFloat},
                                                                      {"NAME", TFieldType::ftString, 8},
                                                                      {"K", TFieldType::ftInteger},
                                                                      {"KL", TFieldType::ftInteger}});
    t->SetName("t");
    t->Open();
    u = std::make_unique<MemDataSet>(
        std::vector<MemDataSet::Column>{{"K", TFieldType::ftInteger}, {"W", TFieldType::ftInteger}});
    u->SetName("u");
    u->Open();

    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (ID INTEGER, G10 INTEGER, G10K INTEGER, G500K INTEGER, V REAL, NAME TEXT,"
                 " K INTEGER, KL INTEGER); CREATE TABLE u (K INTEGER, W INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < n; ++i) {
      const Row r = make_row(i, n);
      t->AddRow({r.id, r.g10, r.g10k, r.g500k, r.v, r.name, r.k, r.kl});
      const int ints[] = {r.id, r.g10, r.g10k, r.g500k};
      for (int c = 0; c < 4; ++c) sqlite3_bind_int(ins, c + 1, ints[c]);
      sqlite3_bind_double(ins, 5, r.v);
      sqlite3_bind_text(ins, 6, r.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 7, r.k);
      sqlite3_bind_int(ins, 8, r.kl);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_prepare_v2(db, "INSERT INTO u VALUES (?, ?)", -1, &ins, nullptr);
    for (int k = 0; k < n / 10; ++k) {
      u->AddRow({k, k * 3});
      sqlite3_bind_int(ins, 1, k);
      sqlite3_bind_int(ins, 2, k * 3);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t->First();
    u->First();
    host.AddDataSet(t.get(), "t");
    host.AddDataSet(u.get(), "u");
  }
  ~Fixture() { sqlite3_close(db); }

  std::unique_ptr<MemDataSet> t, u;
  sqlite3* db = nullptr;
  BenchQandor host;
};

Fixture& fixture() {
  static Fixture f(bench_support::table_records());
  return f;
}

std::int64_t run_engine(BenchQandor& host, const std::string& text) {
  host.sql = text;
  sql::TSqlAnalizer analizer(nullptr, &host);
  analizer.Parse();
  analizer.doSelect();
  return analizer.ResultSet()->RecordCount();
}

std::int64_t run_sqlite(sqlite3* db, const std::string& text) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
  const int columns = sqlite3_column_count(stmt);
  std::int64_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_TEXT) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
      } else {
        benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
      }
    }
    ++rows;
  }
  sqlite3_finalize(stmt);
  return rows;
}

void engine(benchmark::State& state, const char* text) {
  Fixture& f = fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_engine(f.host, text));
}

void sqlite(benchmark::State& state, const char* text) {
  Fixture& f = fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_sqlite(f.db, text));
}

const char* const kOrderBy1 = "SELECT ID, V FROM t ORDER BY V";
const char* const kOrderBy3 = "SELECT ID, G10, NAME, V FROM t ORDER BY G10, NAME DESC, V";
const char* const kGroupBy10 = "SELECT G10, COUNT(*), SUM(V), MAX(ID) FROM t GROUP BY G10";
const char* const kGroupBy10K = "SELECT G10K, COUNT(*), SUM(V), MAX(ID) FROM t GROUP BY G10K";
const char* const kGroupBy500K = "SELECT G500K, COUNT(*), SUM(V), MAX(ID) FROM t GROUP BY G500K";
const char* const kDistinct3 = "SELECT DISTINCT G10, G10K, NAME FROM t";
const char* const kJoin = "SELECT t.ID, u.W FROM t JOIN u ON t.K = u.K";
const char* const kLeftJoin = "SELECT t.ID, u.W FROM t LEFT JOIN u ON t.KL = u.K";

#define SIDE_BY_SIDE(name, text)                                                            \
  void BM_Engine_##name(benchmark::State& state) { engine(state, text); }                   \
  void BM_SQLite_##name(benchmark::State& state) { sqlite(state, text); }                   \
  BENCHMARK(BM_Engine_##name)->Unit(benchmark::kMillisecond);                               \
  BENCHMARK(BM_SQLite_##name)->Unit(benchmark::kMillisecond)

SIDE_BY_SIDE(OrderBy1Key, kOrderBy1);
SIDE_BY_SIDE(OrderBy3Keys, kOrderBy3);
SIDE_BY_SIDE(GroupBy10, kGroupBy10);
SIDE_BY_SIDE(GroupBy10000, kGroupBy10K);
SIDE_BY_SIDE(GroupBy500000, kGroupBy500K);
SIDE_BY_SIDE(Distinct3Columns, kDistinct3);
SIDE_BY_SIDE(Join1Mx100K, kJoin);
SIDE_BY_SIDE(LeftJoinHalfMissing, kLeftJoin);

}  // namespace
