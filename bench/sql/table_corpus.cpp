// Every query of the SQL oracle corpus over DBF files through the table
// query, and over SQLite's in-memory database holding the same rows, in one
// run: BM_Engine_<file>:<line> and BM_SQLite_<file>:<line> for each "query
// oracle" block of the case files a table file can hold (see
// dbf_case_tables.h). The corpus's tables have a handful of rows; each is
// repeated TABULON_BENCH_CORPUS_SCALE times (100 unless given) so that the
// figures measure the work on rows rather than the setting up of a
// statement. Both sides have an index on every column: the DBF tables a
// compound tag per column, SQLite an index per column. The table query runs
// as the connection runs it, a WHERE of numeric fields handed to the table
// as a dBASE filter; with TABULON_BENCH_CORPUS_WHERE=range the tags lend
// ranges and orders instead, and with =none every table is read whole. A
// blank number is 0 on both sides, as the table file keeps it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sqlite_support.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/support/sql/dbf_case_tables.h"
#include "tests/support/sql/sql_case_file.h"

namespace {

using sql_test::CaseBlock;
using sql_test::CaseTable;

int corpus_scale() {
  const char* env = std::getenv("TABULON_BENCH_CORPUS_SCALE");
  return env ? std::max(1, std::atoi(env)) : 100;
}

sql::TOptimizeMethod where_method_of_environment() {
  const char* env = std::getenv("TABULON_BENCH_CORPUS_WHERE");
  const std::string method = env != nullptr ? env : "";
  if (method == "range") return sql::TOptimizeMethod::omSetRange;
  if (method == "none") return sql::TOptimizeMethod::omNone;
  return sql::TOptimizeMethod::omSetFilter;
}

// Read once: the environment's look-up would otherwise be timed with every
// run of a query.
sql::TOptimizeMethod where_method() {
  static const sql::TOptimizeMethod method = where_method_of_environment();
  return method;
}

CaseTable scaled(const CaseTable& table, int copies) {
  CaseTable out = table;
  out.rows.clear();
  for (int k = 0; k < copies; ++k) out.rows.insert(out.rows.end(), table.rows.begin(), table.rows.end());
  return out;
}

void exec(sqlite3* db, const std::string& text) {
  char* error = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("SQLite: " + message + " in " + text);
  }
}

void load_sqlite(sqlite3* db, const CaseTable& table) {
  std::string create = "CREATE TABLE " + table.name + " (", insert = "INSERT INTO " + table.name + " VALUES (";
  std::vector<char> kinds;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string& column = table.columns[c];
    const std::size_t colon = column.find(':');
    kinds.push_back(column[colon + 1]);
    const char* type = kinds.back() == 'I' ? "INTEGER" : kinds.back() == 'F' ? "REAL" : "TEXT";
    create += (c ? ", " : "") + column.substr(0, colon) + " " + type;
    insert += c ? ", ?" : "?";
  }
  exec(db, create + "); BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr);
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const int p = static_cast<int>(c) + 1;
      if (row[c] == "NULL") sqlite3_bind_null(ins, p);
      else if (kinds[c] == 'I') sqlite3_bind_int64(ins, p, std::stoll(row[c]));
      else if (kinds[c] == 'F') sqlite3_bind_double(ins, p, std::stod(row[c]));
      else sqlite3_bind_text(ins, p, row[c].c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec(db, "COMMIT");
  for (const std::string& column : table.columns) {
    const std::string name = column.substr(0, column.find(':'));
    exec(db, "CREATE INDEX " + table.name + "_" + name + " ON " + table.name + " (" + name + ")");
  }
}

// One case file's tables, as DBF files in a folder of their own and in an
// SQLite database; made when a benchmark of the file first runs.
struct CorpusFile {
  explicit CorpusFile(const std::string& path)
      : folder("tabulon-corpus-" + std::filesystem::path(path).stem().string() + "-") {
    sqlite3_open(":memory:", &db);
    const int copies = corpus_scale();
    for (const CaseBlock& b : sql_test::read_case_file(path)) {
      if (b.kind != CaseBlock::Kind::kTable) continue;
      const CaseTable table = scaled(b.table, copies);
      sql_test::write_dbf_table(folder.path, table, list);
      load_sqlite(db, sql_test::as_stored(table));
    }
  }
  ~CorpusFile() { sqlite3_close(db); }
  bench_support::ScratchFolder folder;
  sqlite3* db = nullptr;
  sql::TDataList list;
};

CorpusFile& corpus_file(const std::string& path) {
  static std::map<std::string, std::unique_ptr<CorpusFile>> files;
  std::unique_ptr<CorpusFile>& file = files[path];
  if (!file) file = std::make_unique<CorpusFile>(path);
  return *file;
}

std::int64_t run_table_query(sql::TDataList& list, const std::string& text) {
  sql::TCorvaneQandor q;
  q.SetDataList(&list);
  q.Loaded();
  q.SetDateFormat("m/d/yyyy");
  q.WhereOptimizeMethod = where_method();
  q.SetSQL(text);
  q.Open();
  const std::int64_t rows = q.RecordCount();
  q.Close();
  return rows;
}

void register_corpus() {
  for (const std::string& path : sql_test::dbf_query_files()) {
    const std::string stem = std::filesystem::path(path).stem().string();
    for (const CaseBlock& b : sql_test::read_case_file(path)) {
      if (b.kind != CaseBlock::Kind::kQueryOracle && b.kind != CaseBlock::Kind::kQueryOracleOrdered) continue;
      const std::string name = stem + ":" + std::to_string(b.line);
      const std::string ours = b.sql, theirs = b.oracle_sql.empty() ? b.sql : b.oracle_sql;
      benchmark::RegisterBenchmark(("BM_Engine_" + name).c_str(), [path, ours](benchmark::State& state) {
        CorpusFile& file = corpus_file(path);  // made before the timing starts
        try {
          for (auto _ : state) state.counters["rows"] = static_cast<double>(run_table_query(file.list, ours));
        } catch (const std::exception& e) {
          state.SkipWithError(e.what());
        }
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_SQLite_" + name).c_str(), [path, theirs](benchmark::State& state) {
        CorpusFile& file = corpus_file(path);
        for (auto _ : state) state.counters["rows"] = static_cast<double>(bench_support::sqlite_rows(file.db, theirs));
      })->Unit(benchmark::kMillisecond);
    }
  }
}

const bool registered = (register_corpus(), true);

}  // namespace
