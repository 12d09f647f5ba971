// Evaluating the filter UPPER(NAME) = "SMITH" .AND. AMOUNT > 100 once per
// record over 1,000,000 records held as table records (a C 20 and an N 10 2
// field): the field variables decode the current record's bytes as the
// table's field access does, so the figure is records filtered per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gs_expression.h"
#include "platform/number_text.h"

namespace {

constexpr int kRecords = 1000000;
// Byte 0 comes before the first field and stays blank here. NAME fills bytes 1 to 20 and AMOUNT 21
// to 30, which gives the record length of 31.
constexpr size_t kNameOffset = 1, kNameLen = 20, kAmountOffset = 21, kAmountLen = 10;
constexpr size_t kRecLen = 31;

// The benchmark loop moves current from record to record, and both field variables read through
// it. It points into bytes, so bytes must not be resized while it is in use.
struct RecordSource {
  std::vector<char> bytes;
  const char* current = nullptr;
};

// Holds a reference to the source, not a copy, so each evaluation sees the record current at that
// moment; the source must outlive the variable.
class NameVar : public engine::TgsUserDefFieldVar {
 public:
  explicit NameVar(RecordSource& src) : TgsUserDefFieldVar("NAME", kNameLen, false), src_(src) {}
  int32_t FieldVarType() const override { return 17; }
  void FieldVarResult(platform::Variant& v, engine::TgsExpResultType& r) override {
    // All 20 bytes are passed on, trailing blanks included.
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
    // A blank field counts as 0, and so does text that is not a number.
    v = text.empty() ? 0.0 : platform::text_to_double(text).value_or(0.0);
    r = engine::rtFloat;
  }

 private:
  RecordSource& src_;
};

RecordSource make_records() {
  static const char* kNames[] = {"Smith", "smith", "Jones", "Miller", "Smithson", "Brown"};
  RecordSource src;
  // Filling with blanks first provides the padding, since the copies below write only the
  // characters of each value.
  src.bytes.assign(static_cast<size_t>(kRecords) * kRecLen, ' ');
  for (int i = 0; i < kRecords; ++i) {
    char* rec = &src.bytes[static_cast<size_t>(i) * kRecLen];
    const char* name = kNames[i % 6];
    std::memcpy(rec + kNameOffset, name, std::strlen(name));
    const std::string amount = platform::int_to_text((i * 37) % 250) + ".25";
    // Right-aligns the amount: for i = 7 the text is "9.25", which lands in bytes 27 to 30.
    std::memcpy(rec + kAmountOffset + kAmountLen - amount.size(), amount.data(), amount.size());
  }
  return src;
}

void BM_FilterOverRecords(benchmark::State& state) {
  // Static because the library may call this function several times while settling the iteration
  // count; the records are then built once.
  static RecordSource src = make_records();
  engine::TgsExpUserLink link;
  link.RegisterFieldVar(new NameVar(src));
  link.RegisterFieldVar(new AmountVar(src));
  engine::TgsExpHandler filter(&link, "UPPER(NAME) = \"SMITH\" .AND. AMOUNT > 100");
  int64_t matches = 0;
  for (auto _ : state) {
    // Reset on each pass, so the reported counter is the matches of one pass, whatever the number
    // of iterations.
    matches = 0;
    platform::Variant result;
    for (int i = 0; i < kRecords; ++i) {
      // Moving this pointer is all it takes to present the next record to the filter, which was
      // constructed once before the timed loop.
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

}  // namespace
