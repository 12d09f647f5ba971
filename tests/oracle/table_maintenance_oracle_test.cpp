// Tables that the handler packed, copied, sorted, zapped and re-enciphered
// back to plain read back in python3-dbfread and Perl's XBase, memos
// included, with exactly the records expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine/handler/gso_dbhandler.h"
#include "tests/engine/handler/maintenance_tables.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using namespace maintenance_testing;
using testing_support::TempDir;

namespace {

// One line per record: "<L|D> <name> <id> <memo hex>", in file order.
const char* kDbfread = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True, encoding='latin-1', char_decode_errors='strict')
rows = [('L', r) for r in t.records] + [('D', r) for r in t.deleted]
for flag, r in rows:
    note = r['NOTE'] or ''
    if isinstance(note, str): note = note.encode('latin-1')
    print(flag, r['NAME'], r['ID'], note.hex() or '-')
)";

const char* kXBase = R"(
use XBase;
my $t = new XBase(name => $ARGV[0]) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
    my ($deleted, $name, $id, $note) = $t->get_record($i, 'NAME', 'ID', 'NOTE');
    $note = '' unless defined $note;
    my $hex = unpack('H*', $note);
    print $deleted ? 'D' : 'L', ' ', $name, ' ', $id, ' ', ($hex eq '' ? '-' : $hex), "\n";
}
)";

std::string unhex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<Row> parse(const std::string& text) {
  std::vector<Row> out;
  std::istringstream in(text);
  std::string flag, name, id, note;
  while (in >> flag >> name >> id >> note) {
    Row r;
    r.deleted = flag == "D";
    r.name = name;
    r.id = std::stoi(id);
    r.note = note == "-" ? "" : unhex(note);
    out.push_back(r);
  }
  return out;
}

// dbfread lists live records before deleted ones.
std::vector<Row> dbfread_order(const std::vector<Row>& rows) {
  std::vector<Row> out = live_rows(rows);
  for (const Row& r : rows)
    if (r.deleted) out.push_back(r);
  return out;
}

void expect_rows(const std::vector<Row>& theirs, const std::vector<Row>& expected,
                 bool dbase4_dbfread) {
  ASSERT_EQ(theirs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(theirs[i].deleted, expected[i].deleted);
    EXPECT_EQ(theirs[i].name, expected[i].name);
    EXPECT_EQ(theirs[i].id, expected[i].id);
    if (dbase4_dbfread) {
      // dbfread reads a dBASE IV memo 8 bytes long (its length counts the
      // block header): our text, then at most 8 more bytes.
      EXPECT_EQ(theirs[i].note.substr(0, expected[i].note.size()), expected[i].note);
      EXPECT_LE(theirs[i].note.size(), expected[i].note.size() + 8);
    } else {
      EXPECT_EQ(theirs[i].note, expected[i].note);
    }
  }
}

void expect_readers_see(const std::string& path, const std::vector<Row>& expected, bool dbase4) {
  SCOPED_TRACE(path);
  const auto py = testing_support::run_python(kDbfread, {path});
  ASSERT_EQ(py.exit_code, 0) << py.err;
  expect_rows(parse(py.out), dbfread_order(expected), dbase4);
  const auto pl = testing_support::run_perl(kXBase, {path});
  ASSERT_EQ(pl.exit_code, 0) << pl.err;
  expect_rows(parse(pl.out), expected, false);
}

}  // namespace

TEST(MaintainedTables, PackCopySortZapReadBackInDbfreadAndXBase) {
  for (gsDBFTypes family : {gsDBFTypes::DBaseIII, gsDBFTypes::DBaseIV, gsDBFTypes::FoxPro2}) {
    SCOPED_TRACE(static_cast<int>(family));
    const bool dbase4 = family == gsDBFTypes::DBaseIV;
    TempDir dir;
    const std::string path = dir.file("T.DBF");
    std::vector<Row> rows = sample_rows(30, true);
    for (Row& r : rows) r.name = "N" + std::to_string(r.id * 7 % 5);
    // Enciphered first, so that the readers also see a table deciphered by
    // a password removal.
    make_table(path, family, rows, "pw");
    const std::vector<Row> live = live_rows(rows);
    GSO_dBHandler t(path, "pw", true, false);
    t.gsSetPassword("");

    // Copy: only records with ID > 10, in descending NAME order (equal
    // names in record order, as the tag keeps them).
    t.gsIndexTo("T.cdx", "BYNAME", "NAME+STR(ID,6)", "", GSsetIndexUnique::Duplicates,
                GSsetSortStatus::Descending);
    ASSERT_EQ(t.gsIndex("T.cdx", "BYNAME"), 0);
    t.UseDeletedRec = false;
    t.gsSetFilterExpr("ID > 10", false, false, false);
    t.gsSetFilterActive(true);
    t.gsCopyFile(dir.file("copy.dbf"), "");
    std::vector<Row> copied;
    for (const Row& r : live)
      if (r.id > 10) copied.push_back(r);
    std::stable_sort(copied.begin(), copied.end(), [](const Row& a, const Row& b) {
      return a.name != b.name ? a.name > b.name : a.id > b.id;
    });
    expect_readers_see(dir.file("copy.dbf"), copied, dbase4);
    t.gsSetFilterExpr("", false, false, false);
    t.gsSetTagTo("", false);

    // Sort: every visible record by NAME ascending, equal names by record.
    t.gsSortFile(dir.file("sorted"), "", "NAME", GSsetSortStatus::SortUp);
    std::vector<Row> sorted = live;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row& a, const Row& b) { return a.name < b.name; });
    expect_readers_see(dir.file("sorted.dbf"), sorted, dbase4);

    // Pack.
    t.gsPack();
    t.gsCloseDiskFile();
    expect_readers_see(path, live, dbase4);

    // Zap.
    GSO_dBHandler z(path, "", true, false);
    z.gsZap();
    z.gsCloseDiskFile();
    expect_readers_see(path, {}, dbase4);
  }
}
