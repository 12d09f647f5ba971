// A row whose columns are all source fields is written whole straight into
// a result kept in memory; into a temporary file it is filled value by
// value. Both must store the same bytes (the record's bookmark, NULLs, empty,
// decoded and repeated texts, numbers, an outer join's padding) and count
// the same column widths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sql/results/qdresultset.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"
#include "tests/engine/table/table_builder.h"
#include "tests/sql/query/qandor_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The rows `text` stores in memory or in a file: their bytes, then each
// column's width.
std::vector<std::string> stored(sql::TCustomQandor& q, const std::string& text, bool in_memory) {
  q.Close();
  q.InMemResultSet = in_memory;
  q.SetSQL(text);
  q.Open();
  const sql::TResultSet& rows = *q.ResultSet();
  std::vector<std::string> out;
  for (const std::string_view image : rows.RowImages()) out.emplace_back(image);
  for (int c = 0; c < rows.Fields().Count(); ++c) out.push_back(std::to_string(rows.Fields().Items(c)->ColWidth()));
  q.Close();
  return out;
}

TEST(MadeRows, RowsWrittenWholeHoldTheBytesOfRowsFilledValueByValue) {
  testing_support::TempDir dir;
  // Blank fields read as NULL; 0xF8 is decoded into two bytes.
  const auto record = [](std::string name, std::string city, const std::string& id, const std::string& x) {
    name.resize(12, ' ');
    city.resize(8, ' ');
    return name + city + std::string(4 - id.size(), ' ') + id + std::string(8 - x.size(), ' ') + x;
  };
  table_testing::write_table(dir.file("t.dbf"), 0x03,
                             {{"NAME", 'C', 12}, {"CITY", 'C', 8}, {"ID", 'N', 4}, {"X", 'N', 8, 2}},
                             {record("Anna", "Oslo", "1", "1.50"), record("", "Bergen", "2", "-0.00"),
                              record("Bert Bertsonx", "", "3", ""), record("Troms\xF8", "Troms\xF8", "4", "100.25"),
                              record("Carl", "Oslo", "", "-7.00")});
  table_testing::write_table(dir.file("u.dbf"), 0x03, {{"CITY", 'C', 8}, {"LAND", 'C', 6}, {"V", 'N', 3}},
                             {"Oslo    Norge   3", "Bergen        5", "Oslo    Noreg   1"});
  sql::TDataList list;
  const platform::TStringList none;
  list.Add(dir.file("t.dbf"), "", none);
  list.Add(dir.file("u.dbf"), "", none);
  list.OpenDataSets();
  sql::TCorvaneQandor q;
  q.SetDataList(&list);
  q.Loaded();
  for (const std::string text :
       {"SELECT NAME, ID, CITY, X, NAME FROM t", "SELECT ID FROM t WHERE ID <> 3", "SELECT X, NAME FROM t WHERE X < 2",
        "SELECT t.NAME, u.LAND FROM t JOIN u ON t.CITY = u.CITY",
        "SELECT u.LAND, t.NAME, u.CITY FROM t LEFT JOIN u ON t.CITY = u.CITY",
        "SELECT u.LAND, t.X, t.CITY FROM t JOIN u ON t.ID < u.V"}) {
    SCOPED_TRACE(text);
    const std::vector<std::string> in_memory = stored(q, text, true);
    EXPECT_GT(in_memory.size(), 3u);
    EXPECT_EQ(in_memory, stored(q, text, false));
  }
}

class MadeRowsOfMemoryTables : public qandor_testing::QandorTest {};

// Empty texts (present, with no bytes), NaN and -0, and a bookmark of 8
// bytes.
TEST_F(MadeRowsOfMemoryTables, RowsWrittenWholeHoldTheBytesOfRowsFilledValueByValue) {
  using platform::Variant;
  add_table("v", {"ID:I", "F:F", "T:S20", "U:S5"},
            {{1, 0.5, "x", ""}, {2, Variant(), Variant(), "yy"}, {3, -0.0, "", Variant()},
             {4, std::nan(""), "caf\xC3\xA9", "z"}});
  add_table("few", {"ID:I", "N:S5"}, {{2, "b"}, {5, ""}, {1, Variant()}});
  for (const std::string text :
       {"SELECT T, ID, U, F, T FROM v", "SELECT v.U, few.N, v.ID FROM v LEFT JOIN few ON v.ID = few.ID"}) {
    SCOPED_TRACE(text);
    const std::vector<std::string> in_memory = stored(q, text, true);
    EXPECT_GT(in_memory.size(), 4u);
    EXPECT_EQ(in_memory, stored(q, text, false));
  }
}

}  // namespace
