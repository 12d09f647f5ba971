// Per-record costs at the bottom of the engine: deciphering a record and
// coding numeric fields, over 1M records.
#include "engine/table/dbf_field_coding.h"

#include <benchmark/benchmark.h>

#include <string>

#include "engine/table/gs_cipher.h"

namespace {

constexpr int kRecords = 1000000;

void BM_DecipherRecords(benchmark::State& state) {
  std::string record(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    // Source and destination are the same buffer, so each call works on the previous call's output
    // and no copying is timed.
    for (int i = 0; i < kRecords; ++i)
      engine::gsCryptBuffer("secret", record.data(), record.data(),
                            static_cast<int32_t>(record.size()), 0);
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(state.iterations() * kRecords * state.range(0));
}
BENCHMARK(BM_DecipherRecords)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EncodeDecodeNumbers(benchmark::State& state) {
  char field[12];
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      // Multiples of 0.25 are exact in binary and need just two decimals. The largest, 249999.75,
      // takes 9 characters and so fits the 12-byte field.
      engine::gsEncodeNumber(i * 0.25, 2, field, sizeof field, "AMOUNT");
      // The result is dereferenced unchecked, so every encoded field must decode to a value.
      // Adding it to sum keeps the decoding from being optimized away.
      sum += *engine::gsDecodeNumber(std::string_view(field, sizeof field), "AMOUNT");
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_EncodeDecodeNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
