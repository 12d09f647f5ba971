// A table with integer, double, currency and date-time fields written by
// python3-dbf in its VFP form, changed through our dataset at random
// (edits, appends, deletes), then read back by dbfread: every record reads
// there as it reads here and as the changes made it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "platform/datetime.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;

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
  for (int op = 0; op < 200; ++op) {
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
  std::vector<Row> ours;
  for (ds->First(); !ds->Eof(); ds->Next()) ours.push_back(read_row(*ds));
  ds->Close();
  EXPECT_EQ(dump_of(ours), expected);
}

}  // namespace
