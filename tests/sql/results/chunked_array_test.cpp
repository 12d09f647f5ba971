#include "sql/results/chunked_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Past the first chunk the array keeps its chunks; erasing moves the later
// values down across chunk borders.
// Wide values keep the chunks short.
struct Wide {
  std::int64_t value;
  char pad[248];
};

TEST(ChunkedArray, GrowsPastItsChunksAndErasesAcrossThem) {
  using Array = sql::ChunkedArray<Wide>;
  const std::size_t n = 2 * Array::kPerChunk + 10;
  Array array;
  std::vector<std::int64_t> model;
  for (std::size_t i = 0; i < n; ++i) {
    array.push_back(Wide{static_cast<std::int64_t>(i), {}});
    model.push_back(static_cast<std::int64_t>(i));
  }
  for (std::size_t at : {std::size_t{0}, Array::kPerChunk - 1, Array::kPerChunk, n - 4}) {
    array.erase(at);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
  }
  ASSERT_EQ(array.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(array[i].value, model[i]) << i;
  // Values appended after erases fill the room the erases left, across the
  // border into a chunk already there, and then grow the array again.
  const std::size_t back_to = Array::kPerChunk + 2;
  while (model.size() > back_to) {
    array.erase(model.size() - 1);
    model.pop_back();
  }
  for (std::size_t i = 0; i < 2 * Array::kPerChunk; ++i) {
    array.push_back(Wide{-static_cast<std::int64_t>(i), {}});
    model.push_back(-static_cast<std::int64_t>(i));
  }
  ASSERT_EQ(array.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(array[i].value, model[i]) << i;
  Array other;
  other.push_back(Wide{7, {}});
  array.swap(other);
  EXPECT_EQ(array.size(), 1u);
  EXPECT_EQ(array[0].value, 7);
  EXPECT_EQ(other.size(), model.size());
  // Each keeps appending where its own values end.
  array.push_back(Wide{8, {}});
  other.push_back(Wide{9, {}});
  EXPECT_EQ(array[1].value, 8);
  EXPECT_EQ(other[model.size()].value, 9);
  EXPECT_EQ(other[model.size() - 1].value, model.back());
  other.clear();
  EXPECT_TRUE(other.empty());
  other.push_back(Wide{1, {}});
  EXPECT_EQ(other[0].value, 1);
}

// Values go to a lent room until the array outgrows it; from then on, and
// after a clear, the array never writes there again.
TEST(ChunkedArray, LentRoomServesUntilOutgrownAndIsThenLeftAlone) {
  using Array = sql::ChunkedArray<std::int64_t>;
  std::int64_t room[3] = {};
  Array array;
  array.lend_room(room, 3);
  for (std::int64_t v = 1; v <= 3; ++v) array.push_back(v);
  EXPECT_EQ(room[0], 1);
  EXPECT_EQ(room[2], 3);
  array.push_back(4);
  room[0] = room[1] = room[2] = -1;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(array[i], static_cast<std::int64_t>(i + 1)) << i;
  // Room lent to an array that has its own is not taken.
  std::int64_t other_room[2] = {};
  array.lend_room(other_room, 2);
  array.push_back(5);
  EXPECT_EQ(other_room[0], 0);
  EXPECT_EQ(array[4], 5);
  array.clear();
  array.push_back(6);
  EXPECT_EQ(array[0], 6);
  EXPECT_EQ(room[0], -1);
  // A lent room goes with its values through a swap.
  Array lent;
  lent.lend_room(other_room, 2);
  lent.push_back(7);
  lent.swap(array);
  EXPECT_EQ(array[0], 7);
  EXPECT_EQ(other_room[0], 7);
  EXPECT_EQ(lent[0], 6);
  array.push_back(8);
  array.push_back(9);
  other_room[0] = other_room[1] = -1;
  EXPECT_EQ(array[0], 7);
  EXPECT_EQ(array[2], 9);
}

}  // namespace
