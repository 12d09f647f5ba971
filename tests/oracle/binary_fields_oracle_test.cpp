// A table with integer, double, currency and date-time fields written by
// python3-dbf in its VFP form, given our compound index tags on every field
// and changed through our dataset at random (edits, appends, deletes under
// each tag in turn): dbfread reads every record as we read it and as the
// changes made it, and Perl's XBase::Index walks every tag as we do, in
// the order of the values, with the key bytes of the program that writes
// such tables. A compound index written byte by byte in that program's
// integer form, read, sought and changed here, walks alike there too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/index/gsobj_index.h"
#include "platform/datetime.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_builder.h"
#include "tests/oracle/index_perl_walk.h"
#include "tests/support/cdx_bytes.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
namespace cdx = testing_support::cdx_bytes;

// Rows on standard input as name|n|b (hex of the double)|y (amount x 10000)|day|ms
// (day: proleptic ordinal, "-" for no date-time).
const char* kWrite = R"(
import sys, dbf, datetime, decimal, struct
t = dbf.Table(sys.argv[1], 'NAME C(8); N I; B B; Y Y; T T', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for line in sys.stdin:
    name, n, b, y, day, ms = line.rstrip('\n').split('|')
    when = None
    if day != '-':
        when = datetime.datetime.fromordinal(int(day)) + datetime.timedelta(milliseconds=int(ms))
    t.append((name, int(n), struct.unpack('<d', bytes.fromhex(b))[0],
              decimal.Decimal(int(y)) / 10000, when))
t.close()
)";

// Live records, then deleted ones, in file order, in the form above.
const char* kDump = R"(
import sys, datetime, struct, dbfread
t = dbfread.DBF(sys.argv[1], ignore_missing_memofile=True)
def line(kind, r):
    w = r['T']
    when = '-|-'
    if w is not None:
        ms = (w - datetime.datetime.combine(w.date(), datetime.time())).total_seconds() * 1000
        when = '%d|%d' % (w.toordinal(), round(ms))
    print(kind, r['NAME'], r['N'], struct.pack('<d', r['B']).hex(), int(r['Y'] * 10000), when,
          sep='|')
for r in t:
    line('L', r)
for r in t.deleted:
    line('D', r)
)";

constexpr int64_t kOrdinalOf18991230 = 693594;

struct Row {
  std::string name;
  int32_t n = 0;
  double b = 0;
  int64_t y = 0;     // amount x 10000
  int64_t day = 0;   // proleptic ordinal; 0: no date-time
  int32_t ms = 0;
  bool deleted = false;
};

std::string hex_of(double v) {
  static const char* digits = "0123456789abcdef";
  unsigned char bytes[8];
  std::memcpy(bytes, &v, sizeof bytes);
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

std::string line_of(const Row& r) {
  return r.name + "|" + std::to_string(r.n) + "|" + hex_of(r.b) + "|" + std::to_string(r.y) + "|" +
         (r.day ? std::to_string(r.day) + "|" + std::to_string(r.ms) : "-|-");
}

// The dump dbfread gives of the rows.
std::string dump_of(const std::vector<Row>& rows) {
  std::string live, deleted;
  for (const Row& r : rows) (r.deleted ? deleted : live) += (r.deleted ? "D|" : "L|") + line_of(r) + "\n";
  return live + deleted;
}

class RandomRows {
 public:
  explicit RandomRows(uint32_t seed) : rng_(seed) {}
  Row next() {
    Row r;
    const size_t length = 1 + rng_() % 8;
    for (size_t i = 0; i < length; ++i) r.name += static_cast<char>('A' + rng_() % 26);
    switch (rng_() % 5) {  // the ends of the range and repeated values come up too
      case 0: r.n = static_cast<int32_t>(rng_() % 7) - 3; break;
      case 1: r.n = rng_() % 2 ? 2147483646 : -2147483647; break;
      default: r.n = static_cast<int32_t>(rng_());
    }
    if (r.n == -2147483647 - 1) r.n = 0;
    r.b = static_cast<double>(static_cast<int32_t>(rng_() % 1600001) - 800000) / 8;
    r.y = static_cast<int64_t>(rng_() % 2000000001) - 1000000000;
    r.y *= static_cast<int64_t>(1 + rng_() % 1000);
    if (rng_() % 6 != 0) {
      r.day = 712000 + static_cast<int64_t>(rng_() % 36500);  // 1950 to 2050
      r.ms = static_cast<int32_t>(rng_() % 86400000);
    }
    return r;
  }
  uint32_t below(uint32_t n) { return rng_() % n; }

 private:
  std::mt19937 rng_;
};

void put(TCorvaneDataSet& ds, const Row& r, uint32_t which) {
  if (which & 1) ds.FieldByName("NAME").SetAsString(r.name);
  if (which & 2) ds.FieldByName("N").SetAsInteger(r.n);
  if (which & 4) ds.FieldByName("B").SetAsFloat(r.b);
  if (which & 8) ds.FieldByName("Y").SetAsFloat(static_cast<double>(r.y) / 10000);
  if (which & 16) {
    if (r.day == 0) {
      ds.FieldByName("T").Clear();
    } else {
      ds.FieldByName("T").SetAsDateTime(static_cast<double>(r.day - kOrdinalOf18991230) +
                                        r.ms / 86400000.0);
    }
  }
}

Row read_row(TCorvaneDataSet& ds) {
  Row r;
  r.name = ds.FieldByName("NAME").AsString();
  r.n = static_cast<int32_t>(ds.FieldByName("N").AsInteger());
  r.b = ds.FieldByName("B").AsFloat();
  r.y = std::llround(ds.FieldByName("Y").AsFloat() * 10000);
  if (!ds.FieldByName("T").IsNull()) {
    const platform::DayAndTime split = platform::SplitDateTime(ds.FieldByName("T").AsDateTime());
    r.day = split.day + kOrdinalOf18991230;
    r.ms = split.msec;
  }
  r.deleted = ds.IsDeleted();
  return r;
}

constexpr double kJulianDayBeforeYear1 = 1721425;  // proleptic ordinal 1 is Julian day 1721426

// The key the program that writes such tables stores for a row, by tag.
std::string expected_key(const std::string& tag, const Row& r) {
  if (tag == "N") return cdx::int_key(r.n);
  if (tag == "B") return cdx::double_key(r.b);
  if (tag == "Y") return cdx::double_key(static_cast<double>(r.y) / 10000);
  if (tag == "T")
    return cdx::double_key(
        r.day == 0 ? 0.0 : static_cast<double>(r.day) + kJulianDayBeforeYear1 + r.ms / 86400000.0);
  return cdx::text_key(r.name, 8);
}

std::string without_trailing_zeros(std::string key) {
  while (!key.empty() && key.back() == '\0') key.pop_back();
  return key;
}

// Our walk of the tag, Perl's walk of the file, and the rows sorted by
// their keys (equal keys by record) agree, key bytes and records.
void expect_walks_alike(TCorvaneDataSet& ds, const std::string& file, const std::string& tag,
                        const std::vector<Row>& rows) {
  SCOPED_TRACE("tag " + tag);
  std::vector<std::pair<std::string, int32_t>> expected;
  for (size_t i = 0; i < rows.size(); ++i)
    expected.emplace_back(expected_key(tag, rows[i]), static_cast<int32_t>(i + 1));
  std::sort(expected.begin(), expected.end());
  ds.SetIndexName(tag);
  GSobjIndexTag& ours = *ds.DBFHandle()->IndexMaster;
  EXPECT_EQ(index_test::check_tree(ours), "");
  std::vector<std::pair<std::string, int32_t>> walked;
  index_oracle::Walk ours_as_hex;
  for (const GSobjIndexKeyData& e : ours.all_keys()) {
    walked.emplace_back(std::string(e.bytes()), e.Tag);
    const std::string filler_dropped =
        tag == "NAME" ? std::string(e.bytes()) : without_trailing_zeros(std::string(e.bytes()));
    std::string stored = filler_dropped;
    if (tag == "NAME") {
      while (!stored.empty() && stored.back() == ' ') stored.pop_back();
    }
    ours_as_hex.emplace_back(index_oracle::hex_of(stored), e.Tag);
  }
  EXPECT_TRUE(walked == expected) << "our walk is not the sorted rows";
  EXPECT_TRUE(index_oracle::perl_walk(file, tag) == ours_as_hex) << "XBase walks otherwise";
}

TEST(BinaryFieldsOracle, PythonDbfTableChangedHereReadsTheSameInDbfread) {
  testing_support::TempDir dir;
  const std::string path = dir.file("vt.dbf");
  RandomRows random(19);
  SCOPED_TRACE("seed 19");
  std::vector<Row> rows;
  std::string input;
  for (int i = 0; i < 300; ++i) {
    rows.push_back(random.next());
    input += line_of(rows.back()) + "\n";
  }
  const auto written = testing_support::run_tool({"/usr/bin/python3", "-c", kWrite, path}, input);
  ASSERT_EQ(written.exit_code, 0) << written.err;

  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetDatabaseName(dir.path().string());
  ds->SetTableName("vt");
  ds->SetUseDeleted(true);
  ds->Open();
  const std::vector<std::string> tags = {"N", "B", "Y", "T", "NAME"};
  for (const std::string& tag : tags)
    ds->IndexOn("vt.cdx", tag, tag, "", TgsIndexUnique::Duplicates, TgsSortStatus::Ascending);
  ds->Index("vt.cdx", "N");
  EXPECT_EQ(ds->IndexKeyLength(ds->IndexCurrentOrder()), 4);  // the integer field's own form
  for (int op = 0; op < 200; ++op) {
    if (op % 40 == 0) ds->SetIndexName(tags[static_cast<size_t>(op / 40) % tags.size()]);
    const uint32_t kind = random.below(4);
    if (kind == 0) {
      rows.push_back(random.next());
      ds->Append();
      put(*ds, rows.back(), 31);
      ds->Post();
      continue;
    }
    const auto recno = static_cast<int32_t>(1 + random.below(static_cast<uint32_t>(rows.size())));
    Row& row = rows[static_cast<size_t>(recno - 1)];
    ds->SetRecNo(recno);
    if (kind == 1) {
      if (!row.deleted) ds->Delete();
      row.deleted = true;
      continue;
    }
    const Row fresh = random.next();
    const uint32_t which = 1 + random.below(31);
    ds->Edit();
    put(*ds, fresh, which);
    ds->Post();
    if (which & 1) row.name = fresh.name;
    if (which & 2) row.n = fresh.n;
    if (which & 4) row.b = fresh.b;
    if (which & 8) row.y = fresh.y;
    if (which & 16) row.day = fresh.day, row.ms = fresh.ms;
  }
  ds->Close();

  const std::string expected = dump_of(rows);
  const auto dumped = testing_support::run_python(kDump, {path});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  EXPECT_EQ(dumped.out, expected);

  ds->Open();
  ds->SetTagTo("");  // natural order
  std::vector<Row> ours;
  for (ds->First(); !ds->Eof(); ds->Next()) ours.push_back(read_row(*ds));
  EXPECT_EQ(dump_of(ours), expected);
  for (const std::string& tag : tags) expect_walks_alike(*ds, dir.file("vt.cdx"), tag, rows);
  ds->Close();
}

}  // namespace

namespace {

std::string le32(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return out;
}

TEST(BinaryFieldsOracle, IntegerTagInTheOtherProgramsFormChangedHereWalksAlikeInXBase) {
  testing_support::TempDir dir;
  RandomRows random(23);
  SCOPED_TRACE("seed 23");
  std::vector<Row> rows;
  std::vector<std::string> records;
  std::vector<cdx::Key> keys;
  for (int i = 0; i < 150; ++i) {
    rows.push_back(random.next());
    records.push_back(le32(rows.back().n) + cdx::text_key(rows.back().name, 8));
    keys.push_back({cdx::int_key(rows.back().n), static_cast<uint32_t>(i + 1)});
  }
  table_testing::write_table(dir.file("ints.dbf"), 0x30, {{"N", 'I', 4}, {"NAME", 'C', 8}},
                             records);
  // Narrow leaves of a few keys under interior pages, root leaf bits as
  // that program sets them.
  cdx::TagSpec tag = cdx::field_tag("N", 4, '\0', 2, keys, 12);
  tag.fanout = 3;
  tag.extra_attr = 4;
  testing_support::write_file(dir.file("ints.cdx"), cdx::compound_file({tag}));

  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetDatabaseName(dir.path().string());
  ds->SetTableName("ints");
  ds->Open();
  ds->Index("ints.cdx", "N");
  for (int i = 0; i < 20; ++i) {  // sought: every key found on a record that holds it
    const Row& wanted = rows[random.below(static_cast<uint32_t>(rows.size()))];
    ASSERT_TRUE(ds->FindKey(platform::Variant(int64_t{wanted.n})));
    EXPECT_EQ(ds->FieldByName("N").AsInteger(), wanted.n);
  }
  for (int op = 0; op < 120; ++op) {
    const Row fresh = random.next();
    if (random.below(3) == 0) {
      rows.push_back(fresh);
      ds->Append();
      ds->FieldByName("NAME").SetAsString(fresh.name);
    } else {
      const auto recno = static_cast<int32_t>(1 + random.below(static_cast<uint32_t>(rows.size())));
      rows[static_cast<size_t>(recno - 1)].n = fresh.n;
      ds->SetRecNo(recno);
      ds->Edit();
    }
    ds->FieldByName("N").SetAsInteger(fresh.n);
    ds->Post();
  }
  expect_walks_alike(*ds, dir.file("ints.cdx"), "N", rows);
  ds->Close();
}

}  // namespace
