// Compound index tags over 1,000,000 records: bulk builds (random 10-byte
// text, a key of 10 distinct values, numbers), std::sort of the same
// (key, record) pairs for comparison, random seeks, and ordered walks in
// both directions. Each benchmark reports the process's peak resident size;
// run them one at a time (--benchmark_filter) to read each one's own peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/index/cdx/gsobj_cdx.h"

using namespace engine;

namespace {

// Exercises compound index tags against a table that exists only as rows in memory, so little
// besides index work is measured. The index code reaches the rows through BenchTable:
// load_record() selects a record and evaluate() returns its key value. BM_BulkBuild writes its own
// index file, while seeks and walks share the one from built_file(), which is made on first use.
// The std::sort benchmarks take their keys from the same rows. Each benchmark notes its resident
// size before its loop and hands it to report_peak() at the end.
constexpr int32_t kRecords = 1000000;

struct Row {
  std::string name;   // 10 bytes
  std::string group;  // one of 10 values
  double amount;
};

class BenchTable : public GSindexTableLink {
 public:
  ~BenchTable() override {
    std::error_code ignored;
    // An empty name means that table() has not yet made a folder, so there is nothing to remove.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  BenchTable() {
    // A fixed seed gives the same rows in every run, so timings from different runs refer to the
    // same keys.
    std::mt19937 rng(1);
    rows.resize(kRecords);
    for (Row& r : rows) {
      r.name.resize(10);
      for (char& c : r.name) c = static_cast<char>('A' + rng() % 26);
      // Five letters, one digit and four blanks make ten bytes, the same width as NAME.
      r.group = "GROUP" + std::to_string(rng() % 10) + "    ";
      // Whole cents from -10000.00 to 10000.00. The cast to a signed type comes before the
      // subtraction, which would otherwise wrap for values under 1,000,000.
      r.amount = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 100;
    }
  }
  std::string table_file_name() const override { return folder + "/bench.dbf"; }
  int32_t record_count() override { return kRecords; }
  bool table_read_only() const override { return false; }
  // Just remembers the number; the row itself is looked up in evaluate().
  void load_record(int32_t n) override { current = n; }
  int32_t current_record() override { return current; }
  // The gate for evaluate(), which treats any text other than NAME and GROUP as AMOUNT.
  bool expression_valid(const std::string& e) override {
    return e == "NAME" || e == "GROUP" || e == "AMOUNT";
  }
  bool evaluate(const std::string& e, bool, TgsVariant& out) override {
    // Record numbers start at 1 and rows at 0. Clamping keeps the index in range: 0, the state
    // before any load, reads the first row, and a number past the end reads the last.
    const Row& r = rows[static_cast<size_t>(std::clamp(current, 1, kRecords) - 1)];
    if (e == "NAME")
      out.PutString(r.name);
    else if (e == "GROUP")
      out.PutString(r.group);
    else
      out.PutFloat(r.amount);
    return true;
  }
  // The rows do not change after construction, so there is no earlier key value to report.
  bool has_old_image() override { return false; }
  bool record_modified() override { return false; }

  std::vector<Row> rows;
  int32_t current = 0;
  std::string folder;
};

BenchTable& table() {
  static BenchTable t;
  // The folder is made on the first call and its name kept, so later calls skip this step.
  if (t.folder.empty()) {
    t.folder =
        (std::filesystem::temp_directory_path() / ("tabulon-bench-cdx-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(t.folder);
  }
  return t;
}

// Resident size now, from /proc (0 when unreadable).
double current_rss_mb() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  // The second number in statm is the count of resident pages, which is why it is multiplied by
  // the page size below.
  const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                        (1024.0 * 1024.0)
                  : 0;
}

// The process's peak resident size, and how far it rose above the size
// before the benchmark (the table of rows stays resident throughout).
void report_peak(benchmark::State& state, double before_mb) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in kilobytes. It is the highest value in the life of the process and
  // never falls, so rise_MB can include a peak reached before this benchmark began.
  const double peak = static_cast<double>(usage.ru_maxrss) / 1024;
  state.counters["peak_rss_MB"] = peak;
  state.counters["rise_MB"] = peak - before_mb;
}

// The order matters: the benchmark arguments 0 to 2 index this array, and BM_StdSortPairs relies
// on 0 being NAME and 1 being GROUP.
const char* const kExpressions[] = {"NAME", "GROUP", "AMOUNT"};

void BM_BulkBuild(benchmark::State& state) {
  BenchTable& t = table();
  const double before = current_rss_mb();
  const char* expr = kExpressions[state.range(0)];
  for (auto _ : state) {
    // Constructed inside the loop, so creating and closing the file count towards the build time.
    GSobjCDXFile file(&t, t.folder + "/build.cdx", true, false, true, true);
    if (!file.AddTag("T", expr, "", true, false)) state.SkipWithError("build failed");
  }
  state.SetLabel(expr);
  state.SetItemsProcessed(state.iterations() * kRecords);
  report_peak(state, before);
}
BENCHMARK(BM_BulkBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same (key, record) pairs as the builds sort, by std::sort.
void BM_StdSortPairs(benchmark::State& state) {
  BenchTable& t = table();
  const double before = current_rss_mb();
  for (auto _ : state) {
    // Filling the pairs is not timed, and a new vector per iteration means the sort never starts
    // from sorted input.
    state.PauseTiming();
    std::vector<std::pair<std::string, int32_t>> pairs;
    pairs.reserve(kRecords);
    for (int32_t i = 0; i < kRecords; ++i) {
      const Row& r = t.rows[static_cast<size_t>(i)];
      // Pairs compare by key and then by record number, so the many equal GROUP keys end up in
      // record order.
      pairs.emplace_back(state.range(0) == 0 ? r.name : r.group, i + 1);
    }
    state.ResumeTiming();
    std::sort(pairs.begin(), pairs.end());
    benchmark::DoNotOptimize(pairs.data());
  }
  state.SetLabel(kExpressions[state.range(0)]);
  report_peak(state, before);
}
BENCHMARK(BM_StdSortPairs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StdSortNumbers(benchmark::State& state) {
  BenchTable& t = table();
  const double before = current_rss_mb();
  for (auto _ : state) {
    state.PauseTiming();
    // Compares plain doubles, with no conversion to index key bytes.
    std::vector<std::pair<double, int32_t>> pairs;
    pairs.reserve(kRecords);
    for (int32_t i = 0; i < kRecords; ++i)
      pairs.emplace_back(t.rows[static_cast<size_t>(i)].amount, i + 1);
    state.ResumeTiming();
    std::sort(pairs.begin(), pairs.end());
    benchmark::DoNotOptimize(pairs.data());
  }
  report_peak(state, before);
}
BENCHMARK(BM_StdSortNumbers)->Unit(benchmark::kMillisecond)->Iterations(1);

GSobjCDXFile& built_file() {
  static std::unique_ptr<GSobjCDXFile> file;
  if (!file) {
    BenchTable& t = table();
    file = std::make_unique<GSobjCDXFile>(&t, t.folder + "/seek.cdx", true, false, true, true);
    file->AddTag("ASC", "NAME", "", true, false);
    // Same expression as the tag above; the fourth argument alone makes this one descending.
    file->AddTag("DESC", "NAME", "", false, false);
  }
  return *file;
}

void BM_RandomSeeks(benchmark::State& state) {
  BenchTable& t = table();
  GSobjIndexTag& tag = *built_file().TagByName("ASC");
  // Read after built_file() has run, so the open index is already part of the starting size.
  const double before = current_rss_mb();
  std::mt19937 rng(2);
  std::vector<TgsVariant> keys(100000);
  // Keys are taken from existing rows, so each seek must succeed; a zero from KeyFind counts as a
  // miss and fails the check after the loop.
  for (TgsVariant& k : keys) k.PutString(t.rows[rng() % kRecords].name);
  int64_t found = 0;
  for (auto _ : state) {
    for (const TgsVariant& k : keys) found += tag.KeyFind(k) != 0;
  }
  if (found != state.iterations() * 100000) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations() * 100000);
  report_peak(state, before);
}
BENCHMARK(BM_RandomSeeks)->Unit(benchmark::kMillisecond);

void BM_OrderedWalk(benchmark::State& state) {
  // Both cases step with kReadNext; the direction comes from the tag's own order.
  GSobjIndexTag& tag = *built_file().TagByName(state.range(0) == 0 ? "ASC" : "DESC");
  const double before = current_rss_mb();
  int64_t count = 0;
  for (auto _ : state) {
    // KeyRead gives a record number, and zero ends the walk. Any duplicate names still count one
    // by one, so a full pass visits kRecords entries.
    for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyRead(kReadNext)) ++count;
  }
  if (count != state.iterations() * kRecords) state.SkipWithError("walk incomplete");
  state.SetLabel(state.range(0) == 0 ? "ascending" : "descending");
  state.SetItemsProcessed(state.iterations() * kRecords);
  report_peak(state, before);
}
BENCHMARK(BM_OrderedWalk)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
