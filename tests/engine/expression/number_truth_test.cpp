// A filter of number comparisons decided in its flat form gives, record
// after record, what the tree's general evaluation gives: blanks, signs,
// fractions, and texts that are no plain decimal (left to the tree), in
// fields compared with numbers and with each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expression/gs_expression.h"
#include "engine/table/gso_dbasefld.h"
#include "platform/exception.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace {

// The value of the expression on the current record, or its error; by
// ExpressionTruth where it answers when `truth` is set.
std::string outcome(engine::TgsExpHandler& handler, bool truth) {
  try {
    if (truth) {
      const int t = handler.ExpressionTruth();
      if (t >= 0) return std::to_string(handler.ResultType()) + (t ? ":True" : ":False");
    }
    platform::Variant value;
    handler.ExpressionResult(value);
    return std::to_string(handler.ResultType()) + ":" + (value.IsNull() ? "null" : value.AsString());
  } catch (const platform::Exception& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace

TEST(NumberTruth, AnswersAsTheGeneralPathOnEveryRecord) {
  testing_support::TempDir dir;
  const std::string path = dir.file("amounts.dbf");
  // A N 4, B N 6 2, F F 6 1, CITY C 3: (A, B, F) side by side, equal and
  // not; blanks read as 0; and texts the tree reads its own way.
  const std::vector<std::vector<std::string>> values = {
      {"1", "1.00", "1.0"},   {"2", "1.50", "-2.5"}, {"6", "6.00", "6.0"},     {"-1", "-1.00", "-1.0"},
      {"", "0.50", "0.0"},    {"-0", "-0.00", "-0.0"}, {"3", "99.99", ".5  "}, {"12", "-12.00", "12.0"},
      {"-", "1.00", "1.0"},   {"+5", "5.00", "5.0"},   {"1e2", "1.00", "1.0"},  {"****", "1.00", "1.0"},
      {std::string(4, '\0'), "2.00", "2.0"}, {"4", "4.  ", "4.0 "}, {"7", "1,5", "7.0"}};
  const auto right = [](const std::string& text, size_t width) { return std::string(width - text.size(), ' ') + text; };
  std::vector<std::string> records;
  for (const auto& v : values) records.push_back(right(v[0], 4) + right(v[1], 6) + right(v[2], 6) + "Osl");
  table_testing::write_table(path, 0x03, {{"A", 'N', 4}, {"B", 'N', 6, 2}, {"F", 'F', 6, 1}, {"CITY", 'C', 3}},
                             records);
  engine::GSO_dBaseFld table(path, "", false, false);
  const char* const expressions[] = {
      "A > 1",
      "A = B",
      "B < F .OR. A >= 6",
      "B <> F",
      ".NOT. (A = 1 .OR. A = 2) .AND. .NOT. (A = 6)",
      "NOT ((A = 1) OR (A = 2)) AND NOT ((A = 6))",
      "A >= -1 .AND. A <= 1.5 .OR. B # 3",
      "(A <> B) .AND. .T. .OR. .F.",
      "A == 0 .OR. F == -0.5",
      ".NOT. .NOT. B > -0.01",
      "A = 1 .OR. A = 3 .OR. A = 12 .OR. A = 7",
      "((A > 0) .AND. (B > 0)) .AND. ((F > 0) .OR. (A < 5))",
      // One field: decided by where its number lies among the literals.
      "B > 1.5 .AND. B <= 6 .OR. B = 99.99 .OR. B < -1",
      "1 < A .AND. 6 >= A .AND. A <> 4",
      "F = F .AND. .NOT. (F < -0 .OR. F = 6 .OR. F > 11.95)",
      // Not all of them number comparisons: the tree alone.
      "A - 1 > 0 .AND. B > 0",
      "A > 1 .AND. CITY = \"Osl\"",
  };
  for (const char* expression : expressions) {
    SCOPED_TRACE(expression);
    // One tree each, evaluated record after record as a filter is.
    engine::TgsExpHandler flat(table.DBFExpLink.get(), expression, table.dAlias);
    engine::TgsExpHandler general(table.DBFExpLink.get(), expression, table.dAlias);
    for (int32_t record = 1; record <= table.NumRecs; ++record) {
      SCOPED_TRACE("record " + std::to_string(record));
      table.gsGetRec(record);
      EXPECT_EQ(outcome(flat, true), outcome(general, false));
    }
  }
  table.gsCloseDiskFile();
}

// A field's number read in place (blanks skipped a word at a time) is the
// number the table itself reads: each comparison of the field gives what
// the same comparison of the field plus 0 gives, which reads it as the
// table does.
TEST(NumberTruth, AFieldReadInPlaceIsTheNumberTheTableReads) {
  testing_support::TempDir dir;
  const std::string path = dir.file("wide.dbf");
  std::vector<std::string> records;
  for (const std::string text : {"7", "-7", "0", "-0", "12.5", "-0.25", "123456789012", "", "  3", "1e2"}) {
    for (size_t blanks_after = 0; blanks_after + text.size() <= 12; blanks_after += 5) {
      const std::string right = text + std::string(blanks_after, ' ');
      records.push_back(std::string(12 - right.size(), ' ') + right);
    }
  }
  table_testing::write_table(path, 0x03, {{"W", 'N', 12, 2}}, records);
  engine::GSO_dBaseFld table(path, "", false, false);
  for (const char* comparison : {"> 0", "= 7", "= -7", "= 0", "< -0.1", "= 12.5", ">= 123456789012"}) {
    SCOPED_TRACE(comparison);
    engine::TgsExpHandler in_place(table.DBFExpLink.get(), std::string("W ") + comparison, table.dAlias);
    engine::TgsExpHandler as_read(table.DBFExpLink.get(), std::string("W + 0 ") + comparison, table.dAlias);
    for (int32_t record = 1; record <= table.NumRecs; ++record) {
      SCOPED_TRACE("record " + std::to_string(record));
      table.gsGetRec(record);
      EXPECT_EQ(outcome(in_place, true), outcome(as_read, false));
    }
  }
  table.gsCloseDiskFile();
}

// A whole number is read in the pass that skips its leading blanks: in
// fields narrower than a word, a word wide and wider, each comparison gives
// what the table's own reading gives. An optional minus and up to 15 digits
// ending the field; a plus, 16 digits, a blank or a zero byte among the
// digits, blanks after them and fractions go the long way, with the same
// outcome.
TEST(NumberTruth, WholeNumbersReadInOnePassAreTheTablesNumbers) {
  testing_support::TempDir dir;
  const std::string path = dir.file("whole.dbf");
  const size_t widths[] = {3, 5, 8, 11, 20};
  const std::vector<std::string> texts = {
      "7",   "-7",  "0",   "-0",  "+5",  "99",  "-12",  "1234567", "-12345678", "123456789012345",
      "1234567890123456", "1 2", "- 5", "12 ", "",   "-",   "+",   "007", std::string("1\0", 2),
      std::string("\0\0" "5", 3), "1.5", "-.5", "5."};
  std::vector<std::string> records;
  for (const std::string& text : texts) {
    std::string record;
    for (const size_t width : widths)
      record += text.size() <= width ? std::string(width - text.size(), ' ') + text : std::string(width, '9');
    records.push_back(record);
  }
  table_testing::write_table(path, 0x03,
                             {{"P", 'N', 3}, {"S", 'N', 5}, {"E", 'N', 8}, {"L", 'N', 11}, {"H", 'N', 20}},
                             records);
  engine::GSO_dBaseFld table(path, "", false, false);
  for (const char* field : {"P", "S", "E", "L", "H"}) {
    for (const char* comparison : {"> 0", "= 7", "= -7", "= 0", "< -0.1", "= 99", "= 123456789012345", "= 5"}) {
      const std::string expression = std::string(field) + " " + comparison;
      SCOPED_TRACE(expression);
      engine::TgsExpHandler in_place(table.DBFExpLink.get(), expression, table.dAlias);
      engine::TgsExpHandler as_read(table.DBFExpLink.get(), std::string(field) + " + 0 " + comparison,
                                    table.dAlias);
      for (int32_t record = 1; record <= table.NumRecs; ++record) {
        SCOPED_TRACE("record " + std::to_string(record));
        table.gsGetRec(record);
        EXPECT_EQ(outcome(in_place, true), outcome(as_read, false));
      }
    }
  }
  table.gsCloseDiskFile();
}
