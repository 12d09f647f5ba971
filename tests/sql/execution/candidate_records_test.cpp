// The candidates of a WHERE are read in record order, each once, whatever
// order the keys of its equalities and ranges gave them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sql/execution/where_candidates.h"

namespace {

std::vector<int> sorted_distinct(std::vector<int> records) {
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  return records;
}

TEST(CandidateRecords, AreOrderedWithoutRepeats) {
  std::vector<std::vector<int>> cases = {
      {},
      {7},
      {3, 3},
      {1, 2, 3, 70, 1000},
      // Two values' keys, each ascending (ID < 3 of rows written in turn).
      {1, 7, 13, 19, 2, 8, 14, 20},
      // An OR whose sides share records; bits at either end of a word.
      {64, 128, 63, 65, 127, 129, 64, 1},
      // Far apart: more span than records.
      {2000000000, 5, 1000000, 5},
  };
  std::mt19937 random(26);
  for (int n : {2, 63, 64, 65, 300}) {
    for (int spread : {n / 2 + 1, 4 * n, 2000 * n}) {
      std::vector<int> records;
      std::uniform_int_distribution<int> record(1, spread);
      for (int i = 0; i < n; ++i) records.push_back(record(random));
      cases.push_back(records);
    }
  }
  // A few values' keys or the sides of an OR: runs of ascending records,
  // sharing some, as many runs as are merged and more.
  for (int runs : {2, 3, 5, 8, 9, 20}) {
    std::vector<int> records;
    std::uniform_int_distribution<int> length(0, 40), record(1, 300);
    for (int k = 0; k < runs; ++k) {
      std::vector<int> run(static_cast<std::size_t>(length(random)));
      for (int& r : run) r = record(random);
      const std::vector<int> ascending = sorted_distinct(run);
      records.insert(records.end(), ascending.begin(), ascending.end());
    }
    cases.push_back(records);
  }
  for (std::vector<int> records : cases) {
    const std::vector<int> expected = sorted_distinct(records);
    sql::ascending_distinct(records);
    EXPECT_EQ(records, expected);
  }
}

}  // namespace
