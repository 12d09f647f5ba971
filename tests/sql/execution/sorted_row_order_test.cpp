// The order of rows by their keys: that of a stable sort by the keys' own
// comparison (compare_row_keys), over numbers with NULLs, ties, -0, NaN and
// negative values, one to four keys either way, from one row to many (a
// handful are sorted apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "sql/execution/row_keys.h"
#include "sql/results/qdresultset.h"

namespace sql {
namespace {

// Fills result sets with random rows from a fixed seed, so each run sees the same data. Each set
// of rows is then ordered by every key set in two ways: by sorted_row_order, and by
// std::stable_sort over row indexes with compare_row_keys. The two index lists must be identical,
// so rows with equal keys have to come out in the order they were inserted.
TEST(SortedRowOrder, IsTheStableOrderOfTheKeys) {
  std::mt19937_64 random(26);
  const double floats[] = {0.0, -0.0, 1.5, -2.25, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 3.0};
  const std::int64_t wholes[] = {0, 1, -1, 5, 255, 256, 65536, -70000, std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max()};
  for (const int count : {1, 2, 3, 10, 16, 17, 63, 64, 700, 3000}) {
    TMemResultSet rows;
    TqdField* whole = rows.AddField("R.W", "", TExprType::ttInteger, 8, nullptr, false, 0, 0, false);
    TqdField* real = rows.AddField("R.F", "", TExprType::ttFloat, 8, nullptr, false, 0, 0, false);
    TqdField* flag = rows.AddField("R.B", "", TExprType::ttBoolean, 1, nullptr, false, 0, 0, false);
    TqdField* small = rows.AddField("R.S", "", TExprType::ttInteger, 8, nullptr, false, 0, 0, false);
    for (int r = 0; r < count; ++r) {
      rows.Insert();
      // A field that is not set stays NULL, about one row in eight for each of the first three
      // columns.
      if (random() % 8 != 0) whole->SetAsInteger(wholes[random() % std::size(wholes)]);
      if (random() % 8 != 0) real->SetAsFloat(floats[random() % std::size(floats)]);
      if (random() % 8 != 0) flag->SetAsBoolean(random() % 2 == 0);
      // Four values and no NULL: 3000 rows give groups of about 750 ties, which the later keys or
      // the insertion order must settle.
      small->SetAsInteger(static_cast<std::int64_t>(random() % 4));
    }
    // Each pair is a column index in the order of the AddField calls, and true for descending. The
    // last set names column 3 twice: rows that reach the second mention are already equal there,
    // so it must change nothing.
    const std::vector<std::vector<std::pair<int, bool>>> key_sets = {
        {{0, false}}, {{1, true}}, {{2, false}}, {{3, false}},
        {{3, false}, {0, true}}, {{2, true}, {1, false}},
        {{3, true}, {2, false}, {0, false}}, {{3, false}, {2, false}, {3, true}, {1, true}},
    };
    for (const auto& set : key_sets) {
      std::vector<RowKeyColumn> keys;
      for (const auto& [column, desc] : set) keys.push_back(row_key_column(rows, column, desc));
      std::vector<std::int64_t> expected(static_cast<std::size_t>(count));
      std::iota(expected.begin(), expected.end(), 0);
      // Indexes count from 0 but RowImage from 1, hence the + 1.
      std::stable_sort(expected.begin(), expected.end(), [&](std::int64_t a, std::int64_t b) {
        return compare_row_keys(rows.RowImage(a + 1), rows.RowImage(b + 1), keys) < 0;
      });
      EXPECT_EQ(sorted_row_order(rows, keys), expected) << count << " rows, " << set.size() << " keys";
    }
  }
}

}  // namespace
}  // namespace sql
