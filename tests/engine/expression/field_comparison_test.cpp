// Comparisons between a table's fields and literals read both sides in
// place, past the general evaluation of operands: the results and errors
// must be those of the general path, which parenthesised operands still
// take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/table/gso_dbasefld.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::GSO_dBaseFld;
using engine::TgsExpHandler;

// The value (or the error) of the expression on the current record.
std::string value_of(GSO_dBaseFld& table, const std::string& text, bool insensitive) {
  try {
    TgsExpHandler handler(table.DBFExpLink.get(), text, table.dAlias);
    handler.SetCaseInsensitive(insensitive);
    platform::Variant value;
    handler.ExpressionResult(value);
    return std::to_string(handler.ResultType()) + ":" + (value.IsNull() ? "null" : value.AsString());
  } catch (const platform::Exception& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(FieldComparison, LeavesReadInPlaceCompareAsTheGeneralPath) {
  testing_support::TempDir dir;
  const std::string path = dir.file("t.dbf");
  // NAME C 8, CODE C 5, AGE N 3, PRICE N 7 2, BORN D, OK L.
  auto record = [](std::string name, std::string code, std::string age, std::string price,
                   std::string born, std::string ok) {
    name.resize(8, ' ');
    code.resize(5, ' ');
    born.resize(8, ' ');
    return name + code + std::string(3 - age.size(), ' ') + age +
           std::string(7 - price.size(), ' ') + price + born + ok;
  };
  table_testing::write_table(
      path, 0x03,
      {{"NAME", 'C', 8}, {"CODE", 'C', 5}, {"AGE", 'N', 3}, {"PRICE", 'N', 7, 2}, {"BORN", 'D', 8},
       {"OK", 'L', 1}},
      {record("Smith", "C0042", "51", "12.50", "19800101", "T"),
       record("smith", "C004", "50", "-1.00", "20240229", "F"),
       record("", "C0042", "7", "1e3", "00000000", " "), record("Sm*th", "ab", "12x", "", "", "T"),
       record("Jones", "C0042", "-5", "+2.50", "19991231", "F")});
  GSO_dBaseFld table(path, "", false, false);
  const std::vector<std::string> operators = {"=", "#", "<>", ">", "<", ">=", "<=", "$", "=="};
  const std::vector<std::pair<std::string, std::string>> operands = {
      {"NAME", "\"Smith\""},   {"NAME", "\"Sm*\""},    {"NAME", "\"*ith\""}, {"\"mit\"", "NAME"},
      {"CODE", "\"C0042\""},   {"CODE", "\"\""},       {"CODE", "NAME"},     {"AGE", "50"},
      {"PRICE", "12.5"},       {"50", "AGE"},          {"AGE", "PRICE"},     {"BORN", "2444240"},
      {"AGE", "\"50\""},       {"NAME", "AGE"},        {"BORN", "NAME"},     {"OK", ".T."},
      {"\"a\"", "\"b\""},      {"1", "2"},             {"\"x\"", "1"},     {"PRICE", "0"},
      {"-1", "PRICE"},         {"AGE", "-5"}};
  for (int32_t record = 1; record <= table.NumRecs; ++record) {
    table.gsGetRec(record);
    for (const auto& [left, right] : operands) {
      for (const std::string& op : operators) {
        const std::string leaves = left + " " + op + " " + right;
        const std::string general = "(" + left + ") " + op + " (" + right + ")";
        for (const bool insensitive : {false, true}) {
          SCOPED_TRACE(leaves + " on record " + std::to_string(record) +
                       (insensitive ? ", case ignored" : ""));
          EXPECT_EQ(value_of(table, leaves, insensitive), value_of(table, general, insensitive));
        }
      }
    }
  }
  // The shortcut does answer: a field against a literal, both ways.
  table.gsGetRec(1);
  EXPECT_EQ(value_of(table, "CODE = \"C0042\" .AND. AGE > 50", false), "8:True");
  EXPECT_EQ(value_of(table, "NAME = \"SMITH\"", true), "8:True");
  table.gsGetRec(4);
  EXPECT_EQ(value_of(table, "AGE > 5", false), value_of(table, "(AGE) > 5", false));
  EXPECT_NE(value_of(table, "AGE > 5", false).find("Invalid numeric value"), std::string::npos);
  table.gsCloseDiskFile();
}

}  // namespace
