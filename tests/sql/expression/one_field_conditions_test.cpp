// AND and OR of comparisons of one field with literals (IN lists, BETWEEN,
// ranges) decide on one read of the field, and LIKE reads its value once:
// the outcomes must be those of the terms read one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "sql/parse/qexpryacc.h"
#include "tests/sql/expression/expr_host_fakes.h"

namespace sql {
namespace {

using expr_test::FakeAnalizer;
using expr_test::FakeDataSet;
using expr_test::FakeField;
using platform::Variant;
using FT = TFieldType;

// The table T with a field X and its copies X1, X2, ... (four unless asked): the same value in
// distinct fields, which a condition can only read one by one.
class OneFieldConditions : public testing::Test {
 protected:
  void add(FT type, int copy_count = 4) {
    x = &t.add("X", type, Variant(), 20);
    for (int i = 1; i <= copy_count; ++i) {
      copies.push_back(&t.add("X" + std::to_string(i), type, Variant(), 20));
    }
    analizer.tables["T"] = &t;
  }
  void set(const Variant& value) {
    x->value = value;
    for (FakeField* copy : copies) copy->value = value;
  }
  // The text with its n-th "X" read from the copy Xn.
  static std::string over_copies(const std::string& text) {
    std::string out;
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      out += text[i];
      if (text[i] == 'X') out += std::to_string(++n);
    }
    return out;
  }
  bool holds(const std::string& text) {
    TExprParser parser(&analizer, &t);
    parser.ParseExpression(text);
    return parser.Expression()->AsBoolean();
  }

  struct Case {
    const char* text;
    int reads;  // the most reads of X for a value that is not NULL
  };
  // Each case for each value: the outcome of the terms read one by one
  // (over the copies), from as many reads of X as the case says.
  void check(const std::vector<Variant>& values, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      for (const Variant& value : values) {
        set(value);
        const bool expected = holds(over_copies(c.text));
        x->reads = 0;
        EXPECT_EQ(holds(c.text), expected) << c.text << " with " << (value.IsNull() ? "NULL" : value.AsString());
        if (!value.IsNull()) {
          EXPECT_LE(x->reads, c.reads) << c.text;
        }
      }
    }
  }

  FakeDataSet t;
  FakeField* x = nullptr;
  std::vector<FakeField*> copies;
  FakeAnalizer analizer;
};

TEST_F(OneFieldConditions, WholeNumbers) {
  add(FT::ftInteger);
  // Each literal of the cases, and values between, next to and beyond them.
  const std::vector<Variant> values = {Variant(), 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, -1, 44, 45, 46};
  const std::vector<Case> cases = {
      {"( (T.X = 1) OR (T.X = 3) OR (T.X = 9) )", 1},                   // IN (1, 3, 9)
      {"NOT ( (T.X = 1) OR (T.X = 3) )", 1},                            // NOT IN (1, 3)
      {"((T.X >= 1) AND (T.X <= 5))", 1},                               // BETWEEN 1 AND 5
      {"((T.X >= 1) AND (T.X <= 5)) OR (T.X = 45)", 1},
      {"(T.X > 0) AND (T.X < 9) AND (T.X <> 3)", 1},
      // Terms under NOT: NULL makes each comparison false, its NOT true.
      {"NOT ( (T.X = 1) OR (T.X = 3) ) AND NOT (T.X = 9)", 1},
      {"(T.X = 1) OR NOT (T.X > 3)", 1},
      {"NOT ((T.X >= 1) AND (T.X <= 5)) AND (T.X <> 45)", 1},
      {"NOT (T.X = 0) OR NOT (T.X = 0)", 1},
      {"NOT (T.X = 1) AND NOT (T.X + 0 = 3)", 2},  // not a field under the second NOT
      {"(T.X = 1) OR (T.X = 1.5)", 2},      // an integer and a float comparison: each read
      {"(T.X = 1) OR (T.X + 0 = 3)", 2},    // not a field: each read
      {"(T.X >= 3) AND (T.X <= 3)", 1},
      {"(T.X > 3) AND (T.X < 4)", 1},       // no whole number between
      {"(T.X <= 1) OR (T.X >= 9) OR (T.X <> 5)", 1},
  };
  check(values, cases);
}

// A whole number compared with a literal is decided by the span of numbers
// the comparison passes: each operator at the edges of the literal (a
// 32-bit number; a larger one is a float) and of the 64-bit range must
// give what the numbers' own order gives.
TEST_F(OneFieldConditions, WholeNumberComparisonsAtTheEdges) {
  add(FT::ftLargeint, 0);
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLiteral = std::numeric_limits<std::int32_t>::max();
  struct Op {
    const char* text;
    bool (*holds)(std::int64_t, std::int64_t);
  };
  const std::vector<Op> ops = {{"=", [](std::int64_t a, std::int64_t b) { return a == b; }},
                               {"<>", [](std::int64_t a, std::int64_t b) { return a != b; }},
                               {"<", [](std::int64_t a, std::int64_t b) { return a < b; }},
                               {"<=", [](std::int64_t a, std::int64_t b) { return a <= b; }},
                               {">", [](std::int64_t a, std::int64_t b) { return a > b; }},
                               {">=", [](std::int64_t a, std::int64_t b) { return a >= b; }}};
  const std::vector<std::int64_t> values = {-kMost - 1, -kMost,       -kLiteral - 1, -kLiteral, -kLiteral + 1,
                                            -4,         -3,           -2,            0,         2,
                                            3,          4,            kLiteral - 1,  kLiteral,  kLiteral + 1,
                                            kMost - 1,  kMost};
  for (const Op& op : ops) {
    for (const std::int64_t literal : {std::int64_t{3}, std::int64_t{-3}, std::int64_t{0}, kLiteral, -kLiteral}) {
      const std::string text = "T.X " + std::string(op.text) + " " + std::to_string(literal);
      for (const std::int64_t value : values) {
        set(Variant(value));
        EXPECT_EQ(holds(text), op.holds(value, literal)) << text << " with " << value;
      }
      set(Variant());
      EXPECT_FALSE(holds(text)) << text << " with NULL";
    }
  }
}

// Long IN lists: the literals halved rather than compared in turn, and past
// the number a condition plans for, the terms walked one by one.
TEST_F(OneFieldConditions, LongListsOfWholeNumbers) {
  add(FT::ftInteger, 22);
  const auto in_list = [](int count) {
    std::string text = "(T.X = 0)";
    for (int i = 1; i < count; ++i) text = "(" + text + " OR (T.X = " + std::to_string(3 * i) + "))";
    return text;
  };
  std::vector<Variant> values = {Variant()};
  for (int v = -2; v <= 3 * 20; ++v) values.emplace_back(v);
  const std::string ten = in_list(10), twenty = in_list(20);
  const std::string not_ten = "NOT " + ten, ten_and_range = ten + " AND (T.X > 4) AND (T.X < 25)";
  check(values, {{ten.c_str(), 1}, {twenty.c_str(), 1}, {not_ten.c_str(), 1}, {ten_and_range.c_str(), 1}});
}

TEST_F(OneFieldConditions, Floats) {
  add(FT::ftFloat);
  // NaN compares as equal to every literal, which no region of the literals
  // does.
  const std::vector<Variant> values = {Variant(), 0.0, 1.0, 1.5, 2.25, -0.0, 1e300, -1.0, 1.25, 2.0, 3.0,
                                       std::nan("")};
  const std::vector<Case> cases = {
      {"( (T.X = 1) OR (T.X = 1.5) )", 1},  // a whole literal compared as a float
      {"((T.X >= 1) AND (T.X <= 2))", 1},
      {"(T.X < 0) OR (T.X > 2) OR (T.X = 0)", 1},
      {"NOT ((T.X > -0.0) AND (T.X <> 1.5)) OR (T.X = 2)", 1},
      {"(T.X > 1) AND (T.X < 1.5)", 1},
  };
  check(values, cases);
}

TEST_F(OneFieldConditions, TextsAndLike) {
  add(FT::ftString);
  const std::vector<Variant> values = {Variant(), "", "a", "Dora", "dora", "Tromsø", "Carl", "Dora "};
  const std::vector<Case> cases = {
      {"( (T.X = 'Dora') OR (T.X = 'Tromsø') OR (T.X = '') )", 1},
      {"((T.X >= 'C') AND (T.X <= 'Dz'))", 1},
      {"SQLLIKE(T.X, 'C%', '') OR SQLLIKE(T.X, '%r%', '')", 2},  // one read a LIKE
      {"SQLNOTLIKE(T.X, '%a', '')", 1},
  };
  check(values, cases);
}

TEST_F(OneFieldConditions, OtherFieldsAreReadAsBefore) {
  add(FT::ftInteger);
  FakeField& other = t.add("Y", FT::ftInteger, 3);
  set(1);
  x->reads = 0;
  EXPECT_TRUE(holds("(T.X = 2) OR (T.Y = 3)"));
  EXPECT_EQ(x->reads, 1);
  EXPECT_FALSE(holds("(T.X = 1) AND (T.Y = 4) AND (T.X = 1)"));
  other.value = Variant();
  EXPECT_FALSE(holds("(T.X = 2) OR (T.Y = 3)"));
}

// An AND of two comparisons of fields with literals tries an equality
// written second first (most rows fail it, and the other field is not
// read): the outcome is the written order's, NULLs and NOT included. A
// side that may raise keeps its place, so that the same rows fail.
TEST_F(OneFieldConditions, AndOfTwoFieldsTriesAnEqualityFirst) {
  add(FT::ftInteger);
  FakeField& y = t.add("Y", FT::ftString, Variant(), 10);
  struct Case {
    const char* text;
    bool reads_x;  // when Y is not 'b'
  };
  const std::vector<Case> cases = {
      {"(T.X > 1) AND (T.Y = 'b')", false},       {"NOT ((T.X > 1) AND (T.Y = 'b'))", false},
      {"(T.X > 1) AND NOT (T.Y = 'b')", true},    {"(T.X = 2) AND (T.Y = 'b')", true},
      {"(T.Y = 'b') AND (T.X > 1)", false},       {"(T.X > 1) AND (T.Y >= 'b') AND (T.Y = 'b')", true},
  };
  for (const Variant& xv : {Variant(), Variant(0), Variant(2)}) {
    for (const Variant& yv : {Variant(), Variant("a"), Variant("b")}) {
      set(xv);
      y.value = yv;
      const bool x_passes = !xv.IsNull() && xv.AsInt64() > 1;
      const bool y_passes = !yv.IsNull() && yv.AsString() == "b";
      const bool y_at_least = !yv.IsNull() && yv.AsString() >= "b";
      const std::vector<bool> expected = {x_passes && y_passes, !(x_passes && y_passes), x_passes && !y_passes,
                                          !xv.IsNull() && xv.AsInt64() == 2 && y_passes, y_passes && x_passes,
                                          x_passes && y_at_least && y_passes};
      for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].text) + " with " + (xv.IsNull() ? "NULL" : xv.AsString()) + ", " +
                     (yv.IsNull() ? "NULL" : yv.AsString()));
        x->reads = 0;
        EXPECT_EQ(holds(cases[i].text), expected[i]);
        if (!y_passes && !cases[i].reads_x) {
          EXPECT_EQ(x->reads, 0);
        }
      }
    }
  }
  set(0);
  y.value = Variant("a");
  EXPECT_THROW(holds("(100 / T.X > 1) AND (T.Y = 'b')"), platform::Exception);
}

}  // namespace
}  // namespace sql
