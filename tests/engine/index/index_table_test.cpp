// CDX, MDX, NDX and NTX files over real table files with field access and
// the expression engine: record writes routed from the table keep every tag
// in the order a sort of the values gives (a unique tag on each value's
// first record), NTX numeric keys take their field's width, and a fixture
// NDX file opened with its table finds every date.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>

#include "engine/table/dbf_format.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/gs_index_dbf_link.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/fixtures.h"
#include "tests/support/index_walk.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

// A table that tells its index files of every record write.
class IndexedTable : public GSO_dBaseFld {
 public:
  using GSO_dBaseFld::GSO_dBaseFld;
  // The write reaches the index files before the base class handles the event, with RecNumber
  // naming the record just written. An Action of 0 is handed to TagUpdate as an append, any other
  // value as a rewrite of an existing record.
  bool gsDBFEvent(dbFileEvent Event, int32_t Action) override {
    if (Event == dbPostWrite)
      for (GSobjIndexFile* f : indexes) f->TagUpdate(RecNumber, Action == 0);
    return GSO_dBaseFld::gsDBFEvent(Event, Action);
  }
  // Borrowed pointers: the test owns the files. While the list is empty, writes reach no index.
  std::vector<GSobjIndexFile*> indexes;
};

// Gives record numbers in tag order. KeyRead returns 0 past the last entry, which ends the loop,
// and an empty tag gives an empty vector. The walk moves the tag's own position.
std::vector<int32_t> walk(GSobjIndexTag& tag) {
  std::vector<int32_t> out;
  for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyRead(kReadNext)) out.push_back(r);
  return out;
}

// What the test expects a record to hold: record n is model[n - 1], with the name in the mixed
// case it was written in.
struct Values {
  std::string name;
  double amount;
  int32_t day;
};

// The values of the records a walk gives, projected; compared with a sort.
template <typename T, typename F>
void expect_sorted_walk(GSobjIndexTag& tag, const std::vector<Values>& model, F project,
                        std::vector<T> want, bool descending) {
  // Values are compared, not record numbers, so records with equal keys may come in either order.
  // A missing or extra entry still shows, because the vectors then differ in length.
  std::sort(want.begin(), want.end());
  if (descending) std::reverse(want.begin(), want.end());
  std::vector<T> got;
  for (int32_t r : walk(tag)) got.push_back(project(model[static_cast<size_t>(r - 1)]));
  EXPECT_EQ(got, want) << tag.TagName;
}

}  // namespace

TEST(IndexTable, RecordWritesKeepEveryFormatInOrder) {
  TempDir dir;
  // The table starts without records, so every key in the tags below has to arrive through
  // gsDBFEvent.
  table_testing::write_table(dir.file("t.dbf"), kVersionDBase3,
                             {{"NAME", 'C', 8}, {"AMOUNT", 'N', 8, 2}, {"DAY", 'D', 8}}, {});
  // The link points at the table and the index files at the link, so this order of declaration
  // makes the files go first and the table last.
  IndexedTable table(dir.file("t.dbf"), "", true, false);
  GSindexDBFLink link(&table);
  GSobjNDXFile ndx(&link, dir.file("name.ndx"), true, false, true, true);
  GSobjMDXFile mdx(&link, dir.file("t.mdx"), true, false, true, true);
  GSobjNTXFile ntx(&link, dir.file("amount.ntx"), true, false, true, true);
  GSobjNTXFile dates(&link, dir.file("day.ntx"), true, false, true, true);
  GSobjCDXFile cdx(&link, dir.file("t.cdx"), true, false, true, true);
  table.indexes = {&ndx, &mdx, &ntx, &dates, &cdx};
  ASSERT_TRUE(ndx.AddTag("", "UPPER(NAME)", "", true, false));
  ASSERT_TRUE(mdx.AddTag("NAME", "UPPER(NAME)", "", true, false));
  // The third argument is the record filter and the two flags are ascending and unique, so this
  // tag runs from high to low and holds only amounts under 50. Rewriting 60 to 40 must add an
  // entry, and 40 to 60 must remove one.
  ASSERT_TRUE(mdx.AddTag("AMOUNT", "AMOUNT", "AMOUNT < 50", false, false));
  ASSERT_TRUE(mdx.AddTag("DAY", "DAY", "", true, false));
  ASSERT_TRUE(ntx.AddTag("", "AMOUNT", "", true, false));
  // A text key in descending order. DTOS gives year, month and day digits, so its text order is
  // also date order and the walk can be checked against plain day numbers.
  ASSERT_TRUE(dates.AddTag("", "DTOS(DAY)", "", false, false));
  ASSERT_TRUE(cdx.AddTag("NAME", "UPPER(NAME)", "", true, false));
  ASSERT_TRUE(cdx.AddTag("AMOUNT", "AMOUNT", "AMOUNT < 50", false, false));
  ASSERT_TRUE(cdx.AddTag("DAY", "DAY", "", true, true));
  ASSERT_TRUE(mdx.AddTag("UDAY", "DAY", "", true, true));
  EXPECT_EQ(cdx.TagByName("NAME")->KeyLength, 8);
  EXPECT_EQ(cdx.TagByName("AMOUNT")->KeyType, 'N');
  EXPECT_EQ(cdx.TagByName("DAY")->KeyType, 'D');
  EXPECT_EQ(ntx.TagByNumber(0)->KeyLength, 8);  // the field's width
  EXPECT_EQ(static_cast<GSobjNTXTag*>(ntx.TagByNumber(0))->KeyDecimals, 2);
  EXPECT_EQ(mdx.TagByName("DAY")->KeyType, 'D');

  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(31);
  std::vector<Values> model;
  // The unique tags: day -> the record holding it. Of equal days the lowest
  // record is kept when a day comes in; a record leaving its day takes the
  // day out, and no other record brings it back.
  std::map<int32_t, int32_t> unique_days;
  // emplace leaves an existing entry alone, so the lower record is put in by hand: with a day held
  // by record 7, record 3 takes it over and record 9 changes nothing.
  const auto day_in = [&](int32_t d, int32_t r) {
    auto [it, fresh] = unique_days.emplace(d, r);
    if (!fresh && r < it->second) it->second = r;
  };
  for (int step = 0; step < 1500; ++step) {
    Values v;
    v.name = std::string(1 + rng() % 8, 'a');
    // Five letters in either case make many names that differ only by case, which UPPER turns into
    // equal keys.
    for (char& c : v.name) c = static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 5);
    // Runs from -1000.00 to 1000.00 in hundredths, and "-1000.00" just fills the 8 characters of
    // AMOUNT. The cast to int comes before the subtraction, which would wrap in unsigned
    // arithmetic.
    v.amount = static_cast<double>(static_cast<int>(rng() % 200001) - 100000) / 100;
    v.day = 2450000 + static_cast<int32_t>(rng() % 3000);
    // The first step must append, as there is no record to rewrite yet. Later about one step in
    // three does.
    if (model.empty() || rng() % 3 == 0) {
      table.gsBlank();
      table.gsStringPut("NAME", v.name);
      table.gsNumberPut("AMOUNT", v.amount);
      table.gsDatePut("DAY", v.day);
      table.gsAppend();
      model.push_back(v);
      day_in(v.day, static_cast<int32_t>(model.size()));
    } else {
      const auto n = static_cast<int32_t>(1 + rng() % model.size());
      // Loads the record first, so that a DAY not put below keeps its stored value.
      table.gsGetRec(n);
      table.gsStringPut("NAME", v.name);
      table.gsNumberPut("AMOUNT", v.amount);
      if (rng() % 2) table.gsDatePut("DAY", v.day);
      table.gsPutRec(n);
      Values& old = model[static_cast<size_t>(n - 1)];
      // Read back from the table because v.day was written only about half the time.
      const int32_t new_day = table.gsDateGet("DAY");
      // Every write takes the record's day out and puts its new one in,
      // unchanged or not.
      const auto held = unique_days.find(old.day);
      // Only the holder takes the day out. If record 3 holds a day that record 8 also has, record
      // 8 leaving changes nothing, while record 3 leaving drops the day although record 8 still
      // has it.
      if (held != unique_days.end() && held->second == n) unique_days.erase(held);
      day_in(new_day, n);
      old = {v.name, v.amount, new_day};
    }
  }
  const auto upper = [](const Values& v) {
    std::string s = v.name;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  std::vector<std::string> names;
  std::vector<double> amounts, small;
  std::vector<int32_t> days;
  for (const Values& v : model) {
    names.push_back(upper(v));
    amounts.push_back(v.amount);
    // The same condition as the filter of the two AMOUNT tags.
    if (v.amount < 50) small.push_back(v.amount);
    days.push_back(v.day);
  }
  const auto amount = [](const Values& v) { return v.amount; };
  const auto day = [](const Values& v) { return v.day; };
  expect_sorted_walk(*ndx.TagByNumber(0), model, upper, names, false);
  expect_sorted_walk(*mdx.TagByName("NAME"), model, upper, names, false);
  expect_sorted_walk(*mdx.TagByName("AMOUNT"), model, amount, small, true);
  expect_sorted_walk(*mdx.TagByName("DAY"), model, day, days, false);
  expect_sorted_walk(*ntx.TagByNumber(0), model, amount, amounts, false);
  expect_sorted_walk(*dates.TagByNumber(0), model, day, days, true);
  expect_sorted_walk(*cdx.TagByName("NAME"), model, upper, names, false);
  expect_sorted_walk(*cdx.TagByName("AMOUNT"), model, amount, small, true);
  for (const char* name : {"NAME", "AMOUNT", "DAY"})
    EXPECT_EQ(index_test::check_tree(*cdx.TagByName(name)), "") << name;
  // The map iterates by ascending day, so these records are already in the order the unique tags
  // must give.
  std::vector<int32_t> unique_records;
  for (const auto& [d, r] : unique_days) unique_records.push_back(r);
  // Record numbers are compared here, since which record stands for a repeated day is part of the
  // check.
  EXPECT_EQ(walk(*cdx.TagByName("DAY")), unique_records);
  EXPECT_EQ(walk(*mdx.TagByName("UDAY")), unique_records);

  // The walkers below read the bytes on disk, so pages still held in memory have to be written out
  // first.
  for (GSobjIndexFile* f : table.indexes) f->DiskFile->gsFlush();
  EXPECT_TRUE(testing_support::walk_ndx_file(testing_support::read_file(dir.file("name.ndx")))
                  .problems.empty());
  for (const char* tag : {"NAME", "AMOUNT", "DAY", "UDAY"})
    EXPECT_TRUE(testing_support::walk_mdx_tag(testing_support::read_file(dir.file("t.mdx")), tag)
                    .problems.empty());
  for (const char* file : {"amount.ntx", "day.ntx"})
    EXPECT_TRUE(testing_support::walk_ntx_file(testing_support::read_file(dir.file(file)))
                    .problems.empty());
}

TEST(IndexTable, FixtureDateIndexOpenedWithItsTableFindsEveryDate) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/ndx-date.ndx");
  TempDir dir;
  // Works on copies, which leaves the fixtures themselves untouched.
  for (const char* name : {"ndx-date.dbf", "ndx-date.ndx"})
    std::filesystem::copy_file(testing_support::fixture(std::string("xbase-perl/") + name),
                               dir.file(name));
  GSO_dBaseFld table(dir.file("ndx-date.dbf"), "", false, false);
  GSindexDBFLink link(&table);
  GSobjNDXFile file(&link, dir.file("ndx-date.ndx"), false, false, false, false);
  GSobjIndexTag& tag = *file.TagByNumber(0);
  EXPECT_EQ(tag.KeyType, 'D');
  for (int32_t r = 1; r <= table.NumRecs; ++r) {
    table.gsGetRec(r);
    TgsVariant key;
    key.PutDate(table.gsDateGet("FIELD1"));
    // Several records may share a date and KeyFind may return another one than r. The found record
    // is therefore loaded and its date compared, not its number.
    const int32_t found = tag.KeyFind(key);
    ASSERT_NE(found, 0) << r;
    table.gsGetRec(found);
    EXPECT_EQ(table.gsDateGet("FIELD1"), key.GetDate());
  }
}
