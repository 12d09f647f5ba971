// XML trees as deep as a hostile document makes them: parsing, saving and
// freeing a chain of nested elements 1,000, 10,000 and 100,000 levels deep,
// beside a flat document of as many sibling elements. Every walk over the
// tree works from a list instead of the stack, so the time per element must
// stay flat as the depth grows, and near the flat document's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"

namespace {

// range(1): 1 for elements nested range(0) deep, 0 for as many siblings.
std::string document(const benchmark::State& state) {
  const std::int64_t elements = state.range(0);
  std::string text;
  if (state.range(1) == 0) {
    for (std::int64_t i = 0; i < elements; ++i) text += "<a Name=\"x\">leaf</a>";
    return text;
  }
  for (std::int64_t i = 0; i < elements; ++i) text += "<a Name=\"x\">";
  text += "leaf";
  for (std::int64_t i = 0; i < elements; ++i) text += "</a>";
  return text;
}

std::unique_ptr<foundation::TxmlNode> parse(const std::string& text) {
  auto root = std::make_unique<foundation::TxmlNode>();
  root->SetName("Root");
  foundation::TxmlParser(root.get()).LoadFromString(text);
  return root;
}

void per_element(benchmark::State& state) {
  state.counters["per_element"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Parsing and freeing the tree.
void BM_XmlParse(benchmark::State& state) {
  const std::string text = document(state);
  for (auto _ : state) benchmark::DoNotOptimize(parse(text));
  per_element(state);
}

// Writing the parsed tree out as a document.
void BM_XmlSave(benchmark::State& state) {
  const auto root = parse(document(state));
  for (auto _ : state) benchmark::DoNotOptimize(root->SaveToString());
  per_element(state);
}

// Freeing alone: a tree built outside the timing is dropped.
void BM_XmlFree(benchmark::State& state) {
  const std::string text = document(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto root = parse(text);
    state.ResumeTiming();
    root.reset();
  }
  per_element(state);
}

void shapes(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
      ->ArgNames({"elements", "nested"})
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_XmlParse)->Apply(shapes);
BENCHMARK(BM_XmlSave)->Apply(shapes);
BENCHMARK(BM_XmlFree)->Apply(shapes);

}  // namespace
