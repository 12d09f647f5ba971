// Pack and sort of a 1,000,000-record FoxPro table with a memo on three
// records of four (every tenth record deleted), beside the physical floors
// on the same data: copying the table and memo file bytes (read and write
// each file whole) and sorting the keys alone in memory.
// TABULON_BENCH_RECORDS sets the table size (100000 for smoke runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/table/dbf_format.h"
#include "engine/base/gs_types.h"
#include "engine/handler/gso_dbhandler.h"

namespace {

namespace fs = std::filesystem;
using namespace engine;
using bench_support::table_records;
using bench_support::write_all;

// Sets the cost of packing and sorting against simpler work on equal data. Source generates a
// table and memo pair once, writes it to disk and keeps both byte images in memory. Packing
// changes its input, so BM_Pack has fresh() write a new pair for each iteration, whereas the sort
// reads the original pair and writes to a separate target. The two floor benchmarks use the same
// files and the same name_of() keys.
constexpr int kNameLength = 20;
constexpr int kRecordLength = 1 + kNameLength + 8 + 10;
constexpr int kBlock = 64;

// Dividing by two gives neighbours such as records 2 and 3 one name, here name427799. The unsigned
// multiplication is meant to wrap at 32 bits.
std::string name_of(int i) {
  // Scrambled so that the sort has work to do; every name twice.
  const unsigned k = static_cast<unsigned>(i / 2) * 2654435761u;
  // The remainder has at most seven digits, so a name takes at most 11 of the field's 20 bytes.
  return "name" + std::to_string(k % 1000003u);
}

// Stores the high byte first on any host, as FoxPro memo files expect: 520 becomes 0, 0, 2, 8. The
// string must already hold four bytes from that position.
void put_be32(std::string& s, size_t at, uint32_t v) {
  for (int b = 0; b < 4; ++b) s[at + static_cast<size_t>(b)] = static_cast<char>(v >> (24 - 8 * b));
}

// Loops because read may return less than was asked for. The result has the file's size in any
// case; after a failed open or an early end, the unread rest stays zero bytes.
std::string read_all(const std::string& path) {
  std::string out(fs::file_size(path), '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  size_t done = 0;
  while (fd >= 0 && done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  return out;
}

struct Source {
  // Declared first because the table and memo paths are initialised from it.
  fs::path dir = fs::temp_directory_path() / ("tabulon_maint_" + std::to_string(getpid()));
  std::string table = (dir / "SOURCE.DBF").string();
  std::string memo = (dir / "SOURCE.FPT").string();
  std::string table_bytes, memo_bytes;

  Source() {
    fs::create_directories(dir);
    const int n = table_records();
    std::vector<GSR_DBFField> fields(3);
    fields[0].dbFieldName = "NAME";
    fields[0].dbFieldLgth = kNameLength;
    fields[1].dbFieldName = "ID";
    fields[1].dbFieldType = 'N';
    fields[1].dbFieldLgth = 8;
    fields[2].dbFieldName = "NOTE";
    fields[2].dbFieldType = 'M';
    fields[2].dbFieldLgth = 10;
    GSR_DBFHeader header;
    header.DBType = kVersionFox2Memo;
    header.RecordCount = n;
    header.Location = static_cast<uint16_t>(dbf_header::kSize + 3 * dbf_field::kSize + 1);
    header.RecordLen = kRecordLength;
    header.DBTableFlag = kFlagMemo;
    table_bytes = gsEncodeTablePrefix(header, fields, "");
    memo_bytes.assign(512, '\0');
    // The header takes 512 bytes, so the first note goes into block 8.
    uint32_t next_block = 512 / kBlock;
    table_bytes.reserve(table_bytes.size() + static_cast<size_t>(n) * kRecordLength + 1);
    for (int i = 1; i <= n; ++i) {
      std::string r(kRecordLength, ' ');
      // An asterisk in the flag byte marks the record as deleted.
      if (i % 10 == 0) r[0] = '*';
      const std::string name = name_of(i);
      r.replace(1, name.size(), name);
      const std::string id = std::to_string(i);
      r.replace(static_cast<size_t>(1 + kNameLength + 8) - id.size(), id.size(), id);
      // Each fourth record keeps a blank NOTE field, which means it has no memo.
      if (i % 4 != 0) {
        const std::string text = "note of record " + std::to_string(i) + " with a little text";
        const std::string blk = std::to_string(next_block);
        // NOTE is the last field, so right-aligning the block number means ending it at the end of
        // the record.
        r.replace(static_cast<size_t>(kRecordLength) - blk.size(), blk.size(), blk);
        std::string block(8, '\0');
        // A note opens with eight bytes: type 1 for text, then the text length without those eight
        // bytes.
        put_be32(block, 0, 1);
        put_be32(block, 4, static_cast<uint32_t>(text.size()));
        block += text;
        // Rounds up to whole blocks. The note of record 1 has 35 characters, so 43 bytes with its
        // header, and (43 + 63) / 64 gives one block, padded to 64 bytes.
        const size_t blocks = (block.size() + kBlock - 1) / kBlock;
        block.resize(blocks * kBlock, '\0');
        memo_bytes += block;
        next_block += static_cast<uint32_t>(blocks);
      }
      table_bytes += r;
    }
    table_bytes += static_cast<char>(kEofByte);
    // The next free block is known only after the last note is placed, so the header is filled in
    // here.
    put_be32(memo_bytes, 0, next_block);
    memo_bytes[6] = 0;
    memo_bytes[7] = kBlock;
    write_all(table, table_bytes);
    write_all(memo, memo_bytes);
  }
  ~Source() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A fresh copy of the pair to work on.
  std::string fresh(const std::string& base) const {
    const std::string t = (dir / (base + ".DBF")).string();
    write_all(t, table_bytes);
    write_all((dir / (base + ".FPT")).string(), memo_bytes);
    return t;
  }
};

Source& source() {
  static Source s;
  return s;
}

void BM_Pack(benchmark::State& state) {
  Source& s = source();
  int32_t kept = 0;
  for (auto _ : state) {
    // Writing the copy is kept off the clock; opening, packing and closing are timed. Without a
    // new copy, later iterations would find no deleted records left to remove.
    state.PauseTiming();
    const std::string t = s.fresh("PACKED");
    state.ResumeTiming();
    GSO_dBHandler h(t, "", true, false);
    h.gsPack();
    // With 1,000,000 records, 100,000 are flagged as deleted, so 900,000 should remain.
    kept = h.NumRecs;
    h.gsCloseDiskFile();
  }
  state.counters["records"] = table_records();
  state.counters["kept"] = kept;
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortByName(benchmark::State& state) {
  Source& s = source();
  GSO_dBHandler h(s.table, "", true, false);
  // Leaves deleted records out of the sort, in line with the keys chosen in
  // BM_FloorSortKeysInMemory.
  h.UseDeletedRec = false;
  const std::string target = (s.dir / "SORTED.DBF").string();
  for (auto _ : state) h.gsSortFile(target, "", "NAME", GSsetSortStatus::SortUp);
  h.gsCloseDiskFile();
  state.counters["records"] = table_records();
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor of pack: the bytes of both files read and written once.
void BM_FloorCopyBothFiles(benchmark::State& state) {
  Source& s = source();
  for (auto _ : state) {
    write_all((s.dir / "FLOOR.DBF").string(), read_all(s.table));
    write_all((s.dir / "FLOOR.FPT").string(), read_all(s.memo));
  }
}
BENCHMARK(BM_FloorCopyBothFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// Floor of the sort's ordering: the 20-byte keys with their record numbers
// sorted in memory.
void BM_FloorSortKeysInMemory(benchmark::State& state) {
  std::vector<std::pair<std::string, int>> keys;
  for (int i = 1; i <= table_records(); ++i)
    if (i % 10 != 0) keys.emplace_back(name_of(i), i);
  for (auto _ : state) {
    // Sorting a copy keeps keys in scrambled order for the next iteration. The copying is part of
    // the measured time.
    auto copy = keys;
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_FloorSortKeysInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
