// The filter set built by a scan of the table in record order: every
// record's bit over reads of many records at once, enciphered tables, shared
// and exclusive opens, and the current record put back after the scan, also
// when the filter or the read fails on the way; walks over the set, whose
// records far apart are read alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/handler/gso_dbhandler.h"
#include "tests/engine/handler/dbhandler_test_support.h"

using namespace engine;
using handler_test::people_fields;
using handler_test::person;
using handler_test::visit;
using testing_support::TempDir;

namespace {

using Records = std::vector<int32_t>;

// Enough 20-byte records that a scan reads them in several runs.
constexpr int kRecords = 7000;

std::string name_of(int recno) { return "N" + std::to_string(recno % 500); }

// Amounts are the record number; every 7th record is deleted.
void write_many(const std::string& path, const std::string& password = "",
                int garbled_amount_at = 0) {
  std::vector<std::string> rows;
  std::vector<bool> deleted;
  for (int r = 1; r <= kRecords; ++r) {
    std::string row = person(name_of(r), r);
    if (r == garbled_amount_at) row.replace(10, 8, "   12x4 ");
    rows.push_back(row);
    deleted.push_back(r % 7 == 0);
  }
  testing_support::write_file(
      path, table_testing::table_bytes(kVersionDBase3, people_fields(), rows, password, deleted));
}

// The records a walk forward and back visits, each checked to be the
// record read (its AMOUNT is its number).
Records walk(GSO_dBHandler& t) {
  Records forward, back;
  for (t.gsGetRec(recFirst); !t.File_EOF && !t.File_TOF; t.gsSkip(1)) {
    forward.push_back(t.RecNumber);
    EXPECT_DOUBLE_EQ(t.gsNumberGet("AMOUNT"), t.RecNumber);
  }
  for (t.gsGetRec(recLast); !t.File_EOF && !t.File_TOF; t.gsSkip(-1)) {
    back.insert(back.begin(), t.RecNumber);
    EXPECT_DOUBLE_EQ(t.gsNumberGet("AMOUNT"), t.RecNumber);
  }
  EXPECT_EQ(forward, back);
  return forward;
}

Records expected(bool (*keeps)(int)) {
  Records out;
  for (int r = 1; r <= kRecords; ++r)
    if (keeps(r)) out.push_back(r);
  return out;
}

TEST(FilterSetScan, EveryRecordGetsItsBitAndTheCurrentRecordStays) {
  const struct {
    const char* filter;
    bool (*keeps)(int);
  } filters[] = {
      {"NAME = \"N42\"", [](int r) { return name_of(r) == "N42"; }},
      {"AMOUNT > 6990 .OR. RECNO() < 3", [](int r) { return r > 6990 || r < 3; }},
      {"DELETED() .AND. MOD(RECNO(), 1000) < 20",
       [](int r) { return r % 7 == 0 && r % 1000 < 20; }},
      {".NOT. ACTIVE", [](int) { return false; }},
      // Records on either side of the set's 64-record words, and the last.
      {"AMOUNT = 63 .OR. AMOUNT = 64 .OR. AMOUNT = 127 .OR. AMOUNT = 128 .OR. AMOUNT >= 6999",
       [](int r) { return r == 63 || r == 64 || r == 127 || r == 128 || r >= 6999; }},
  };
  for (const std::string password : {"", "secret"}) {
    for (const bool shared : {false, true}) {
      TempDir dir;
      write_many(dir.file("t.dbf"), password);
      GSO_dBHandler t(dir.file("t.dbf"), password, true, shared);
      for (const auto& f : filters) {
        SCOPED_TRACE(std::string(f.filter) + (password.empty() ? "" : ", enciphered") +
                     (shared ? ", shared" : ", exclusive"));
        t.gsSetFilterActive(false);
        t.gsGetRec(4321);
        t.gsSetFilterExpr(f.filter, false, false, false);
        // The record in hand before the scan is in hand after it, read
        // afresh with its old image.
        EXPECT_EQ(t.RecNumber, 4321);
        EXPECT_EQ(t.gsFieldGet("NAME"),
                  name_of(4321) + std::string(10 - name_of(4321).size(), ' '));
        EXPECT_TRUE(t.has_old_image());
        EXPECT_FALSE(t.record_modified());
        t.gsSetFilterActive(true);
        EXPECT_EQ(walk(t), expected(f.keeps));
      }
    }
  }
}

TEST(FilterSetScan, AFailureOnTheWayLeavesNoFilterAndTheRecordInHand) {
  TempDir dir;
  // Record 5000 holds no number where AMOUNT is: the scan fails there.
  write_many(dir.file("t.dbf"), "", 5000);
  GSO_dBHandler t(dir.file("t.dbf"), "", true, false);
  t.gsGetRec(12);
  EXPECT_THROW(t.gsSetFilterExpr("AMOUNT > 2", false, false, false), ECorvaneError);
  t.gsSetFilterActive(true);
  EXPECT_FALSE(t.FFilterOn);
  EXPECT_EQ(t.RecNumber, 12);
  EXPECT_DOUBLE_EQ(t.gsNumberGet("AMOUNT"), 12);
  EXPECT_FALSE(t.record_modified());
  EXPECT_EQ(visit(t).size(), static_cast<size_t>(kRecords));

  // A file cut short of the records its header counts.
  write_many(dir.file("cut.dbf"));
  std::filesystem::resize_file(dir.file("cut.dbf"),
                               std::filesystem::file_size(dir.file("cut.dbf")) - 20 * 300);
  GSO_dBHandler cut(dir.file("cut.dbf"), "", true, false);
  cut.gsGetRec(3);
  EXPECT_THROW(cut.gsSetFilterExpr("AMOUNT > 2", false, false, false), ECorvaneError);
  EXPECT_EQ(cut.RecNumber, 3);
  EXPECT_DOUBLE_EQ(cut.gsNumberGet("AMOUNT"), 3);
}

}  // namespace
