/*
 * Checks the small text, Variant, format-settings and temporary-file helpers of the sql layer, and
 * its upper and lower casing of UTF-8 text. The larger groups of text cases run from tables of
 * input and expected result, with the input as trace so that a failure names its row. Two tests
 * reach beyond their own variables: one changes the shared format and locale settings and puts
 * them back, the other leaves files on disk until it removes them.
 */
#include "sql/base/qdmiscel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/user_folders.h"
#include "sql/base/qd_text.h"

using platform::Variant;

TEST(QdMiscel, ReplaceAllIgnoreCase) {
  struct Case {
    const char* text;
    const char* old_text;
    const char* new_text;
    const char* expected;
  } const cases[] = {
      {"aabb", "ab", "", ""},  // each round starts again at the beginning
      {"Hello hello HELLO", "hello", "bye", "bye bye bye"},
      {"{Aggregate 1} + {aggregate 1}", "{AGGREGATE 1}", "x", "x + x"},
      {"abc", "x", "y", "abc"},
      {"abc", "B", "b", "abc"},      // equal ignoring case: nothing
      {"aaa", "a", "aa", "aaaaaa"},  // the new text contains the old: ends
      {"ab ab", "ab", "xab", "xab xab"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89", "e", "ete"},  // é matched by É
      {"", "a", "b", ""},
      {"aab", "ab", "ba", "baa"},  // starts again: "aba", then "baa"
      {"xAB", "ab", "ABab", "xABab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The function edits its argument in place, so each row works on its own copy.
    std::string text = c.text;
    sql::ReplaceAllIgnoreCase(text, c.old_text, c.new_text);
    EXPECT_EQ(text, c.expected);
  }
  // A replacement that feeds itself without containing the old text ends too.
  std::string text = "aab";
  // Starting again at the beginning makes this text grow: "aab" becomes "abbaa", then "bbaabaa",
  // which still holds "ab". Just an upper bound on the length is checked, so the exact text at
  // which it stops is left open.
  sql::ReplaceAllIgnoreCase(text, "ab", "bbaa");
  EXPECT_LT(text.size(), 20000u);
}

TEST(QdMiscel, QuotingAndBrackets) {
  // The two ends may be different quote characters, but both must be there: a lone quote stays as
  // it is.
  EXPECT_EQ(sql::StripQuotes("'abc\""), "abc");
  EXPECT_EQ(sql::StripQuotes("\"abc\""), "abc");
  EXPECT_EQ(sql::StripQuotes("'"), "'");
  EXPECT_EQ(sql::StripQuotes("''"), "");
  EXPECT_EQ(sql::StripQuotes("'abc"), "'abc");
  EXPECT_EQ(sql::QuoteText("abc"), "'abc'");
  EXPECT_EQ(sql::QuoteText("O'Hara"), "\"O'Hara\"");
  EXPECT_EQ(sql::AddTrailingBackslash("dir"), "dir\\");
  EXPECT_EQ(sql::AddTrailingBackslash("dir\\"), "dir\\");
  EXPECT_EQ(sql::AddTrailingBackslash(""), "");
  EXPECT_EQ(sql::StripBrackets("[a b]"), "a b");
  EXPECT_EQ(sql::StripBrackets("[]"), "");
  EXPECT_EQ(sql::StripBrackets("["), "[");
  EXPECT_EQ(sql::StripBrackets("abc"), "abc");

  // Brackets go round a name that starts with a digit, holds a space or a non-ASCII letter, or is
  // a keyword in any case; a name already in brackets must not get a second pair.
  struct Case {
    const char* name;
    const char* bracketed;
  } const names[] = {
      {"2nd", "[2nd]"},
      {"my field", "[my field]"},
      {"Case", "[Case]"},
      {"Name_1", "Name_1"},
      {"[x y]", "[x y]"},
      {"end", "[end]"},
      {"ending", "ending"},
      {"as", "[as]"},            // the shortest keywords
      {"Between", "[Between]"},  // and the longest
      {"boolean", "[boolean]"},
      {"Betweens", "Betweens"},
      {"Escape", "[Escape]"},
      {"ors", "ors"},
      {"a", "a"},
      {"_in", "_in"},
      {"Pin", "Pin"},
      {"na\xC3\xAFve", "[na\xC3\xAFve]"},
      {"", ""},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sql::BracketName(c.name), c.bracketed);
  }
  // Every keyword in either case, and no word a letter longer or shorter.
  for (const std::string keyword : {"AND", "OR", "XOR", "NOT", "MOD", "TRUE", "FALSE", "LIKE", "STRING",
                                    "FLOAT", "INTEGER", "BOOLEAN", "SHL", "SHR", "IN", "BETWEEN", "DIV",
                                    "CASE", "WHEN", "THEN", "ELSE", "IF", "CAST", "ESCAPE", "AS", "END"}) {
    SCOPED_TRACE(keyword);
    std::string lower = keyword;
    // Adding 32 gives the lower case because the keywords hold nothing but ASCII capitals: 'A' is
    // 65, 'a' is 97.
    for (char& c : lower) c = static_cast<char>(c + 32);
    EXPECT_EQ(sql::BracketName(keyword), "[" + keyword + "]");
    EXPECT_EQ(sql::BracketName(lower), "[" + lower + "]");
    EXPECT_EQ(sql::BracketName(keyword + "Q"), keyword + "Q");
    EXPECT_EQ(sql::BracketName("Q" + keyword), "Q" + keyword);
  }
  EXPECT_EQ(sql::BracketQualifiedName("orders.my field"), "orders.[my field]");
  // The split is at the first dot; the rest, "a.b", counts as one name and needs brackets for its
  // own dot.
  EXPECT_EQ(sql::BracketQualifiedName("1t.a.b"), "[1t].[a.b]");
  EXPECT_EQ(sql::BracketQualifiedName("t"), "t");
}

TEST(QdMiscel, MinMaxHelpers) {
  EXPECT_EQ(sql::VarMin(Variant(3), Variant(2.5)), Variant(2.5));
  EXPECT_EQ(sql::VarMax(Variant(3), Variant(2.5)), Variant(3));
  EXPECT_EQ(sql::VarMin(Variant("b"), Variant("a")), Variant("a"));
  // Compared as text, "10" would come before "9" and the result would be 9.
  EXPECT_EQ(sql::VarMax(Variant("10"), Variant(9)), Variant("10"));  // text read as number
  EXPECT_EQ(sql::VarMin(Variant(), Variant(1)), Variant(1));         // Null: not less
  // As in the line above, the second argument comes back when one side is Null.
  EXPECT_EQ(sql::VarMax(Variant(1), Variant()), Variant());
  EXPECT_THROW(sql::VarMin(Variant("x"), Variant(1)), platform::EVariantTypeCastError);
  EXPECT_EQ(sql::MaxInt32(3, 5), 5);
  EXPECT_EQ(sql::MinInt32(3, 5), 3);
  EXPECT_EQ(sql::MaxFloat(1.5, 2.5), 2.5);
  EXPECT_EQ(sql::MinFloat(1.5, 2.5), 1.5);
}

TEST(QdMiscel, SaveAndRestoreFormatSettings) {
  sql::TSaveFormatSettings saved;
  sql::SaveFormatSettings(saved);
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().LongMonthNames[0] = "Janvier";
  platform::SysLocale().MiddleEast = true;
  sql::RestoreFormatSettings(saved);
  // The comparison is with the locale's settings, not with a copy taken earlier, so the test
  // relies on those being in force when it starts.
  EXPECT_EQ(platform::FormatSettings(), platform::LocaleFormatSettings());
  EXPECT_FALSE(platform::SysLocale().MiddleEast);
}

TEST(QdMiscel, TemporaryFileNames) {
  const std::string a = sql::GetTemporaryFileName("~qd");
  const std::string b = sql::GetTemporaryFileName("~qd");
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match nowhere but at the start, which makes this a
  // prefix test.
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("~qd", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST(QdText, UpperAndLowerMapAsciiAndOtherLetters) {
  EXPECT_EQ(sql::upper_text("abc XYZ_09 {@[`} \xC3\xA6\xC3\xB8\xC3\xA5 \xC3\xA9"),
            "ABC XYZ_09 {@[`} \xC3\x86\xC3\x98\xC3\x85 \xC3\x89");
  EXPECT_EQ(sql::lower_text("ABC xyz_09 {@[`} \xC3\x86\xC3\x98\xC3\x85"), "abc xyz_09 {@[`} \xC3\xA6\xC3\xB8\xC3\xA5");
  // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
  // one.
  EXPECT_EQ(sql::upper_text("a\xFF" "b"), "A\xFF" "B");  // an invalid byte stays as it is
  EXPECT_EQ(sql::upper_text(""), "");
}
