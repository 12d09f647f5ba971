// A dataset's scan inside a read scope takes most records straight from the
// scope's kept blocks, and so does a plan's read of candidate records by
// number; both must read exactly as they do outside one.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::TCorvaneDataSet;
using testing_support::TempDir;

// 17-byte records over three runs of kept blocks, so that records lie
// across their bounds; hidden deleted records first, in the middle, across
// a bound and last.
constexpr int kRecords = 9000;

bool deleted(int n) {
  return n == 1 || n == 500 || n == 501 || (n >= 3850 && n <= 3860) || n > kRecords - 3;
}

std::string name_of(int n) { return "P" + std::to_string(n); }

void write_people(const std::string& path, const std::string& password) {
  std::vector<std::string> rows;
  std::vector<bool> marks;
  for (int n = 1; n <= kRecords; ++n) {
    std::string name = name_of(n);
    rows.push_back(name + std::string(10 - name.size(), ' ') + "     1");
    marks.push_back(deleted(n));
  }
  testing_support::write_file(
      path,
      table_testing::table_bytes(0x03, {{"NAME", 'C', 10}, {"N", 'N', 6}}, rows, password, marks));
}

// The walk by NextRecord as "recno:name" lines, record 7's name written
// while the walk stands on record 6 (read next as written), and where
// the cursor stands after the end: the prior record, then two steps on.
std::string walk(TCorvaneDataSet& ds) {
  std::string seen;
  for (bool more = (ds.First(), !ds.Eof()); more; more = ds.NextRecord()) {
    const int n = ds.RecNo();
    seen += std::to_string(n) + ":" + ds.FieldByName("NAME").AsString() + "\n";
    if (n == 6) {
      ds.SetRecNo(7);
      ds.Edit();
      ds.FieldByName("NAME").SetAsString("OURS");
      ds.Post();
      ds.SetRecNo(6);
    }
  }
  ds.Prior();
  seen += "prior " + std::to_string(ds.RecNo()) + ":" + ds.FieldByName("NAME").AsString();
  for (int i = 0; i < 2; ++i) seen += ds.NextRecord() ? " more" : " end";
  return seen;
}

// The first line where `seen` differs from `expected`, with the line
// expected there; empty when they agree.
std::string first_difference(const std::string& seen, const std::string& expected) {
  size_t line = 0;
  while (line < seen.size() && line < expected.size()) {
    const size_t a = seen.find('\n', line), b = expected.find('\n', line);
    if (seen.compare(line, a - line, expected, line, b - line) != 0 || a != b)
      return seen.substr(line, a - line) + " where " + expected.substr(line, b - line) +
             " was expected";
    if (a == std::string::npos) return "";
    line = a + 1;
  }
  return seen.size() == expected.size() ? "" : "lengths differ";
}

// `read`'s account of the table outside a read scope, in one, and in one
// with the record cache on (its window serves a scope's records before the
// kept blocks), each against `expected`. `filtered`: the dataset's own
// filter hides names that end in 7.
template <class Read>
void expect_in_each_way(const std::string& password, bool use_deleted, bool filtered, Read read,
                        const std::string& expected) {
  for (const int way : {0, 1, 2}) {
    const bool scoped = way > 0, cache = way == 2;
    SCOPED_TRACE(scoped ? (cache ? "in a read scope, the cache on" : "in a read scope")
                        : "outside");
    TempDir dir;
    write_people(dir.file("people.dbf"), password);
    TCorvaneDataSet ds;
    ds.SetDatabaseName(dir.path().string());
    ds.SetTableName("people");
    ds.SetEncryptionKey(password);
    ds.SetUseDeleted(use_deleted);
    if (filtered) {
      ds.SetOnFilterRecord([](platform::TDataSet& d, bool& accept) {
        accept = d.FieldByName("NAME").AsString().back() != '7';
      });
      ds.SetFiltered(true);
    }
    ds.Open();
    ds.SetDBFCache(cache);
    if (scoped) ds.BeginReadScope();
    EXPECT_EQ(first_difference(read(ds), expected), "");
    if (scoped) ds.EndReadScope();
    ds.Close();
  }
}

TEST(CorvaneScanInScope, WalksAsTheScanOutsideAScope) {
  for (const std::string password : {"", "pw"}) {
    for (const bool use_deleted : {false, true}) {
      SCOPED_TRACE(password + (use_deleted ? " deleted shown" : " deleted hidden"));
      std::string expected;
      int last = 0;
      for (int n = 1; n <= kRecords; ++n) {
        if (!use_deleted && deleted(n)) continue;
        expected += std::to_string(n) + ":" + (n == 7 ? "OURS" : name_of(n)) + "\n";
        last = n;
      }
      const std::string prior = std::to_string(last - 1) + ":" + name_of(last - 1);
      expected += "prior " + prior + " more end";
      expect_in_each_way(password, use_deleted, false, walk, expected);
    }
  }
}

// Candidates read by number: runs of near records, jumps back and across
// the blocks' runs, deleted ones, the first and last records, one read
// twice. Record 20 is renamed "OURS" as it is first shown (the sixth),
// then read again after its neighbour.
constexpr int kCandidates[] = {2,    3,    4,    5,    17,   20,   21,   20,   499,  500,
                               501,  502,  1,    2,    3849, 3850, 3855, 3861, 3862, 3862,
                               3863, 7710, 7711, 8996, 8997, 8998, 9000, 4,    6000, 6001};
constexpr int kRenamedAt = 5;

// The candidates read by SetRecNoIfShown, as "recno:shown RecNo:NAME" lines.
std::string read_candidates(TCorvaneDataSet& ds) {
  std::string seen;
  for (int i = 0; i < static_cast<int>(std::size(kCandidates)); ++i) {
    const int n = kCandidates[i];
    const bool shown = ds.SetRecNoIfShown(n);
    seen += std::to_string(n) + ":" + (shown ? "shown " : "hidden ") + std::to_string(ds.RecNo()) +
            ":" + ds.FieldByName("NAME").AsString() + "\n";
    if (i == kRenamedAt) {
      ds.Edit();
      ds.FieldByName("NAME").SetAsString("OURS");
      ds.Post();
    }
  }
  return seen;
}

TEST(CorvaneScanInScope, ReadsCandidatesAsOutsideAScope) {
  for (const std::string password : {"", "pw"}) {
    for (const bool use_deleted : {false, true}) {
      for (const bool filtered : {false, true}) {
        SCOPED_TRACE(password + (use_deleted ? " deleted shown" : " deleted hidden") +
                     (filtered ? " filtered" : ""));
        // A refused candidate leaves the record shown before.
        const auto hides = [&](int n) {
          return (!use_deleted && deleted(n)) || (filtered && n % 10 == 7);
        };
        std::string expected;
        int shown = 0;
        std::string shown_name;
        for (int i = 0; i < static_cast<int>(std::size(kCandidates)); ++i) {
          const int n = kCandidates[i];
          if (!hides(n)) {
            shown = n;
            shown_name = n == 20 && i > kRenamedAt ? "OURS" : name_of(n);
          }
          expected += std::to_string(n) + ":" + (hides(n) ? "hidden " : "shown ") +
                      std::to_string(shown) + ":" + shown_name + "\n";
        }
        expect_in_each_way(password, use_deleted, filtered, read_candidates, expected);
      }
    }
  }
}

}  // namespace
