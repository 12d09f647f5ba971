// The table handler's navigation: skipping through every record of a
// 1,000,000-record table in physical order and in tag order, with and
// without a filter; the record cache's effect on a shared table (where the
// table file reads each record on its own without it); and, as the
// yardstick, a plain sequential read of the same file that touches every
// record. TABULON_BENCH_RECORDS sets the table size (100000 for smoke runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/table/dbf_format.h"
#include "engine/handler/gso_dbhandler.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using bench_support::table_records;

constexpr int kRecordLength = 20;  // flag, NAME C10, AMOUNT N8.2, ACTIVE L1

struct Table {
  fs::path folder = fs::temp_directory_path() / ("tabulon_handler_" + std::to_string(getpid()));
  std::string file = (folder / "t.dbf").string();
  int records = table_records();

  Table() {
    fs::create_directories(folder);
    std::vector<GSR_DBFField> fields(3);
    fields[0].dbFieldName = "NAME";
    fields[0].dbFieldLgth = 10;
    fields[1].dbFieldName = "AMOUNT";
    fields[1].dbFieldType = 'N';
    fields[1].dbFieldLgth = 8;
    fields[1].dbFieldDec = 2;
    fields[2].dbFieldName = "ACTIVE";
    fields[2].dbFieldType = 'L';
    fields[2].dbFieldLgth = 1;
    GSR_DBFHeader header;
    header.DBType = kVersionDBase3;
    header.RecordCount = records;
    header.Location = static_cast<uint16_t>(dbf_header::kSize + 3 * dbf_field::kSize + 1);
    header.RecordLen = kRecordLength;
    std::string bytes = gsEncodeTablePrefix(header, fields, "");
    bytes.reserve(bytes.size() + static_cast<size_t>(records) * kRecordLength + 1);
    for (int i = 0; i < records; ++i) {
      std::string r(kRecordLength, ' ');
      // Names in an order unlike the record order; amounts 0..999.
      r[1] = 'N';
      const std::string number = std::to_string((static_cast<int64_t>(i) * 7919) % records);
      r.replace(2, number.size(), number);
      std::string amount = std::to_string(i % 1000);
      amount.append(".00");
      r.replace(19 - amount.size(), amount.size(), amount);
      r[19] = 'T';
      bytes += r;
    }
    bytes += static_cast<char>(kEofByte);
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    ::close(fd);
    GSO_dBHandler t(file, "", true, false);
    t.gsIndexTo("t.cdx", "NAME", "NAME", "", GSsetIndexUnique::Duplicates,
                GSsetSortStatus::Ascending);
  }
  ~Table() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Table& table() {
  static Table t;
  return t;
}

// Options: shared, cache, tag, filter.
void skip_all(benchmark::State& state, bool shared, bool cache, bool tag, bool filter) {
  Table& data = table();
  GSO_dBHandler t(data.file, "", false, shared);
  if (tag) t.gsIndex("t.cdx", "NAME");
  if (filter) {
    t.gsSetFilterExpr("AMOUNT < 500", false, false, false);
    t.gsSetFilterActive(true);
  }
  if (!tag) t.gsSetDBFCache(cache);
  int64_t visited = 0;
  for (auto _ : state) {
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsSkip(1)) ++visited;
    benchmark::DoNotOptimize(t.CurRecord[1]);
  }
  state.SetItemsProcessed(visited);
  state.counters["records"] =
      static_cast<double>(visited) / static_cast<double>(state.iterations());
}

void BM_PhysicalCacheShared(benchmark::State& s) { skip_all(s, true, true, false, false); }
void BM_PhysicalNoCacheShared(benchmark::State& s) { skip_all(s, true, false, false, false); }
void BM_PhysicalExclusive(benchmark::State& s) { skip_all(s, false, false, false, false); }
void BM_PhysicalFilter(benchmark::State& s) { skip_all(s, true, true, false, true); }
void BM_TagOrder(benchmark::State& s) { skip_all(s, false, false, true, false); }
void BM_TagOrderFilter(benchmark::State& s) { skip_all(s, false, false, true, true); }

// The yardstick: the file read front to back in 32 KB blocks, each record
// copied out once.
void BM_PlainSequentialRead(benchmark::State& state) {
  Table& data = table();
  std::vector<char> block(32768 - 32768 % kRecordLength);
  char record[kRecordLength];
  int64_t visited = 0;
  for (auto _ : state) {
    const int fd = ::open(data.file.c_str(), O_RDONLY);
    const off_t start = dbf_header::kSize + 3 * dbf_field::kSize + 1;
    off_t at = start;
    const off_t end = start + static_cast<off_t>(data.records) * kRecordLength;
    while (at < end) {
      const ssize_t got = ::pread(fd, block.data(), block.size(), at);
      if (got <= 0) break;
      for (ssize_t i = 0; i + kRecordLength <= got && at + i < end; i += kRecordLength) {
        std::memcpy(record, block.data() + i, kRecordLength);
        benchmark::DoNotOptimize(record[1]);
        ++visited;
      }
      at += got;
    }
    ::close(fd);
  }
  state.SetItemsProcessed(visited);
}

BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicalCacheShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicalNoCacheShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicalExclusive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicalFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagOrderFilter)->Unit(benchmark::kMillisecond);

}  // namespace
