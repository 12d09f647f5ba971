// The keyword index finds exactly what a pass over its table in order finds.
#include "sql/parse/qlex_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

TEST(KeywordIndex, ManyWordsAreEachFoundAndTheirNeighboursAreNot) {
  // Words of every length up to one past the longest, of four characters
  // (two letters, '_' and a digit), so that many share their length, first
  // and last characters, and many are given twice: each is found in any
  // case as the table's first equal entry, and a word one character off,
  // one shorter or one longer is looked up as a pass over the table finds it.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static constexpr char kChars[] = {'A', 'B', '_', '7'};
  std::vector<std::string> words;
  for (int i = 0; i < 400; ++i) {
    std::string word(1 + next() % 17, 'A');
    for (char& c : word) c = kChars[next() % 4];
    words.push_back(word);
  }
  std::vector<LexKeyword> table;
  for (std::size_t i = 0; i < words.size(); ++i) table.push_back({words[i], static_cast<int>(i)});
  const KeywordIndex index(table);
  std::vector<std::string> ids;
  for (const std::string& word : words) {
    std::string lower = word;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    std::string off = word;
    off[next() % off.size()] ^= 0x01;
    ids.insert(ids.end(), {word, lower, word.substr(1), word + "A", word + "_", off});
  }
  int found_count = 0;
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    int expected = -1, found = -1;
    const bool in_table = first_in_table(table, id, expected);
    EXPECT_EQ(index.find(id, found), in_table);
    EXPECT_EQ(found, expected);
    found_count += in_table ? 1 : 0;
  }
  EXPECT_GT(found_count, 800);  // not a table of misses
}

}  // namespace
}  // namespace sql
