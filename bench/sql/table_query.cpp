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
#include "engine/dataset/corvane_dataset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"

namespace {

constexpr int kRecordLength = 1 + 9 + 20 + 12 + 3;

std::string field(const char* name, char type, int length) {
  std::string d(32, '\0');
  std::snprintf(d.data(), 11, "%s", name);
  d[11] = type;
  d[16] = static_cast<char>(length);
  return d;
}

// The table's bytes: a FoxPro table with the rows ID i, NAME "N<i % 50000>",
// CITY "C<i % 1000>", AGE i % 90.
std::string table_bytes(int records) {
  std::string header(32, '\0');
  header[0] = static_cast<char>(0xF5);
  header[1] = 126, header[2] = 1, header[3] = 1;
  std::memcpy(&header[4], &records, 4);
  const std::uint16_t header_length = 32 + 4 * 32 + 1 + 263, record_length = kRecordLength;
  std::memcpy(&header[8], &header_length, 2);
  std::memcpy(&header[10], &record_length, 2);
  std::string bytes = header + field("ID", 'N', 9) + field("NAME", 'C', 20) + field("CITY", 'C', 12) +
                      field("AGE", 'N', 3) + "\r" + std::string(263, '\0');
  bytes.reserve(bytes.size() + static_cast<std::size_t>(records) * kRecordLength + 1);
  char row[kRecordLength + 1];
  for (int i = 1; i <= records; ++i) {
    std::snprintf(row, sizeof row, " %9d%-20s%-12s%3d", i, ("N" + std::to_string(i % 50000)).c_str(),
                  ("C" + std::to_string(i % 1000)).c_str(), i % 90);
    bytes.append(row, kRecordLength);
  }
  bytes += '\x1A';
  return bytes;
}

sqlite3* make_sqlite(int records) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE people (ID INTEGER, NAME TEXT, CITY TEXT, AGE INTEGER); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO people VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 1; i <= records; ++i) {
    const std::string name = "N" + std::to_string(i % 50000), city = "C" + std::to_string(i % 1000);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, city.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, i % 90);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT; CREATE INDEX people_id ON people (ID)", nullptr, nullptr, nullptr);
  return db;
}

struct Fixture {
  Fixture() : folder("tabulon-table-query-"), db(make_sqlite(bench_support::table_records())) {
    const std::string table = (folder.path / "people.dbf").string();
    bench_support::write_all(table, table_bytes(bench_support::table_records()));
    const std::string cdx = (folder.path / "people.cdx").string();
    {
      engine::TCorvaneDataSet builder;
      builder.SetDatabaseName(folder.path.string());
      builder.SetTableName("people.dbf");
      builder.Open();
      builder.IndexOn(cdx, "ID", "ID", "", engine::TgsIndexUnique::Duplicates, engine::TgsSortStatus::Ascending);
    }
    platform::TStringList indexes;
    indexes.Add(cdx);
    list.Add(table, "", indexes);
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
  const char* text = kQueries[state.range(0)];
  fixture();  // made before the timing starts
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_sqlite(text));
}

BENCHMARK(BM_TableQuery_IndexUsed)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableQuery_NoIndex)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableQuery_DbaseFilter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
