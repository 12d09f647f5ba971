/*
 * Checks the word helpers, which split text at a set of delimiter characters, and the replacing,
 * searching and stripping functions beside them. Words and positions are numbered from 1. A
 * missing word gives an empty string or start 0, while a failed whole-word search gives -1, so
 * callers must not mix the two tests.
 */
#include "foundation/word_utils.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(WordUtils, WordsOverADelimiterSet) {
  const CharSet backslash("\\");
  const std::string text = "\\a\\\\b\\";
  EXPECT_EQ(CountWords(text, backslash), 2);
  EXPECT_EQ(GetWordN(text, 1, backslash), "a");
  EXPECT_EQ(GetWordN(text, 2, backslash), "b");
  EXPECT_EQ(GetWordN(text, 3, backslash), "");
  EXPECT_EQ(WordStartN(text, 1, backslash), 2);
  EXPECT_EQ(WordStartN(text, 2, backslash), 5);
  EXPECT_EQ(WordStartN(text, 3, backslash), 0);
  EXPECT_EQ(WordStartN(text, 0, backslash), 0);
  EXPECT_EQ(CountWords("", backslash), 0);
  EXPECT_EQ(CountWords("\\\\", backslash), 0);
}

TEST(WordUtils, PositionsCountCharactersNotBytes) {
  const CharSet delims(",;");
  // The third word character follows the comma at 4; in UTF-8 bytes it would start at 6.
  EXPECT_EQ(WordStartN("äö,ü", 2, delims), 4);
  EXPECT_EQ(GetWordN("äö,ü", 1, delims), "äö");
  // A character above 255 never belongs to a set, even when named in it.
  const CharSet with_wide("€,");
  // Just the comma splits here, giving "a€b" and "c".
  EXPECT_EQ(CountWords("a€b,c", with_wide), 2);
  EXPECT_EQ(FindWholeWord("ä;dbt", "dbt", CharSet(";")), 3);
}

TEST(WordUtils, GetWordRunsToTheNextWordAndStripsDelimiters) {
  const CharSet space_comma(" ,");
  EXPECT_EQ(GetWordN("  one ,two", 1, space_comma), "one");
  std::string text = "one, two, three";
  // The delimiters after the word go with it, up to the next word, so "two, " is removed.
  DeleteWordN(text, 2, space_comma);
  EXPECT_EQ(text, "one, three");
  DeleteWordN(text, 5, space_comma);
  EXPECT_EQ(text, "one, three");
  // Deleting the last word leaves the delimiters before it in place.
  DeleteWordN(text, 2, space_comma);
  EXPECT_EQ(text, "one, ");
  std::string padded = ",,x,y,,";
  StripDelimitersInPlace(padded, space_comma);
  EXPECT_EQ(padded, "x,y");
}

TEST(WordUtils, ReplaceEveryLeftToRightWithoutOverlaps) {
  struct Case {
    const char *text, *old_text, *new_text, *expected;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"abcabc", "bc", "X", "aXaX"},
      {"abc", "", "X", "abc"},
      {"Abc", "a", "X", "Abc"},
      {"a&b&c", "&", "&amp;", "a&amp;b&amp;c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Inserted text is not searched again; otherwise "&" to "&amp;" would never end.
    EXPECT_EQ(ReplaceEvery(c.text, c.old_text, c.new_text), c.expected);
  }
}

TEST(WordUtils, WholeWordsAndCaseRules) {
  const CharSet semicolon(";");
  EXPECT_EQ(FindWholeWord("dbf;dbt", "db", semicolon), -1);
  EXPECT_EQ(FindWholeWord("dbf;dbt", "dbt", semicolon), 5);
  EXPECT_EQ(FindWholeWord("dbf;dbt", "dbf", semicolon), 1);
  // The "dbt" inside "xdbt" is passed over because no delimiter precedes it, and the search goes
  // on to 6.
  EXPECT_EQ(FindWholeWord("xdbt;dbt", "dbt", semicolon), 6);
  EXPECT_EQ(FindWholeWord("dbf", "", semicolon), -1);
  EXPECT_EQ(FindWholeWord("dbf;DBT", "dbt", semicolon), -1);
  EXPECT_EQ(FindWholeWordIgnoreCase("dbf;DBT", "dbt", semicolon), 5);
  EXPECT_TRUE(EqualsIgnoreCase("Root", "rOOT"));
  EXPECT_FALSE(EqualsIgnoreCase("Ärger", "ärger"));  // only A to Z fold
  EXPECT_TRUE(MatchesAnyIgnoreCase("YES", {"no", "yes"}));
  EXPECT_FALSE(MatchesAnyIgnoreCase("maybe", {"no", "yes"}));
}

TEST(WordUtils, StripCharsFromTheEnds) {
  const CharSet blanks(" \r\n");
  EXPECT_EQ(StripChars("\r\n a b \n", blanks), "a b");
  EXPECT_EQ(StripChars(" \n ", blanks), "");
  EXPECT_EQ(StripTrailingChars("  a  ", blanks), "  a");
}

}  // namespace
}  // namespace foundation
