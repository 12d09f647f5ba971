// MDX, NDX and NTX files we write, walked by Perl's XBase::Index: the keys
// and record numbers come out in the same order as a plain sort of the
// values gives, for character, numeric (negatives included) and date keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "engine/base/gs_date.h"
#include "engine/index/mdx/mdx_number.h"
#include "engine/index/ntx/ntx_keys.h"
#include "tests/oracle/index_perl_walk.h"
#include "tests/support/index_build.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using testing_support::WalkedKey;

namespace {

using index_oracle::hex_of;
using index_oracle::perl_walk;
using index_oracle::Walk;

// One source row of a test index. The sort and the key builder both read from it, and `record`
// settles the order of rows whose values are equal.
struct Value {
  double number;  // numeric value or day number; ignored for text
  std::string text;
  int32_t record;
};

// Random values: text with repeats, numbers with negatives and fractions,
// dates over three centuries with a few empty ones.
std::vector<Value> values_of(char kind, int n) {
  // The seed is fixed per kind, so a failing round gives the same values on the next run.
  std::mt19937 rng(1212u + static_cast<uint32_t>(kind));
  std::vector<Value> values;
  for (int i = 0; i < n; ++i) {
    Value v{0, "", i + 1};
    if (kind == 'C') {
      // 3000 rows drawn from 997 texts must repeat, which exercises runs of equal keys. The
      // longest text, "K996", has 4 characters, so padding to 10 never gets a negative length.
      v.text = "K" + std::to_string(rng() % 997);
    } else if (kind == 'N') {
      // Gives -10000.00 to 10000.00 in steps of 0.01: a draw of 0 becomes -10000, a draw of
      // 1000000 becomes 0.
      v.number = static_cast<int32_t>(rng() % 2000001) / 100.0 - 10000.0;
    } else {
      // About one date in fifty is 0, the empty date; the others run from day 2300000 to 2399999.
      v.number = rng() % 50 == 0 ? 0 : 2300000 + static_cast<int32_t>(rng() % 100000);
    }
    values.push_back(v);
  }
  return values;
}

// Equal values go by record number, and descending reverses that too: records 4 and 9 with one key
// come out 4, 9 ascending and 9, 4 descending.
void sort_values(std::vector<Value>& values, char kind, bool descending,
                 const std::function<std::string(const Value&)>& key_of) {
  std::stable_sort(values.begin(), values.end(), [&](const Value& a, const Value& b) {
    const std::string ka = key_of(a), kb = key_of(b);
    bool less;
    if (kind == 'C') {
      less = ka != kb ? ka < kb : a.record < b.record;
    } else {
      // Numbers and dates compare by value, because the raw bytes of a double need not sort as the
      // number does.
      less = a.number != b.number ? a.number < b.number : a.record < b.record;
    }
    if (!descending) return less;
    // `!less` alone would also be true for an element compared with itself, which breaks the
    // strict ordering std::stable_sort requires.
    return !less && !(ka == kb && a.record == b.record && a.number == b.number);
  });
}

std::vector<WalkedKey> keys_of(const std::vector<Value>& values,
                               const std::function<std::string(const Value&)>& key_of) {
  std::vector<WalkedKey> keys;
  for (const auto& v : values) keys.push_back({key_of(v), v.record});
  return keys;
}

// The size check comes first because the loop indexes `walked` by the expected count. A failed
// ASSERT leaves only this function, so the caller's loop goes on to its next round.
void expect_walk(const Walk& walked, const std::vector<WalkedKey>& expected) {
  ASSERT_EQ(walked.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(walked[i].second, expected[i].record) << "key " << i;
    ASSERT_EQ(walked[i].first, hex_of(expected[i].key)) << "key " << i;
  }
}

// Bytes in the machine's own order, the same as Perl's pack('d') gives for NDX keys.
std::string double_bytes(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

constexpr int kKeys = 3000;

}  // namespace

TEST(IndexOracle, BulkNdxWalksInPerlAsASortOfTheValues) {
  for (char kind : {'C', 'N', 'D'}) {
    SCOPED_TRACE(kind);
    auto values = values_of(kind, kKeys);
    auto key_of = [&](const Value& v) {
      if (kind == 'C') return v.text + std::string(10 - v.text.size(), ' ');
      return double_bytes(kind == 'D' && v.number == 0 ? 1e100 : v.number);
    };
    if (kind == 'D') {
      // An empty date is stored as 1e100 and so sorts after every real one. It must be replaced
      // before the sort, which compares `number`: a 0 left here would come first.
      for (auto& v : values) v.number = v.number == 0 ? 1e100 : v.number;
    }
    sort_values(values, kind, false, key_of);
    const auto keys = keys_of(values, key_of);
    testing_support::TempDir dir;
    // The ending matters: the Perl script picks its handling of numeric keys by the file name.
    const std::string file = dir.file("t.ndx");
    testing_support::write_file(
        file, testing_support::build_ndx(kind, kind == 'C' ? 10 : 12, "FIELD", keys));
    expect_walk(perl_walk(file), keys);
  }
}

TEST(IndexOracle, BulkMdxWalksInPerlAsASortOfTheValues) {
  for (bool descending : {false, true}) {
    for (char kind : {'C', 'N', 'D'}) {
      SCOPED_TRACE(testing::Message() << kind << (descending ? " descending" : ""));
      auto values = values_of(kind, kKeys);
      for (auto& v : values) {
        // Adjusted before the sort, so that the order and the encoded key come from the same
        // number.
        if (kind == 'N') v.number = engine::mdx::adjust_number(v.number);
        if (kind == 'D' && v.number == 0) v.number = 1e100;
      }
      auto key_of = [&](const Value& v) {
        if (kind == 'C') return v.text + std::string(10 - v.text.size(), ' ');
        if (kind == 'D') return double_bytes(v.number);
        const auto form = engine::mdx::encode_number(v.number);
        return std::string(reinterpret_cast<const char*>(form.data()), form.size());
      };
      sort_values(values, kind, descending, key_of);
      const auto keys = keys_of(values, key_of);
      testing_support::TempDir dir;
      const std::string file = dir.file("t.mdx");
      testing_support::write_file(file, testing_support::build_mdx("FIELD", kind,
                                                                   kind == 'C'   ? 10
                                                                   : kind == 'N' ? 12
                                                                                 : 8,
                                                                   "FIELD", descending, keys));
      expect_walk(perl_walk(file, "FIELD"), keys);
    }
  }
}

TEST(IndexOracle, BulkNtxWalksInPerlAsASortOfTheValues) {
  for (bool descending : {false, true}) {
    for (char kind : {'C', 'N', 'D'}) {
      SCOPED_TRACE(testing::Message() << kind << (descending ? " descending" : ""));
      auto values = values_of(kind, kKeys);
      auto key_of = [&](const Value& v) {
        if (kind == 'C') return v.text + std::string(10 - v.text.size(), ' ');
        // Width 10 with 2 decimals matches what build_ntx is given below; the longest value,
        // -10000.00, takes 9 characters.
        if (kind == 'N') return engine::ntx::number_key(v.number, 10, 2);
        // Empty dates go in as 0 here, not 1e100, so they sort before the real dates.
        return engine::ntx::date_key(static_cast<int32_t>(v.number));
      };
      sort_values(values, kind, descending, key_of);
      const auto keys = keys_of(values, key_of);
      // The texts sort as the values.
      for (size_t i = 1; i < keys.size(); ++i) {
        // Equal neighbours are allowed because values repeat. For numbers and dates this ties the
        // value order used by the sort to the byte order of the key texts, negatives and empty
        // dates included.
        ASSERT_TRUE(descending ? keys[i - 1].key >= keys[i].key : keys[i - 1].key <= keys[i].key);
      }
      testing_support::TempDir dir;
      const std::string file = dir.file("t.ntx");
      testing_support::write_file(
          file, testing_support::build_ntx(kind == 'C'   ? 10
                                           : kind == 'N' ? 10
                                                         : 8,
                                           kind == 'N' ? 2 : 0, "FIELD", descending, keys));
      expect_walk(perl_walk(file), keys);
    }
  }
}
