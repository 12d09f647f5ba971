// Table headers and field lists as python3-dbfread reports them, for tables
// written by python3-dbf and for the real-world fixture tables.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/table/dbf_layout_io.h"
#include "platform/clock.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

// Prints, per table: "table <path> <version> <records> <headerlen>
// <recordlen> <encrypted> <flags> <langid> <year> <month> <day> <nfields>"
// and one "field <name> <type> <length> <decimals>" line per field.
const char* kDump = R"(
import sys, dbfread
for path in sys.argv[1:]:
    t = dbfread.DBF(path, load=False, ignore_missing_memofile=True, raw=True, encoding='latin-1')
    h = t.header
    print('table', path, h.dbversion, h.numrecords, h.headerlen, h.recordlen, h.encryption_flag,
          h.mdx_flag, h.language_driver, h.year, h.month, h.day, len(t.fields))
    for f in t.fields:
        print('field', f.name.encode('latin-1', 'replace').hex(), f.type, f.length, f.decimal_count)
)";

// Each table gets three blank records, so the record count in its header is not zero. Between them
// the four field lists cover memo and FoxPro types as well as the plain ones.
const char* kWrite = R"(
import sys, datetime, decimal, dbf
folder = sys.argv[1]
specs = {
    'plain3': ('db3', 'NAME C(20); AGE N(5,1); BORN D; OK L'),
    'memo3': ('db3', 'NAME C(20); AGE N(3,0); NOTES M'),
    'fox2': ('fp', 'NAME C(20); AMT F(10,2); NOTES M; PIC G'),
    'visual': ('vfp', 'NAME C(20); CNT I; STAMP T; PRICE Y; RATIO B; NOTES M; FLAG L'),
}
for name, (kind, fields) in specs.items():
    t = dbf.Table(folder + '/' + name + '.dbf', fields, dbf_type=kind)
    t.open(dbf.READ_WRITE)
    for i in range(3):
        t.append()
    t.close()
)";

// The dump carries field names as hex because compare_with_dump splits its input at white space,
// which a raw name could contain. The loop variable must be unsigned: a negative char would index
// before the digits. "N" (0x4E) becomes "4e".
std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Checks each table of the dump against the engine's decoding; returns the
// number of tables compared.
int compare_with_dump(const std::string& dump) {
  // A "table" line opens the file and sets layout and next_field, and the "field" lines after it
  // are checked against that state. The dump must therefore list a table before its fields, in
  // file order.
  std::istringstream in(dump);
  std::string kind;
  int tables = 0;
  std::unique_ptr<GSO_DiskFile> file;
  TgsTableLayout layout;
  size_t next_field = 0;
  while (in >> kind) {
    if (kind == "table") {
      std::string path;
      int version, records, headerlen, recordlen, encrypted, flags, langid, year, month, day;
      size_t nfields;
      in >> path >> version >> records >> headerlen >> recordlen >> encrypted >> flags >> langid >>
          year >> month >> day >> nfields;
      SCOPED_TRACE(path);
      file = std::make_unique<GSO_DiskFile>(path, false, true);
      file->gsReset();
      layout = gsReadTableLayout(*file, "");
      // Field matching is by position, so the index starts again with each table.
      next_field = 0;
      const GSR_DBFHeader& h = layout.header;
      EXPECT_EQ(h.DBType, version);
      EXPECT_EQ(h.RecordCount, records);
      // Location is the offset of the first record, which is the header length dbfread reports.
      EXPECT_EQ(h.Location, headerlen);
      EXPECT_EQ(h.RecordLen, recordlen);
      EXPECT_EQ(h.Encrypted, encrypted);
      EXPECT_EQ(h.DBTableFlag, flags);
      EXPECT_EQ(h.LangID, langid);
      EXPECT_EQ(h.Year, year);
      EXPECT_EQ(h.Month, month);
      EXPECT_EQ(h.Day, day);
      // This catches a field missing from the dump, which the per-field checks cannot see; they
      // only notice a surplus one.
      EXPECT_EQ(layout.fields.size(), nfields);
      ++tables;
    } else {
      std::string name_hex, type;
      int length, decimals;
      in >> name_hex >> type >> length >> decimals;
      SCOPED_TRACE(file ? file->dfFileName : "?");
      // Stopping here keeps the index below from running past the layout's fields. The tables left
      // in the dump are not counted, so the caller's check of the total fails as well.
      if (next_field >= layout.fields.size()) {
        ADD_FAILURE() << "dbfread reports more fields";
        return tables;
      }
      const TgsFieldInfo& f = layout.fields[next_field++];
      EXPECT_EQ(hex_of(f.name), name_hex);
      EXPECT_EQ(std::string(1, f.type), type);
      // A character field may be longer than 255 bytes, with the decimals byte as the high byte of
      // its length. dbfread reports the two bytes apart, so length 44 with decimals 1 must equal
      // an engine length of 300. Other types keep a real decimal count, which is compared on its
      // own.
      if (f.type == 'C') {
        EXPECT_EQ(f.length, length + 256 * decimals);
      } else {
        EXPECT_EQ(f.length, length);
        EXPECT_EQ(f.decimals, decimals);
      }
    }
  }
  return tables;
}

}  // namespace

TEST(DbfHeader, TablesWrittenByPythonDbfDecodeAsDbfreadReports) {
  testing_support::TempDir dir;
  const auto written = testing_support::run_python(kWrite, {dir.path().string()});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  std::vector<std::string> paths;
  for (const char* name : {"plain3", "memo3", "fox2", "visual"})
    paths.push_back(dir.file(std::string(name) + ".dbf"));
  const auto dump = testing_support::run_python(kDump, paths);
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  // The count matters because an empty dump would run no checks at all and still look like
  // agreement.
  EXPECT_EQ(compare_with_dump(dump.out), 4);

  // The versions python3-dbf chose, and the 263 bytes it leaves after the
  // terminator of FoxPro tables that must not turn into fields.
  struct Expect {
    const char* name;
    uint8_t version;
    size_t fields;
  } expects[] = {{"plain3", 0x03, 4}, {"memo3", 0x83, 3}, {"fox2", 0xF5, 4}, {"visual", 0x30, 7}};
  // The tables are opened a second time, now against fixed values, so that agreement with dbfread
  // is not the only evidence for the version and the number of fields.
  for (const Expect& e : expects) {
    GSO_DiskFile file(dir.file(std::string(e.name) + ".dbf"), false, true);
    file.gsReset();
    const TgsTableLayout layout = gsReadTableLayout(file, "");
    EXPECT_EQ(layout.header.DBType, e.version) << e.name;
    EXPECT_EQ(layout.fields.size(), e.fields) << e.name;
    // The tables were written moments ago, so the year decoded from the header must be the current
    // local one.
    EXPECT_EQ(gsHeaderYear(layout.header.Year), platform::local_now().year)
        << "year byte counts from 1900";
  }
}

// The test is skipped unless the fixtures of both folders are present, since the list below mixes
// them.
TEST(DbfHeader, FixtureTablesDecodeAsDbfreadReports) {
  SKIP_WITHOUT_FIXTURES("ruby-dbf", "xbase-perl");
  std::vector<std::string> paths;
  for (const char* name :
       {"ruby-dbf/cp1251.dbf", "ruby-dbf/dbase_03.dbf", "ruby-dbf/dbase_03_cyrillic.dbf",
        "ruby-dbf/dbase_30.dbf", "ruby-dbf/dbase_83.dbf", "ruby-dbf/dbase_8b.dbf",
        "ruby-dbf/dbase_f5.dbf", "ruby-dbf/mazovia.dbf", "xbase-perl/afox5.dbf",
        "xbase-perl/ndx-char.dbf", "xbase-perl/ndx-date.dbf", "xbase-perl/ndx-num.dbf",
        "xbase-perl/ntx-char.dbf", "xbase-perl/rooms.dbf", "xbase-perl/test.dbf",
        "xbase-perl/types.dbf"})
    paths.push_back(testing_support::fixture(name));
  const auto dump = testing_support::run_python(kDump, paths);
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  // The expected count comes from the list itself, so a fixture can be added there without
  // changing a number here.
  EXPECT_EQ(compare_with_dump(dump.out), static_cast<int>(paths.size()));
}

// Headers the engine encodes, for every version it accepts, read back the
// same through dbfread.
TEST(DbfHeader, EncodedHeadersOfEveryVersionReadBackInDbfread) {
  testing_support::TempDir dir;
  std::vector<std::string> paths;
  for (uint8_t version : {0x03, 0x04, 0x30, 0x83, 0x8B, 0xF5}) {
    std::vector<GSR_DBFField> fields;
    // The casts narrow length and decimals to the single bytes a field descriptor has for them, so
    // widths given here must stay below 256.
    auto add = [&](const char* name, char type, int length, int decimals) {
      GSR_DBFField f;
      f.dbFieldName = name;
      f.dbFieldType = type;
      f.dbFieldLgth = static_cast<uint8_t>(length);
      f.dbFieldDec = static_cast<uint8_t>(decimals);
      fields.push_back(f);
    };
    add("NAME", 'C', 30, 0);
    add("AMOUNT", 'N', 12, 3);
    add("BORN", 'D', 8, 0);
    // These two types are added for version 0x30 alone. Their 4 + 8 bytes are the 12 added to
    // RecordLen below, and the two must stay in step.
    if (version == 0x30) {
      add("CNT", 'I', 4, 0);
      add("STAMP", 'T', 8, 0);
    }
    GSR_DBFHeader h;
    h.DBType = version;
    // The year byte counts from 1900, so this is 29 February 2024, a day that exists only in leap
    // years.
    h.Year = 124;
    h.Month = 2;
    h.Day = 29;
    // One byte for the deletion flag, then the field widths: 51 in all, or 63 for version 0x30.
    h.RecordLen = static_cast<uint16_t>(1 + 30 + 12 + 8 + (version == 0x30 ? 12 : 0));
    // A 32-byte header, 32 bytes for each field and one terminator byte: 32 + 96 + 1 = 129 with
    // three fields. Version 0x30 has five fields and 263 more bytes after the terminator, giving
    // 456.
    h.Location = static_cast<uint16_t>(32 + 32 * fields.size() + 1 + (version == 0x30 ? 263 : 0));
    h.LangID = 0x03;
    // The file is named after the version in decimal, so 0x30 becomes "48.dbf" and no two versions
    // share a file.
    std::string name = std::to_string(version);
    name += ".dbf";
    const std::string path = dir.file(name);
    // No records are written, so the end-of-file byte 0x1A follows the header directly.
    testing_support::write_file(path, gsEncodeTablePrefix(h, fields, "") + "\x1A");
    paths.push_back(path);
  }
  const auto dump = testing_support::run_python(kDump, paths);
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(compare_with_dump(dump.out), 6);
}
