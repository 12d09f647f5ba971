// TRANSFORM ... PIVOT opened through the query dataset: the fields the
// cross table gives (names after the pivot values, types after the
// aggregates and casts), over in-memory tables and a DBF table, with the
// result in memory and in a temporary file. The values are text cases
// (tests/sql/cases/transform/).
#include <gtest/gtest.h>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "tests/sql/query/qandor_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace qandor_testing;

// Per field "NAME:type" (the TFieldType number: 2 text, 5 integer, 7 float)
// and then every record, values joined by "|".
std::string shape_and_rows(sql::TQandor& q) {
  std::string out;
  for (int i = 0; i < q.Fields().Count(); ++i) {
    const platform::TField& f = q.Fields()[i];
    out += f.FieldName() + ":" + std::to_string(static_cast<int>(f.DataType())) + " ";
  }
  for (q.First(); !q.Eof(); q.Next()) {
    out += "\n";
    for (int i = 0; i < q.Fields().Count(); ++i) {
      const platform::TField& f = q.Fields()[i];
      out += (i ? "|" : "") + (f.IsNull() ? std::string("NULL") : f.AsString());
    }
  }
  return out;
}

const std::string kExpected =
    "REGION:2 Q1:7 Q1_1:5 Q2:7 Q2_1:5 \n"
    "North|15|2|7|1\n"
    "South|3|1|NULL|1";

TEST_F(QandorTest, TransformGivesAColumnPerValueAndAggregate) {
  add_table("sales", {"REGION:S10", "QTR:S4", "AMOUNT:F"},
            {{"North", "Q1", 10.0}, {"North", "Q1", 5.0}, {"North", "Q2", 7.0}, {"South", "Q1", 3.0},
             {"South", "Q2", Variant()}});
  for (const bool in_memory : {true, false}) {
    SCOPED_TRACE(in_memory);
    q.InMemResultSet = in_memory;
    open("TRANSFORM SUM(AMOUNT), COUNT(*) SELECT REGION FROM sales GROUP BY REGION PIVOT QTR");
    EXPECT_EQ(shape_and_rows(q), kExpected);
  }
  // A cast gives the value columns its type.
  open("TRANSFORM CAST(SUM(AMOUNT) AS INTEGER) SELECT REGION FROM sales GROUP BY REGION PIVOT QTR");
  EXPECT_EQ(q.FieldByName("Q1").DataType(), TFieldType::ftLargeint);
  EXPECT_EQ(walk("Q1"), "15,3");
}

TEST(TransformOverTable, ReadsTheTableAsItReadsMemory) {
  testing_support::TempDir dir;
  engine::CreateDBFFromList(dir.file("sales.dbf"), "", engine::gsDBFTypes::DBaseIII,
                            {"REGION;C;10;0", "QTR;C;4;0", "AMOUNT;N;8;2"});
  engine::TCorvaneDataSet table;
  table.SetDatabaseName(dir.path().string());
  table.SetTableName("sales");
  table.Open();
  const struct {
    const char* region;
    const char* qtr;
    double amount;
  } rows[] = {{"North", "Q1", 10}, {"South", "Q1", 3}, {"North", "Q2", 7}, {"North", "Q1", 5}, {"South", "Q2", -1}};
  for (const auto& r : rows) {
    table.Append();
    table.FieldByName("REGION").SetAsString(r.region);
    table.FieldByName("QTR").SetAsString(r.qtr);
    if (r.amount >= 0) table.FieldByName("AMOUNT").SetAsFloat(r.amount);
    table.Post();
  }
  sql::TQandor q;
  q.AddDataSet(&table, "sales");
  q.SetSQL("TRANSFORM SUM(AMOUNT), COUNT(*) SELECT REGION FROM sales WHERE AMOUNT >= 0 GROUP BY REGION PIVOT QTR");
  q.Open();
  EXPECT_EQ(shape_and_rows(q),
            "REGION:2 Q1:7 Q1_1:5 Q2:7 Q2_1:5 \n"
            "North|15|2|7|1\n"
            "South|3|1|0|1");
  q.Close();
  table.Close();
}

}  // namespace
