// The LIKE matcher: anchored at both ends, "%" and "_" anywhere, ESCAPE for
// "%", "_" and the escape itself.
#include <gtest/gtest.h>

#include "tests/sql/expression/expr_builders.h"
#include "sql/expression/qdfunctions.h"

using namespace expr_test;

namespace {

// Builds a LIKE node, or NOT LIKE when is_not is set, and returns its boolean read as the text
// TRUE or FALSE.
std::string like(const std::string& text, const std::string& pattern, bool is_not = false,
                 const char* escape = nullptr) {
  return eval(
      [&] {
        // Only a null pointer leaves the third argument out. An empty escape still builds the
        // three-argument form, which the EscapeTable row with "" relies on.
        if (escape) return FnX<sql::TSQLLikeExpr>(is_not, S(text), S(pattern), S(escape));
        return FnX<sql::TSQLLikeExpr>(is_not, S(text), S(pattern));
      },
      'B');
}

}  // namespace

// The rows aim at the joints between runs. 'abcdcd' LIKE 'ab%cd' holds only if the last run is
// matched at the end of the text and not at its first 'cd', and 'ab' LIKE 'ab%ab' fails because
// two runs may not share characters. In the UTF-8 rows "_" takes a whole character: 'été' is five
// bytes but matches '_t_'.
TEST(Like, PatternTable) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } const cases[] = {
      {"abc", "abc", true},
      {"abcd", "abc", false},
      {"Abc", "abc", false},
      {"abcd", "ab%", true},
      {"xab", "ab%", false},
      {"xxab", "%ab", true},
      {"abx", "%ab", false},
      {"xaby", "%ab%", true},
      {"abc", "a_c", true},
      {"abbc", "a_c", false},
      {"", "", true},
      {"a", "", false},
      {"", "%", true},
      {"anything", "%", true},
      {"", "_", false},
      {"ab", "%%", true},
      {"abcd", "ab%cd", true},
      {"abcd", "ab%%cd", true},
      {"abxxcd", "ab%cd", true},
      {"abd", "ab%cd", false},
      {"abcdcd", "ab%cd", true},
      {"acd", "ab%cd", false},
      {"abc", "a_c%", true},
      {"abcxyz", "a_c%", true},
      {"ac", "a_c%", false},
      {"abd", "a_c%", false},
      {"abc", "%a_c", true},
      {"zzabc", "%a_c", true},
      {"abcz", "%a_c", false},
      {"abc", "_b%", true},
      {"b", "_b%", false},
      {"xbyz", "_b%", true},
      {"ab", "_b%", true},
      {"aab", "_b%", false},
      {"abab", "%ab%ab", true},
      {"abab", "ab%ab", true},
      {"ab", "ab%ab", false},
      {"aXbYc", "a%b%c", true},
      {"acb", "a%b%c", false},
      {"abc", "___", true},
      {"ab", "___", false},
      {"abcd", "___", false},
      {"abc", "a%", true},
      {"a", "a%", true},
      {"ba", "a%", false},
      {"abcabc", "%b_a%", true},
      {"abcab", "%c_b", true},
      {"x_y", "x_y", true},
      {"\xC3\xA9t\xC3\xA9", "_t_", true},
      {"\xC3\xA9t\xC3\xA9", "%\xC3\xA9", true},
      {"\xC3\xA9t\xC3\xA9", "__", false},
      {"a\xC3\xA9", "%_", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' LIKE '" << c.pattern << "'");
    EXPECT_EQ(like(c.text, c.pattern), c.match ? "TRUE" : "FALSE");
    // For a text that is not NULL the negated form must give the exact opposite.
    EXPECT_EQ(like(c.text, c.pattern, true), c.match ? "FALSE" : "TRUE");
  }
}

// The doubled backslashes are C++ spelling: "a\\\\_" is the pattern a\\_, an escaped backslash
// followed by a free "_", so it matches a\b. With the escape '#x' the first character alone does
// the escaping: 'a#%' matches 'a%'.
TEST(Like, EscapeTable) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* escape;
    bool match;
  } const cases[] = {
      {"10%", "10\\%", "\\", true},      {"100", "10\\%", "\\", false},
      {"10% off", "10\\%%", "\\", true}, {"a_b", "a\\_b", "\\", true},
      {"axb", "a\\_b", "\\", false},     {"a\\b", "a\\\\b", "\\", true},
      {"a\\b", "a\\\\_", "\\", true},    {"_x", "\\_%", "\\", true},
      {"x_", "%\\_", "\\", true},        {"x_y", "%\\_%", "\\", true},
      {"xy", "%\\_%", "\\", false},      {"50%", "%!%", "!", true},
      {"50", "%!%", "!", false},         {"a!b", "a!!b", "!", true},
      {"abc", "abc", "", true},          {"a%", "a#%", "#x", true},
      {"abc", "a#bc", "#", true},  // an escaped ordinary character is itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "'" << c.text << "' LIKE '" << c.pattern << "' ESCAPE '" << c.escape << "'");
    EXPECT_EQ(like(c.text, c.pattern, false, c.escape), c.match ? "TRUE" : "FALSE");
  }
}

// NOT LIKE is no plain negation here: a NULL text fails both forms. Were NULL read as an empty
// text, the first case would match '%' and the second would differ from 'a', so both would give
// TRUE.
TEST(Like, NullMatchesNeitherForm) {
  EXPECT_EQ(
      eval([] { return FnX<sql::TSQLLikeExpr>(false, N(sql::TExprType::ttString), S("%")); }, 'B'),
      "FALSE");
  EXPECT_EQ(
      eval([] { return FnX<sql::TSQLLikeExpr>(true, N(sql::TExprType::ttString), S("a")); }, 'B'),
      "FALSE");
}

// No time is asserted; a matcher that backtracks shows up as a very long run. In the second
// pattern 'a_a' fits at nearly every position while the final 'c' never does, so retrying each
// position against the rest of the text would take billions of steps.
TEST(Like, LongTextsStayLinearEnough) {
  // Many near-misses of a middle run before the match at the end.
  const std::string text = std::string(100000, 'a') + "b";
  EXPECT_EQ(like(text, "%aab"), "TRUE");
  EXPECT_EQ(like(text, "%a_a%c"), "FALSE");
}
