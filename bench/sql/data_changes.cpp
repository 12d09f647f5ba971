// Statements that change data and the cross table, side by side with
// SQLite's in-memory database on the same rows and (where the dialects
// agree) the same texts:
//   - UPDATE and DELETE of every one of 1,000,000 records of a DBF table
//     through the table dataset (the file is written afresh before each
//     DELETE, outside the timing);
//   - INSERT ... SELECT of 100,000 rows between in-memory datasets;
//   - TRANSFORM over 1,000,000 in-memory rows, 100 groups x 12 pivot values
//     (SQLite: one SUM(CASE ...) per value).
// TABULON_BENCH_RECORDS sets the table size (the INSERT copies a tenth).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/table/dbf_format.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"
#include "tests/platform/mem_dataset.h"

namespace {

using namespace engine;
using bench_support::ScratchFolder;
using bench_support::table_records;
using bench_support::write_all;
using platform::TFieldType;
using tabulon_test::MemDataSet;

// Hands the analyzer its statement through SQLText(). The text is returned by reference, so sql
// must stay unchanged while an analyzer works on it.
class BenchQandor : public sql::AnalizerHost {
 public:
  const std::string& SQLText() const override { return sql; }
  std::string sql;
};

// Runs a statement as ExecSQL does, or a query; the rows changed or found.
std::int64_t run_engine(BenchQandor& host, const std::string& text) {
  host.sql = text;
  host.FreeTemporalDataSets();
  sql::TSqlAnalizer analizer(nullptr, &host);
  analizer.Parse();
  // A query's rows are counted from the result set while the analyzer that produced it is still
  // alive; other statements report through the host.
  if (analizer.FStatement == sql::TSQLStatement::ssSelect) {
    analizer.doSelect();
    return analizer.ResultSet()->RecordCount();
  }
  // The count lives in the host and outlasts the analyzer, so it is zeroed to keep an earlier
  // statement's figure out of this one.
  host.RowsAffected = 0;
  analizer.Execute();
  return host.RowsAffected;
}

// Steps the statement to its end and returns the rows it produced or, if there were none, the rows
// changed. sqlite3_changes keeps the count of the latest change, so this fits changing statements
// and queries that find at least one row.
std::int64_t run_sqlite(sqlite3* db, const std::string& text) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr);
  std::int64_t rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
  sqlite3_finalize(stmt);
  return rows == 0 ? sqlite3_changes(db) : rows;
}

// Row i: ID i, G = i mod 100, M = i mod 12, AMT = (i mod 1000) / 4.
double amount_of(int i) { return (i % 1000) / 4.0; }

// The caller owns the returned connection and closes it; both fixtures do so in their destructors.
sqlite3* make_sqlite(int n) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // The BEGIN puts all the inserts into one transaction; without it SQLite would commit after
  // every row.
  sqlite3_exec(db, "CREATE TABLE t (ID INTEGER, G INTEGER, M INTEGER, AMT REAL); BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 0; i < n; ++i) {
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_int(ins, 2, i % 100);
    sqlite3_bind_int(ins, 3, i % 12);
    sqlite3_bind_double(ins, 4, amount_of(i));
    sqlite3_step(ins);
    // A stepped statement must be reset before it can be bound and run again. Reset keeps the old
    // bindings, but all four are replaced on each pass.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

// The same rows as a dBASE III table: ID N(9), G N(3), M N(2), AMT N(8,2).
std::string dbf_bytes(int n) {
  const char* names[] = {"ID", "G", "M", "AMT"};
  const std::uint8_t lengths[] = {9, 3, 2, 8};
  std::vector<GSR_DBFField> fields(4);
  // Starts at 1 for the deletion mark that precedes the fields of each record: 1 + 9 + 3 + 2 + 8 =
  // 23 bytes.
  int record_length = 1;
  for (int f = 0; f < 4; ++f) {
    fields[static_cast<std::size_t>(f)].dbFieldName = names[f];
    fields[static_cast<std::size_t>(f)].dbFieldType = 'N';
    fields[static_cast<std::size_t>(f)].dbFieldLgth = lengths[f];
    fields[static_cast<std::size_t>(f)].dbFieldDec = f == 3 ? 2 : 0;
    record_length += lengths[f];
  }
  GSR_DBFHeader header;
  header.DBType = kVersionDBase3;
  header.RecordCount = n;
  // Where the records begin: the header, one descriptor per field and one terminator byte. With
  // dBASE III's 32-byte header and descriptors that is 32 + 4 * 32 + 1 = 161.
  header.Location = static_cast<std::uint16_t>(dbf_header::kSize + fields.size() * dbf_field::kSize + 1);
  header.RecordLen = static_cast<std::uint16_t>(record_length);
  std::string out = gsEncodeTablePrefix(header, fields, "");
  out.reserve(out.size() + static_cast<std::size_t>(n) * static_cast<std::size_t>(record_length) + 1);
  // Pads on the left, as numbers stand in a DBF field. The text must not be longer than width: the
  // subtraction is unsigned and would wrap to a huge count.
  const auto right = [](const std::string& text, std::size_t width) { return std::string(width - text.size(), ' ') + text; };
  for (int i = 0; i < n; ++i) {
    // Works in whole cents, 25 for each quarter, so the text equals amount_of(i) without rounding:
    // i = 7 gives 175 and "1.75". The remainder is 0, 25, 50 or 75, so the padding zero matters
    // only for whole amounts: i = 4 gives "1.00".
    const int cents = (i % 1000) * 25;
    std::string amount = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
    // The leading blank marks the record as not deleted.
    out += " " + right(std::to_string(i), 9) + right(std::to_string(i % 100), 3) + right(std::to_string(i % 12), 2) +
           right(amount, 8);
  }
  out += static_cast<char>(kEofByte);
  return out;
}

// The DBF table and the SQLite copy of the same rows. Members are destroyed in reverse order: the
// host goes before the table it points to, and the folder last, after the destructor has closed
// the file inside it.
struct TableFixture {
  TableFixture() : folder("tabulon_dml_"), bytes(dbf_bytes(table_records())), db(make_sqlite(table_records())) {
    write_all((folder.path / "t.dbf").string(), bytes);
    table.SetDatabaseName(folder.path.string());
    table.SetTableName("t");
    table.Open();
    host.AddDataSet(&table, "t");
  }
  ~TableFixture() {
    table.Close();
    sqlite3_close(db);
  }
  // The table file as it was made, reopened.
  void rewrite() {
    // The file is replaced only while the table is closed. The host keeps its pointer, since the
    // same table object is reopened and need not be registered again.
    table.Close();
    write_all((folder.path / "t.dbf").string(), bytes);
    table.Open();
  }
  ScratchFolder folder;
  std::string bytes;
  TCorvaneDataSet table;
  sqlite3* db;
  BenchQandor host;
};

// Built on the first call and shared by the UPDATE and DELETE benchmarks, so what one of them
// changes is what the next one finds. Callers fetch it before their timed loop, which keeps the
// setup out of the figures.
TableFixture& table_fixture() {
  static TableFixture f;
  return f;
}

// With n = 0 this gives an empty table with the same columns, which is how the INSERT target is
// made.
std::unique_ptr<MemDataSet> make_memory_table(int n) {
  auto t = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
      {"ID", TFieldType::ftInteger}, {"G", TFieldType::ftInteger}, {"M", TFieldType::ftInteger}, {"AMT", TFieldType::ftFloat}});
  t->Open();
  for (int i = 0; i < n; ++i) t->AddRow({i, i % 100, i % 12, amount_of(i)});
  t->First();
  return t;
}

struct MemoryFixture {
  MemoryFixture() : table(make_memory_table(table_records())), db(make_sqlite(table_records())) {
    host.AddDataSet(table.get(), "t");
    sqlite3_exec(db, "CREATE TABLE dst (ID INTEGER, G INTEGER, M INTEGER, AMT REAL)", nullptr, nullptr, nullptr);
  }
  ~MemoryFixture() { sqlite3_close(db); }
  // An empty target for INSERT ... SELECT, registered as "dst".
  void fresh_target() {
    // The host is cleared before target is replaced, because the assignment frees the old dataset
    // while the host would still point to it. Clearing drops "t" as well, so both are registered
    // again.
    host.ClearDatasets();
    target = make_memory_table(0);
    host.AddDataSet(table.get(), "t");
    host.AddDataSet(target.get(), "dst");
    // SQLite's target is emptied too, so one call prepares either side's INSERT.
    sqlite3_exec(db, "DELETE FROM dst", nullptr, nullptr, nullptr);
  }
  std::unique_ptr<MemDataSet> table, target;
  sqlite3* db;
  BenchQandor host;
};

MemoryFixture& memory_fixture() {
  static MemoryFixture f;
  return f;
}

// Can be run over and over: 11 - M stays within 0..11 and returns to its start on every second
// pass (3, 8, 3), while AMT grows by 1 each time.
const char* const kUpdate = "UPDATE t SET AMT = AMT + 1, M = 11 - M";
const char* const kDelete = "DELETE FROM t";

void BM_Engine_UpdateAllRowsOfDbf(benchmark::State& state) {
  TableFixture& f = table_fixture();
  // The counter is overwritten on each pass, so the report shows the last pass's count, to be held
  // against SQLite's.
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_engine(f.host, kUpdate));
}
void BM_SQLite_UpdateAllRows(benchmark::State& state) {
  TableFixture& f = table_fixture();
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_sqlite(f.db, kUpdate));
}

void BM_Engine_DeleteAllRowsOfDbf(benchmark::State& state) {
  TableFixture& f = table_fixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.rewrite();
    state.ResumeTiming();
    state.counters["rows"] = static_cast<double>(run_engine(f.host, kDelete));
  }
}
void BM_SQLite_DeleteAllRows(benchmark::State& state) {
  TableFixture& f = table_fixture();
  for (auto _ : state) {
    // The transaction is opened so that the untimed ROLLBACK can bring the rows back for the next
    // pass. The time therefore includes BEGIN and the DELETE, but no commit.
    sqlite3_exec(f.db, "BEGIN", nullptr, nullptr, nullptr);
    state.counters["rows"] = static_cast<double>(run_sqlite(f.db, kDelete));
    state.PauseTiming();
    sqlite3_exec(f.db, "ROLLBACK", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
}

void BM_Engine_InsertSelect100k(benchmark::State& state) {
  MemoryFixture& f = memory_fixture();
  // With 1,000,000 records the limit is 100,000, so IDs 0 to 99,999 are copied. The SELECT stands
  // in parentheses here and without them in SQLite's text.
  const std::string text = "INSERT INTO dst (ID, G, M, AMT) (SELECT ID, G, M, AMT FROM t WHERE ID < " +
                           std::to_string(table_records() / 10) + ")";
  for (auto _ : state) {
    state.PauseTiming();
    f.fresh_target();
    state.ResumeTiming();
    state.counters["rows"] = static_cast<double>(run_engine(f.host, text));
  }
}
void BM_SQLite_InsertSelect100k(benchmark::State& state) {
  MemoryFixture& f = memory_fixture();
  const std::string text =
      "INSERT INTO dst (ID, G, M, AMT) SELECT ID, G, M, AMT FROM t WHERE ID < " + std::to_string(table_records() / 10);
  for (auto _ : state) {
    state.PauseTiming();
    f.fresh_target();
    state.ResumeTiming();
    state.counters["rows"] = static_cast<double>(run_sqlite(f.db, text));
  }
}

// G and M both come from i, and 100 and 12 share the factor 4, so each group meets only 3 of the
// 12 pivot values: G = 5 occurs with M = 5, 9 and 1. The other nine cells of a row have no source
// rows.
void BM_Engine_Transform100x12(benchmark::State& state) {
  MemoryFixture& f = memory_fixture();
  for (auto _ : state) {
    state.counters["rows"] =
        static_cast<double>(run_engine(f.host, "TRANSFORM SUM(AMT) SELECT G FROM t GROUP BY G PIVOT M"));
  }
}
void BM_SQLite_Transform100x12(benchmark::State& state) {
  MemoryFixture& f = memory_fixture();
  std::string text = "SELECT G";
  // CASE without ELSE yields NULL for other values of M, and SUM skips NULLs, so each column adds
  // up its own pivot value.
  for (int m = 0; m < 12; ++m) text += ", SUM(CASE WHEN M = " + std::to_string(m) + " THEN AMT END)";
  text += " FROM t GROUP BY G ORDER BY G";
  for (auto _ : state) state.counters["rows"] = static_cast<double>(run_sqlite(f.db, text));
}

// UPDATE has to be registered before DELETE: the engine's last DELETE pass leaves the shared table
// without its records, and only the next DELETE pass writes them afresh. The fixed count of three
// also bounds the untimed rewriting, which would not count towards the library's minimum time.
BENCHMARK(BM_Engine_UpdateAllRowsOfDbf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLite_UpdateAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Engine_DeleteAllRowsOfDbf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLite_DeleteAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Engine_InsertSelect100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_InsertSelect100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Transform100x12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Transform100x12)->Unit(benchmark::kMillisecond);

}  // namespace
