// TgsSort: order, tie-breaks, the unique filter, errors, and many runs
// merged, against std::sort of the same padded (key, tag) pairs.
#include "engine/index/gs_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/index/gs_sort_db.h"

using namespace engine;

namespace {

TgsVariant text(const std::string& s) {
  TgsVariant v;
  v.PutString(s);
  return v;
}

std::vector<std::pair<std::string, int32_t>> drain_text(TgsSort& sort) {
  std::vector<std::pair<std::string, int32_t>> out;
  TgsVariant key;
  int32_t tag = 0;
  for (bool ok = sort.GetFirstKey(key, tag); ok; ok = sort.GetNextKey(key, tag))
    out.emplace_back(key.GetString(), tag);
  return out;
}

using Pairs = std::vector<std::pair<std::string, int32_t>>;

}  // namespace

TEST(TgsSort, NothingAddedGivesNoFirstKey) {
  TgsSort sort(10, false, true, nullptr);
  TgsVariant key;
  int32_t tag = 0;
  EXPECT_FALSE(sort.GetFirstKey(key, tag));
  EXPECT_FALSE(sort.GetNextKey(key, tag));
}

TEST(TgsSort, TextTieBreaksAndUniqueInBothDirections) {
  struct Case {
    bool unique, ascend;
    Pairs expect;
  };
  const Case cases[] = {
      {false, true, {{"A", 2}, {"A", 3}, {"B", 1}}},
      {true, true, {{"A", 2}, {"B", 1}}},
      {false, false, {{"B", 1}, {"A", 3}, {"A", 2}}},
      {true, false, {{"B", 1}, {"A", 3}}},
  };
  for (const Case& c : cases) {
    TgsSort sort(4, c.unique, c.ascend, nullptr);
    sort.AddKey(text("B"), 1);
    sort.AddKey(text("A "), 2);
    sort.AddKey(text("A"), 3);
    EXPECT_EQ(drain_text(sort), c.expect) << c.unique << c.ascend;
  }
}

TEST(TgsSort, KeysComparePaddedWithTheFillerBeforeTheTag) {
  // 'A' padded with blanks sorts after 'A\x01' whatever the tags, as the
  // index pages compare them.
  TgsSort sort(3, false, true, nullptr);
  sort.AddKey(text("A"), 1);
  sort.AddKey(text(std::string("A\x01", 2)), 9);
  const Pairs out = drain_text(sort);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].second, 9);
  EXPECT_EQ(out[1].second, 1);

  // Binary keys pad with the filler the owner gives.
  TgsSort blanks(3, false, true, nullptr, ' ');
  TgsVariant a, b;
  a.PutBinary("A", 1);
  b.PutBinary("A\x01", 2);
  blanks.AddKey(a, 1);
  blanks.AddKey(b, 9);
  TgsVariant key;
  int32_t tag = 0;
  ASSERT_TRUE(blanks.GetFirstKey(key, tag));
  EXPECT_EQ(tag, 9);
  EXPECT_EQ(key.SizeVar, 2);
}

TEST(TgsSort, FloatsAndDatesSortByValueAcrossChunks) {
  TgsSort floats(8, false, true, nullptr);
  for (double d : {-2.5, 0.0, 1.0, -10.0}) {
    TgsVariant v;
    v.PutFloat(d);
    floats.AddKey(v, 1);
  }
  std::vector<double> got;
  TgsVariant key;
  int32_t tag = 0;
  for (bool ok = floats.GetFirstKey(key, tag); ok; ok = floats.GetNextKey(key, tag))
    got.push_back(key.GetFloat());
  EXPECT_EQ(got, (std::vector<double>{-10.0, -2.5, 0.0, 1.0}));

  // Dates in many chunks.
  std::mt19937 rng(7);
  TgsSort dates(4, false, false, nullptr);
  dates.limit_chunk_memory(1 << 16);
  std::vector<std::pair<int32_t, int32_t>> model;
  for (int32_t i = 1; i <= 120000; ++i) {
    const int32_t day = 2400000 + static_cast<int32_t>(rng() % 50000);
    TgsVariant v;
    v.PutDate(day);
    dates.AddKey(v, i);
    model.emplace_back(day, i);
  }
  std::sort(model.rbegin(), model.rend());
  size_t n = 0;
  for (bool ok = dates.GetFirstKey(key, tag); ok; ok = dates.GetNextKey(key, tag), ++n) {
    ASSERT_LT(n, model.size());
    ASSERT_EQ(key.TypeVar, gsvtDate);
    ASSERT_EQ(std::make_pair(key.GetDate(), tag), model[n]) << n;
  }
  EXPECT_EQ(n, model.size());
}

TEST(TgsSort, EveryChunkFormMatchesAPlainSortWithUniqueAndRepeats) {
  // Short keys go in fixed-width records: one chunk radix-sorted, or under a
  // small memory bound many sorted blocks (narrow records) or runs (wide
  // ones); 130-byte keys in the compared form. Keys added in order skip the
  // sort.
  struct Form {
    const char* what;
    int32_t key_length;
    size_t chunk_memory;  // 0: the default
    bool in_order;
  };
  const Form forms[] = {{"fixed, one chunk", 6, 0, false},
                        {"fixed, many blocks", 6, 1 << 16, false},
                        {"fixed, added in order", 6, 0, true},
                        {"fixed, blocks added in order", 6, 1 << 16, true},
                        {"fixed, wide records in runs", 60, 1 << 16, false},
                        {"compared, many runs", 130, 1 << 16, false}};
  std::mt19937 rng(11);
  for (const Form& form : forms) {
    for (bool ascend : {true, false}) {
      for (bool unique : {false, true}) {
        Pairs input, model;
        for (int32_t i = 1; i <= 30000; ++i) {
          std::string k(1 + rng() % 6, 'a');
          for (char& c : k) c = static_cast<char>('a' + rng() % 3);
          if (rng() % 5 == 0) k.back() = ' ';
          const int32_t tag = (rng() % 50 == 0) ? 1 : i;  // some repeats of (key, 1)
          input.emplace_back(k, tag);
          while (!k.empty() && k.back() == ' ') k.pop_back();
          k.resize(6, ' ');
          model.emplace_back(k, tag);
        }
        std::sort(model.begin(), model.end());
        if (form.in_order) input = model;
        TgsSort sort(form.key_length, unique, ascend, nullptr);
        if (form.chunk_memory) sort.limit_chunk_memory(form.chunk_memory);
        for (const auto& [key, tag] : input) sort.AddKey(text(key), tag);
        model.erase(std::unique(model.begin(), model.end()), model.end());
        if (!ascend) std::reverse(model.begin(), model.end());
        if (unique) {
          model.erase(std::unique(model.begin(), model.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      model.end());
        }
        Pairs got = drain_text(sort);
        for (auto& p : got) p.first.resize(6, ' ');
        EXPECT_EQ(got, model) << form.what << " ascend " << ascend << " unique " << unique;
      }
    }
  }
}

TEST(TgsSort, RefusesBadLengthsKindsAndLateAdds) {
  EXPECT_THROW(TgsSort(241, false, true, nullptr), ECorvaneError);
  try {
    TgsSort sort(241, false, true, nullptr);
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Sort key length must be 1-240 bytes, is 241");
  }
  TgsSort sort(5, false, true, nullptr);
  sort.AddKey(text("12345"), 1);
  try {
    sort.AddKey(text("123456"), 2);
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Sort key length must be 1-5 bytes, is 6");
  }
  TgsVariant flag;
  flag.PutBoolean(true);
  EXPECT_THROW(sort.AddKey(flag, 3), ECorvaneError);
  TgsVariant key;
  int32_t tag = 0;
  ASSERT_TRUE(sort.GetFirstKey(key, tag));
  try {
    sort.AddKey(text("A"), 4);
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Cannot add sort keys after beginning retrieval");
  }
}

TEST(TgsSort, CollateTableGroupsEqualWeightsAndTableSortKeepsEveryRecord) {
  uint8_t fold[256];
  for (int i = 0; i < 256; ++i) fold[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  TgsSort sort(3, false, true, fold);
  sort.AddKey(text("b"), 1);
  sort.AddKey(text("A"), 2);
  sort.AddKey(text("a"), 3);
  sort.AddKey(text("B"), 4);
  EXPECT_EQ(drain_text(sort), (Pairs{{"A", 2}, {"a", 3}, {"b", 1}, {"B", 4}}));

  GSobjSortDB db(false);
  db.AddKey(text("X"), 1);
  db.AddKey(text("X"), 2);
  EXPECT_EQ(drain_text(db), (Pairs{{"X", 2}, {"X", 1}}));
}
