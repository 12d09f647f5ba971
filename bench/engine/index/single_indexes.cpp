// MDX, NDX and NTX tags over 1,000,000 records, next to compound-index tags
// on the same rows: bulk builds (random 10-byte text, numbers with
// negatives), 100,000 random seeks of present keys, and an ordered walk.
// Files go to a temporary folder removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"

using namespace engine;

namespace {

// Record numbers run from 1 to this value, and the ordered walk must count exactly this many
// entries on each pass.
constexpr int32_t kRecords = 1000000;
constexpr int kSeeks = 100000;

// Stands in for a table: an index asks for keys by expression text and gets them from two
// in-memory vectors, so no table file is read while keys are gathered. Record numbers start at 1
// and vector positions at 0; evaluate() bridges the two using the position last set by
// load_record().
class Rows : public GSindexTableLink {
 public:
  Rows() {
    // The fixed seed gives every run and every format the same rows, which keeps their timings
    // comparable.
    std::mt19937 rng(1);
    names.resize(kRecords);
    amounts.resize(kRecords);
    for (int32_t i = 0; i < kRecords; ++i) {
      names[static_cast<size_t>(i)].resize(10);
      for (char& c : names[static_cast<size_t>(i)]) c = static_cast<char>('A' + rng() % 26);
      // The draw is unsigned, so it is cast to a signed type before the subtraction; otherwise
      // small draws would wrap instead of going negative. A draw of 250 becomes -999750 and then
      // -9997.50; the whole range is -10000.00 to 10000.00.
      amounts[static_cast<size_t>(i)] =
          static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 100;
    }
    // The process id keeps two simultaneous runs from sharing a folder and deleting each other's
    // files.
    folder = (std::filesystem::temp_directory_path() /
              ("tabulon-bench-indexes-" + std::to_string(getpid())))
                 .string();
    std::filesystem::create_directories(folder);
  }
  ~Rows() override {
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // inside a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string table_file_name() const override { return folder + "/bench.dbf"; }
  int32_t record_count() override { return kRecords; }
  bool table_read_only() const override { return false; }
  void load_record(int32_t n) override { current = n; }
  int32_t current_record() override { return current; }
  bool expression_valid(const std::string& e) override { return e == "NAME" || e == "AMOUNT"; }
  bool evaluate(const std::string& e, bool, TgsVariant& out) override {
    // Before any load_record() call current is 0, and the clamp turns that into record 1, position
    // 0. Numbers past the end give the last row, so the subscript stays in range.
    const auto i = static_cast<size_t>(std::clamp(current, 1, kRecords) - 1);
    if (e == "NAME")
      out.PutString(names[i]);
    else
      out.PutFloat(amounts[i]);
    return true;
  }
  bool has_old_image() override { return false; }
  bool record_modified() override { return false; }

  std::vector<std::string> names;
  std::vector<double> amounts;
  int32_t current = 0;
  std::string folder;
};

Rows& rows() {
  static Rows r;
  return r;
}

const char* const kFormats[] = {"cdx", "mdx", "ndx", "ntx"};
const char* const kExpressions[] = {"NAME", "AMOUNT"};

// The format number picks both the file extension and the class, so kFormats and these cases must
// stay in the same order. The caller's name keeps timed builds ("build") apart from the files kept
// for seeks ("seek").
std::unique_ptr<GSobjIndexFile> create(int format, const std::string& name) {
  Rows& r = rows();
  const std::string path = r.folder + "/" + name + "." + kFormats[format];
  switch (format) {
    case 0:
      return std::make_unique<GSobjCDXFile>(&r, path, true, false, true, true);
    case 1:
      return std::make_unique<GSobjMDXFile>(&r, path, true, false, true, true);
    case 2:
      return std::make_unique<GSobjNDXFile>(&r, path, true, false, true, true);
    default:
      return std::make_unique<GSobjNTXFile>(&r, path, true, false, true, true);
  }
}

void BM_BulkBuild(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const char* expr = kExpressions[state.range(1)];
  for (auto _ : state) {
    // The file object is created and destroyed within the iteration, so both costs are part of the
    // measured build.
    auto file = create(format, "build");
    if (!file->AddTag("T", expr, "", true, false)) state.SkipWithError("build failed");
  }
  state.SetLabel(std::string(kFormats[format]) + " " + expr);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
// Four formats times two expressions make eight runs, each building its index once.
BENCHMARK(BM_BulkBuild)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Builds the NAME tag of a format on first request and keeps its file open, so seeks and walks
// share one index. Callers fetch it before their timed loop, which keeps the build out of their
// figures.
GSobjIndexTag& built_tag(int format) {
  static std::unique_ptr<GSobjIndexFile> files[4];
  if (!files[format]) {
    files[format] = create(format, "seek");
    files[format]->AddTag("T", "NAME", "", true, false);
  }
  return *files[format]->TagByNumber(0);
}

void BM_RandomSeeks(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  GSobjIndexTag& tag = built_tag(format);
  std::mt19937 rng(2);
  std::vector<TgsVariant> keys(kSeeks);
  // Keys are copied from existing rows, so each one must be found; the same row may be drawn
  // twice.
  for (TgsVariant& k : keys) k.PutString(rows().names[rng() % kRecords]);
  int64_t found = 0;
  for (auto _ : state) {
    for (const TgsVariant& k : keys) found += tag.KeyFind(k) != 0;
  }
  // found adds up over all iterations: three passes must give 300,000 hits.
  if (found != state.iterations() * kSeeks) state.SkipWithError("a key was not found");
  state.SetLabel(kFormats[format]);
  state.SetItemsProcessed(state.iterations() * kSeeks);
}
BENCHMARK(BM_RandomSeeks)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_OrderedWalk(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  GSobjIndexTag& tag = built_tag(format);
  int64_t count = 0;
  for (auto _ : state) {
    // KeyRead returns 0 once no entry is left, which ends the pass.
    for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyRead(kReadNext)) ++count;
  }
  if (count != state.iterations() * kRecords) state.SkipWithError("walk incomplete");
  state.SetLabel(kFormats[format]);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_OrderedWalk)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
