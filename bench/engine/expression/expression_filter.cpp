// Evaluating the filter UPPER(NAME) = "SMITH" .AND. AMOUNT > 100 once per
// record over 1,000,000 records (a C 20 and an N 10 2 field), in records per
// second:
//  - BM_FilterOverRecords: the expression alone, over records in memory,
//    with field variables that decode the record bytes;
//  - BM_FilterOverTable: a table file created by the engine, each record read
//    with gsGetRec and the fields read through the table's own variables.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/expression/gs_expression.h"
#include "engine/table/gso_dbasefld.h"
#include "engine/table/gso_dbfbuild.h"
#include "engine/base/le_coding.h"
#include "platform/file.h"
#include "platform/number_text.h"

namespace {

// Measures one filter expression over the same record bytes held in two places. In memory, a loop
// moves RecordSource::current along a flat buffer, and NameVar and AmountVar decode whatever
// record it points to when the expression asks for them. For the table, TableFile writes that same
// buffer behind an engine-made header, and the table's own variables supply the fields after
// gsGetRec. Both benchmarks report the matches of a single pass, so the two counts can be
// compared.
constexpr int kRecords = 1000000;
// Byte 0 is the deletion flag, NAME fills bytes 1 to 20 and AMOUNT bytes 21 to 30, which gives 31
// in all. The layout has to equal that of the created table, because the buffer is copied into the
// file unchanged.
constexpr size_t kNameOffset = 1, kNameLen = 20, kAmountOffset = 21, kAmountLen = 10;
constexpr size_t kRecLen = 31;

struct RecordSource {
  std::vector<char> bytes;
  // Null until a benchmark loop sets it, so no variable may be evaluated before that.
  const char* current = nullptr;
};

// Keeps a reference to the source, not a copy, so moving current is enough to change the next
// result. The source must outlive the variable.
class NameVar : public engine::TgsUserDefFieldVar {
 public:
  explicit NameVar(RecordSource& src) : TgsUserDefFieldVar("NAME", kNameLen, false), src_(src) {}
  int32_t FieldVarType() const override { return 17; }
  void FieldVarResult(platform::Variant& v, engine::TgsExpResultType& r) override {
    // Passes on the full 20 bytes with trailing blanks, as a fixed-width field holds them.
    v = std::string(src_.current + kNameOffset, kNameLen);
    r = engine::rtText;
  }

 private:
  RecordSource& src_;
};

class AmountVar : public engine::TgsUserDefFieldVar {
 public:
  explicit AmountVar(RecordSource& src)
      : TgsUserDefFieldVar("AMOUNT", kAmountLen, false), src_(src) {}
  int32_t FieldVarType() const override { return 17; }
  void FieldVarResult(platform::Variant& v, engine::TgsExpResultType& r) override {
    const std::string_view text =
        platform::trim_blanks(std::string_view(src_.current + kAmountOffset, kAmountLen));
    // Blank or unreadable text counts as zero; a stored "     37.25" gives 37.25 after trimming.
    v = text.empty() ? 0.0 : platform::text_to_double(text).value_or(0.0);
    r = engine::rtFloat;
  }

 private:
  RecordSource& src_;
};

RecordSource make_records() {
  static const char* kNames[] = {"Smith", "smith", "Jones", "Miller", "Smithson", "Brown"};
  RecordSource src;
  // Filling with blanks pads both fields in advance and leaves the flag byte of each record at
  // "not deleted".
  src.bytes.assign(static_cast<size_t>(kRecords) * kRecLen, ' ');
  for (int i = 0; i < kRecords; ++i) {
    char* rec = &src.bytes[static_cast<size_t>(i) * kRecLen];
    const char* name = kNames[i % 6];
    std::memcpy(rec + kNameOffset, name, std::strlen(name));
    // Amounts run from 0.25 to 249.25, so they fall on both sides of the filter's limit of 100.
    // Record index 3, for example, gets 111 % 250 and so 111.25, written right-aligned at bytes 25
    // to 30.
    const std::string amount = platform::int_to_text((i * 37) % 250) + ".25";
    std::memcpy(rec + kAmountOffset + kAmountLen - amount.size(), amount.data(), amount.size());
  }
  return src;
}

void BM_FilterOverRecords(benchmark::State& state) {
  // Static, because the benchmark library may call this function several times while it settles on
  // an iteration count, and the records need building just once.
  static RecordSource src = make_records();
  engine::TgsExpUserLink link;
  link.RegisterFieldVar(new NameVar(src));
  link.RegisterFieldVar(new AmountVar(src));
  engine::TgsExpHandler filter(&link, "UPPER(NAME) = \"SMITH\" .AND. AMOUNT > 100");
  int64_t matches = 0;
  for (auto _ : state) {
    // Reset for each pass, so the counter shows the matches of one pass and not a sum over
    // iterations.
    matches = 0;
    platform::Variant result;
    for (int i = 0; i < kRecords; ++i) {
      src.current = &src.bytes[static_cast<size_t>(i) * kRecLen];
      filter.ExpressionResult(result);
      matches += result.AsBoolean() ? 1 : 0;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FilterOverRecords)->Unit(benchmark::kMillisecond);

// The records of make_records() as a table file in the temporary folder,
// removed at exit.
struct TableFile {
  std::string path;
  TableFile() {
    // The process id in the folder name keeps runs at the same time from sharing a file.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tabulon_bench_" + platform::int_to_text(static_cast<int64_t>(::getpid())));
    std::filesystem::create_directories(dir);
    path = (dir / "people.dbf").string();
    std::filesystem::remove(path);
    engine::CreateDBFFromList(path, "", engine::gsDBFTypes::DBaseIII,
                              {"NAME;C;20;0", "AMOUNT;N;10;2"});
    const RecordSource src = make_records();
    platform::File file;
    if (!file.open(path, platform::FileAccess::ReadWrite, platform::FileShare::Exclusive)) return;
    // Twelve bytes reach past the record count at offset 4 and the 16-bit offset of the first
    // record at 8, the two header values used here.
    unsigned char header[12];
    file.read_at(header, sizeof header, 0);
    const uint16_t location = engine::coding::get_u16(header + 8);
    file.write_at(src.bytes.data(), src.bytes.size(), location);
    const char eof = 0x1A;
    file.write_at(&eof, 1, location + src.bytes.size());
    // The engine created the table without these records, so the count is patched by hand, after
    // the data and the end mark are in place.
    engine::coding::put_i32(header + 4, kRecords);
    file.write_at(header, sizeof header, 0);
  }
  ~TableFile() {
    // Taking an error code stops a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
  }
};

void BM_FilterOverTable(benchmark::State& state) {
  static TableFile file;
  engine::GSO_dBaseFld table(file.path, "", false, false);
  // The table's own link resolves NAME and AMOUNT to its current record. The filter borrows that
  // link, and being declared after the table it is destroyed first.
  engine::TgsExpHandler filter(table.DBFExpLink.get(),
                               "UPPER(NAME) = \"SMITH\" .AND. AMOUNT > 100");
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    platform::Variant result;
    // Record numbers start at 1, so the last one equals NumRecs.
    for (int32_t r = 1; r <= table.NumRecs; ++r) {
      table.gsGetRec(r);
      filter.ExpressionResult(result);
      matches += result.AsBoolean() ? 1 : 0;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * table.NumRecs);
  table.gsCloseDiskFile();
}
BENCHMARK(BM_FilterOverTable)->Unit(benchmark::kMillisecond);

}  // namespace
