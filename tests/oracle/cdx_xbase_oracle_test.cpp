// Compound index files against Perl's XBase::Index: tags we build (in bulk,
// then with appends and key changes that split pages) walk there in the
// same key and record order as in our engine and as a plain sort of the
// values; and the fixture rooms.cdx, written by another program, walks and
// seeks in our engine as it does there, and still walks alike there after
// we have changed its tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>
#include <sstream>
#include <tuple>

#include "engine/dataset/corvane_dataset.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/oracle/index_perl_walk.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using index_test::Row;
using index_test::RowTable;
using testing_support::run_perl;
using testing_support::TempDir;

namespace {

// Prints "key<TAB>record" for every entry of a tag, in its order.
const char* kWalk = R"(
use XBase::Index;
my ($file, $tag, $type) = @ARGV;
my $i = XBase::Index->new($file, tag => $tag, type => $type) or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { print "$k\t$v\n"; }
)";

struct Walked {
  std::vector<std::string> keys;
  std::vector<int32_t> records;
};

Walked perl_walk(const std::string& file, const std::string& tag, const std::string& type) {
  const auto result = run_perl(kWalk, {file, tag, type});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  Walked w;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    w.keys.push_back(line.substr(0, tab));
    w.records.push_back(std::stoi(line.substr(tab + 1)));
  }
  return w;
}

std::vector<int32_t> engine_walk(GSobjIndexTag& tag) {
  std::vector<int32_t> out;
  for (int32_t r = tag.KeyRead(kReadFirst); r != 0; r = tag.KeyRead(kReadNext)) out.push_back(r);
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

TEST(CdxXbaseIndex, TagsWeBuildWalkAsPlainSortsThere) {
  TempDir dir;
  std::mt19937 rng(2024);
  SCOPED_TRACE("seed 2024");
  RowTable table(dir.file("t.dbf"));
  const auto random_row = [&rng] {
    Row r;
    r.name = std::string(1 + rng() % 10, 'a');
    for (char& c : r.name) c = static_cast<char>('A' + rng() % 26);
    r.amount = static_cast<double>(static_cast<int>(rng() % 20001) - 10000) / 4;
    r.day = 2440000 + static_cast<int32_t>(rng() % 20000);
    return r;
  };
  for (int i = 0; i < 4000; ++i) table.rows.push_back(random_row());
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
    ASSERT_TRUE(file.AddTag("AMOUNT", "AMOUNT", "", true, false));
    ASSERT_TRUE(file.AddTag("DAY", "DAY", "", true, false));
    for (int i = 0; i < 800; ++i) {
      if (rng() % 2)
        table.append(file, random_row());
      else
        table.rewrite(file, 1 + static_cast<int32_t>(rng() % 4000), random_row());
    }
    for (const char* name : {"NAME", "AMOUNT", "DAY"})
      EXPECT_EQ(index_test::check_tree(*file.TagByName(name)), "") << name;
  }
  GSobjCDXFile file(&table, dir.file("t.cdx"), false, false, false, false);
  const auto n = static_cast<int32_t>(table.rows.size());
  const auto& rows = table.rows;

  // Character keys.
  std::vector<std::pair<std::string, int32_t>> by_name;
  for (int32_t i = 0; i < n; ++i) by_name.emplace_back(rows[static_cast<size_t>(i)].name, i + 1);
  std::sort(by_name.begin(), by_name.end());
  Walked w = perl_walk(dir.file("t.cdx"), "NAME", "C");
  ASSERT_EQ(w.records.size(), static_cast<size_t>(n));
  std::vector<int32_t> sorted;
  for (size_t i = 0; i < by_name.size(); ++i) {
    sorted.push_back(by_name[i].second);
    EXPECT_EQ(trimmed(w.keys[i]), by_name[i].first) << i;
  }
  EXPECT_EQ(w.records, sorted);
  EXPECT_EQ(engine_walk(*file.TagByName("NAME")), sorted);

  // Numeric keys, negatives included.
  std::vector<std::pair<double, int32_t>> by_amount;
  for (int32_t i = 0; i < n; ++i)
    by_amount.emplace_back(rows[static_cast<size_t>(i)].amount, i + 1);
  std::sort(by_amount.begin(), by_amount.end());
  w = perl_walk(dir.file("t.cdx"), "AMOUNT", "N");
  ASSERT_EQ(w.records.size(), static_cast<size_t>(n));
  sorted.clear();
  for (size_t i = 0; i < by_amount.size(); ++i) {
    sorted.push_back(by_amount[i].second);
    double v = 0;
    std::from_chars(w.keys[i].data(), w.keys[i].data() + w.keys[i].size(), v);
    EXPECT_EQ(v, by_amount[i].first) << i;
  }
  EXPECT_EQ(w.records, sorted);
  EXPECT_EQ(engine_walk(*file.TagByName("AMOUNT")), sorted);

  // Date keys: read as numbers (the reader's date type needs a module that
  // is not installed), they are the day numbers.
  std::vector<std::pair<int32_t, int32_t>> by_day;
  for (int32_t i = 0; i < n; ++i) by_day.emplace_back(rows[static_cast<size_t>(i)].day, i + 1);
  std::sort(by_day.begin(), by_day.end());
  w = perl_walk(dir.file("t.cdx"), "DAY", "N");
  ASSERT_EQ(w.records.size(), static_cast<size_t>(n));
  sorted.clear();
  for (size_t i = 0; i < by_day.size(); ++i) {
    sorted.push_back(by_day[i].second);
    int32_t day = 0;
    std::from_chars(w.keys[i].data(), w.keys[i].data() + w.keys[i].size(), day);
    EXPECT_EQ(day, by_day[i].first) << i;
  }
  EXPECT_EQ(w.records, sorted);
  EXPECT_EQ(engine_walk(*file.TagByName("DAY")), sorted);
}

namespace {

// The fixture's tags have key and FOR expressions over its fields; reading
// needs only their kind, text.
class TextTable : public RowTable {
 public:
  using RowTable::RowTable;
  bool expression_valid(const std::string&) override { return true; }
  bool evaluate(const std::string&, bool, TgsVariant& out) override {
    out.PutString("x");
    return true;
  }
};

}  // namespace

TEST(CdxXbaseIndex, ForeignFileWalksAndSeeksAsThere) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/rooms.cdx");
  TempDir dir;
  std::filesystem::copy_file(testing_support::fixture("xbase-perl/rooms.cdx"),
                             dir.file("rooms.cdx"));
  std::filesystem::copy_file(testing_support::fixture("xbase-perl/rooms.dbf"),
                             dir.file("rooms.dbf"));
  TextTable table(dir.file("rooms.dbf"));
  table.rows.resize(42);
  const Walked w = perl_walk(dir.file("rooms.cdx"), "ROOMNAME", "C");
  ASSERT_EQ(w.records.size(), 42u);

  GSobjCDXFile file(&table, dir.file("rooms.cdx"), false, false, false, false);
  ASSERT_TRUE(file.CreateOK);
  GSobjIndexTag* tag = file.TagByName("ROOMNAME");
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(index_test::check_tree(*tag), "");
  std::vector<std::string> keys;
  std::vector<int32_t> records;
  for (int32_t r = tag->KeyRead(kReadFirst); r != 0; r = tag->KeyRead(kReadNext)) {
    records.push_back(r);
    keys.push_back(trimmed(std::string(tag->CurKeyInfo.bytes())));
  }
  EXPECT_EQ(records, w.records);
  EXPECT_EQ(keys, w.keys);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Every key is found, on the first record of its equals.
  table.exact = true;
  for (size_t i = 0; i < keys.size(); ++i) {
    TgsVariant key;
    key.PutString(keys[i]);
    const size_t first =
        static_cast<size_t>(std::find(keys.begin(), keys.end(), keys[i]) - keys.begin());
    EXPECT_EQ(tag->KeyFind(key), records[first]) << keys[i];
  }
}

// The other program's file after edits and appends here that move records
// between its FOR tags and split its root leaves: every tag walks there with
// the keys and records it has here.
TEST(CdxXbaseIndex, ForeignFileChangedHereWalksAlikeThere) {
  SKIP_WITHOUT_FIXTURES("xbase-perl/rooms.cdx");
  TempDir dir;
  for (const char* name : {"rooms.cdx", "rooms.dbf"})
    std::filesystem::copy_file(testing_support::fixture(std::string("xbase-perl/") + name),
                               dir.file(name));
  std::mt19937 rng(19);
  SCOPED_TRACE("seed 19");
  const char* facilities[] = {"Audio", "Film", "Main", "", "film", "Mix"};
  auto random_name = [&rng] {  // keys that share little, so that leaves fill
    std::string name(6 + rng() % 5, ' ');
    for (char& c : name) c = static_cast<char>('A' + rng() % 26);
    return name;
  };
  TCorvaneDataSet ds;
  ds.SetDatabaseName(dir.path().string());
  ds.SetTableName("rooms");
  ds.Open();
  ds.Index("rooms.cdx", "ROOMNAME");
  int32_t records = 42;
  for (int op = 0; op < 250; ++op) {
    if (op % 50 == 0) ds.SetIndexName(ds.IndexTagName(1 + op / 50 % ds.IndexCount()));
    if (rng() % 2 == 0) {
      ds.Append();
      ++records;
    } else {
      ds.SetRecNo(1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(records)));
      ds.Edit();
    }
    if (rng() % 4 != 0) ds.FieldByName("ROOMNAME").SetAsString(random_name());
    ds.FieldByName("FACILITY").SetAsString(facilities[rng() % 6]);
    ds.Post();
  }
  for (int n = 1; n <= ds.IndexCount(); ++n) {
    const std::string name = ds.IndexTagName(n);
    SCOPED_TRACE("tag " + name);
    ds.SetIndexName(name);
    GSobjIndexTag& tag = *ds.DBFHandle()->IndexMaster;
    EXPECT_EQ(index_test::check_tree(tag), "");
    index_oracle::Walk ours;
    for (const GSobjIndexKeyData& e : tag.all_keys())
      ours.emplace_back(index_oracle::hex_of(trimmed(std::string(e.bytes()))), e.Tag);
    EXPECT_GT(ours.size(), 10u);
    EXPECT_TRUE(index_oracle::perl_walk(dir.file("rooms.cdx"), name) == ours)
        << "XBase walks otherwise";
  }
  ds.Close();
}
