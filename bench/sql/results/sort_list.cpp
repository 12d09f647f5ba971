// Sorting a million rows through the executor's sort lists, in memory and in
// the mapped temporary file, by one text key of 40 characters and by (text,
// number, date), against std::sort of the same keys held in plain vectors.
// Only the sort is timed; the rows are filled again, untimed, before each run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sql/results/qdsortlist.h"

namespace {

// Every benchmark draws on one generated set of rows, so the sort lists and std::sort get the same
// keys in the same starting order. filled_list copies that set into a new memory or file list,
// which BM_SortList then sorts. BM_SortListFill times the copying itself, so the costs of filling
// and sorting can be told apart. The two std::sort benchmarks give the baseline for one key and
// for three.
constexpr int kRows = 1000000;
constexpr std::int64_t kMapFileSize = 2000000;  // the query's default first mapping

struct Row {
  std::string text;  // C(40)
  double number;
  double date;  // days since 1899-12-30
};

const std::vector<Row>& rows() {
  static const std::vector<Row> data = [] {
    // The fixed seed repeats the same rows from run to run with the same standard library, so
    // timings can be compared.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> letter('A', 'Z');
    // Few distinct prefixes, so that many comparisons run deep into the text
    // and the later keys decide among equal texts.
    std::uniform_int_distribution<int> prefix(0, 999);
    std::uniform_int_distribution<int> amount(0, 99);
    std::uniform_int_distribution<int> day(40000, 40100);
    std::vector<Row> out(kRows);
    for (Row& row : out) {
      // This start is 10 to 12 characters long and the loop below pads it: prefix 7 gives
      // "CUSTOMER 7", 10 characters, and 30 more follow.
      row.text = "CUSTOMER " + std::to_string(prefix(random));
      while (row.text.size() < 40) row.text += static_cast<char>(letter(random) % 2 ? ' ' : 'X');
      // Index 39 is valid because the padding has just brought the text to exactly 40 characters.
      if (random() % 2) row.text[39] = static_cast<char>(letter(random));
      // Quarters are exact in a double: 37 becomes 9.25, and the range is 0 to 24.75.
      row.number = amount(random) / 4.0;
      row.date = day(random);
    }
    return out;
  }();
  return data;
}

std::unique_ptr<sql::TqdSortList> filled_list(bool in_memory, bool three_keys) {
  std::unique_ptr<sql::TqdSortList> list;
  if (in_memory) {
    list = std::make_unique<sql::TMemSortList>(false);
  } else {
    list = std::make_unique<sql::TFileSortList>(false, kMapFileSize);
  }
  sql::TSrtField* text = list->AddField(sql::TExprType::ttString, 40, false);
  // With one key, number and date stay null and are touched only under the same flag.
  sql::TSrtField* number = three_keys ? list->AddField(sql::TExprType::ttFloat, 0, false) : nullptr;
  sql::TSrtField* date = three_keys ? list->AddField(sql::TExprType::ttFloat, 0, false) : nullptr;
  std::int64_t recno = 0;
  for (const Row& row : rows()) {
    list->Insert();
    // Record numbers start at 1 because the increment comes first; the last row gets 1,000,000.
    list->SetSourceRecno(++recno);
    text->SetAsString(row.text);
    if (three_keys) {
      number->SetAsFloat(row.number);
      date->SetAsFloat(row.date);
    }
  }
  return list;
}

void BM_SortList(benchmark::State& state) {
  const bool in_memory = state.range(0) == 0;
  const bool three_keys = state.range(1) == 3;
  state.SetLabel(std::string(in_memory ? "memory" : "file") +
                 (three_keys ? ", (C(40), numeric, date)" : ", C(40)"));
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs a new list, since the one just sorted would be input already in order.
    auto list = filled_list(in_memory, three_keys);
    state.ResumeTiming();
    list->Sort();
    benchmark::DoNotOptimize(list->Count());
    state.PauseTiming();
    // Without this reset the list would be destroyed at the end of the loop body, inside the
    // timing.
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortList)
    ->ArgsProduct({{0, 1}, {1, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_SortListFill(benchmark::State& state) {
  const bool in_memory = state.range(0) == 0;
  state.SetLabel(std::string(in_memory ? "memory" : "file") + ", (C(40), numeric, date)");
  for (auto _ : state) {
    // Creating the list and adding its fields are timed along with the rows; only freeing it is
    // left out.
    auto list = filled_list(in_memory, true);
    benchmark::DoNotOptimize(list->Count());
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SortListFill)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_StdSortText(benchmark::State& state) {
  state.SetLabel("std::sort, C(40)");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> keys;
    keys.reserve(kRows);
    for (const Row& row : rows()) keys.push_back(row.text);
    state.ResumeTiming();
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StdSortTuple(benchmark::State& state) {
  state.SetLabel("std::sort, (C(40), numeric, date)");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::tuple<std::string, double, double>> keys;
    keys.reserve(kRows);
    for (const Row& row : rows()) keys.emplace_back(row.text, row.number, row.date);
    state.ResumeTiming();
    // Tuples compare from left to right, so the number counts only between equal texts, and the
    // date only when both are equal.
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StdSortTuple)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
