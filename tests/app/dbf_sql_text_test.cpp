// What the folder connection reads in SQL text: query or command by the
// first word, and the memo, picture and binary column types rewritten only
// where they are types of a definition statement.
#include "app/Core/dbf_sql_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace app {
namespace {

TEST(DbfSqlText, AQueryIsTextWhoseFirstWordIsSelectOrTransform) {
  const struct {
    const char* sql;
    bool rows;
  } cases[] = {
      {"SELECT * FROM t", true},
      {"  \n\tselect 1", true},
      {"(SELECT a FROM t) UNION (SELECT a FROM u)", true},
      {"/* note */ Select a FROM t", true},
      {"-- note -- select a from t", true},
      {"[* note *] TRANSFORM SUM(a) SELECT b FROM t GROUP BY b PIVOT c", true},
      // "select" elsewhere does not make a query.
      {"UPDATE t SET a = 1 WHERE b IN (SELECT b FROM u)", false},
      {"INSERT INTO t SELECT * FROM u", false},
      {"DELETE FROM selection", false},
      {"CREATE TABLE \"select\" (a integer)", false},
      {"selected", false},
      {"'select'", false},
      {"/* select */ DELETE FROM t", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ReturnsRows(c.sql), c.rows) << c.sql;
  EXPECT_EQ(FirstKeyword(" ( -- x -- Update t"), "update");
}

TEST(DbfSqlText, TypeNamesAreRewrittenOnlyAsTypesOfDefinitions) {
  const struct {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"CREATE TABLE \"t\" (a memo, b graphic, c blob)",
       "CREATE TABLE \"t\" (a blob(1), b blob(5), c blob(3))"},
      {"create table \"t\" (A MEMO,B Graphic,C BLOB)",
       "create table \"t\" (A blob(1),B blob(5),C blob(3))"},
      // Names that hold the words, or are them, stay.
      {"CREATE TABLE \"t\" (memory char(10), memo memo, blobs integer)",
       "CREATE TABLE \"t\" (memory char(10), memo blob(1), blobs integer)"},
      {"CREATE TABLE \"memo\" (a memo)", "CREATE TABLE \"memo\" (a blob(1))"},
      {"CREATE TABLE \"t\" ([memo] memo)", "CREATE TABLE \"t\" ([memo] blob(1))"},
      // A binary type already sized stays as it is.
      {"CREATE TABLE \"t\" (a blob(2), b blob (4))", "CREATE TABLE \"t\" (a blob(2), b blob (4))"},
      {"ALTER TABLE \"t\" ADD notes memo, ADD COLUMN pic graphic, DROP COLUMN memo",
       "ALTER TABLE \"t\" ADD notes blob(1), ADD COLUMN pic blob(5), DROP COLUMN memo"},
      // Comments between the name and the type.
      {"CREATE TABLE \"t\" (a /* x */ memo)", "CREATE TABLE \"t\" (a /* x */ blob(1))"},
      // Nothing inside literals or comments, nothing outside definitions.
      {"CREATE TABLE \"t memo\" (a char(4)) /* b memo */",
       "CREATE TABLE \"t memo\" (a char(4)) /* b memo */"},
      {"INSERT INTO t (a, memo) VALUES ('a memo', 1)",
       "INSERT INTO t (a, memo) VALUES ('a memo', 1)"},
      {"UPDATE t SET a = 'x, b memo'", "UPDATE t SET a = 'x, b memo'"},
      {"SELECT a, b memo FROM t", "SELECT a, b memo FROM t"},
      // Each statement of a script by its own first word.
      {"SELECT a, b memo FROM t; CREATE TABLE \"u\" (b memo)",
       "SELECT a, b memo FROM t; CREATE TABLE \"u\" (b blob(1))"},
      {"CREATE TABLE \"u\" (b memo); SELECT a, b memo FROM t",
       "CREATE TABLE \"u\" (b blob(1)); SELECT a, b memo FROM t"},
      // Bytes beyond ASCII belong to words: no boundary inside them.
      {"CREATE TABLE \"t\" (a memoé, b été memo)", "CREATE TABLE \"t\" (a memoé, b été memo)"},
      // An unclosed quote is no literal, as to the scanner.
      {"CREATE TABLE 't (a memo)", "CREATE TABLE 't (a blob(1))"},
  };
  for (const auto& c : cases) EXPECT_EQ(RewriteBlobTypes(c.sql), c.expected) << c.sql;
}

// The text with every type word, rewritten or not, as one mark.
std::string without_types(std::string text) {
  for (const char* type : {"blob(1)", "blob(5)", "blob(3)", "memo", "Graphic", "BLOB"}) {
    const std::string word = type;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      text.replace(at, word.size(), "\x01");
  }
  return text;
}

// Texts pieced together from the scanner's awkward parts (unclosed quotes,
// brackets and comments, bytes beyond ASCII, a text ending mid-token): the
// rewriting reads no byte outside the text, keeps every byte it does not
// rewrite, and a rewritten text rewrites to itself.
TEST(DbfSqlText, RewritingHoldsForPiecedTogetherTexts) {
  const char* const pieces[] = {"CREATE", "table", "ALTER", "ADD",  "COLUMN", "memo", "Graphic",
                                "BLOB",   "(",     ")",     ",",    ";",      "'",    "\"",
                                "#",      "[",     "]",     "[*",   "*]",     "/*",   "*/",
                                "--",     "-",     " ",     "\n",  "x",      "\xC3\xA9", "1",
                                "$A",     ".5",    "*",     "select"};
  std::mt19937 random(29);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 3000; ++round) {
    std::string sql;
    for (int n = length(random); n > 0; --n) sql += pieces[piece(random)];
    const std::string once = RewriteBlobTypes(sql);
    EXPECT_EQ(RewriteBlobTypes(once), once) << sql;
    // Apart from the type words themselves the texts agree byte for byte.
    EXPECT_EQ(without_types(once), without_types(sql)) << sql;
    FirstKeyword(sql);
  }
}

}  // namespace
}  // namespace app
