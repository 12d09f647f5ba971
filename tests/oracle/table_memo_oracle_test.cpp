// Tables and memos checked against independent readers and writers:
// every record's raw bytes and every memo text as python3-dbfread reads
// them, for the real-world fixture tables, for tables python3-dbf writes,
// and for tables and memos this engine appends and rewrites (also read back
// by Perl's XBase).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/table/dbf_field_coding.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/table/gso_dbasedbf.h"
#include "engine/table/memo_format.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

struct Record {
  bool deleted = false;
  std::string bytes;                               // after the deletion flag
  std::vector<std::pair<int, std::string>> memos;  // field number, text
  bool operator==(const Record&) const = default;
};

// Live records first, then deleted ones, each in file order (the order in
// which dbfread lists them).
using Dump = std::vector<Record>;

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

// "r <L|D> <hex>" per record, "m <field number> <hex>" per memo field.
const char* kDbfreadDump = R"(
import sys, dbfread
from dbfread.field_parser import FieldParser
class Raw(FieldParser):
    def parse(self, field, data):
        if field.type in 'MGP' or (field.type == 'B' and self.dbversion != 0x30):
            index = self._parse_memo_index(data)
            memo = self.get_memo(index) if index else None
            return (data, b'' if memo is None else bytes(memo))
        return (data, None)
t = dbfread.DBF(sys.argv[1], parserclass=Raw, load=True, encoding='latin-1', recfactory=list)
for flag, records in (('L', t.records), ('D', t.deleted)):
    for r in records:
        values = [v for _, v in r]
        print('r', flag, b''.join(v[0] for v in values).hex())
        for i, v in enumerate(values):
            if v[1] is not None:
                print('m', i + 1, v[1].hex())
)";

Dump parse_dump(const std::string& text) {
  Dump out;
  std::istringstream in(text);
  std::string kind;
  while (in >> kind) {
    if (kind == "r") {
      std::string flag, bytes;
      in >> flag >> bytes;
      out.push_back({flag == "D", unhex(bytes), {}});
    } else if (kind == "m") {
      int field = 0;
      std::string bytes;
      in >> field;
      std::getline(in, bytes);
      out.back().memos.emplace_back(field, unhex(bytes.empty() ? bytes : bytes.substr(1)));
    }
  }
  return out;
}

Dump dbfread_dump(const std::string& path) {
  const auto result = testing_support::run_python(kDbfreadDump, {path});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return parse_dump(result.out);
}

bool is_memo(const TgsFieldInfo& f, uint8_t version) {
  const TgsFieldCoding c = gsFieldCoding(f.type, version);
  return c == TgsFieldCoding::MemoText || c == TgsFieldCoding::MemoBinary;
}

Dump engine_dump(GSO_dBaseDBF& t) {
  Dump live, deleted;
  for (int32_t n = 1; n <= t.NumRecs; ++n) {
    t.gsGetRec(n);
    // dbfread lists only records flagged ' ' or '*' (one fixture's records
    // start a byte early, so their flags are data bytes).
    if (t.CurRecord[0] != ' ' && t.CurRecord[0] != '*') continue;
    Record r{t.gsDelFlag(), std::string(t.CurRecord + 1, static_cast<size_t>(t.RecLen - 1)), {}};
    for (const TgsFieldInfo& f : t.field_info()) {
      if (!is_memo(f, t.FileVers)) continue;
      const auto block = gsDecodeMemoBlock(std::string_view(t.CurRecord + f.offset, f.length),
                                           gsIsFoxBinary(t.FileVers));
      EXPECT_TRUE(block.has_value()) << f.name;
      std::string text;
      if (block && *block) text = t.gsMemoObject()->moReadText(static_cast<int32_t>(*block));
      r.memos.emplace_back(f.number, text);
    }
    (r.deleted ? deleted : live).push_back(r);
  }
  live.insert(live.end(), deleted.begin(), deleted.end());
  return live;
}

// dbfread reads a dBASE IV memo as its stored length counted from the text
// start, 8 bytes too many (the length includes the block header), and cuts
// it at the first 0x1F: its text is ours followed by at most 8 bytes of
// whatever comes next.
void expect_dbfread_db4_text(const std::string& ours, const std::string& theirs) {
  EXPECT_EQ(hex(theirs.substr(0, ours.size())), hex(ours));
  EXPECT_LE(theirs.size(), ours.size() + 8);
}

void expect_same(const Dump& ours, const Dump& theirs, uint8_t version) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(ours[i].deleted, theirs[i].deleted);
    EXPECT_EQ(hex(ours[i].bytes), hex(theirs[i].bytes));
    ASSERT_EQ(ours[i].memos.size(), theirs[i].memos.size());
    for (size_t m = 0; m < ours[i].memos.size(); ++m) {
      const auto& [field, text] = ours[i].memos[m];
      EXPECT_EQ(field, theirs[i].memos[m].first);
      if (version == kVersionDBase4Memo)
        expect_dbfread_db4_text(text, theirs[i].memos[m].second);
      else
        EXPECT_EQ(hex(text), hex(theirs[i].memos[m].second)) << "field " << field;
    }
  }
}

std::string text_of(size_t n, unsigned seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 11 + seed) % 26);
  if (n > 2) s[n / 2] = '\n';
  return s;
}

const size_t kMemoSizes[] = {0, 1, 511, 512, 513, 70000};

}  // namespace

TEST(MemoTables, EveryFixtureTableReadsAsDbfreadReadsIt) {
  SKIP_WITHOUT_FIXTURES("ruby-dbf", "xbase-perl");
  namespace fs = std::filesystem;
  int with_memo = 0, compared = 0;
  for (const char* folder : {"ruby-dbf", "xbase-perl"}) {
    for (const auto& entry : fs::directory_iterator(testing_support::fixture(folder))) {
      const std::string path = entry.path().string();
      if (entry.path().extension() != ".dbf" || path.ends_with("_missing_memo.dbf")) continue;
      SCOPED_TRACE(path);
      const uint8_t version = static_cast<uint8_t>(testing_support::read_file(path).at(0));
      if (!gsIsAcceptedVersion(version)) {
        EXPECT_THROW(GSO_dBaseDBF(path, "", false, true), ECorvaneError);
        continue;
      }
      GSO_dBaseDBF t(path, "", false, true);
      if (t.WithMemo) {
        ASSERT_NE(t.gsMemoObject(), nullptr);
        ++with_memo;
      }
      expect_same(engine_dump(t), dbfread_dump(path), t.FileVers);
      ++compared;
    }
  }
  EXPECT_EQ(with_memo, 6);
  EXPECT_GE(compared, 15);
  // The table whose memo file is missing opens; its memos cannot be read.
  const std::string missing =
      std::filesystem::path(testing_support::fixture("ruby-dbf/dbase_83_missing_memo.dbf"))
          .lexically_normal()
          .string();
  GSO_dBaseDBF t(missing, "", false, true);
  t.gsGetRec(1);
  try {
    t.gsMemoObject();
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_EQ(std::string(e.what()),
              "File " + missing.substr(0, missing.size() - 4) + ".dbt could not be found");
  }
}

TEST(MemoTables, TablesWrittenByPythonDbfOpenWithTheSameRecordsAndMemos) {
  TempDir dir;
  const char* script = R"(
import sys, dbf
folder = sys.argv[1]
sizes = [0, 1, 511, 512, 513, 70000]
def text(n, seed):
    s = ''.join(chr(ord('a') + (i * 11 + seed) % 26) for i in range(n))
    return s
for name, kind in (('three', 'db3'), ('fox', 'fp')):
    t = dbf.Table(folder + '/' + name + '.dbf', 'NAME C(12); NOTES M; QTY N(6,2)', dbf_type=kind, codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for i, n in enumerate(sizes):
        t.append({'name': 'row%d' % i, 'notes': text(n, i), 'qty': i * 1.5})
    with t[2] as r:
        dbf.delete(r)
    t.close()
)";
  const auto written = testing_support::run_python(script, {dir.path().string()});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  for (const char* name : {"three.dbf", "fox.dbf"}) {
    SCOPED_TRACE(name);
    GSO_dBaseDBF t(dir.file(name), "", true, false);
    EXPECT_EQ(t.NumRecs, 6);
    const Dump ours = engine_dump(t);
    expect_same(ours, dbfread_dump(dir.file(name)), t.FileVers);
    // Every size came through whole.
    std::vector<size_t> sizes;
    for (const Record& r : ours) sizes.push_back(r.memos.at(0).second.size());
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, std::vector<size_t>(std::begin(kMemoSizes), std::end(kMemoSizes)));

    // Updated by us: a memo moved by a longer text, and a copy appended.
    t.gsGetRec(2);
    const TgsFieldInfo& notes = t.field_info().at(1);
    const bool binary = gsIsFoxBinary(t.FileVers);
    int32_t block = static_cast<int32_t>(
        *gsDecodeMemoBlock(std::string_view(t.CurRecord + notes.offset, notes.length), binary));
    const std::string longer = text_of(3000, 5);
    int32_t cb = static_cast<int32_t>(longer.size());
    t.gsMemoObject()->moMemoWrite(longer.data(), block, cb);
    ASSERT_TRUE(gsEncodeMemoBlock(static_cast<uint32_t>(block), t.CurRecord + notes.offset,
                                  notes.length, binary));
    t.gsPutRec(2);
    t.gsAppend();
    t.gsCloseDiskFile();
    GSO_dBaseDBF again(dir.file(name), "", false, false);
    const Dump updated = engine_dump(again);
    ASSERT_EQ(updated.size(), 7u);
    EXPECT_EQ(updated[1].memos.at(0).second, longer);
    expect_same(updated, dbfread_dump(dir.file(name)), again.FileVers);
  }
}

TEST(MemoTables, RecordsAndMemosWeAppendAndRewriteReadBackInDbfreadAndXBase) {
  const char* xbase = R"(
use XBase;
my $t = new XBase(name => $ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my ($deleted, $name, $notes) = $t->get_record($i, 'NAME', 'NOTES');
    $notes = '' unless defined $notes;
    print $deleted ? 'D' : 'L', ' ', $name, ' ', unpack('H*', $notes), "\n";
}
)";
  for (uint8_t version : {kVersionDBase3Memo, kVersionDBase4Memo, kVersionFox2Memo}) {
    SCOPED_TRACE(static_cast<int>(version));
    TempDir dir;
    const std::string path = dir.file("ours.dbf");
    table_testing::write_table(path, version, {{"NAME", 'C', 8}, {"NOTES", 'M', 10}}, {});
    testing_support::write_file(gs_change_ext(path, gs_memo_extension(version)),
                                gs_new_memo_file(version, "OURS"));
    std::vector<std::string> texts;
    {
      GSO_dBaseDBF t(path, "", true, true);
      GSobjMemo* memo = t.gsMemoObject();
      auto put = [&](int i, const std::string& text, int32_t old_block) {
        int32_t block = old_block, cb = static_cast<int32_t>(text.size());
        block = memo->moMemoWrite(text.data(), block, cb);
        std::string name = "row" + std::to_string(i);
        name.resize(8, ' ');
        std::copy(name.begin(), name.end(), t.CurRecord + 1);
        EXPECT_TRUE(gsEncodeMemoBlock(static_cast<uint32_t>(block), t.CurRecord + 9, 10, false));
        return block;
      };
      std::vector<int32_t> blocks;
      for (size_t i = 0; i < std::size(kMemoSizes); ++i) {
        texts.push_back(text_of(kMemoSizes[i], static_cast<unsigned>(i)));
        blocks.push_back(put(static_cast<int>(i), texts.back(), 0));
        t.gsAppend();
      }
      // Rewrite two memos: one shorter, one longer than before.
      for (int i : {3, 1}) {
        t.gsGetRec(i + 1);
        texts[static_cast<size_t>(i)] = text_of(i == 3 ? 40 : 1500, 77);
        put(i, texts[static_cast<size_t>(i)], blocks[static_cast<size_t>(i)]);
        t.gsPutRec(i + 1);
      }
      t.gsCloseDiskFile();
    }
    // dbfread: the record bytes and memos as written.
    const Dump theirs = dbfread_dump(path);
    ASSERT_EQ(theirs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      if (version == kVersionDBase4Memo)
        expect_dbfread_db4_text(texts[i], theirs[i].memos.at(0).second);
      else
        EXPECT_EQ(theirs[i].memos.at(0).second, texts[i]);
    }
    // Perl's XBase.
    const auto result = testing_support::run_perl(xbase, {path});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::istringstream lines(result.out);
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(i);
      std::string flag, name, notes;
      lines >> flag >> name;
      std::getline(lines, notes);
      EXPECT_EQ(flag, "L");
      EXPECT_EQ(name, "row" + std::to_string(i));
      // XBase looks for the dBASE III end marks inside each block alone, so
      // it misses a pair split by a block boundary (a text of 512n - 1
      // bytes); dbfread above reads those whole.
      if (version == kVersionDBase3Memo && texts[i].size() % 512 == 511) continue;
      EXPECT_EQ(unhex(notes.empty() ? notes : notes.substr(1)), texts[i]);
    }
  }
}
