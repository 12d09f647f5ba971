// The key sorter's radix sort against std::sort of the same records: the
// result is a permutation of the input, ordered by the compared bytes.
#include "engine/index/record_radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace engine;

TEST(RecordRadixSort, MatchesAPlainSortOverShapesOfKeys) {
  struct Case {
    const char* what;
    // Sizes are in bytes, with prefix <= compared <= width. Bytes from compared up to width travel
    // with the record but have no say in its order.
    size_t count, width, compared, prefix;  // prefix: leading bytes all records share
    int alphabet;                           // distinct byte values after the prefix
    // With prefix 2, alphabet 5 and plateau 90, byte 2 takes one of five values and bytes 3 to 92
    // are computed from it, so the records form at most five groups, each alike in its first 93
    // bytes.
    size_t plateau = 0;  // bytes after the first random one that follow from it
  };
  const Case cases[] = {
      {"one record", 1, 6, 4, 0, 256},
      {"small group, insertion only", 20, 10, 8, 0, 256},
      {"just over the insertion bound", 25, 10, 8, 0, 3},
      {"every record equal", 3000, 12, 12, 12, 1},
      {"two values, a split at every byte", 5000, 40, 36, 0, 2},
      {"long shared prefix, then digits", 60000, 26, 24, 9, 10},
      {"groups each with a long prefix of their own", 30000, 110, 104, 2, 5, 90},
      {"random bytes, uncompared tail", 40000, 16, 12, 0, 256},
      {"few values, many repeats", 50000, 8, 8, 2, 4},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    std::vector<uint8_t> records(c.count * c.width);
    for (size_t i = 0; i < c.count; ++i) {
      uint8_t* r = records.data() + i * c.width;
      for (size_t b = 0; b < c.width; ++b) {
        if (b < c.prefix)
          r[b] = static_cast<uint8_t>(0x41 + b);
        else if (b > c.prefix && b <= c.prefix + c.plateau)
          r[b] = static_cast<uint8_t>(r[c.prefix] ^ b);
        else
          r[b] = static_cast<uint8_t>(0xFF - rng() % static_cast<unsigned>(c.alphabet));
      }
    }
    // Copied before the sort, which overwrites the records in place.
    std::vector<std::string> expect;
    for (size_t i = 0; i < c.count; ++i)
      expect.emplace_back(reinterpret_cast<const char*>(records.data() + i * c.width), c.width);
    // Scratch space as large as the input; the result is read from records.
    std::vector<uint8_t> spare(records.size());
    sort_records(records.data(), spare.data(), c.count, c.width, c.compared, c.prefix);

    std::vector<std::string> got;
    for (size_t i = 0; i < c.count; ++i)
      got.emplace_back(reinterpret_cast<const char*>(records.data() + i * c.width), c.width);
    // memcmp compares bytes as unsigned, which matters for the values near 0xFF used here.
    const auto before = [&](const std::string& a, const std::string& b) {
      return std::memcmp(a.data(), b.data(), c.compared) < 0;
    };
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), before)) << c.what;
    // Records equal in their compared bytes may come out in any order, so both sides are sorted by
    // whole record before checking that none was lost, doubled or altered. This must follow the
    // order check, which it would otherwise make meaningless.
    std::sort(got.begin(), got.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(got, expect) << c.what;
  }
}
