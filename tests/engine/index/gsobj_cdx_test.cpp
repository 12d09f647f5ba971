// Compound index files over a table of plain rows: bulk builds, random
// record changes checked against a reference model and the tree checker,
// finds, ranges, unique tags, descending reads, the directory, corruption
// and refusals, change counter between two openers, enciphered pages.
#include "engine/index/cdx/gsobj_cdx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "engine/index/cdx/cdx_keys.h"
#include "engine/base/gs_errors.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using index_test::check_tree;
using index_test::Row;
using index_test::RowTable;
using testing_support::TempDir;

namespace {

using Keys = std::vector<std::pair<std::string, int32_t>>;

std::string random_name(std::mt19937& rng, int letters) {
  std::string s(1 + rng() % 6, 'A');
  for (char& c : s) c = static_cast<char>('A' + rng() % static_cast<unsigned>(letters));
  return s;
}

Row random_row(std::mt19937& rng) {
  Row r;
  r.name = random_name(rng, 4);
  r.amount = static_cast<double>(static_cast<int>(rng() % 41) - 20) / 2;
  r.day = 2450000 + static_cast<int32_t>(rng() % 60);
  r.active = rng() % 4 != 0;
  return r;
}

// The key a tag stores for a row, padded to its length.
std::string stored_key(GSobjIndexTag& tag, const Row& row) {
  TgsVariant v;
  RowTable::compute(tag.KeyExpr, row, &v);
  GSobjIndexKeyData k;
  static_cast<TgsVariant&>(k) = v;
  tag.AdjustValue(k, true);
  return fit_key(std::string(k.bytes()), tag.KeyLength, tag.KeyFiller());
}

bool passes(const GSobjIndexTag& tag, const Row& row) { return tag.ForExpr.empty() || row.active; }

// What a tag must hold: every passing row's key; for unique tags the model
// kept alongside (lowest record among equal keys when added, a removed
// winner is not replaced).
Keys expected(GSobjIndexTag& tag, const std::vector<Row>& rows) {
  Keys out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (passes(tag, rows[i]))
      out.emplace_back(stored_key(tag, rows[i]), static_cast<int32_t>(i + 1));
  std::sort(out.begin(), out.end());
  if (tag.UniqueKey)
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
  return out;
}

struct TagSpec {
  const char* name;
  const char* key;
  const char* filter;
  bool ascend, unique;
};

const TagSpec kSpecs[] = {
    {"NAME", "NAME", "", true, false}, {"AMOUNT", "AMOUNT", "", true, false},
    {"DAY", "DAY", "", false, false},  {"ACTNAME", "NAME", "ACTIVE", true, false},
    {"UNAME", "NAME", "", true, true}, {"UDESC", "AMOUNT", "ACTIVE", false, true},
};

}  // namespace

TEST(CdxIndex, NewFileLayoutAndDirectory) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.CreateOK);
  EXPECT_EQ(file.DiskFile->gsFileSize(), 1536);  // directory header, empty root leaf
  ASSERT_TRUE(file.AddTag("name", "NAME", "", true, false));
  EXPECT_EQ(file.TagByName("NAME")->TagBlock, 1536);
  EXPECT_FALSE(file.AddTag("ELEVENCHARS", "NAME", "", true, false));
  EXPECT_FALSE(file.AddTag("BAD", "NOSUCHFIELD", "", true, false));
  EXPECT_FALSE(file.AddTag("LONG", "LONGNAME", "", true, false));
  EXPECT_FALSE(file.AddTag("BIGFOR", "NAME", std::string(600, 'x'), true, false));
  const int64_t size = file.DiskFile->gsFileSize();
  EXPECT_FALSE(file.AddTag("ELEVENCHARS", "NAME", "", true, false));
  EXPECT_EQ(file.DiskFile->gsFileSize(), size);  // refused before writing
  ASSERT_TRUE(file.AddTag("DAY", "DAY", "", true, false));
  EXPECT_TRUE(file.DeleteTag("name"));
  EXPECT_FALSE(file.DeleteTag("name"));
  ASSERT_EQ(file.TagCount(), 1);
  EXPECT_TRUE(file.DeleteTag("DAY"));
  EXPECT_EQ(file.TagCount(), 0);
  EXPECT_EQ(file.DiskFile->gsFileSize(), 1536);  // rebuilt: an empty directory
}

TEST(CdxIndex, BulkBuildThenRandomChangesKeepEveryTagRight) {
  TempDir dir;
  std::mt19937 rng(42);
  SCOPED_TRACE("seed 42");
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 1500; ++i) table.rows.push_back(random_row(rng));
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    for (const TagSpec& s : kSpecs)
      ASSERT_TRUE(file.AddTag(s.name, s.key, s.filter, s.ascend, s.unique));
    for (int i = 0; i < file.TagCount(); ++i) {
      GSobjIndexTag& tag = *file.TagByNumber(i);
      Keys got;
      EXPECT_EQ(check_tree(tag, &got), "") << tag.TagName;
      EXPECT_EQ(got, expected(tag, table.rows)) << tag.TagName;
    }
    // Unique models, one per unique tag: stored key -> record.
    std::map<std::string, std::map<std::string, int32_t>> models;
    for (int i = 0; i < file.TagCount(); ++i) {
      GSobjIndexTag& tag = *file.TagByNumber(i);
      if (!tag.UniqueKey) continue;
      for (const auto& [k, r] : expected(tag, table.rows)) models[tag.TagName][k] = r;
    }
    for (int step = 0; step < 1500; ++step) {
      const bool append = rng() % 3 == 0;
      const Row row = random_row(rng);
      const int32_t n =
          append ? table.record_count() + 1
                 : 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(table.record_count()));
      const Row before = append ? Row{} : table.rows[static_cast<size_t>(n - 1)];
      for (auto& [name, model] : models) {
        GSobjIndexTag& tag = *file.TagByName(name);
        if (!append && passes(tag, before)) {
          const std::string k = stored_key(tag, before);
          if (model.count(k) && model[k] == n) model.erase(k);
        }
        if (passes(tag, row)) {
          const std::string k = stored_key(tag, row);
          if (!model.count(k) || model[k] > n) model[k] = n;
        }
      }
      if (append)
        table.append(file, row);
      else
        table.rewrite(file, n, row);
      if (step % 300 != 299) continue;
      for (int i = 0; i < file.TagCount(); ++i) {
        GSobjIndexTag& tag = *file.TagByNumber(i);
        Keys got;
        ASSERT_EQ(check_tree(tag, &got), "") << tag.TagName << " step " << step;
        if (!tag.UniqueKey) {
          ASSERT_EQ(got, expected(tag, table.rows)) << tag.TagName << " step " << step;
        } else {
          const Keys want(models[tag.TagName].begin(), models[tag.TagName].end());
          ASSERT_EQ(got, want) << tag.TagName << " step " << step;
        }
      }
    }
  }
  // Reopened, the same keys; a bulk rebuild of a unique tag keeps the
  // lowest record of equal keys as the one-by-one adds do.
  GSobjCDXFile again(&table, dir.file("t.cdx"), true, false, false, false);
  ASSERT_TRUE(again.CreateOK);
  ASSERT_EQ(again.TagCount(), 6);
  GSobjIndexTag& uname = *again.TagByName("UNAME");
  EXPECT_EQ(check_tree(uname), "");
  TempDir other;
  RowTable fresh(other.file("u.dbf"));
  std::vector<Row> rows = table.rows;
  GSobjCDXFile one_by_one(&fresh, other.file("u.cdx"), true, false, true, true);
  ASSERT_TRUE(one_by_one.AddTag("UNAME", "NAME", "", true, true));
  for (const Row& r : rows) fresh.append(one_by_one, r);
  GSobjCDXFile bulk(&fresh, other.file("v.cdx"), true, false, true, true);
  ASSERT_TRUE(bulk.AddTag("UNAME", "NAME", "", true, true));
  EXPECT_EQ(one_by_one.TagByName("UNAME")->all_keys().size(),
            bulk.TagByName("UNAME")->all_keys().size());
  Keys a, b;
  check_tree(*one_by_one.TagByName("UNAME"), &a);
  check_tree(*bulk.TagByName("UNAME"), &b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, expected(*bulk.TagByName("UNAME"), rows));
}

TEST(CdxIndex, ReadsFindsAndRanges) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"AB", "ABC", "B", "AB", "A", "C"}) table.rows.push_back({name});
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  ASSERT_TRUE(file.AddTag("DESC", "NAME", "", false, false));
  GSobjIndexTag& tag = *file.TagByName("NAME");
  std::vector<int32_t> order;
  for (int32_t r = tag.KeyRead(kReadFirst); r; r = tag.KeyRead(kReadNext)) order.push_back(r);
  EXPECT_EQ(order, (std::vector<int32_t>{5, 1, 4, 2, 3, 6}));
  EXPECT_TRUE(tag.TagEOF);
  GSobjIndexTag& desc = *file.TagByName("DESC");
  order.clear();
  for (int32_t r = desc.KeyRead(kReadFirst); r; r = desc.KeyRead(kReadNext)) order.push_back(r);
  EXPECT_EQ(order, (std::vector<int32_t>{6, 3, 2, 4, 1, 5}));

  TgsVariant key;
  key.PutString("AB");
  EXPECT_EQ(tag.KeyFind(key), 1);  // partial: first key starting with AB
  key.PutString("ABC");
  EXPECT_EQ(tag.KeyFind(key), 2);
  key.PutString("AA");
  EXPECT_EQ(tag.KeyFind(key), 0);
  EXPECT_FALSE(tag.TagEOF);
  key.PutString("D");
  EXPECT_EQ(tag.KeyFind(key), 0);
  EXPECT_TRUE(tag.TagEOF);
  table.exact = true;
  key.PutString("AB");
  EXPECT_EQ(tag.KeyFind(key), 1);
  key.PutString("AB ");
  EXPECT_EQ(tag.KeyFind(key), 1);
  key.PutString("A");
  EXPECT_EQ(tag.KeyFind(key), 5);
  table.exact = false;

  TgsVariant lo, hi;
  lo.PutString("AB");
  hi.PutString("B");
  struct Case {
    bool lo_in, hi_in;
    std::vector<int32_t> expect;
  };
  for (const Case& c : {Case{true, true, {1, 4, 2, 3}}, Case{false, true, {3}},
                        Case{true, false, {1, 4, 2}}, Case{false, false, {}}}) {
    tag.SetRange(&lo, c.lo_in, &hi, c.hi_in, true);
    order.clear();
    for (int32_t r = tag.KeyRead(kReadFirst); r; r = tag.KeyRead(kReadNext)) order.push_back(r);
    EXPECT_EQ(order, c.expect) << c.lo_in << c.hi_in;
    std::vector<int32_t> back;
    for (int32_t r = tag.KeyRead(kReadLast); r; r = tag.KeyRead(kReadPrevious)) back.push_back(r);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, c.expect) << c.lo_in << c.hi_in;
    if (c.expect.empty()) {
      EXPECT_TRUE(tag.TagBOF && tag.TagEOF);
    }
  }
  tag.SetRange(&lo, true, &hi, false, true);
  EXPECT_EQ(tag.KeyInRange(), 0);
  key.PutString("B");
  EXPECT_EQ(tag.KeyFind(key), 0);  // B is the excluded high bound
  EXPECT_EQ(tag.KeyInRange(), 1);
  tag.SetRange(&lo, true, &hi, true, true);
  EXPECT_EQ(tag.GetRangeCount(), 4);
  tag.SetRange(nullptr, true, nullptr, true, false);
  EXPECT_FALSE(tag.GetRangeActive());
  EXPECT_EQ(tag.GetRangeCount(), 6);
  key.PutString("B");
  EXPECT_EQ(tag.HuntDuplicate(key), 3);
}

TEST(CdxIndex, EmptyTagAndNumericKeysWithNegatives) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("AMOUNT", "AMOUNT", "", true, false));
  GSobjIndexTag& tag = *file.TagByName("AMOUNT");
  EXPECT_EQ(tag.KeyRead(kReadFirst), 0);
  EXPECT_TRUE(tag.TagBOF && tag.TagEOF);
  for (double v : {-2.0, -20.0, -1.0, -3.0, 0.0, 1.5, -0.5}) table.append(file, Row{"", v});
  std::vector<double> got;
  for (int32_t r = tag.KeyRead(kReadFirst); r; r = tag.KeyRead(kReadNext))
    got.push_back(table.rows[static_cast<size_t>(r - 1)].amount);
  EXPECT_EQ(got, (std::vector<double>{-20, -3, -2, -1, -0.5, 0, 1.5}));
  TgsVariant key;
  key.PutFloat(-2.0);
  EXPECT_EQ(tag.KeyFind(key), 1);
  EXPECT_EQ(check_tree(tag), "");
}

TEST(CdxIndex, GeneralCollationFindsSharpS) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"Grossstra\xDF", "strasse", "Ab", "AB",
                           "\xC4"
                           "b",
                           "Stra\xDF"})
    table.rows.push_back({name});
  TgsVariant key;
  table.exact = true;
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    gsCDXDefaultCollate = GSsetCDXCollateType::General;
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
    gsCDXDefaultCollate = GSsetCDXCollateType::Machine;
    GSobjIndexTag& tag = *file.TagByName("NAME");
    EXPECT_EQ(tag.KeyLength, 20);
    key.PutString("Grossstra\xDF");
    EXPECT_EQ(tag.KeyFind(key), 1);
    key.PutString("Stra\xDF");
    EXPECT_EQ(tag.KeyFind(key), 6);
    key.PutString("ab");
    EXPECT_EQ(tag.KeyFind(key), 3);  // case does not count: the first of Ab, AB
  }
  GSobjCDXFile again(&table, dir.file("t.cdx"), true, false, false, false);
  key.PutString("Grossstra\xDF");
  EXPECT_EQ(again.TagByName("NAME")->KeyFind(key), 1);
}

TEST(CdxIndex, LeafSplitsNeverOverflowWithLongAndShortKeys) {
  TempDir dir;
  std::mt19937 rng(9);
  RowTable table(dir.file("t.dbf"));
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  GSobjIndexTag& tag = *file.TagByName("NAME");
  for (int i = 0; i < 3000; ++i) {
    Row r;
    r.name = std::string(rng() % 2 ? 10 : 1, static_cast<char>('A' + rng() % 26));
    r.name[r.name.size() - 1] = static_cast<char>('A' + rng() % 26);
    table.append(file, r);
  }
  Keys got;
  EXPECT_EQ(check_tree(tag, &got), "");
  EXPECT_EQ(got, expected(tag, table.rows));
}

TEST(CdxIndex, CorruptOrImpossibleFilesAreRefused) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  testing_support::write_file(dir.file("small.cdx"), std::string(700, '\0'));
  try {
    GSobjCDXFile file(&table, dir.file("small.cdx"), true, false, false, false);
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Index file small.cdx is corrupted");
  }
  EXPECT_EQ(std::filesystem::file_size(dir.file("small.cdx")), 700u);  // not re-initialised
  testing_support::write_file(dir.file("empty.cdx"), "");
  EXPECT_THROW(GSobjCDXFile(&table, dir.file("empty.cdx"), true, false, false, false),
               ECorvaneError);
  EXPECT_EQ(std::filesystem::file_size(dir.file("empty.cdx")), 0u);
  testing_support::write_file(dir.file("zero.cdx"), std::string(2048, '\0'));
  EXPECT_THROW(GSobjCDXFile(&table, dir.file("zero.cdx"), true, false, false, false),
               ECorvaneError);
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  }
  // A root page that is not marked root.
  std::string bytes = testing_support::read_file(dir.file("t.cdx"));
  const std::string good = bytes;
  const auto root = static_cast<size_t>(static_cast<unsigned char>(bytes[1536])) |
                    static_cast<size_t>(static_cast<unsigned char>(bytes[1537])) << 8;
  bytes[root] = static_cast<char>(bytes[root] & ~1);
  testing_support::write_file(dir.file("t.cdx"), bytes);
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false);
    try {
      file.TagByName("NAME")->KeyRead(kReadFirst);
      FAIL();
    } catch (const ECorvaneError& e) {
      EXPECT_STREQ(e.what(), "Index file t.cdx->NAME is corrupted");
    }
  }
  // A tag header pointing outside the file: the file opens as corrupted.
  bytes = good;
  bytes[1536] = 0;
  bytes[1537] = 0x7F;
  testing_support::write_file(dir.file("t.cdx"), bytes);
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false);
  EXPECT_TRUE(file.Corrupted);
  EXPECT_FALSE(file.CreateOK);
}

TEST(CdxIndex, OpeningSetsTheIndexFlagOnlyOnAWritableTable) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  { GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true); }
  table.flag = false;
  table.read_only = true;
  { GSobjCDXFile file(&table, dir.file("t.cdx"), false, false, false, false); }
  EXPECT_FALSE(table.flag);
  table.read_only = false;
  { GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false); }
  EXPECT_TRUE(table.flag);
}

TEST(CdxIndex, SecondOpenerSeesChangesThroughTheChangeCounter) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 400; ++i)
    table.rows.push_back({std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i)});
  {
    GSobjCDXFile make(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(make.AddTag("NAME", "NAME", "", true, false));
  }
  GSobjCDXFile a(&table, dir.file("t.cdx"), true, true, false, false);
  GSobjCDXFile b(&table, dir.file("t.cdx"), true, true, false, false);
  GSobjIndexTag& ta = *a.TagByName("NAME");
  GSobjIndexTag& tb = *b.TagByName("NAME");
  ASSERT_NE(tb.KeyRead(kReadFirst), 0);
  const uint32_t before = a.CompoundTag->ChgIndicator;
  for (int i = 0; i < 300; ++i) table.append(a, {"Z" + std::to_string(i)});
  EXPECT_EQ(a.CompoundTag->ChgIndicator, before + 300);
  // b's path is stale; its next change notices the counter and re-reads.
  table.append(b, {"ZZZ"});
  EXPECT_EQ(b.CompoundTag->ChgIndicator, before + 301);
  Keys got;
  EXPECT_EQ(check_tree(tb, &got), "");
  EXPECT_EQ(got, expected(tb, table.rows));
  EXPECT_TRUE(a.ExternalChange());
  EXPECT_EQ(check_tree(ta), "");
  EXPECT_EQ(ta.all_keys().size(), 701u);
}

TEST(CdxIndex, EncipheredPagesReadBack) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  table.password = "secret";
  for (int i = 0; i < 300; ++i) table.rows.push_back({"N" + std::to_string(i)});
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  }
  const std::string raw = testing_support::read_file(dir.file("t.cdx"));
  EXPECT_EQ(raw.find("N10"), std::string::npos);
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, false, false);
  ASSERT_TRUE(file.CreateOK);
  EXPECT_EQ(check_tree(*file.TagByName("NAME")), "");
  EXPECT_EQ(file.TagByName("NAME")->all_keys().size(), 300u);
}

TEST(CdxIndex, FilterSetsKeyPercentSyncAndNames) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"C", "A", "B", "B", "D"}) table.rows.push_back({name});
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
  ASSERT_TRUE(file.AddTag("DESC", "NAME", "", false, false));
  ASSERT_TRUE(file.AddTag("ACT", "NAME", "ACTIVE", true, false));
  const auto marked = [](const TgsHugeSet& set) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i <= 5; ++i)
      if (set.BitValue(i)) out.push_back(i);
    return out;
  };
  struct Case {
    uint8_t op;
    const char* key;
    std::vector<int32_t> asc, desc;
  };
  const Case cases[] = {
      {0x81, "B", {3, 4}, {3, 4}},
      {0x83, "B", {1, 5}, {2}},
      {0x84, "B", {2}, {1, 5}},
      {0x85, "B", {1, 3, 4, 5}, {2, 3, 4}},
      {0x86, "B", {2, 3, 4}, {1, 3, 4, 5}},
      {0x84, "0", {}, {1, 2, 3, 4, 5}},
      {0x85, "0", {1, 2, 3, 4, 5}, {}},
      {0x82, "B", {}, {}},
  };
  for (const Case& c : cases) {
    TgsVariant key;
    key.PutString(c.key);
    TgsHugeSet set;
    EXPECT_EQ(file.TagByName("NAME")->KeyFilter(c.op, key, set), 0);
    EXPECT_EQ(marked(set), c.asc) << int{c.op} << c.key;
    file.TagByName("DESC")->KeyFilter(c.op, key, set);
    EXPECT_EQ(marked(set), c.desc) << int{c.op} << c.key << " descending";
  }

  GSobjIndexTag& tag = *file.TagByName("NAME");
  EXPECT_EQ(tag.SetKeyPercent(0.0005, false), 2);
  EXPECT_EQ(tag.SetKeyPercent(0.9995, false), 5);
  EXPECT_EQ(tag.SetKeyPercent(0.5, true), 3);  // 2.5 rounds to 2: the second key
  EXPECT_DOUBLE_EQ(tag.GetKeyPercent(1, true), 0.8);
  EXPECT_EQ(tag.KeyRead(kReadFirst), 2);
  EXPECT_EQ(tag.SetKeyPercent(0.5, false), 4);
  EXPECT_DOUBLE_EQ(tag.GetKeyPercent(4, false), 0.4);

  table.current = 1;
  EXPECT_EQ(tag.KeySync(1), 1);
  EXPECT_EQ(tag.KeyRead(kReadNext), 5);
  EXPECT_EQ(file.KeyByName("name", false), file.TagByName("NAME"));
  EXPECT_EQ(file.KeyByName("NAME", true), file.TagByName("NAME"));
  EXPECT_EQ(file.KeyByName("AMOUNT", false), nullptr);
  EXPECT_TRUE(file.IsFileName("/x/T.CDX"));
  ASSERT_TRUE(file.Rename(dir.file("renamed")));
  EXPECT_EQ(file.IndexName, "renamed.cdx");
  EXPECT_TRUE(std::filesystem::exists(dir.file("renamed.cdx")));
  EXPECT_EQ(tag.KeyRead(kReadFirst), 2);
}

TEST(CdxIndex, KeysAreCutOrPaddedToTheTagsKeyLength) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (const char* name : {"AB", "ABD", "ABC", "A", "B"}) table.rows.push_back({name});
  table.current = 1;  // the key length comes from the current record: 2
  GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
  ASSERT_TRUE(file.AddTag("T", "TRIMNAME", "", true, false));
  GSobjIndexTag& tag = *file.TagByName("T");
  EXPECT_EQ(tag.KeyLength, 2);
  table.append(file, {"ABZZZ"});
  Keys got;
  EXPECT_EQ(check_tree(tag, &got), "");
  EXPECT_EQ(got, (Keys{{"A ", 4}, {"AB", 1}, {"AB", 2}, {"AB", 3}, {"AB", 6}, {"B ", 5}}));
  table.current = 0;  // a blank record: an empty key cannot size a tag
  EXPECT_FALSE(file.AddTag("EMPTY", "TRIMNAME", "", true, false));
}

TEST(CdxIndex, RekeyingAndTheIndexLockRegion) {
  TempDir dir;
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 200; ++i) table.rows.push_back({"K" + std::to_string(i)});
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("NAME", "NAME", "", true, false));
    table.rekey = true;
    table.new_password = "pw";
    file.ixEncrypt();
  }
  EXPECT_EQ(testing_support::read_file(dir.file("t.cdx")).find("K19"), std::string::npos);
  table.rekey = false;
  table.password = "pw";
  {
    GSobjCDXFile file(&table, dir.file("t.cdx"), true, true, false, false);
    ASSERT_TRUE(file.CreateOK);
    EXPECT_EQ(file.TagByName("NAME")->all_keys().size(), 200u);
    struct Case {
      GSsetLokProtocol protocol;
      uint64_t position, length;
    };
    for (const Case& c : {Case{GSsetLokProtocol::Default, 0x7FFFFFFE, 1},
                          Case{GSsetLokProtocol::DB4Lock, 0xEFFFFFFE, 2},
                          Case{GSsetLokProtocol::ClipLock, 1000000000, 1}}) {
      file.ixSetLockProtocol(c.protocol);
      ASSERT_TRUE(file.IndexLock());
      EXPECT_EQ(file.DiskFile->dfLockPos, c.position);
      EXPECT_EQ(file.DiskFile->dfLockLth, c.length);
      file.IndexUnlock();
    }
  }
}
