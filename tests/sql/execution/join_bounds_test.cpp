// Joins narrowed by comparisons with an earlier row's numbers: each of the
// six comparisons, alone, beside a key and as a term of an OR, over whole
// numbers and decimals with ties, a whole number equal to a decimal and
// NULLs on both sides, inner and LEFT. The model is the nested loop over
// the same rows, where a NULL compares as nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/sql/query/qandor_fixture.h"
#include "tests/support/sql/nested_loop_join.h"

namespace {

using namespace qandor_testing;

struct Row {
  int id;
  std::optional<double> k, a, b, c;  // K and A whole numbers, B and C decimals
};

std::vector<Row> rows_of(int count, int seed) {
  std::vector<Row> rows;
  for (int i = 1; i <= count; ++i) {
    const int h = (i * seed) % 37;
    Row r{i, h % 4, h % 5, (h % 7) * 0.5, (h % 6) * 0.75};
    if (h % 9 == 2) r.k.reset();
    if (h % 11 == 3) r.a.reset();
    if (h % 13 == 4) r.b.reset();
    // A NaN compares as equal to every number (a key's NaN equals none:
    // C is never a key).
    if (h % 8 == 1) r.c = std::numeric_limits<double>::quiet_NaN();
    if (h % 10 == 7) r.c.reset();
    rows.push_back(r);
  }
  return rows;
}

// Whether a comparison holds for the order of its sides (-1, 0, 1).
using Compare = std::function<bool(int)>;

struct Op {
  const char* text;
  Compare holds;
};

const Compare kLess = [](int order) { return order < 0; };
const Compare kEqual = [](int order) { return order == 0; };
const Compare kGreaterOrEqual = [](int order) { return order >= 0; };

const std::vector<Op> kOps = {
    {"<", kLess},          {"<=", [](int order) { return order <= 0; }},
    {">", [](int order) { return order > 0; }}, {">=", kGreaterOrEqual},
    {"<>", [](int order) { return order != 0; }}, {"=", kEqual},
};

// As the engine orders numbers: NULL compares as nothing, NaN as equal.
bool compares(const std::optional<double>& x, const std::optional<double>& y, const Compare& holds) {
  return x && y && holds(*x < *y ? -1 : (*y < *x ? 1 : 0));
}

class JoinBounds : public QandorTest {
 protected:
  void SetUp() override {
    add("l", left_);
    add("r", right_);
  }

  void add(const std::string& name, const std::vector<Row>& rows) {
    const auto value = [](const std::optional<double>& v, bool whole) {
      if (!v) return Variant();
      return whole ? Variant(static_cast<std::int64_t>(*v)) : Variant(*v);
    };
    std::vector<std::vector<Variant>> values;
    for (const Row& r : rows) {
      values.push_back({r.id, value(r.k, true), value(r.a, true), value(r.b, false), value(r.c, false)});
    }
    add_table(name, {"ID:I", "K:I", "A:I", "B:F", "C:F"}, values);
  }

  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    for (q.First(); !q.Eof(); q.Next()) {
      lines.push_back(q.Fields()[0].AsString() + "|" + (q.Fields()[1].IsNull() ? "NULL" : q.Fields()[1].AsString()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  std::vector<std::string> model(const std::function<bool(const Row&, const Row&)>& match, bool left) const {
    return sql_test::nested_loop_join(left_, right_, match, left);
  }

  const std::vector<Row> left_ = rows_of(60, 5);
  const std::vector<Row> right_ = rows_of(50, 7);
};

TEST_F(JoinBounds, EachComparisonJoinsThePairsItHolds) {
  for (const Op& op : kOps) {
    const std::string o = op.text;
    const Compare& holds = op.holds;
    struct Case {
      std::string on;
      std::function<bool(const Row&, const Row&)> match;
    };
    std::vector<Case> cases = {
        // Alone (= is then a key), a whole number against a decimal.
        {"r.B " + o + " l.A", [&](const Row& x, const Row& y) { return compares(y.b, x.a, holds); }},
        {"l.B " + o + " r.A", [&](const Row& x, const Row& y) { return compares(x.b, y.a, holds); }},
        // Beside a key, and beside another comparison.
        {"l.K = r.K AND r.A " + o + " l.B",
         [&](const Row& x, const Row& y) { return compares(x.k, y.k, kEqual) && compares(y.a, x.b, holds); }},
        {"r.A " + o + " l.A AND r.B >= l.B",
         [&](const Row& x, const Row& y) {
           return compares(y.a, x.a, holds) && compares(y.b, x.b, kGreaterOrEqual);
         }},
        // Beside a term that compares no earlier row: it is checked.
        {"r.A " + o + " l.A AND r.K < r.B",
         [&](const Row& x, const Row& y) { return compares(y.a, x.a, holds) && compares(y.k, y.b, kLess); }},
        // NaNs on either side (where no equality is a key: there NaN
        // equals nothing).
        {"r.A < l.K OR l.C " + o + " r.B",
         [&](const Row& x, const Row& y) { return compares(y.a, x.k, kLess) || compares(x.c, y.b, holds); }},
        // A term of an OR.
        {"l.K = r.K OR r.B " + o + " l.A",
         [&](const Row& x, const Row& y) { return compares(x.k, y.k, kEqual) || compares(y.b, x.a, holds); }},
        {"r.A < l.K OR l.B " + o + " r.B",
         [&](const Row& x, const Row& y) { return compares(y.a, x.k, kLess) || compares(x.b, y.b, holds); }},
    };
    if (o != "=") {
      cases.push_back({"r.C " + o + " l.A AND r.A >= l.A", [&](const Row& x, const Row& y) {
                         return compares(y.c, x.a, holds) && compares(y.a, x.a, kGreaterOrEqual);
                       }});
    }
    for (const Case& c : cases) {
      for (const bool left : {false, true}) {
        const std::string sql = std::string("SELECT l.ID, r.ID FROM l ") + (left ? "LEFT " : "") + "JOIN r ON " + c.on;
        SCOPED_TRACE(sql);
        const std::vector<std::string> expected = model(c.match, left);
        open(sql);
        EXPECT_EQ(rows(), expected);
      }
    }
  }
}

}  // namespace
