// SQL over a folder's tables against SQLite over the same rows, in one run:
// a 1,000,000-record table (ID N 9, NAME C 20, CITY C 12, AGE N 3) with a
// compound index on ID, queried through the table query with the index
// lending its range, without it (a scan), and the same statements in SQLite's
// in-memory database with an index on ID; also the query's default, a WHERE
// of numeric fields handed to the table as a dBASE filter.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/sqlite_support.h"
#include "bench/sql/people_table.h"
#include "engine/dataset/corvane_dataset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"

namespace {

struct Fixture {
  Fixture() : folder("tabulon-table-query-"), db(people_table::make_sqlite(bench_support::table_records())) {
    const people_table::Files files = people_table::write_files(folder.path, bench_support::table_records());
    platform::TStringList indexes;
    indexes.Add(files.cdx);
    list.Add(files.table, "", indexes);
    list.OpenDataSets();
  }
  ~Fixture() { sqlite3_close(db); }
  bench_support::ScratchFolder folder;
  sqlite3* db;
  sql::TDataList list;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::int64_t run_table_query(const std::string& text, sql::TOptimizeMethod method) {
  sql::TCorvaneQandor q;
  q.SetDataList(&fixture().list);
  q.Loaded();
  q.WhereOptimizeMethod = method;
  q.SetSQL(text);
  q.Open();
  const std::int64_t rows = q.RecordCount();
  q.Close();
  return rows;
}

std::int64_t run_sqlite(const std::string& text) { return bench_support::sqlite_rows(fixture().db, text); }

const char* const kQueries[] = {
    // 0: a range of 1,000 IDs, which the index on ID serves
    "SELECT ID, NAME FROM people WHERE ID BETWEEN 500000 AND 500999",
    // 1: a filter on two fields no index serves
    "SELECT ID FROM people WHERE AGE > 50 AND CITY = 'C42'",
    // 2: grouping
    "SELECT AGE, COUNT(*) FROM people GROUP BY AGE",
    // 3: ordering a tenth of the table
    "SELECT ID, NAME FROM people WHERE AGE < 9 ORDER BY NAME",
    // 4: the first rows only
    "SELECT TOP 10 ID, NAME FROM people WHERE AGE > 50",
    // 5: the first rows of an order
    "SELECT TOP 10 ID, NAME FROM people ORDER BY NAME DESC",
    // 6: the first rows of the order of the index on ID
    "SELECT TOP 10 ID, NAME FROM people WHERE AGE > 50 ORDER BY ID",
};
// SQLite's spelling where it differs.
const char* const kSqliteQueries[] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "SELECT ID, NAME FROM people WHERE AGE > 50 LIMIT 10",
    "SELECT ID, NAME FROM people ORDER BY NAME DESC LIMIT 10",
    "SELECT ID, NAME FROM people WHERE AGE > 50 ORDER BY ID LIMIT 10",
};

void BM_TableQuery_IndexUsed(benchmark::State& state) {
  const char* text = kQueries[state.range(0)];
  fixture();  // made before the timing starts
  for (auto _ : state)
    state.counters["rows"] = static_cast<double>(run_table_query(text, sql::TOptimizeMethod::omSetRange));
}
void BM_TableQuery_NoIndex(benchmark::State& state) {
  const char* text = kQueries[state.range(0)];
  fixture();  // made before the timing starts
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_table_query(text, sql::TOptimizeMethod::omNone));
}
// The query's default: a WHERE of numeric fields alone handed to the table as
// a dBASE filter.
void BM_TableQuery_DbaseFilter(benchmark::State& state) {
  const char* text = kQueries[state.range(0)];
  fixture();  // made before the timing starts
  for (auto _ : state)
    state.counters["rows"] = static_cast<double>(run_table_query(text, sql::TOptimizeMethod::omSetFilter));
}
void BM_SQLite(benchmark::State& state) {
  const char* text = kSqliteQueries[state.range(0)] ? kSqliteQueries[state.range(0)] : kQueries[state.range(0)];
  fixture();  // made before the timing starts
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_sqlite(text));
}

BENCHMARK(BM_TableQuery_IndexUsed)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableQuery_NoIndex)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableQuery_DbaseFilter)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
