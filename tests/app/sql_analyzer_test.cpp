// The SQL editor's analysis of the text: tokens, FROM ranges, table
// references and aliases, and where table names are offered.
#include "app/Core/sql_analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Core/db_connect_properties.h"

namespace app {
namespace {

// "kind:text" for each token.
std::string tokens_of(const std::string& text) {
  const TSqlAnalysis a(text, SplitKeywords(kGeneralKeywords));
  std::string out;
  for (const TSqlToken& t : a.Tokens()) {
    if (!out.empty()) out += " | ";
    out += std::string(SqlTokenKindName(t.Kind)) + ":" + std::string(a.TokenText(t));
  }
  return out;
}

TEST(SqlAnalyzer, Tokens) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"SELECT a, b_1 FROM t", "Section:SELECT | Identifier:a | Symbol:, | Identifier:b_1 | Section:FROM | Identifier:t"},
      {"where x is not null", "Section:where | Identifier:x | Keyword:is | Keyword:not | Keyword:null"},
      {"1 2.5 .5 3e10 4E-2 7.", "Integer const:1 | Float const:2.5 | Float const:.5 | Float const:3e10 | Float const:4E-2 | Float const:7."},
      {"a>=b<>(c)", "Identifier:a | Symbol:>= | Identifier:b | Symbol:<>( | Identifier:c | Symbol:)"},
      {"\"x y\" 'it''s' \"open\nz", "String:\"x y\" | String:'it' | String:'s' | String:\"open | Identifier:z"},
      {"a /* from b */ c /* open", "Identifier:a | Comment:/* from b */ | Identifier:c | Comment:/* open"},
      {"a+/*c*/b", "Identifier:a | Symbol:+ | Comment:/*c*/ | Identifier:b"},
      {"#1/2/2000# [x] $", "Unknown:# | Integer const:1 | Symbol:/ | Integer const:2 | Symbol:/ | Integer const:2000 | Unknown:# | Unknown:[ | Identifier:x | Unknown:] | Unknown:$"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "Identifier:caf\xC3\xA9 | Identifier:\xE2\x82\xAC"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokens_of(c.text), c.tokens);
  }
}

TEST(SqlAnalyzer, FromRangesTablesAndAliases) {
  struct Case {
    const char* text;
    const char* tables;  // name/alias;...
    const char* aliases;
    int ranges;
  } cases[] = {
      {"select * from customer", "customer/;", "", 1},
      {"select * from customer c where c.id = 1", "customer/c;", "c;", 1},
      {"select * from a x, b y, c order by 1", "a/x;b/y;c/;", "x;y;", 1},
      {"select * from own.t@db z", "own.t@db/z;", "z;", 1},
      {"select * from t@db, own.t", "t@db/;own.t/;", "", 1},
      {"select a n, b from t", "t/;", "n;", 1},
      {"select * from a /* comment */ b where", "a/b;", "b;", 1},
      {"select * from a join b on a.id = b.id", "", "", 1},
      {"select (select max(x) from s) from t group by 1", "t/;", "", 2},
      {"select * from (select * from s) q", "", "", 2},
      {"select * from 'text' where", "", "", 1},
      {"select 'from a b' c", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TSqlAnalysis a(c.text, SplitKeywords(kGeneralKeywords));
    std::string tables, aliases;
    for (const TSqlTableRef& t : a.Tables()) tables += t.Name + "/" + t.Alias + ";";
    for (const std::string& alias : a.Aliases()) aliases += alias + ";";
    EXPECT_EQ(tables, c.tables);
    EXPECT_EQ(aliases, c.aliases);
    EXPECT_EQ(static_cast<int>(a.FromRanges().size()), c.ranges);
  }
  const TSqlAnalysis a("select * from t where x", {});
  ASSERT_EQ(a.FromRanges().size(), 1u);
  EXPECT_EQ(a.FromRanges()[0].Start, 9);
  EXPECT_EQ(a.FromRanges()[0].End, 16);
  EXPECT_TRUE(a.IsAlias("X") == false);
}

TEST(SqlAnalyzer, TableNamesAreOfferedAfterFromAndCommasOnly) {
  // "|" marks the position asked about; it is taken out of the text.
  struct Case {
    const char* text;
    bool offered;
  } cases[] = {
      {"select * from c|", true},
      {"select * from |", true},
      {"select * from a, b|", true},
      {"select * from a,b|", true},
      {"select * from customer c|", false},
      {"select * from customer |", false},
      {"select * from a where b|", false},
      {"select c|", false},
      {"c|", false},
      {"|", false},
      {"select * from a x, y| where", true},
      {"select * from a join b|", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    const int pos = static_cast<int>(text.find('|'));
    text.erase(static_cast<size_t>(pos), 1);
    EXPECT_EQ(TSqlAnalysis(text, SplitKeywords(kGeneralKeywords)).OffersTables(pos), c.offered);
  }
}

TEST(SqlAnalyzer, KeywordListsSplitAtSemicolonsOnly) {
  const TSqlWordSet words = SplitKeywords("Select;;a b;X;");
  EXPECT_EQ(words, (TSqlWordSet{"select", "a b", "x"}));
}

}  // namespace
}  // namespace app
