// Tables created by our builders and filled through our field access, read
// by python3-dbfread and python3-dbf: the same field list and the same typed
// values. And tables python3-dbf writes (every field type of each family),
// read through our field access: the same typed values dbfread reports.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "engine/base/gs_date.h"
#include "engine/table/gso_dbasefld.h"
#include "engine/table/gso_dbfbuild.h"
#include "platform/number_text.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

// One typed value per record and field, in a form both sides can print:
// None, T / F, yyyymmdd, "yyyymmdd hh:mm:ss", integers without a point,
// other numbers in their shortest form, text without trailing blanks.
// Lines: "fields NAME,T,LEN,DEC;..." then "<record>|<FIELD>|<hex of value>".
const char* kReadBack = R"(
import sys, datetime, decimal
mode, path = sys.argv[1], sys.argv[2]
def norm(v, memo):
    if v is None: return '' if memo else 'None'
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, datetime.datetime): return v.strftime('%Y%m%d %H:%M:%S')
    if isinstance(v, datetime.date): return v.strftime('%Y%m%d')
    if isinstance(v, decimal.Decimal): v = float(v)
    if isinstance(v, float): return str(int(v)) if v.is_integer() else repr(v)
    if isinstance(v, int): return str(v)
    if isinstance(v, bytes): return v.decode('latin-1')
    return str(v).rstrip(' ')
def out(i, name, v, memo):
    print('%d|%s|%s' % (i, name.upper(), norm(v, memo).encode('latin-1').hex()))
if mode == 'dbfread':
    import dbfread
    t = dbfread.DBF(path, encoding='latin-1', char_decode_errors='strict')
    types = dict((f.name, f.type) for f in t.fields)
    print('fields ' + ';'.join('%s,%s,%d,%d' % (f.name, f.type, f.length, f.decimal_count)
                               for f in t.fields))
    for i, r in enumerate(t):
        for k, v in r.items(): out(i, k, v, types[k] in 'MG')
else:
    import dbf
    t = dbf.Table(path, codepage='cp1252')
    t.open()
    for i, r in enumerate(t):
        for name in t.field_names:
            out(i, name, r[name], t.field_info(name)[0] in (ord('M'), ord('G')))
    t.close()
)";

// The values of the script's output, by "record|FIELD"; the field list in
// `fields`.
std::map<std::string, std::string> read_back(const std::string& mode, const std::string& path,
                                             std::string* fields = nullptr) {
  const auto result = testing_support::run_python(kReadBack, {mode, path});
  // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. After a failed
  // script the lines it did print are still parsed and returned.
  EXPECT_EQ(result.exit_code, 0) << mode << ": " << result.err;
  std::map<std::string, std::string> values;
  std::istringstream in(result.out);
  std::string line;
  while (std::getline(in, line)) {
    // The script prints this line in dbfread mode alone, so in dbf mode the caller's `fields`
    // stays as it was.
    if (line.rfind("fields ", 0) == 0) {
      if (fields) *fields = line.substr(7);
      continue;
    }
    // The last bar ends the key: "0|NAME|536d697468" gives the key "0|NAME" and the text "Smith".
    // Values travel as hex so that a bar or the line break inside a memo cannot upset this split.
    const size_t bar = line.rfind('|');
    std::string text;
    // Two hex digits make one byte. A line that ends at its bar runs no step and leaves an empty
    // text, which is how an empty memo arrives.
    for (size_t i = bar + 1; i + 1 < line.size(); i += 2)
      text += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    values[line.substr(0, bar)] = text;
  }
  return values;
}

// Pads hours, minutes and seconds as strftime does in the script: 5 gives "05", 30 stays "30".
std::string two_digits(int64_t v) { return (v < 10 ? "0" : "") + platform::int_to_text(v); }

// The same view through our field access.
std::map<std::string, std::string> our_values(GSO_dBaseFld& t, std::string* fields) {
  std::map<std::string, std::string> values;
  std::string list;
  for (int n = 1; n <= t.NumFields; ++n) {
    if (n > 1) list += ';';
    // Must keep the script's layout, since the two lists are compared as whole strings:
    // "AMT,N,8,2" with ';' between fields.
    list += t.gsFieldName(n) + "," + std::string(1, t.gsFieldType(n)) + "," +
            platform::int_to_text(t.gsFieldLength(n)) + "," +
            platform::int_to_text(t.gsFieldDecimals(n));
  }
  *fields = list;
  const bool fox = gsIsFoxBinary(t.FileVers);
  for (int32_t r = 1; r <= t.NumRecs; ++r) {
    t.gsGetRec(r);
    for (int n = 1; n <= t.NumFields; ++n) {
      // The raw text is fetched for each type because blankness shows only there: the typed
      // getters return a number, which could not be told from a stored zero.
      const std::string raw = t.gsFieldGetN(n);
      const std::string blank_trimmed(platform::trim_blanks(raw));
      std::string v;
      switch (t.gsFieldType(n)) {
        case 'C':
          // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the
          // result is empty. "Smith" padded to 10 gives 4 + 1 = 5 characters.
          v = raw.substr(0, raw.find_last_not_of(' ') + 1);
          break;
        case 'N':
        case 'F':
          v = blank_trimmed.empty() ? "None" : platform::double_to_text(t.gsNumberGetN(n));
          break;
        case 'D':
          v = blank_trimmed.empty() ? "None" : gsDateGlobal().DTOS(t.gsDateGetN(n));
          break;
        case 'L':
          // Any other character, such as a blank or '?', counts as not set, the script's None.
          v = std::string("TtYy").find(raw[0]) != std::string::npos   ? "T"
              : std::string("FfNn").find(raw[0]) != std::string::npos ? "F"
                                                                      : "None";
          break;
        case 'M':
        case 'G':
          // An absent memo is the empty text here, so the script's norm() prints '' and not None
          // for M and G fields.
          v = t.memo_text(n);
          break;
        case 'T': {
          const double ms = t.gsNumberGetN(n);
          // Zero milliseconds is the empty stamp.
          if (ms == 0) {
            v = "None";
            break;
          }
          // The number is milliseconds, split into whole days and the rest of the day. Adding
          // 1721425 turns the day count into the Julian day that DTOS takes. For 2010-01-01
          // 12:30:15 the day is 733773, giving Julian day 2455198, and the rest is 45015 seconds:
          // 45015 / 3600 = 12, 750 % 60 = 30, 45015 % 60 = 15.
          const double day = std::floor(ms / 86400000);
          const auto s = static_cast<int64_t>((ms - day * 86400000) / 1000);
          v = gsDateGlobal().DTOS(static_cast<int32_t>(day) + 1721425) + " " +
              two_digits(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
          break;
        }
        default:  // I, Y, B of 0x30 tables
          v = fox ? platform::double_to_text(t.gsNumberGetN(n)) : raw;
          break;
      }
      // Records count from 1 here and from 0 in Python's enumerate, hence r - 1; the keys of both
      // sides must be equal.
      values[platform::int_to_text(r - 1) + "|" + t.gsFieldName(n)] = v;
    }
  }
  return values;
}

// One table family to build. `fields` is what CreateDBFFromList takes, "name;type;length;decimals"
// for each field, and has to include the names that fill() puts without asking.
struct Family {
  const char* label;
  gsDBFTypes type;
  std::vector<std::string> fields;
  bool python_dbf_reads;  // python3-dbf opens the family
};

const Family kFamilies[] = {
    {"dBASE III",
     gsDBFTypes::DBaseIII,
     {"NAME;C;10;0", "AMT;N;8;2", "QTY;N;5;0", "BORN;D;8;0", "PAID;L;1;0", "NOTE;M;10;0"},
     true},
    {"dBASE IV",
     gsDBFTypes::DBaseIV,
     {"NAME;C;10;0", "AMT;N;8;2", "QTY;N;5;0", "RATE;F;10;3", "BORN;D;8;0", "PAID;L;1;0",
      "NOTE;M;10;0"},
     false},  // python3-dbf does not know version 0x8B
    {"FoxPro",
     gsDBFTypes::FoxPro2,
     {"NAME;C;10;0", "AMT;N;8;2", "QTY;N;5;0", "RATE;F;10;3", "BORN;D;8;0", "PAID;L;1;0",
      "NOTE;M;10;0", "PIC;G;10;0"},
     true},
};

// Appends three records to an empty table: one full, one partly filled, one untouched after
// gsBlank. gsAppend writes the current record buffer, so each record starts with gsBlank; without
// it Jones would carry Smith's QTY and BORN.
void fill(GSO_dBaseFld& t) {
  // The dBASE III list has no RATE, so that field is put only where the table has it.
  const bool has_rate = t.gsFieldNo("RATE") != 0;
  t.gsBlank();
  t.gsStringPut("NAME", "Smith");
  // One decimal more than AMT keeps, so the stored value must be rounded to 123.46.
  t.gsNumberPut("AMT", 123.456);
  t.gsNumberPut("QTY", 42);
  if (has_rate) t.gsNumberPut("RATE", -2.675);
  // Julian day number of 31 December 1999, read back as 19991231.
  t.gsDatePut("BORN", 2451544);
  t.gsLogicPut("PAID", true);
  t.gsStringPut("NOTE", "first memo\r\nwith two lines");
  t.gsAppend();
  t.gsBlank();
  t.gsStringPut("NAME", "Jones");
  t.gsNumberPut("AMT", -0.5);
  t.gsLogicPut("PAID", false);
  t.gsStringPut("NOTE", std::string(700, 'x'));  // more than one block
  t.gsAppend();
  t.gsBlank();  // every field blank
  t.gsAppend();
}

}  // namespace

// Builds each family's table, fills it, and compares our typed values with those of the Python
// readers, key by key.
TEST(TableCreationOracle, BuiltTablesReadTheSameInDbfreadAndPythonDbf) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.label);
    TempDir dir;
    const std::string path = dir.file("built.dbf");
    ASSERT_TRUE(CreateDBFFromList(path, "", family.type, family.fields));
    std::string our_fields;
    std::map<std::string, std::string> ours;
    {
      // The inner block ends our use of the table: our values are taken first, then the file is
      // closed before another process opens it.
      GSO_dBaseFld t(path, "", true, false);
      fill(t);
      ours = our_values(t, &our_fields);
      t.gsCloseDiskFile();
    }
    // Spot checks that do not depend on our own reading.
    EXPECT_EQ(ours["0|AMT"], "123.46");
    EXPECT_EQ(ours["1|AMT"], "-0.5");
    // gsBlank leaves a zero in a number field but blanks in a date, so the untouched record gives
    // "0" for AMT and "None" for BORN.
    EXPECT_EQ(ours["2|AMT"], "0");
    EXPECT_EQ(ours["2|BORN"], "None");
    EXPECT_EQ(ours["0|BORN"], "19991231");

    std::string their_fields;
    const auto dbfread = read_back("dbfread", path, &their_fields);
    EXPECT_EQ(their_fields, our_fields);
    // With equal sizes, finding each of our keys on the other side proves the key sets equal. A
    // missing key would make at() throw.
    ASSERT_EQ(dbfread.size(), ours.size());
    for (const auto& [key, value] : ours) {
      SCOPED_TRACE(key);
      if (family.type == gsDBFTypes::DBaseIV && key.find("|NOTE") != std::string::npos) {
        // dbfread reads a dBASE IV memo 8 bytes long (it counts the block
        // header in the text): ours is a prefix of what it reports.
        EXPECT_EQ(dbfread.at(key).substr(0, value.size()), value);
        EXPECT_LE(dbfread.at(key).size(), value.size() + 8);
        continue;
      }
      EXPECT_EQ(dbfread.at(key), value);
    }
    if (family.python_dbf_reads) {
      const auto pydbf = read_back("dbf", path);
      for (const auto& [key, value] : ours) {
        SCOPED_TRACE("python3-dbf " + key);
        // Sizes are not compared for this reader, so the key is checked before at() is called.
        ASSERT_TRUE(pydbf.count(key));
        EXPECT_EQ(pydbf.at(key), value);
      }
    }
  }
}

// The opposite direction: python3-dbf writes the table, and our field access must agree with
// dbfread on the field list and on every value.
TEST(TableCreationOracle, TablesWrittenByPythonDbfReadAsDbfreadReports) {
  const char* kWrite = R"(
import sys, dbf, datetime
kind, path = sys.argv[1], sys.argv[2]
specs = {
  'db3': 'NAME C(10); AMT N(8,2); QTY N(5,0); BORN D; PAID L; NOTE M',
  'fp': 'NAME C(10); AMT N(8,2); QTY N(5,0); RATE F(10,3); BORN D; PAID L; NOTE M',
  'vfp': 'NAME C(10); AMT N(8,2); QTY N(5,0); RATE F(10,3); BORN D; PAID L; NOTE M; '
         'CNT I; PRICE Y; STAMP T; DBL B',
}
t = dbf.Table(path, specs[kind], dbf_type=kind, codepage='cp1252')
t.open(dbf.READ_WRITE)
n = len(t.field_names)
full = ['Smith', 123.45, 42, 1.5, datetime.date(1999, 12, 31), True, 'memo\r\ntext',
        -7, 12.5, datetime.datetime(2010, 1, 1, 12, 30, 15), 0.1]
if kind != 'vfp': full = full[:7]
if kind == 'db3': full = full[:3] + full[4:]
t.append(tuple(full))
t.append(tuple(['Caf\xe9', -0.25, -3] + [None] * (n - 3)))
t.append(tuple([None] * n))
t.close()
)";
  // Only the vfp table has the I, Y, T and B fields, so it alone reaches the stamp and binary
  // number cases of our_values.
  for (const char* kind : {"db3", "fp", "vfp"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string path = dir.file("theirs.dbf");
    const auto written = testing_support::run_python(kWrite, {kind, path});
    ASSERT_EQ(written.exit_code, 0) << written.err;
    std::string their_fields, our_fields;
    const auto dbfread = read_back("dbfread", path, &their_fields);
    GSO_dBaseFld t(path, "", false, false);
    const auto ours = our_values(t, &our_fields);
    EXPECT_EQ(our_fields, their_fields);
    ASSERT_EQ(ours.size(), dbfread.size());
    for (const auto& [key, value] : dbfread) {
      SCOPED_TRACE(key);
      EXPECT_EQ(ours.at(key), value);
    }
    EXPECT_EQ(ours.at("0|NAME"), "Smith");
    // The script decodes and encodes as latin-1, which maps each byte to itself, so the comparison
    // is byte for byte; 0xE9 is the same letter in cp1252.
    EXPECT_EQ(ours.at("1|NAME"), "Caf\xE9");
  }
}
