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

#include "tests/sql/query/qandor_fixture.h"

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
  std::string sorted_rows() {
    std::vector<std::string> lines;
    for (q.First(); !q.Eof(); q.Next()) {
      lines.push_back(q.Fields()[0].AsString() + "|" +
                      (q.Fields()[1].IsNull() ? std::string("NULL") : q.Fields()[1].AsString()));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  // The pairs `match` joins, and with `left` every left row matching none.
  template <typename Match>
  std::string model(Match match, bool left) const {
    std::vector<std::string> lines;
    for (const Row& a : left_) {
      bool any = false;
      for (const Row& b : right_) {
        if (!match(a, b)) continue;
        any = true;
        lines.push_back(std::to_string(a.id) + "|" + std::to_string(b.id));
      }
      if (left && !any) lines.push_back(std::to_string(a.id) + "|NULL");
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  const std::vector<Row> left_ = rows_of(700, 3);
  const std::vector<Row> right_ = rows_of(500, 11);
};

bool same_name(const Row& a, const Row& b) { return a.name && b.name && *a.name == *b.name; }
bool same_name_and_n(const Row& a, const Row& b) { return same_name(a, b) && a.n && b.n && *a.n == *b.n; }

TEST_F(JoinKeys, ManyDistinctTextAndCompositeKeysJoinEveryEqualPair) {
  const std::string by_name = model(same_name, false);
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

}  // namespace
