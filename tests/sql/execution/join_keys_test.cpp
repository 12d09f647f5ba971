// Joins on keys with many distinct values: the rows joined must be those
// of every pair whose keys are equal, whatever the hashing keeps (texts of
// a shared prefix, texts past sixteen bytes, a text key and a number key
// together, NULLs that join nothing). The model is the nested loop over
// the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sql/execution/join_steps.h"
#include "tests/sql/query/qandor_fixture.h"
#include "tests/support/sql/nested_loop_join.h"

namespace {

using namespace qandor_testing;

struct Row {
  int id;
  std::optional<std::string> name;
  std::optional<std::int64_t> n;
};

// 300 distinct names, a fifth of them long ones that differ only past
// their sixteenth byte, and names that are prefixes of others.
std::optional<std::string> name_of(int i) {
  if (i % 31 == 0) return std::nullopt;
  const int k = (i * 7) % 300;
  if (k % 5 == 0) return "a-rather-long-name-" + std::to_string(k);
  if (k % 5 == 1) return "n" + std::to_string(k / 10);  // "n1" beside "n12"
  return "n" + std::to_string(k);
}

std::vector<Row> rows_of(int count, int seed) {
  std::vector<Row> rows;
  for (int i = 1; i <= count; ++i) {
    Row r{i, name_of(i * seed), (i * seed) % 4};
    if (i % 13 == 0) r.n.reset();
    rows.push_back(r);
  }
  return rows;
}

class JoinKeys : public QandorTest {
 protected:
  void SetUp() override {
    add("l", left_);
    add("r", right_);
  }

  void add(const std::string& name, const std::vector<Row>& rows) {
    std::vector<std::vector<Variant>> values;
    for (const Row& r : rows) {
      values.push_back({r.id, r.name ? Variant(*r.name) : Variant(), r.n ? Variant(*r.n) : Variant()});
    }
    add_table(name, {"ID:I", "NAME:S30", "N:I"}, values);
  }

  // The result's rows as "a|b" lines, sorted.
  std::vector<std::string> sorted_rows() {
    std::vector<std::string> lines;
    for (q.First(); !q.Eof(); q.Next()) {
      lines.push_back(q.Fields()[0].AsString() + "|" +
                      (q.Fields()[1].IsNull() ? std::string("NULL") : q.Fields()[1].AsString()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  template <typename Match>
  std::vector<std::string> model(Match match, bool left) const {
    return sql_test::nested_loop_join(left_, right_, match, left);
  }

  const std::vector<Row> left_ = rows_of(700, 3);
  const std::vector<Row> right_ = rows_of(500, 11);
};

bool same_name(const Row& a, const Row& b) { return a.name && b.name && *a.name == *b.name; }
bool same_name_and_n(const Row& a, const Row& b) { return same_name(a, b) && a.n && b.n && *a.n == *b.n; }

TEST_F(JoinKeys, ManyDistinctTextAndCompositeKeysJoinEveryEqualPair) {
  const std::vector<std::string> by_name = model(same_name, false);
  ASSERT_GT(by_name.size(), 1000u);
  open("SELECT l.ID, r.ID FROM l JOIN r ON l.NAME = r.NAME");
  EXPECT_EQ(sorted_rows(), by_name);
  open("SELECT l.ID, r.ID FROM l, r WHERE r.NAME = l.NAME");
  EXPECT_EQ(sorted_rows(), by_name);
  open("SELECT l.ID, r.ID FROM l LEFT JOIN r ON l.NAME = r.NAME");
  EXPECT_EQ(sorted_rows(), model(same_name, true));

  open("SELECT l.ID, r.ID FROM l JOIN r ON l.NAME = r.NAME AND r.N = l.N");
  EXPECT_EQ(sorted_rows(), model(same_name_and_n, false));
  open("SELECT l.ID, r.ID FROM l LEFT JOIN r ON l.N = r.N AND l.NAME = r.NAME");
  EXPECT_EQ(sorted_rows(), model(same_name_and_n, true));
}

using JoinSteps = QandorTest;

// Keys of numbers only: two parts, a whole number and a decimal, with -0
// beside 0, NULLs and enough distinct pairs to grow the table; and a whole
// number against a decimal. The model compares the numbers as doubles.
TEST_F(JoinSteps, KeysOfNumbersOnlyJoinEveryEqualPair) {
  struct Pair {
    int id;
    std::optional<std::int64_t> a;
    std::optional<double> b;
  };
  const auto pairs_of = [](int count, int seed) {
    std::vector<Pair> pairs;
    for (int i = 1; i <= count; ++i) {
      const int k = (i * seed) % 97;
      Pair p{i, k % 7, k % 11 == 0 ? -0.0 : (k % 5) * 0.5};
      if (k % 17 == 3) p.a.reset();
      if (k % 19 == 4) p.b.reset();
      pairs.push_back(p);
    }
    return pairs;
  };
  const std::vector<Pair> left = pairs_of(300, 5), right = pairs_of(200, 3);
  const auto add = [&](const std::string& name, const std::vector<Pair>& pairs) {
    std::vector<std::vector<Variant>> rows;
    for (const Pair& p : pairs) rows.push_back({p.id, p.a ? Variant(*p.a) : Variant(), p.b ? Variant(*p.b) : Variant()});
    add_table(name, {"ID:I", "A:I", "B:F"}, rows);
  };
  add("l", left);
  add("r", right);
  const auto model = [&](auto match) { return sql_test::nested_loop_join(left, right, match, false); };
  const auto rows = [&] {
    std::vector<std::string> lines;
    for (q.First(); !q.Eof(); q.Next()) lines.push_back(q.Fields()[0].AsString() + "|" + q.Fields()[1].AsString());
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const auto both = model([](const Pair& x, const Pair& y) { return x.a && y.a && x.b && y.b && *x.a == *y.a && *x.b == *y.b; });
  ASSERT_GT(both.size(), 1000u);
  open("SELECT l.ID, r.ID FROM l JOIN r ON l.A = r.A AND l.B = r.B");
  EXPECT_EQ(rows(), both);
  open("SELECT l.ID, r.ID FROM l, r WHERE r.B = l.B AND r.A = l.A");
  EXPECT_EQ(rows(), both);
  // A whole number of one side against the other's decimal: 1 is 1.0.
  const auto crossed = model([](const Pair& x, const Pair& y) {
    return x.a && y.a && x.b && y.b && static_cast<double>(*x.a) == *y.b && *x.b == static_cast<double>(*y.a);
  });
  ASSERT_FALSE(crossed.empty());
  open("SELECT l.ID, r.ID FROM l JOIN r ON l.A = r.B AND l.B = r.A");
  EXPECT_EQ(rows(), crossed);
}

// A step shows each of its rows, from the records it kept or from their
// bookmarks, whether every record, some or none fit the memory given.
TEST_F(JoinSteps, AStepShowsEveryRowWhateverItKeeps) {
  std::vector<std::vector<Variant>> values;
  for (int i = 1; i <= 40; ++i) values.push_back({i * 3, "n" + std::to_string(i)});
  MemDataSet& table = add_table("t", {"ID:I", "NAME:S10"}, values);
  const std::size_t record = table.CurrentRecordBuffer().size();
  ASSERT_GT(record, 0u);
  for (const std::size_t memory : {sql::JoinStep::kRecordCacheBytes, record * 40, record * 17, record, std::size_t{0}}) {
    sql::JoinStep step(sql::TJoinAction::jkLeftInnerJoin, 1, &table);
    step.prepare(memory);
    ASSERT_EQ(step.row_count(), 40) << memory;
    std::string shown;
    step.for_each_candidate([&](std::uint32_t row) {
      shown += std::to_string(row) + ":" + table.FieldByName("ID").AsString() + table.FieldByName("NAME").AsString() + " ";
    });
    std::string expected;
    for (int i = 1; i <= 40; ++i) expected += std::to_string(i - 1) + ":" + std::to_string(i * 3) + "n" + std::to_string(i) + " ";
    EXPECT_EQ(shown, expected) << memory;
    // In any order, as a RIGHT join's unmatched rows are shown.
    for (const std::uint32_t row : {39u, 0u, 16u, 17u, 5u}) {
      step.position(row);
      EXPECT_EQ(table.FieldByName("ID").AsInteger(), static_cast<std::int64_t>(row + 1) * 3) << memory << " row " << row;
    }
  }
}

}  // namespace
