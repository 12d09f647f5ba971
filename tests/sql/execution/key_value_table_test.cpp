// Keys kept by their values (rows decided before they are made): equal as
// stored rows compare, whatever the hash says, and kept apart from the
// caller's buffers, which the next row overwrites.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sql/execution/row_keys.h"

namespace {

using sql::KeyValueTable;
using sql::SlotValue;
using sql::TExprType;

SlotValue null_value() { return SlotValue{}; }
SlotValue text_value(std::string_view text) {
  SlotValue v;
  v.null = false;
  v.text = text;
  return v;
}
SlotValue float_value(double number) {
  SlotValue v;
  v.null = false;
  v.number = number;
  return v;
}

TEST(KeyValueTable, KeysAreEqualAsRowsCompareThemEvenUnderOneHash) {
  // Every key added and looked up under one hash, so that only the values
  // tell them apart.
  const std::size_t hash = 42;
  KeyValueTable table({{0, TExprType::ttString}, {0, TExprType::ttFloat}});
  std::string buffer = "abc";
  const std::vector<std::vector<SlotValue>> added = {
      {text_value(buffer), float_value(0.0)},
      {text_value("abc"), float_value(std::nan(""))},
      {null_value(), float_value(1.5)},
      {text_value(""), null_value()},
  };
  for (std::size_t i = 0; i < added.size(); ++i) {
    ASSERT_EQ(table.find(added[i].data(), hash, nullptr), -1) << i;
    table.add(added[i].data(), hash, static_cast<std::int64_t>(i));
  }
  // The next row's text goes where the first key's was read.
  buffer = "xyz, longer than the buffer it had";
  struct Case {
    std::vector<SlotValue> values;
    std::int64_t found;
  };
  const std::vector<Case> cases = {
      {{text_value("abc"), float_value(-0.0)}, 0},
      {{text_value("abc"), float_value(-std::nan(""))}, 1},
      {{null_value(), float_value(1.5)}, 2},
      {{text_value(""), null_value()}, 3},
      {{text_value(buffer), float_value(0.0)}, -1},
      {{null_value(), null_value()}, -1},
      {{text_value(""), float_value(1.5)}, -1},
      {{null_value(), float_value(0.0)}, -1},
      {{text_value("abc"), float_value(1.5)}, -1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(table.find(cases[i].values.data(), hash, nullptr), cases[i].found) << i;
}

// Equal values hash alike wherever their bytes lie; texts of every length
// up to past the longest hashed in one step.
TEST(KeyValueTable, EqualValuesHashAlike) {
  const KeyValueTable texts({{0, TExprType::ttString}});
  const std::string all = "abcdefghijklmnopqrstu";
  for (std::size_t n = 0; n <= all.size(); ++n) {
    const std::string a = all.substr(0, n) + "#";
    const std::string b = "%" + all.substr(0, n);
    const SlotValue x = text_value(std::string_view(a).substr(0, n));
    const SlotValue y = text_value(std::string_view(b).substr(1, n));
    EXPECT_EQ(texts.hash(&x), texts.hash(&y)) << n;
  }
  const KeyValueTable numbers({{0, TExprType::ttFloat}, {0, TExprType::ttString}});
  const std::vector<SlotValue> zero = {float_value(0.0), null_value()};
  const std::vector<SlotValue> minus_zero = {float_value(-0.0), null_value()};
  const std::vector<SlotValue> nan = {float_value(std::nan("")), text_value("x")};
  const std::vector<SlotValue> other_nan = {float_value(-std::nan("1")), text_value("x")};
  EXPECT_EQ(numbers.hash(zero.data()), numbers.hash(minus_zero.data()));
  EXPECT_EQ(numbers.hash(nan.data()), numbers.hash(other_nan.data()));
}

// A row's keys looked up in one step find what hash() then find() find,
// under the same hash: one key and two, before any key is added, as the
// table grows, for values added and not.
TEST(KeyValueTable, LookingUpInOneStepFindsWhatHashAndFindFind) {
  for (const std::size_t width : {1u, 2u}) {
    std::vector<sql::RowKeyColumn> keys = {{0, TExprType::ttString}};
    if (width == 2) keys.push_back({8, TExprType::ttFloat});
    KeyValueTable table(keys);
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back(i % 7 == 0 ? "" : "key " + std::to_string(i * 37 % 211));
    const auto values_of = [&](int i) {
      std::vector<SlotValue> values = {i % 11 == 0 ? null_value() : text_value(texts[static_cast<std::size_t>(i)])};
      if (width == 2) values.push_back(i % 5 == 0 ? float_value(-0.0) : float_value(i % 3));
      return values;
    };
    for (int i = 0; i < 300; ++i) {
      const std::vector<SlotValue> values = values_of(i);
      std::size_t hash = 0;
      const std::int64_t found = table.hash_and_find(values.data(), hash, nullptr);
      ASSERT_EQ(hash, table.hash(values.data())) << width << " " << i;
      ASSERT_EQ(found, table.find(values.data(), hash, nullptr)) << width << " " << i;
      if (found < 0) table.add(values.data(), hash, i);
    }
    // Every key kept is found under its first row, the others not at all.
    const std::vector<SlotValue> absent = {text_value("no key"), float_value(7)};
    std::size_t hash = 0;
    EXPECT_EQ(table.hash_and_find(absent.data(), hash, nullptr), -1);
    for (int i = 0; i < 300; ++i) {
      const std::vector<SlotValue> values = values_of(i);
      const std::int64_t found = table.hash_and_find(values.data(), hash, nullptr);
      ASSERT_GE(found, 0) << width << " " << i;
      ASSERT_LE(found, i);
      const std::vector<SlotValue> first = values_of(static_cast<int>(found));
      for (std::size_t k = 0; k < width; ++k) {
        EXPECT_TRUE(sql::key_values_equal(first[k], values[k], keys[k].type)) << width << " " << i;
      }
    }
  }
}

// Texts compare by every byte, at each length the comparison takes apart.
TEST(KeyValueTable, TextsDifferingInAnyOneByteAreNotEqual) {
  const std::string all = "abcdefghijklmnopqrstu";
  for (std::size_t n = 0; n <= all.size(); ++n) {
    const std::string a = all.substr(0, n);
    const std::string copy = "#" + a;
    EXPECT_TRUE(sql::texts_equal(a, std::string_view(copy).substr(1))) << n;
    EXPECT_FALSE(sql::texts_equal(a, a + "v")) << n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string other = a;
      other[i] = 'A';
      EXPECT_FALSE(sql::texts_equal(a, other)) << n << " at " << i;
    }
  }
}

}  // namespace
