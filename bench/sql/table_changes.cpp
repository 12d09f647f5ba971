// Data changes through SQL over a folder's tables against SQLite over the
// same rows, in one run: a 1,000,000-record table (ID N 9, NAME C 20, CITY
// C 12, AGE N 3) with a compound index on ID, changed through the table query
// (UPDATE of every record and of a range of IDs the index serves, DELETE of
// every record and of the range), opened shared (every record locked, written
// and released in turn) and exclusively; the same statements in SQLite's
// in-memory database with an index on ID. The table and its index are
// written afresh before each DELETE, outside the timing; the UPDATE turns
// AGE into 89 - AGE, so every run changes every record it selects.
// TABULON_BENCH_RECORDS sets the table size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_support.h"
#include "bench/sql/people_table.h"
#include "engine/dataset/corvane_dataset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One folder with the table and its index, listed for the table query; the
// table opened shared or exclusively.
struct TableFolder {
  TableFolder(const char* prefix, bool exclusive) : folder(prefix), exclusive(exclusive) {
    const people_table::Files files = people_table::write_files(folder.path, bench_support::table_records());
    table = files.table;
    cdx = files.cdx;
    table_file = read_all(table);
    cdx_file = read_all(cdx);
    platform::TStringList indexes;
    indexes.Add(cdx);
    list.Add(table, "", indexes);
    open();
  }
  void open() {
    list.Items(0).DataSet().SetExclusive(exclusive);
    list.OpenDataSets();
  }
  // The table and its index as they were made, opened again.
  void restore() {
    list.CloseDataSets();
    bench_support::write_all(table, table_file);
    bench_support::write_all(cdx, cdx_file);
    open();
  }
  bench_support::ScratchFolder folder;
  bool exclusive;
  std::string table, cdx, table_file, cdx_file;
  sql::TDataList list;
};

struct Fixture {
  Fixture()
      : shared("tabulon-table-changes-shared-", false),
        exclusive("tabulon-table-changes-exclusive-", true),
        db(people_table::make_sqlite(bench_support::table_records())) {}
  ~Fixture() { sqlite3_close(db); }
  TableFolder shared, exclusive;
  sqlite3* db;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

TableFolder& folder_of(const benchmark::State& state) {
  return state.range(1) ? fixture().exclusive : fixture().shared;
}

std::int64_t run_table_query(TableFolder& folder, const std::string& text) {
  sql::TCorvaneQandor q;
  q.SetDataList(&folder.list);
  q.Loaded();
  q.SetSQL(text);
  q.ExecSQL();
  return q.RowsAffected;
}

std::int64_t run_sqlite(sqlite3* db, const std::string& text) {
  sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
  return sqlite3_changes(db);
}

// The range: 100,000 IDs from the middle of the table.
std::string range() {
  const int n = bench_support::table_records();
  return " WHERE ID BETWEEN " + std::to_string(n / 2) + " AND " + std::to_string(n / 2 + n / 10 - 1);
}

// 0: every record, 1: the range.
std::string update_text(std::int64_t which) {
  return std::string("UPDATE people SET AGE = 89 - AGE") + (which ? range() : "");
}
std::string delete_text(std::int64_t which) { return std::string("DELETE FROM people") + (which ? range() : ""); }

void BM_TableQuery_Update(benchmark::State& state) {
  TableFolder& folder = folder_of(state);
  const std::string text = update_text(state.range(0));
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_table_query(folder, text));
}
void BM_TableQuery_Delete(benchmark::State& state) {
  TableFolder& folder = folder_of(state);
  const std::string text = delete_text(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    folder.restore();
    state.ResumeTiming();
    state.counters["rows"] = static_cast<double>(run_table_query(folder, text));
  }
}
void BM_SQLite_Update(benchmark::State& state) {
  sqlite3* db = fixture().db;
  const std::string text = update_text(state.range(0));
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_sqlite(db, text));
}
void BM_SQLite_Delete(benchmark::State& state) {
  sqlite3* db = fixture().db;
  const std::string text = delete_text(state.range(0));
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    state.counters["rows"] = static_cast<double>(run_sqlite(db, text));
    state.PauseTiming();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
}

// Arguments: {0 every record / 1 the range, 0 shared / 1 exclusive}.
BENCHMARK(BM_TableQuery_Update)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableQuery_Delete)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLite_Update)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLite_Delete)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
