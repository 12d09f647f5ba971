// Rewrites of expression texts touch code only: quoted texts, field markers,
// bracketed names, date literals and comments are passed over whole.
#include "sql/binding/expr_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sql/base/qd_text.h"

namespace {

constexpr std::size_t npos = std::string::npos;

TEST(ExprText, FindAndReplaceSkipLiterals) {
  struct Case {
    std::string text, what;
    bool ignore_case;
    std::size_t found;
    std::string replaced;  // every occurrence in code replaced by "X"
  };
  const Case cases[] = {
      {"a + b", "b", false, 4, "a + X"},
      {"'b' + b", "b", false, 6, "'b' + X"},
      {"'it''s b' + b", "b", false, 12, "'it''s b' + X"},
      {"\"b\"\"b\" b", "b", false, 7, "\"b\"\"b\" X"},
      {"[b c] + b", "b", false, 8, "[b c] + X"},
      {"#1/b/2000# b", "b", false, 11, "#1/b/2000# X"},
      {"\\f\"b\" b", "b", false, 6, "\\f\"b\" X"},
      {"/* b */ b", "b", false, 8, "/* b */ X"},
      {"a / b", "b", false, 4, "a / X"},  // a lone slash is code
      {"'b", "b", false, npos, "'b"},      // an unclosed literal runs to the end
      {"/* b", "b", false, npos, "/* b"},
      {"DummyDate(1) dummydate(2)", "dummydate(", true, 0, "X1) X2)"},
      {"DummyDate(1)", "dummydate(", false, npos, "DummyDate(1)"},
      {"a + B", "b", true, 4, "a + X"},
      {"A b a", "a", true, 0, "X b X"},
      {"a + B", "b", false, npos, "a + B"},
      {"a + b", "B", true, 4, "a + X"},            // the text's case, not the one looked for
      {"t.x T.X", ".X", true, 1, "tX TX"},         // a first character that is no letter
      {"'a' A", "A", true, 4, "'a' X"},
      {"x 'b' 'b'", "'b'", false, 2, "x X X"},  // a literal's opening starts what is looked for
      {"f((Subquery 1) '(subquery'", "(subquery", true, 2, "f(X 1) '(subquery'"},
      {"bbb", "bb", false, 0, "Xb"},  // a replacement is not read again
      {"", "b", false, npos, ""},
      // A first character that is no letter but 32 apart from one, and what
      // is looked for cut short by the end.
      {"@ `", "`", true, 2, "@ X"},
      {"(Subquer", "(subquery", true, npos, "(Subquer"},
      {"x ^ y", "~", true, npos, "x ^ y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.what);
    EXPECT_EQ(sql::find_in_code(c.text, c.what, c.ignore_case), c.found);
    EXPECT_EQ(sql::replace_in_code(c.text, c.what, "X", c.ignore_case), c.replaced);
  }
  EXPECT_EQ(sql::find_in_code("b 'b' b", "b", false, 1), 6u);
  EXPECT_EQ(sql::find_in_code("(Sub (sub) x (SUB", "(sub", true, 1), 5u);
  EXPECT_EQ(sql::find_in_code("(sub", "(sub", true, 4), npos);
  EXPECT_EQ(sql::find_in_code("ab", "", false, 1), 1u);
  EXPECT_EQ(sql::find_in_code("ab", "", false, 2), npos);
  EXPECT_EQ(sql::replace_in_code("ab", "", "X", false), "ab");
}

TEST(ExprText, NamesCompareWithoutCaseInAnyScript) {
  EXPECT_TRUE(sql::equals_ignore_case("people.Name", "PEOPLE.name"));
  EXPECT_TRUE(sql::equals_ignore_case("Tromsø", "TROMSØ"));
  EXPECT_TRUE(sql::equals_ignore_case("", ""));
  EXPECT_FALSE(sql::equals_ignore_case("Name", "Names"));
  EXPECT_FALSE(sql::equals_ignore_case("Names", "Name"));
  EXPECT_FALSE(sql::equals_ignore_case("Tromsø", "TROMSO"));
  EXPECT_FALSE(sql::equals_ignore_case("a_", "A-"));
  // Non-ASCII first, after an ASCII start, and past the shorter text; the
  // characters 32 apart from letters that are no letters.
  EXPECT_TRUE(sql::equals_ignore_case("\xc3\xb8" "a", "\xc3\x98" "A"));
  EXPECT_FALSE(sql::equals_ignore_case("Troms\xc3\xb8", "troms\xc3\xb8x"));
  EXPECT_FALSE(sql::equals_ignore_case("Troms\xc3\xb8x", "TROMS\xc3\x98"));
  EXPECT_FALSE(sql::equals_ignore_case("ab", "ab\xc3\xb8"));
  EXPECT_FALSE(sql::equals_ignore_case("@[", "`{"));
  EXPECT_EQ(sql::find_ignore_case("x Ørsta ørsta", "ØRSTA", 4), 9u);
  // Upper case of ASCII only, of a text that turns non-ASCII first, midway
  // or at the end, and of a byte that is no UTF-8 (kept as it is).
  for (const auto& [text, upper] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"abc_Z9`{", "ABC_Z9`{"}, {"\xc3\xb8" "a", "\xc3\x98" "A"},
           {"troms\xc3\xb8x", "TROMS\xc3\x98X"}, {"ab\xc3\xa9", "AB\xc3\x89"}, {"a\xff" "b", "A\xff" "B"}}) {
    EXPECT_EQ(sql::upper_text(text), upper) << text;
  }
}

// Every length up to three words, with one character changed at each
// place: to its other case (still equal), to a neighbour of a letter range
// that differs from it by the case bit (not equal), or to a character
// beyond ASCII.
TEST(ExprText, NamesOfAnyLengthDifferAtAnyPlace) {
  const std::string letters = "aZ_9y`{@[zA0";
  for (std::size_t length = 1; length <= 24; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += letters[(i * 5) % letters.size()];
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE(name + " at " + std::to_string(at));
      const char c = name[at];
      std::string other = name;
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      other[at] = letter ? static_cast<char>(c ^ 0x20) : c;
      EXPECT_TRUE(sql::equals_ignore_case(name, other));
      // The character 32 apart from a letter's other case, or from the
      // character itself: no letter, so no match.
      other[at] = static_cast<char>(c == '@' || c == '[' || c == '`' || c == '{' ? c ^ 0x20 : c ^ 0x01);
      EXPECT_FALSE(sql::equals_ignore_case(name, other));
      EXPECT_FALSE(sql::equals_ignore_case(other, name));
      other = name;
      other.replace(at, 1, "\xc3\xb8");
      EXPECT_FALSE(sql::equals_ignore_case(name, other));
      EXPECT_TRUE(sql::equals_ignore_case(other, sql::upper_text(other)));
      EXPECT_FALSE(sql::equals_ignore_case(name, name.substr(0, at)));
    }
  }
}

}  // namespace
