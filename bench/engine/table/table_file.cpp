// The table file's record path: reading every record of a 1,000,000-record
// table of 100-byte records in order, and appending 100,000 records, shared
// and exclusive; beside the physical limits on the same data (one read() of
// the whole file, one write() and one fsync of the appended bytes).
// TABULON_BENCH_RECORDS sets the table size (100000 for smoke runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/table/dbf_format.h"
#include "engine/base/gs_types.h"
#include "engine/table/gso_dbasedbf.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using bench_support::ScratchFolder;
using bench_support::table_records;
using bench_support::write_all;

constexpr int kRecordLength = 100;
constexpr int kAppends = 100000;

// Header and descriptors of a table of three fields, 100 bytes a record.
std::string table_prefix(int32_t records) {
  std::vector<GSR_DBFField> fields(3);
  fields[0].dbFieldName = "NAME";
  fields[0].dbFieldLgth = 60;
  fields[1].dbFieldName = "CITY";
  fields[1].dbFieldLgth = 29;
  fields[2].dbFieldName = "AMOUNT";
  fields[2].dbFieldType = 'N';
  fields[2].dbFieldLgth = 10;
  fields[2].dbFieldDec = 2;
  GSR_DBFHeader header;
  header.DBType = kVersionDBase3;
  header.RecordCount = records;
  header.Location = static_cast<uint16_t>(dbf_header::kSize + 3 * dbf_field::kSize + 1);
  header.RecordLen = kRecordLength;
  return gsEncodeTablePrefix(header, fields, "");
}

std::string record(int i) {
  std::string r(kRecordLength, ' ');
  const std::string name = "customer " + std::to_string(i);
  r.replace(1, name.size(), name);
  return r;
}

ScratchFolder& folder() {
  static ScratchFolder f("tabulon_bench_");
  return f;
}

// The big table, written once.
const std::string& big_table() {
  static const std::string path = [] {
    const std::string p = (folder().path / "big.dbf").string();
    const int n = table_records();
    std::string bytes = table_prefix(n);
    bytes.reserve(bytes.size() + static_cast<size_t>(n) * kRecordLength + 1);
    for (int i = 1; i <= n; ++i) bytes += record(i);
    bytes += static_cast<char>(kEofByte);
    write_all(p, bytes);
    return p;
  }();
  return path;
}

void BM_ReadWholeFileOnce(benchmark::State& state) {
  const std::string& path = big_table();
  const auto size = static_cast<size_t>(fs::file_size(path));
  std::vector<char> buffer(size);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd, buffer.data() + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.SetItemsProcessed(state.iterations() * table_records());
}
BENCHMARK(BM_ReadWholeFileOnce)->Unit(benchmark::kMillisecond);

void BM_ReadEveryRecord(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const std::string& path = big_table();
  int64_t records = 0;
  for (auto _ : state) {
    GSO_dBaseDBF table(path, "", false, shared);
    for (table.gsGetRec(recFirst); !table.File_EOF; table.gsGetRec(recNext)) {
      benchmark::DoNotOptimize(table.CurRecord[1]);
      ++records;
    }
    table.gsCloseDiskFile();
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(records * kRecordLength);
  state.SetLabel(shared ? "shared" : "exclusive");
}
BENCHMARK(BM_ReadEveryRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteAppendedBytesOnce(benchmark::State& state) {
  const std::string path = (folder().path / "raw.dbf").string();
  std::string bytes;
  for (int i = 1; i <= kAppends; ++i) bytes += record(i);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_WriteAppendedBytesOnce)->Unit(benchmark::kMillisecond);

// Each append writes the record and the header and flushes the file, as
// the table file does for every append.
void BM_Append(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  const std::string path = (folder().path / "append.dbf").string();
  for (auto _ : state) {
    state.PauseTiming();
    write_all(path, table_prefix(0) + static_cast<char>(kEofByte));
    state.ResumeTiming();
    GSO_dBaseDBF table(path, "", true, shared);
    for (int i = 1; i <= kAppends; ++i) {
      const std::string r = record(i);
      std::copy(r.begin(), r.end(), table.CurRecord);
      table.gsAppend();
    }
    table.gsCloseDiskFile();
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
  state.SetLabel(shared ? "shared" : "exclusive");
}
BENCHMARK(BM_Append)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
