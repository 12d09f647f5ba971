// A character field compared by = or <> with a text is decided on the
// bytes the field is stored in: the rows must be those the comparison
// keeps when the field is read as its text (the literal written first),
// whatever the bytes hold (blanks or zeros after the text, zeros inside,
// bytes of the code page, blanks alone as NULL), in fields narrower than a
// word, of one word and of several, in either code page, and where an
// outer join leaves the field's table out; alone, or several of one field
// decided together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/sql/table_query_rows.h"
#include "tests/support/temp_dir.h"

namespace {

// `text` cut or filled to `width` with `fill`.
std::string stored(std::string text, std::size_t width, char fill) {
  text.resize(width, fill);
  return text;
}

class TextComparedByStoredBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string texts[] = {"C42",
                                 std::string("C42\0", 4),
                                 std::string("C4\0002", 4),
                                 "C4",
                                 "C420",
                                 "c42",
                                 " C42",
                                 "C42 x",
                                 "",
                                 "C42\xF8",
                                 "\xF8"
                                 "C42",
                                 "C42ABCDEFGHIJ",
                                 "C42ABCDEFGHIJKLMNOPQ",
                                 "C42ABCDEFGHIJKLMNOPR",
                                 "C42" + std::string(9, ' ') + "x"};
    std::vector<std::string> records;
    int id = 0;
    for (const std::string& text : texts) {
      for (const char fill : {' ', '\0'}) {
        char number[16];
        std::snprintf(number, sizeof number, "%4d", ++id);
        records.push_back(number + stored(text, 3, fill) + stored(text, 8, fill) +
                          stored(text, 13, fill) + stored(text, 20, fill));
      }
    }
    const std::vector<table_testing::FieldSpec> fields = {
        {"ID", 'N', 4}, {"T3", 'C', 3}, {"T8", 'C', 8}, {"T13", 'C', 13}, {"T20", 'C', 20}};
    for (const char* name : {"t.dbf", "s.dbf"})
      table_testing::write_table(dir_.file(name), 0x03, fields, records);
    table_testing::write_table(dir_.file("u.dbf"), 0x03, {{"ID", 'N', 4}},
                               {"   1", "   5", "  99"});
    const platform::TStringList none;
    list_.Add(dir_.file("t.dbf"), "", none);
    list_.Add(dir_.file("s.dbf"), "", none).DataSet().SetTranslateASCII(false);
    list_.Add(dir_.file("u.dbf"), "", none);
    list_.OpenDataSets();
  }

  std::vector<std::string> rows(const std::string& text) {
    std::vector<std::string> lines = sql_test::table_query_rows(list_, text);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  testing_support::TempDir dir_;
  sql::TDataList list_;
};

TEST_F(TextComparedByStoredBytes, RowsAreThoseOfTheFieldsText) {
  const std::string literals[] = {"'C42'",
                                  "'C4'",
                                  "'c42'",
                                  "' C42'",
                                  "'C42 '",
                                  "''",
                                  "'C42 x'",
                                  "'C42ABCDEFGHIJ'",
                                  "'C42ABCDEFGHIJKLMNOPQ'",
                                  "'C42ABCDEFGHIJKLMNOPQR'",
                                  "'C42\xC3\xB8'"};
  int kept = 0;
  for (const char* table : {"t", "s"}) {
    for (const char* field : {"T3", "T8", "T13", "T20"}) {
      for (const std::string& literal : literals) {
        for (const char* op : {" = ", " <> "}) {
          const std::string from = std::string("SELECT ID FROM ") + table + " WHERE ";
          const std::string at_field = std::string(field) + op + literal;
          SCOPED_TRACE(from + at_field);
          const std::vector<std::string> by_bytes = rows(from + at_field);
          EXPECT_EQ(by_bytes, rows(from + literal + op + field));
          kept += static_cast<int>(by_bytes.size());
        }
      }
    }
  }
  EXPECT_GT(kept, 0);
  // Two comparisons ANDed; one field's comparisons ORed, in a list, under
  // NOT; and fields of a table a LEFT join leaves out (NULL: neither = nor
  // <> holds).
  const std::string joined = "SELECT u.ID, t.ID FROM u LEFT JOIN t ON u.ID = t.ID WHERE ";
  const std::string select = "SELECT ID FROM t WHERE ";
  const std::pair<std::string, std::string> queries[] = {
      {select + "T8 = 'C42' AND T20 <> 'C4'", select + "'C42' = T8 AND 'C4' <> T20"},
      {select + "T13 = 'C42' OR T13 = 'C4'", select + "'C42' = T13 OR 'C4' = T13"},
      {select + "T3 IN ('C42', 'C4', 'c42')", select + "'C42' = T3 OR 'C4' = T3 OR 'c42' = T3"},
      {select + "NOT (T20 = 'C42') AND T20 <> 'C4'", select + "NOT ('C42' = T20) AND 'C4' <> T20"},
      {select + "NOT (T8 = 'C42' OR T8 = 'C4')", select + "NOT ('C42' = T8 OR 'C4' = T8)"},
      {joined + "t.T20 = 'C42' OR t.T20 <> 'C4'", joined + "'C42' = t.T20 OR 'C4' <> t.T20"},
      {joined + "NOT (t.T8 = 'C42') OR NOT (t.T8 = 'C4')",
       joined + "NOT ('C42' = t.T8) OR NOT ('C4' = t.T8)"},
      {joined + "t.T13 <> 'C42'", joined + "'C42' <> t.T13"},
      {joined + "t.T3 = 'C42'", joined + "'C42' = t.T3"},
  };
  for (const auto& [by_bytes, by_text] : queries) {
    SCOPED_TRACE(by_bytes);
    const std::vector<std::string> kept_by_bytes = rows(by_bytes);
    EXPECT_FALSE(kept_by_bytes.empty());
    EXPECT_EQ(kept_by_bytes, rows(by_text));
  }
}

}  // namespace
