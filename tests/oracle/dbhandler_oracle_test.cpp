// The table handler against other programs: a table written by python3-dbf
// gets compound, multiple, single and Clipper-style index tags built by us;
// after our appends, rewrites and deletions dbfread reads the table as we
// do, and Perl's XBase::Index walks every index file in the order our
// handler walks it.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "engine/handler/gso_dbhandler.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::TempDir;

namespace {

// The remainders make keys repeat: 300 records share 101 names and 211 amounts, so the order of
// records with equal keys is tested too. Record 2 (i = 1) gets "N037" and 53.25.
const char* kWrite = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(10); AMT N(8,2)', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
for i in range(300):
    t.append(('N%03d' % ((i * 37) % 101), (i * 53) % 211 + 0.25))
t.close()
)";

// "deleted|name|amount" for every record, as dbfread reads them.
const char* kRead = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], load=True, ignore_missing_memofile=True).records:
    print('0|%s|%.2f' % (r['NAME'], r['AMT']))
for r in dbfread.DBF(sys.argv[1], load=True, ignore_missing_memofile=True).deleted:
    print('1|%s|%.2f' % (r['NAME'], r['AMT']))
)";

// The record numbers of a tag (or a single-tag file) in its order.
const char* kWalk = R"(
use strict;
use XBase::Index;
my ($file, $tag) = @ARGV;
my %opts;
$opts{type} = 'C' if $file =~ /(ntx|cdx)$/;
$opts{tag} = $tag if defined $tag and $tag ne '';
my $index = XBase::Index->new($file, %opts) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) { print "$record\n"; }
)";

// A failed script is reported but does not end the test; the list then holds whatever was printed
// and the caller's comparison fails too.
std::vector<int32_t> perl_walk(const std::string& file, const std::string& tag) {
  const auto result = testing_support::run_perl(kWalk, {file, tag});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<int32_t> out;
  std::istringstream in(result.out);
  int32_t r;
  while (in >> r) out.push_back(r);
  return out;
}

// This selects the tag on the handler and steps through it, so the handler is left on that tag and
// past its last record. Callers that need another order or position must set it again.
std::vector<int32_t> our_walk(GSO_dBHandler& t, const std::string& tag) {
  t.gsSetTagTo(tag, false);
  std::vector<int32_t> out;
  for (t.gsGetRec(recFirst); !t.File_EOF && !t.File_TOF; t.gsGetRec(recNext))
    out.push_back(t.RecNumber);
  return out;
}

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Both ends are trimmed because character fields are padded on the right and numbers on the
  // left. A blank field has no first non-space, which is the npos case, and gives an empty string.
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

TEST(HandlerOracle, TagsWeBuildOnTheirTableStayTrueThroughOurWrites) {
  TempDir dir;
  const std::string path = dir.file("theirs.dbf");
  const auto written = testing_support::run_python(kWrite, {path});
  ASSERT_EQ(written.exit_code, 0) << written.err;

  GSO_dBHandler t(path, "", true, false);
  t.gsIndexTo("theirs.cdx", "NAME", "NAME", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  t.gsIndexTo("theirs.mdx", "AMT", "AMT", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  t.gsIndexTo("byname.ndx", "", "NAME", "", GSsetIndexUnique::Duplicates,
              GSsetSortStatus::Ascending);
  t.gsIndexTo("byamt.ntx", "", "AMT", "", GSsetIndexUnique::Duplicates, GSsetSortStatus::Ascending);
  // All four files are open together from here on, so each write below has to keep every one of
  // them up to date, not just the active NAME tag.
  ASSERT_EQ(t.gsIndex("theirs.cdx;theirs.mdx;byname.ndx;byamt.ntx", "NAME"), 0);

  std::mt19937 rng(7);
  for (int op = 0; op < 400; ++op) {
    // Appends, rewrites and deletions each come up about a third of the time. The seed is fixed,
    // so a failing sequence can be repeated.
    const unsigned kind = rng() % 3;
    if (kind == 0) {
      // The record buffer is blanked first, so nothing of the record read last gets into the
      // appended one.
      t.gsBlank();
      t.gsFieldPut("NAME", "M" + std::to_string(rng() % 500));
      t.gsNumberPut("AMT", static_cast<double>(rng() % 30000) / 100);
      t.gsAppend();
    } else {
      // NumRecs grows with the appends, so the range 1 to NumRecs also reaches records added in
      // this loop, and ones already deleted.
      t.gsGetRec(1 + static_cast<int32_t>(rng() % static_cast<unsigned>(t.NumRecs)));
      if (kind == 1) {
        t.gsFieldPut("NAME", "R" + std::to_string(rng() % 500));
        t.gsNumberPut("AMT", static_cast<double>(rng() % 30000) / 100);
        t.gsPutRec(t.RecNumber);
      } else {
        t.gsDeleteRec();
      }
    }
  }

  // Our view of the records, in dbfread's order (live ones, then deleted).
  std::vector<std::string> ours[2];
  // With no tag selected the records are read by number, giving the file order in which dbfread
  // lists them.
  t.gsSetTagTo("", true);
  for (int32_t r = 1; r <= t.NumRecs; ++r) {
    t.gsGetRec(r);
    const std::string amount = trim(t.gsFieldGet("AMT"));
    // Deleted records go to a list of their own because dbfread returns them apart from the live
    // ones. The amount is the field's own text, which has two decimals like the script's "%.2f".
    ours[t.gsDelFlag() ? 1 : 0].push_back((t.gsDelFlag() ? "1|" : "0|") +
                                          trim(t.gsFieldGet("NAME")) + "|" + amount);
  }
  // The last column is the name our handler knows the tag by. The single-tag files were built
  // without a tag name, so ours go by the file name in capitals, while Perl gets an empty tag.
  const struct {
    std::string file, tag, ours;
  } walks[] = {{"theirs.cdx", "NAME", "NAME"},
               {"theirs.mdx", "AMT", "AMT"},
               {"byname.ndx", "", "BYNAME"},
               {"byamt.ntx", "", "BYAMT"}};
  std::vector<std::vector<int32_t>> our_walks;
  // The walks need the open handler, so they are collected before it is closed; the other programs
  // read the files only after that.
  for (const auto& w : walks) our_walks.push_back(our_walk(t, w.ours));
  t.gsCloseDiskFile();

  const auto read = testing_support::run_python(kRead, {path});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> theirs;
  std::istringstream in(read.out);
  for (std::string line; std::getline(in, line);) theirs.push_back(line);
  std::vector<std::string> expected = ours[0];
  expected.insert(expected.end(), ours[1].begin(), ours[1].end());
  EXPECT_EQ(theirs, expected);

  for (size_t i = 0; i < std::size(walks); ++i) {
    SCOPED_TRACE(walks[i].file);
    // Deletion only marks a record and leaves its keys in place, so each tag must still hold one
    // entry for every record.
    EXPECT_EQ(our_walks[i].size(), static_cast<size_t>(t.NumRecs));
    EXPECT_EQ(perl_walk(dir.file(walks[i].file), walks[i].tag), our_walks[i]);
  }
}

}  // namespace
