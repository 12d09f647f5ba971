// The keyword index finds exactly what a pass over its table in order finds.
#include "sql/parse/qlex_words.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace sql {
namespace {

// The table's first entry equal to `id` with ASCII letters in upper case.
bool first_in_table(std::span<const LexKeyword> table, std::string_view id, int& token) {
  std::string upper(id);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const LexKeyword& k : table) {
    if (k.word == upper && k.word.size() <= 16) {
      token = k.token;
      return true;
    }
  }
  return false;
}

TEST(KeywordIndex, FindsTheTablesFirstEqualEntry) {
  // Same lengths and first letters side by side, a word given twice (the
  // first counts), one past the longest a name is looked up for, one of a
  // single letter, one not beginning with a letter (and a name of its length
  // beginning with another character that is no letter).
  static constexpr std::array<LexKeyword, 11> kTable{{
      {"SELECT", 1}, {"SET", 2}, {"SHR", 3}, {"SHL", 4}, {"SET", 5}, {"ORDER", 6},
      {"X", 7}, {"_HIDDEN", 8}, {"ABCDEFGHIJKLMNOPQ", 9}, {"ABCDEFGHIJKLMNOP", 10}, {"OR", 11},
  }};
  const KeywordIndex index(kTable);
  const char* ids[] = {"select", "SeT", "shr", "SHL", "order", "ORDERS", "x", "y", "_hidden", "#HIDDEN", "_HIDDE",
                       "abcdefghijklmnopq", "abcdefghijklmnop", "or", "o", "", "sel ect", "S\xc3\xa9T",
                       "SELECT\0",
                       // One byte off at either side of the eighth, and a letter's case there.
                       "abcdefgXijklmnop", "abcdefghXjklmnop", "abcdefghijklmnoX", "ABCDEFGHiJKLMNOp",
                       "SELECs", "SELEC\xc3"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    int expected = -1, found = -1;
    const bool in_table = first_in_table(kTable, id, expected);
    EXPECT_EQ(index.find(id, found), in_table);
    EXPECT_EQ(found, expected);
  }
  int token = 0;
  EXPECT_TRUE(index.find("set", token));
  EXPECT_EQ(token, 2);
  EXPECT_FALSE(index.find("abcdefghijklmnopq", token));
  EXPECT_FALSE(index.find(std::string_view("SET\0", 4), token));
}

}  // namespace
}  // namespace sql
