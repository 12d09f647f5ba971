// Our engine beside the tools a user would pick instead, on one table and in
// one run: bench/side_by_side/run.sh makes the table (people.dbf, 66 bytes a
// record: ID N 9, NAME C 20, CITY C 12, AGE N 3, AMOUNT N 12 2, BORN D,
// ACTIVE L) and the same rows in an SQLite database (people.db, table t with
// an index on name), then runs this program with TABULON_SIDE_FOLDER naming
// their folder and prints the ratios.
//
// Every figure is wall-clock time, and processor time beside it (the peers
// run as child processes and report theirs as child_cpu_ms):
//  - scans: one read() of the file; the handler's skip loop alone and with
//    every field through its typed getter; the dataset's First/Next reading
//    every field in its native form; pgdbf printing every value; dbfread
//    building every record;
//  - the filter AGE > 50 .AND. CITY = "C0042": the handler's filter set built
//    by its scan and walked, the same through the dataset, and SQLite's
//    count(*) with that WHERE;
//  - 100,000 finds of random names: the handler's gsFind and the dataset's
//    FindKey on a CDX tag, and SQLite's lookup of a row by its name index
//    from C (prepared once, the row's id read); ours on a freshly opened
//    table, and on an exclusive one settled by an untimed pass of the same
//    finds (its tag's pages and the records found already read);
//  - index builds: a CDX tag on NAME and on ID beside SQLite's CREATE INDEX.
// Exclusive and shared opens are both measured where the engine reads
// differently.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/dataset_support.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/handler/gso_dbhandler.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace engine;

constexpr int kFinds = 100000;
constexpr const char* kFilter = "AGE > 50 .AND. CITY = \"C0042\"";
constexpr const char* kSqliteFilter = "SELECT count(*) FROM t WHERE age > 50 AND city = 'C0042'";

// The folder run.sh prepared; empty when the program was started without it.
const fs::path& folder() {
  static const fs::path path = [] {
    const char* env = std::getenv("TABULON_SIDE_FOLDER");
    return env ? fs::path(env) : fs::path();
  }();
  return path;
}

bool prepared(benchmark::State& state) {
  if (!folder().empty() && fs::exists(folder() / "people.dbf") &&
      fs::exists(folder() / "people.db"))
    return true;
  state.SkipWithError("TABULON_SIDE_FOLDER names no prepared folder: run bench/side_by_side/run.sh");
  return false;
}

std::string table_file() { return (folder() / "people.dbf").string(); }
std::string seek_index() { return (folder() / "names.cdx").string(); }

// The CDX the finds use, built once before any clock runs.
void ensure_seek_index() {
  static bool built = false;
  if (built) return;
  std::error_code ignored;
  fs::remove(seek_index(), ignored);
  GSO_dBHandler t(table_file(), "", true, false);
  t.gsIndexTo(seek_index(), "NAME", "NAME", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  t.gsCloseDiskFile();
  built = true;
}

// The names of 100,000 random records (the same on every run), trimmed.
const std::vector<std::string>& random_names() {
  static const std::vector<std::string> names = [] {
    GSO_dBHandler t(table_file(), "", false, false);
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int32_t> pick(1, t.NumRecs);
    std::vector<std::string> out;
    out.reserve(kFinds);
    for (int i = 0; i < kFinds; ++i) {
      t.gsGetRec(pick(random));
      std::string name = t.gsFieldGet("NAME");
      name.erase(name.find_last_not_of(' ') + 1);
      out.push_back(std::move(name));
    }
    t.gsCloseDiskFile();
    return out;
  }();
  return names;
}

// Runs argv with its output thrown away; true when it exits with 0. Adds
// the processor time the child used to cpu_seconds.
bool run_quietly(const std::vector<std::string>& argv, double& cpu_seconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Resets the process's peak resident size so that the next peak is the
// measured work's own (Linux: writing 5 to clear_refs).
void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A line "Key:  N kB" of /proc/self/status, in MB.
double status_mb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t keylen = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, keylen, key) == 0 && line.size() > keylen && line[keylen] == ':')
      return std::atof(line.c_str() + keylen + 1) / 1024.0;
  return 0;
}

// ---- scans ------------------------------------------------------------------

void BM_ReadFileOnce(benchmark::State& state) {
  if (!prepared(state)) return;
  const auto size = static_cast<size_t>(fs::file_size(table_file()));
  std::vector<char> buffer(size);
  for (auto _ : state) {
    const int fd = ::open(table_file().c_str(), O_RDONLY);
    size_t done = 0;
    while (fd >= 0 && done < size) {
      const ssize_t n = ::read(fd, buffer.data() + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_HandlerSkipLoop(benchmark::State& state) {
  if (!prepared(state)) return;
  const bool exclusive = state.range(0) != 0;
  GSO_dBHandler t(table_file(), "", false, !exclusive);
  int64_t records = 0;
  for (auto _ : state) {
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsSkip(1)) ++records;
    benchmark::DoNotOptimize(t.CurRecord[1]);
  }
  t.gsCloseDiskFile();
  state.SetItemsProcessed(records);
}

void BM_HandlerEveryField(benchmark::State& state) {
  if (!prepared(state)) return;
  const bool exclusive = state.range(0) != 0;
  GSO_dBHandler t(table_file(), "", false, !exclusive);
  int64_t records = 0;
  for (auto _ : state) {
    double sum = 0;
    size_t text = 0;
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsSkip(1)) {
      sum += t.gsNumberGetN(1);
      text += t.gsStringGetN(2).size() + t.gsStringGetN(3).size();
      sum += t.gsNumberGetN(4) + t.gsNumberGetN(5);
      sum += t.gsDateGetN(6) + (t.gsLogicGetN(7) ? 1 : 0);
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
  }
  t.gsCloseDiskFile();
  state.SetItemsProcessed(records);
}

// Opening included, as a reader of the whole table pays it.
void BM_DatasetEveryField(benchmark::State& state) {
  if (!prepared(state)) return;
  const bool exclusive = state.range(0) != 0;
  int64_t records = 0;
  double rise = 0;
  for (auto _ : state) {
    const double before = status_mb("VmRSS");
    reset_peak_rss();
    TCorvaneDataSet ds;
    ds.SetDatabaseName(folder().string());
    ds.SetTableName("people");
    ds.SetExclusive(exclusive);
    ds.Open();
    records += bench_support::read_every_field(ds);
    ds.Close();
    rise = std::max(rise, status_mb("VmHWM") - before);
  }
  state.counters["peak_rise_MB"] = rise;
  state.SetItemsProcessed(records);
}

// A peer's own processor time per run, beside the wall-clock time: on a
// busy machine the ratios of processor times are the steadier ones.
void report_child_cpu(benchmark::State& state, double cpu_seconds) {
  state.counters["child_cpu_ms"] =
      state.iterations() ? cpu_seconds * 1000 / static_cast<double>(state.iterations()) : 0;
}

void BM_Pgdbf(benchmark::State& state) {
  if (!prepared(state)) return;
  double cpu = 0;
  for (auto _ : state)
    if (!run_quietly({"pgdbf", table_file()}, cpu)) state.SkipWithError("pgdbf failed");
  report_child_cpu(state, cpu);
}

void BM_Dbfread(benchmark::State& state) {
  if (!prepared(state)) return;
  const std::string script =
      "import sys\nfrom dbfread import DBF\nn = 0\nfor record in DBF(sys.argv[1]):\n    n += 1\n";
  double cpu = 0;
  for (auto _ : state)
    if (!run_quietly({"/usr/bin/python3", "-c", script, table_file()}, cpu))
      state.SkipWithError("dbfread failed");
  report_child_cpu(state, cpu);
}

// ---- the filter --------------------------------------------------------------

void BM_HandlerFilter(benchmark::State& state) {
  if (!prepared(state)) return;
  GSO_dBHandler t(table_file(), "", false, false);
  t.gsSetFilterExpr(kFilter, false, false, false);  // compiled once, as a user sets it
  t.gsSetFilterActive(true);
  int64_t matches = 0;
  for (auto _ : state) {
    t.gsSetFilterExpr(kFilter, false, false, true);  // the set built anew by a scan
    matches = 0;
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsSkip(1)) ++matches;
  }
  t.gsCloseDiskFile();
  state.counters["matches"] = static_cast<double>(matches);
}

// A dataset opened and filtered as a user does it: the filter set is built
// when the filter is switched on.
void BM_DatasetFilter(benchmark::State& state) {
  if (!prepared(state)) return;
  int64_t matches = 0;
  for (auto _ : state) {
    TCorvaneDataSet ds;
    ds.SetDatabaseName(folder().string());
    ds.SetTableName("people");
    ds.SetExclusive(true);
    ds.SetFilterText(kFilter);
    ds.Open();
    ds.SetFiltered(true);
    matches = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) ++matches;
    ds.Close();
  }
  state.counters["matches"] = static_cast<double>(matches);
}

// ---- SQLite from C -------------------------------------------------------------

struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(bool writable) {
    const std::string path = (folder() / "people.db").string();
    sqlite3_open_v2(path.c_str(), &db, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                    nullptr);
  }
  ~Sqlite() { sqlite3_close(db); }
  bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

void BM_SqliteFilterCount(benchmark::State& state) {
  if (!prepared(state)) return;
  Sqlite s(false);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(s.db, kSqliteFilter, -1, &stmt, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(s.db));
    return;
  }
  int64_t matches = 0;
  for (auto _ : state) {
    if (sqlite3_step(stmt) == SQLITE_ROW) matches = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.counters["matches"] = static_cast<double>(matches);
}

void BM_SqlitePointLookups(benchmark::State& state) {
  if (!prepared(state)) return;
  const std::vector<std::string>& names = random_names();
  Sqlite s(false);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(s.db, "SELECT id FROM t WHERE name = ?1", -1, &stmt, nullptr) !=
      SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(s.db));
    return;
  }
  int64_t found = 0, finds = 0, ids = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      sqlite3_bind_text(stmt, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        ids += sqlite3_column_int64(stmt, 0);
        ++found;
      }
      sqlite3_reset(stmt);
    }
    finds += kFinds;
  }
  sqlite3_finalize(stmt);
  benchmark::DoNotOptimize(ids);
  if (found != finds) state.SkipWithError("a name was not found");
  state.SetItemsProcessed(finds);
}

void BM_SqliteCreateIndex(benchmark::State& state) {
  if (!prepared(state)) return;
  Sqlite s(true);  // SQLite's own settings, as a user has them
  const std::string create =
      std::string("CREATE INDEX bench_ix ON t(") + (state.range(0) == 0 ? "name" : "id") + ")";
  for (auto _ : state) {
    state.PauseTiming();
    s.exec("DROP INDEX IF EXISTS bench_ix");
    state.ResumeTiming();
    if (!s.exec(create.c_str())) state.SkipWithError(sqlite3_errmsg(s.db));
  }
  s.exec("DROP INDEX IF EXISTS bench_ix");
  state.SetLabel(state.range(0) == 0 ? "name" : "id");
}

// ---- our finds and builds -------------------------------------------------------

// The finds on a table opened for the benchmark's run; `settled`: after
// one untimed pass of them, so that the timed ones find the tag's pages and
// the records read already (what a table in use for a while is like).
void handler_finds(benchmark::State& state, bool settled) {
  if (!prepared(state)) return;
  ensure_seek_index();
  const std::vector<std::string>& names = random_names();
  const bool exclusive = state.range(0) != 0;
  GSO_dBHandler t(table_file(), "", false, !exclusive);
  t.gsIndex(seek_index(), "NAME");
  if (settled)
    for (const std::string& name : names) t.gsFind(name);
  int64_t found = 0, finds = 0;
  for (auto _ : state) {
    for (const std::string& name : names) found += t.gsFind(name);
    finds += kFinds;
  }
  t.gsCloseDiskFile();
  if (found != finds) state.SkipWithError("a name was not found");
  state.SetItemsProcessed(finds);
}

void dataset_finds(benchmark::State& state, bool settled) {
  if (!prepared(state)) return;
  ensure_seek_index();
  const std::vector<std::string>& names = random_names();
  TCorvaneDataSet ds;
  ds.SetDatabaseName(folder().string());
  ds.SetTableName("people");
  ds.SetExclusive(state.range(0) != 0);
  platform::TStringList files;
  files.Add("names.cdx");
  ds.SetIndexFiles(files);
  ds.SetIndexName("NAME");
  ds.Open();
  if (settled)
    for (const std::string& name : names) ds.FindKey(platform::Variant(name));
  int64_t found = 0, finds = 0;
  for (auto _ : state) {
    for (const std::string& name : names) found += ds.FindKey(platform::Variant(name));
    finds += kFinds;
  }
  ds.Close();
  if (found != finds) state.SkipWithError("a name was not found");
  state.SetItemsProcessed(finds);
}

void BM_HandlerFind(benchmark::State& state) { handler_finds(state, false); }
void BM_HandlerFindSettled(benchmark::State& state) { handler_finds(state, true); }
void BM_DatasetFindKey(benchmark::State& state) { dataset_finds(state, false); }
void BM_DatasetFindKeySettled(benchmark::State& state) { dataset_finds(state, true); }

void BM_CdxBuild(benchmark::State& state) {
  if (!prepared(state)) return;
  const std::string file = (folder() / "build.cdx").string();
  const char* key = state.range(0) == 0 ? "NAME" : "ID";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove(file, ignored);
    state.ResumeTiming();
    GSO_dBHandler t(table_file(), "", true, false);
    t.gsIndexTo(file, key, key, "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending);
    t.gsCloseDiskFile();
  }
  std::error_code ignored;
  fs::remove(file, ignored);
  state.SetLabel(key);
}

// Registered in the order of the report: scans, filter, finds, builds.
BENCHMARK(BM_ReadFileOnce)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerSkipLoop)->ArgName("exclusive")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerEveryField)->ArgName("exclusive")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetEveryField)->ArgName("exclusive")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pgdbf)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dbfread)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerFilter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetFilter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFilterCount)->UseRealTime()->Unit(benchmark::kMillisecond);
// Three passes each, the first on the freshly opened table: the handler and
// the dataset weigh their first pass alike (left to itself the library runs
// the faster one more often, and its first pass then counts for less).
BENCHMARK(BM_HandlerFind)->ArgName("exclusive")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetFindKey)->ArgName("exclusive")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerFindSettled)->ArgName("exclusive")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatasetFindKeySettled)->ArgName("exclusive")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePointLookups)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CdxBuild)->DenseRange(0, 1)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCreateIndex)->DenseRange(0, 1)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
