// The table dataset's keyed access on a 1,000,000-record table whose key
// values are stored out of order, through a compound-index tag: 100,000
// FindKey calls on random keys (beside the handler's own gsFind of the same
// keys), and SetRange over 1% of the keys followed by a walk through them.
// TABULON_BENCH_RECORDS sets the table size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/table/dbf_format.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using bench_support::ScratchFolder;
using bench_support::table_records;
using bench_support::write_all;

// Times key lookups and a range walk against one table and index that are built once and shared.
// Each benchmark calls table() before its loop, so the function-local static writes big.dbf and
// its CODE tag outside the timed part. The dataset benchmarks then open the pair through
// open_indexed(), while the handler benchmark opens it directly. Both find benchmarks search the
// same list from random_codes(), which makes their times comparable. Stored and searched keys both
// come from code_of(), so their text matches exactly.
constexpr int kFinds = 100000;
constexpr int kCodeWidth = 10;
// One deletion flag byte, ten for CODE and ten for QTY make 21; this must agree with the field
// lengths set in table_bytes().
constexpr int kRecordLength = 1 + kCodeWidth + 10;

// Zero padding makes text order equal numeric order, which the range bounds depend on: 42 becomes
// 0000000042. The number must be non-negative and have at most ten digits, because the pad width
// is an unsigned subtraction.
std::string code_of(int64_t n) {
  std::string digits = std::to_string(n);
  return std::string(kCodeWidth - digits.size(), '0') + digits;
}

std::string table_bytes(int32_t records) {
  std::vector<GSR_DBFField> fields(2);
  fields[0].dbFieldName = "CODE";
  fields[0].dbFieldType = 'C';
  fields[0].dbFieldLgth = kCodeWidth;
  fields[1].dbFieldName = "QTY";
  fields[1].dbFieldType = 'N';
  fields[1].dbFieldLgth = 10;
  GSR_DBFHeader header;
  header.DBType = kVersionDBase3;
  header.RecordCount = records;
  header.Location = static_cast<uint16_t>(dbf_header::kSize + fields.size() * dbf_field::kSize + 1);
  header.RecordLen = kRecordLength;
  std::string out = gsEncodeTablePrefix(header, fields, "");
  out.reserve(out.size() + static_cast<size_t>(records) * kRecordLength + 1);
  // Keys stay distinct as long as the record count is not a multiple of the prime 7919. With
  // 1,000,000 records, i = 127 gives 1,005,713 and so key 5713. The product needs 64 bits, since
  // it reaches about 7.9 billion.
  for (int32_t i = 0; i < records; ++i) {
    // A permutation of 0..records-1: the keys are stored out of order.
    const int64_t key = (int64_t{i} * 7919) % records;
    std::string r(kRecordLength, ' ');
    r.replace(1, kCodeWidth, code_of(key));
    const std::string qty = std::to_string(i % 1000);
    // Right-aligns the number in its field: a one-digit quantity lands at offset 20, the last byte
    // of the record.
    r.replace(1 + kCodeWidth + 10 - qty.size(), qty.size(), qty);
    out += r;
  }
  out += static_cast<char>(kEofByte);
  return out;
}

struct Table {
  ScratchFolder scratch{"tabulon_findbench_"};
  // Refers to a member of the same object, so scratch has to be declared first.
  const fs::path& folder = scratch.path;
  Table() {
    write_all((folder / "big.dbf").string(), table_bytes(table_records()));
    DBFObject t((folder / "big.dbf").string(), "", true, false, nullptr);
    t.gsIndexTo((folder / "big.cdx").string(), "CODE", "CODE", "", GSsetIndexUnique::Duplicates,
                GSsetSortStatus::Ascending);
    t.gsCloseDiskFile();
  }
};

Table& table() {
  static Table t;
  return t;
}

std::vector<std::string> random_codes() {
  // The fixed seed repeats the same keys in every run. The distribution includes both ends, hence
  // the upper bound of records - 1; a key may be drawn twice.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> pick(0, table_records() - 1);
  std::vector<std::string> codes;
  for (int i = 0; i < kFinds; ++i) codes.push_back(code_of(pick(random)));
  return codes;
}

void open_indexed(TCorvaneDataSet& ds) {
  ds.SetDatabaseName(table().folder.string());
  ds.SetTableName("big");
  platform::TStringList files;
  files.Add("big.cdx");
  ds.SetIndexFiles(files);
  ds.SetIndexName("CODE");
  ds.Open();
}

void BM_DatasetFindKey(benchmark::State& state) {
  table();  // made before the clock runs
  const std::vector<std::string> codes = random_codes();
  TCorvaneDataSet ds;
  open_indexed(ds);
  int64_t found = 0, finds = 0;
  for (auto _ : state) {
    for (const std::string& code : codes) found += ds.FindKey(platform::Variant(code));
    finds += kFinds;
  }
  // A hit adds one to found, so a single miss leaves the two totals unequal.
  if (found != finds) state.SkipWithError("a key was not found");
  ds.Close();
  state.SetItemsProcessed(finds);
}
BENCHMARK(BM_DatasetFindKey)->Unit(benchmark::kMillisecond);

void BM_HandlerFind(benchmark::State& state) {
  table();
  const std::vector<std::string> codes = random_codes();
  DBFObject t((table().folder / "big.dbf").string(), "", true, true, nullptr);
  t.gsIndex((table().folder / "big.cdx").string(), "CODE");
  int64_t found = 0, finds = 0;
  for (auto _ : state) {
    for (const std::string& code : codes) found += t.gsFind(code);
    finds += kFinds;
  }
  if (found != finds) state.SkipWithError("a key was not found");
  t.gsCloseDiskFile();
  state.SetItemsProcessed(finds);
}
BENCHMARK(BM_HandlerFind)->Unit(benchmark::kMillisecond);

void BM_DatasetSetRangeWalk(benchmark::State& state) {
  table();
  TCorvaneDataSet ds;
  open_indexed(ds);
  // For 1,000,000 records this is 10,000 keys, from 0000500000 to 0000509999 inclusive. The table
  // needs at least 100 records, because span is a divisor below.
  const int span = table_records() / 100;
  const int first = table_records() / 2;
  int64_t walked = 0;
  for (auto _ : state) {
    // No First() call follows, so the walk relies on SetRange to put the dataset on the first
    // record of the range, even after the previous pass ended at Eof.
    ds.SetRange(code_of(first), code_of(first + span - 1));
    int64_t total = 0;
    for (; !ds.Eof(); ds.Next()) {
      total += ds.Fields()[1].AsInteger();
      ++walked;
    }
    benchmark::DoNotOptimize(total);
  }
  if (walked % span != 0) state.SkipWithError("the range walk missed records");
  ds.Close();
  state.SetItemsProcessed(walked);
}
BENCHMARK(BM_DatasetSetRangeWalk)->Unit(benchmark::kMillisecond);

}  // namespace
