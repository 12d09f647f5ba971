// The table dataset's reading path: a 1,000,000-record table opened as a
// dataset and every field of every record read with First/Next in the
// fields' native form, beside the table handler's own loop over the same
// records (a skip, then every field through its typed getter). Both run on a
// table opened shared (each record read from the file) and exclusive
// (read-ahead). TABULON_BENCH_RECORDS sets the table size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/dataset_support.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/table/dbf_format.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using bench_support::ScratchFolder;
using bench_support::table_records;
using bench_support::write_all;

struct FieldShape {
  const char* name;
  char type;
  uint8_t length;
  uint8_t decimals;
};
constexpr FieldShape kFields[] = {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 0}, {"PRICE", 'N', 12, 2},
                            {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0}};
constexpr int kRecordLength = 1 + 20 + 10 + 12 + 8 + 1;

std::string table_bytes(int32_t records) {
  std::vector<GSR_DBFField> fields;
  for (const FieldShape& s : kFields) {
    GSR_DBFField f;
    f.dbFieldName = s.name;
    f.dbFieldType = s.type;
    f.dbFieldLgth = s.length;
    f.dbFieldDec = s.decimals;
    fields.push_back(f);
  }
  GSR_DBFHeader header;
  header.DBType = kVersionDBase3;
  header.RecordCount = records;
  header.Location = static_cast<uint16_t>(dbf_header::kSize + fields.size() * dbf_field::kSize + 1);
  header.RecordLen = kRecordLength;
  std::string out = gsEncodeTablePrefix(header, fields, "");
  out.reserve(out.size() + static_cast<size_t>(records) * kRecordLength + 1);
  for (int32_t i = 0; i < records; ++i) {
    std::string r(kRecordLength, ' ');
    const std::string name = "customer " + std::to_string(i);
    r.replace(1, name.size(), name);
    const std::string qty = std::to_string(i);
    r.replace(21 + 10 - qty.size(), qty.size(), qty);
    const std::string price = std::to_string(i % 1000) + ".25";
    r.replace(31 + 12 - price.size(), price.size(), price);
    r.replace(43, 8, "20240131");
    r[51] = i % 2 ? 'T' : 'F';
    out += r;
  }
  out += static_cast<char>(kEofByte);
  return out;
}

struct Table {
  ScratchFolder scratch{"tabulon_dsbench_"};
  const fs::path& folder = scratch.path;
  Table() { write_all((folder / "big.dbf").string(), table_bytes(table_records())); }
};

Table& table() {
  static Table t;
  return t;
}

void BM_DatasetFirstNext(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  table();  // made before the clock runs
  int64_t records = 0;
  for (auto _ : state) {
    TCorvaneDataSet ds;
    ds.SetDatabaseName(table().folder.string());
    ds.SetTableName("big");
    ds.SetExclusive(exclusive);
    ds.Open();
    records += bench_support::read_every_field(ds);
    ds.Close();
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_DatasetFirstNext)->Arg(0)->Arg(1)->ArgName("exclusive")->Unit(benchmark::kMillisecond);

void BM_HandlerSkipLoop(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  table();  // made before the clock runs
  int64_t records = 0;
  for (auto _ : state) {
    DBFObject t((table().folder / "big.dbf").string(), "", true, !exclusive, nullptr);
    t.UseDeletedRec = false;
    double sum = 0;
    size_t text = 0;
    for (t.gsGetRec(recFirst); !t.File_EOF; t.gsSkip(1)) {
      text += t.gsStringGetN(1).size();
      sum += t.gsNumberGetN(2) + t.gsNumberGetN(3);
      sum += t.gsDateGetN(4);
      sum += t.gsLogicGetN(5);
      ++records;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
    t.gsCloseDiskFile();
  }
  state.SetItemsProcessed(records);
}
BENCHMARK(BM_HandlerSkipLoop)->Arg(0)->Arg(1)->ArgName("exclusive")->Unit(benchmark::kMillisecond);

}  // namespace
