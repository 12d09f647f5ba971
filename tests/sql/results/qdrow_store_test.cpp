#include "sql/results/qdrow_store.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Every store must hold exactly what a vector of strings holds under the
// same random appends, rewrites (shorter, longer, of the last row or
// another), removals, exchanges and reorders that drop and repeat rows.
class RowStoreModel : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Stores, RowStoreModel, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Memory" : "File";
                         });

TEST_P(RowStoreModel, AgreesWithAVectorOfStrings) {
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto store = sql::make_row_store(GetParam(), 4096);
  std::vector<std::string> model;
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  auto image = [&] {
    std::string bytes(pick(3) == 0 ? pick(300) : pick(40), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  };
  for (int step = 0; step < 4000; ++step) {
    const std::size_t action = model.empty() ? 0 : pick(10);
    if (action <= 3) {
      model.push_back(image());
      store->append(model.back());
    } else if (action <= 6) {
      // The last row is rewritten most often, as a result set fills it.
      const std::size_t at = pick(2) == 0 ? model.size() - 1 : pick(model.size());
      model[at] = image();
      store->replace(static_cast<std::int64_t>(at), model[at]);
    } else if (action == 7) {
      const std::size_t at = pick(model.size());
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      store->remove(static_cast<std::int64_t>(at));
    } else if (action == 8) {
      const std::size_t a = pick(model.size()), b = pick(model.size());
      std::swap(model[a], model[b]);
      store->exchange(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
    } else {
      std::vector<std::int64_t> order;
      std::vector<std::string> next;
      for (std::size_t k = 0; k < model.size(); ++k) {
        const std::size_t from = pick(model.size());
        order.push_back(static_cast<std::int64_t>(from));
        next.push_back(model[from]);
      }
      model = next;
      store->reorder(order);
    }
    ASSERT_EQ(store->count(), static_cast<std::int64_t>(model.size())) << "step " << step;
  }
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(store->row(static_cast<std::int64_t>(i)), model[i]) << "row " << i;
  }
}

// Results one after another, each filled while the one before is still
// held, so that a memory store refills the blocks an earlier, larger one
// freed (large_block.h): every row must read back as written, never as a
// row of an earlier result, and two live results never share a block.
TEST_P(RowStoreModel, ResultsFilledAfterOthersReadBackExactly) {
  const std::size_t sizes[] = {60000, 500, 90000, 20000};
  auto row_of = [](std::size_t result, std::size_t i) {
    return std::to_string(result) + ":" + std::to_string(i) +
           std::string((i * 7 + result) % 100, static_cast<char>('a' + result));
  };
  auto check = [&](const sql::RowStore& store, std::size_t result, bool reversed) {
    const std::size_t n = sizes[result];
    ASSERT_EQ(store.count(), static_cast<std::int64_t>(n));
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(store.row(static_cast<std::int64_t>(k)), row_of(result, reversed ? n - 1 - k : k))
          << result << " " << k;
    }
  };
  std::unique_ptr<sql::RowStore> held;
  for (std::size_t result = 0; result < std::size(sizes); ++result) {
    SCOPED_TRACE("result " + std::to_string(result));
    auto store = sql::make_row_store(GetParam(), 4096);
    std::vector<std::int64_t> reversed;
    for (std::size_t i = 0; i < sizes[result]; ++i) store->append(row_of(result, i));
    for (std::size_t i = sizes[result]; i-- > 0;) reversed.push_back(static_cast<std::int64_t>(i));
    check(*store, result, false);
    store->reorder(reversed);
    check(*store, result, true);
    if (held) check(*held, result - 1, true);
    held = std::move(store);
  }
}

TEST(MemoryRowStore, RowsRepeatedByAReorderAreCopiesAndLongRowsFit) {
  sql::MemoryRowStore store;
  store.append("abc");
  store.reorder({0, 0});
  store.replace(0, "xyz");
  EXPECT_EQ(store.row(0), "xyz");
  EXPECT_EQ(store.row(1), "abc");
  // Longer than a block, and growing past the end of one.
  const std::string big(3 << 20, 'b');
  store.append(big);
  store.replace(1, std::string(5000, 'c'));
  EXPECT_EQ(store.row(2), big);
  EXPECT_EQ(store.row(1), std::string(5000, 'c'));
  store.clear();
  EXPECT_EQ(store.count(), 0);
  store.append("again");
  EXPECT_EQ(store.row(0), "again");
}

// Orders that keep fewer rows, repeat rows or move them, short and long,
// over short and long stores: each row must read as its source did, stay
// apart from its repeats when rewritten, and the next row append after them.
TEST(MemoryRowStore, ReordersKeepRepeatAndMoveRows) {
  struct Case {
    std::size_t rows;
    std::vector<std::int64_t> order;
  };
  std::vector<std::int64_t> sixteen, seventeen;
  for (std::int64_t k = 0; k < 16; ++k) sixteen.push_back((k * 7) % 5);
  for (std::int64_t k = 0; k < 17; ++k) seventeen.push_back(16 - k);
  const Case cases[] = {
      {3, {}},       {3, {2, 0}},   {3, {1, 1, 1}}, {3, {2, 1, 0}}, {1, {0, 0}},
      {40, {39, 3}}, {20, sixteen}, {17, seventeen}, {2, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order) + " of " + std::to_string(c.rows));
    sql::MemoryRowStore store;
    std::vector<std::string> model;
    for (std::size_t i = 0; i < c.rows; ++i) {
      model.push_back("row " + std::to_string(i) + std::string(i % 4, '.'));
      store.append(model.back());
    }
    std::vector<std::string> expected;
    for (const std::int64_t from : c.order) expected.push_back(model[static_cast<std::size_t>(from)]);
    store.reorder(c.order);
    ASSERT_EQ(store.count(), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(store.row(static_cast<std::int64_t>(i)), expected[i]);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      expected[i] = "now " + std::to_string(i) + std::string(i % 3, '!');
      store.replace(static_cast<std::int64_t>(i), expected[i]);
    }
    expected.push_back("appended");
    store.append(expected.back());
    ASSERT_EQ(store.count(), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(store.row(static_cast<std::int64_t>(i)), expected[i]);
  }
}

// The first block holds the first rows' places and their bytes side by
// side: rows that fill it to the byte, pass it, or come after a row of no
// bytes, and places that outgrow their share, must all read back, also
// after a reorder and once the store is cleared and filled again.
TEST(MemoryRowStore, FirstRowsAndTheirPlacesShareTheFirstBlock) {
  struct Case {
    std::vector<std::size_t> lengths;
  };
  const std::size_t rows_room = 960 - 8 * 16;
  const Case cases[] = {
      {{rows_room}},
      {{rows_room + 1, 3}},
      {{100, 100, 100, 100, 100, 100, 100, 100}},
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
      {{0, 5, 0, 7, 9, 9, 9, 9, 9, 9}},
      {{rows_room - 1, 1, 2}},
      {{5000, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lengths));
    sql::MemoryRowStore store;
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> model;
      for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        model.push_back(std::string(c.lengths[i], static_cast<char>('a' + i + round)));
        store.append(model.back());
      }
      for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(store.row(static_cast<std::int64_t>(i)), model[i]) << i;
      std::vector<std::int64_t> order;
      for (std::size_t i = model.size(); i-- > 0;) order.push_back(static_cast<std::int64_t>(i));
      order.push_back(0);
      store.reorder(order);
      for (std::size_t k = 0; k < order.size(); ++k) {
        ASSERT_EQ(store.row(static_cast<std::int64_t>(k)), model[static_cast<std::size_t>(order[k])]) << k;
      }
      store.clear();
    }
  }
}

// A memory store that counts the writes it is asked for.
class CountingStore final : public sql::RowStore {
 public:
  std::string_view row(std::int64_t index) const override { return rows_.row(index); }
  void append(std::string_view image) override {
    ++writes;
    rows_.append(image);
    count_ = rows_.count();
  }
  void replace(std::int64_t index, std::string_view image) override {
    ++writes;
    rows_.replace(index, image);
  }
  void remove(std::int64_t index) override {
    rows_.remove(index);
    count_ = rows_.count();
  }
  void exchange(std::int64_t a, std::int64_t b) override { rows_.exchange(a, b); }
  void reorder(const std::vector<std::int64_t>& order) override {
    rows_.reorder(order);
    count_ = rows_.count();
  }
  void clear() override {
    rows_.clear();
    count_ = 0;
  }
  int writes = 0;

 private:
  sql::MemoryRowStore rows_;
};

TEST(RowCursor, AnAppendedRowIsWrittenOnceFilled) {
  CountingStore store;
  sql::RowCursor cursor(store);
  cursor.append_blank(4);
  EXPECT_EQ(cursor.count(), 1);
  EXPECT_EQ(cursor.view(0), std::string(4, '\0'));
  cursor.edit(0).append("tail");
  cursor.edit(0)[0] = 'x';
  EXPECT_EQ(store.writes, 0);
  cursor.append_blank(2);
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(cursor.count(), 2);
  EXPECT_EQ(store.row(0), std::string("x\0\0\0tail", 8));
  // Another row taken up writes the appended one, as is.
  EXPECT_EQ(cursor.read(0), store.row(0));
  EXPECT_EQ(store.writes, 2);
  EXPECT_EQ(store.row(1), std::string(2, '\0'));
  // A row dropped before it was written never reaches the store.
  cursor.append_blank(3);
  cursor.discard();
  EXPECT_EQ(cursor.count(), 2);
  EXPECT_EQ(store.count(), 2);
  cursor.append_blank(1);
  cursor.flush();
  cursor.flush();
  EXPECT_EQ(store.writes, 3);
  EXPECT_EQ(store.count(), 3);
}

}  // namespace
