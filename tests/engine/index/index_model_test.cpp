// Every kind of index -- CDX, MDX, NDX, NTX and memory -- through the same
// cases: bulk builds, then random appends and rewrites checked against a
// std::multimap model of each tag and against the format's own structure
// check, again after reopening and rebuilding; appends one by one against a
// bulk build; reads, finds and ranges; numeric and date keys; filter sets,
// key percent and synchronising on a record. Tags a format cannot hold (FOR
// conditions and descending order in NDX files) are left out for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/index/index_formats.h"

using namespace engine;
using index_test::Row;
using index_test::RowTable;
using single_index_test::Keys;
using single_index_test::passes;
using single_index_test::random_row;
using single_index_test::stored_key;
using testing_support::TempDir;

namespace {

constexpr unsigned kSeed = 20260101;

struct Spec {
  const char* name;
  const char* key;
  const char* filter;
  bool ascend, unique;
};

const Spec kSpecs[] = {
    {"NAME", "NAME", "", true, false},        {"AMOUNT", "AMOUNT", "", true, false},
    {"DAY", "DAY", "", true, false},          {"DNAME", "NAME", "", false, false},
    {"DDAY", "DAY", "", false, false},        {"ACTNAME", "NAME", "ACTIVE", true, false},
    {"UNAME", "NAME", "", true, true},        {"UAMOUNT", "AMOUNT", "", true, true},
    {"UDAY", "DAY", "", true, true},          {"UDESC", "AMOUNT", "ACTIVE", false, true},
};

// A tag's keys (memory form, fitted) with their records. A unique tag keeps
// the lowest record of equal keys when a key is added and does not bring
// back another when that record leaves: it cannot know of one.
using Model = std::multimap<std::string, int32_t>;

void model_add(Model& model, bool unique, const std::string& key, int32_t record) {
  if (unique) {
    const auto it = model.find(key);
    if (it != model.end()) {
      if (it->second <= record) return;
      model.erase(it);
    }
  }
  model.emplace(key, record);
}

void model_remove(Model& model, const std::string& key, int32_t record) {
  auto [it, end] = model.equal_range(key);
  for (; it != end; ++it) {
    if (it->second == record) {
      model.erase(it);
      return;
    }
  }
}

template <typename F>
class IndexModel : public ::testing::Test {
 protected:
  struct Tag {
    const Spec* spec;
    size_t file;
    Model model;
  };

  IndexModel() {
    table.amount_width = 6;  // AMOUNT as an N(6,2) field: NTX keys take its width
    table.amount_decimals = 2;
  }

  static bool holds(const Spec& s) { return F::kForAndDescending || (s.ascend && !*s.filter); }

  std::string path_of(size_t file) const {
    return dir.file((F::kManyTags ? std::string("t") : tags[file].spec->name) + F::kExtension);
  }

  // One file for every tag, or one file a tag; each tag built from the rows.
  void build(std::initializer_list<Spec> specs) { build(std::vector<Spec>(specs)); }
  void build(const std::vector<Spec>& specs) {
    for (const Spec& s : specs) {
      if (!holds(s)) continue;
      const size_t file = F::kManyTags ? 0 : files.size();
      tags.push_back({new_spec(s), file, {}});
      if (file == files.size()) files.push_back(F::open(table, path_of(file), true));
      ASSERT_TRUE(files[file]->AddTag(s.name, s.key, s.filter, s.ascend, s.unique)) << s.name;
      GSobjIndexTag& t = tag(tags.back());
      for (const auto& [k, r] : single_index_test::expected(t, table.rows))
        tags.back().model.emplace(k, r);
    }
  }
  void build_all() { build(std::vector<Spec>(std::begin(kSpecs), std::end(kSpecs))); }

  GSobjIndexTag& tag(const Tag& t) {
    GSobjIndexFile& file = *files[t.file];
    return F::kManyTags ? *file.TagByName(t.spec->name) : *file.TagByNumber(0);
  }
  GSobjIndexTag& tag(const char* name) {
    for (const Tag& t : tags)
      if (std::string(t.spec->name) == name) return tag(t);
    throw std::logic_error(name);
  }

  void update_all(int32_t n, bool append) {
    table.current = n;
    for (auto& f : files) f->TagUpdate(n, append);
  }
  void append(const Row& row) {
    table.rows.push_back(row);
    const auto n = static_cast<int32_t>(table.rows.size());
    for (Tag& t : tags)
      if (passes(tag(t), row)) model_add(t.model, t.spec->unique, stored_key(tag(t), row), n);
    update_all(n, true);
  }
  void rewrite(int32_t n, const Row& row) {
    Row& slot = table.rows[static_cast<size_t>(n - 1)];
    for (Tag& t : tags) {
      GSobjIndexTag& g = tag(t);
      if (passes(g, slot)) model_remove(t.model, stored_key(g, slot), n);
      if (passes(g, row)) model_add(t.model, t.spec->unique, stored_key(g, row), n);
    }
    table.old = slot;
    slot = row;
    update_all(n, false);
  }

  // "" when the tag holds its model (keys in order; equal keys in record
  // order where the format keeps it) and its structure is sound.
  std::string differences(const Tag& t, const Model& model) {
    GSobjIndexTag& g = tag(t);
    Keys got = single_index_test::tag_keys(g);
    for (size_t i = 1; i < got.size(); ++i) {
      if (got[i - 1].first > got[i].first) return "keys out of order at " + std::to_string(i);
      if (F::kEqualKeysInRecordOrder && !(got[i - 1] < got[i]))
        return "equal keys out of record order at " + std::to_string(i);
    }
    std::sort(got.begin(), got.end());
    Keys want(model.begin(), model.end());
    std::sort(want.begin(), want.end());
    if (got.size() != want.size())
      return "holds " + std::to_string(got.size()) + " keys, not " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i]) return "key " + std::to_string(i) + " differs";
    return F::check(g, path_of(t.file));
  }
  void expect_models(const std::string& when) {
    for (const Tag& t : tags) ASSERT_EQ(differences(t, t.model), "") << t.spec->name << when;
  }
  // Every tag as a bulk build of the rows gives it.
  void expect_rows(const std::string& when) {
    for (Tag& t : tags) {
      Model fresh;
      for (const auto& [k, r] : single_index_test::expected(tag(t), table.rows))
        fresh.emplace(k, r);
      ASSERT_EQ(differences(t, fresh), "") << t.spec->name << when;
    }
  }
  void reopen() {
    for (size_t i = 0; i < files.size(); ++i) {
      files[i].reset();
      files[i] = F::open(table, path_of(i), false);
    }
  }
  void rebuild() {
    for (auto& f : files) f->Reindex();
  }

  // Names of the records a walk of the tag reaches, first to last.
  std::vector<std::string> walk_names(GSobjIndexTag& t) {
    std::vector<std::string> out;
    for (int32_t r = t.KeyRead(kReadFirst); r != 0; r = t.KeyRead(kReadNext)) out.push_back(name(r));
    return out;
  }
  std::string name(int32_t record) const {
    return record == 0 ? "<none>" : table.rows[static_cast<size_t>(record - 1)].name;
  }

  TempDir dir;
  RowTable table{dir.file("t.dbf")};
  std::vector<std::unique_ptr<GSobjIndexFile>> files;
  std::vector<Tag> tags;

 private:
  // Specs given as a list live as long as their tags.
  const Spec* new_spec(const Spec& s) {
    own_specs_.push_back(std::make_unique<Spec>(s));
    return own_specs_.back().get();
  }
  std::vector<std::unique_ptr<Spec>> own_specs_;
};

using Formats = ::testing::Types<index_formats::Cdx, index_formats::Mdx, index_formats::Ndx,
                                 index_formats::Ntx, index_formats::Memory>;
TYPED_TEST_SUITE(IndexModel, Formats, index_formats::FormatName);

TYPED_TEST(IndexModel, BulkBuildThenRandomChangesKeepEveryTagRight) {
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  std::mt19937 rng(kSeed);
  for (int i = 0; i < 800; ++i) this->table.rows.push_back(random_row(rng));
  this->build_all();
  this->expect_models(" after the bulk build");
  for (int step = 0; step < 600; ++step) {
    const bool append = rng() % 3 == 0;
    const Row row = random_row(rng);
    if (append) {
      this->append(row);
    } else {
      const auto count = static_cast<unsigned>(this->table.rows.size());
      this->rewrite(1 + static_cast<int32_t>(rng() % count), row);
    }
    if (step % 200 == 199) this->expect_models(" at step " + std::to_string(step));
  }
  if (!TypeParam::kOnDisk) return;
  this->reopen();
  this->expect_models(" reopened");
  this->rebuild();
  this->expect_rows(" rebuilt");
}

// A unique tag filled one record at a time keeps, of equal keys, the lowest
// record, as its bulk build does.
TYPED_TEST(IndexModel, AppendsOneByOneGiveWhatABulkBuildGives) {
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  std::mt19937 rng(kSeed);
  this->build_all();
  for (int i = 0; i < 250; ++i) this->append(random_row(rng));
  this->expect_rows(" appended");
  if (!TypeParam::kOnDisk) return;
  this->rebuild();
  this->expect_rows(" rebuilt");
}

TYPED_TEST(IndexModel, ReadsFindsAndRanges) {
  for (const char* n : {"AB", "ABC", "B", "AB", "A", "C"})
    this->table.rows.push_back({n, 0, 0, false});
  this->build({{"NAME", "NAME", "", true, false},
               {"DESC", "NAME", "", false, false},
               {"NONE", "NAME", "ACTIVE", true, false}});
  GSobjIndexTag& tag = this->tag("NAME");
  using Names = std::vector<std::string>;
  EXPECT_EQ(this->walk_names(tag), (Names{"A", "AB", "AB", "ABC", "B", "C"}));
  EXPECT_TRUE(tag.TagEOF);
  if (TypeParam::kForAndDescending) {
    GSobjIndexTag& desc = this->tag("DESC");
    EXPECT_EQ(this->walk_names(desc), (Names{"C", "B", "ABC", "AB", "AB", "A"}));
    TgsVariant key;
    key.PutString("AB");
    // Partial: the first key that starts with AB in the order searched.
    EXPECT_EQ(this->name(desc.KeyFind(key)), TypeParam::kDescendingStored ? "ABC" : "AB");
    this->table.exact = true;
    EXPECT_EQ(this->name(desc.KeyFind(key)), "AB");
    this->table.exact = false;
    // No record passes the FOR condition: an empty tag.
    GSobjIndexTag& none = this->tag("NONE");
    EXPECT_EQ(none.KeyRead(kReadFirst), 0);
    EXPECT_TRUE(none.TagBOF && none.TagEOF);
  }
  for (const auto& t : this->tags) EXPECT_EQ(this->differences(t, t.model), "") << t.spec->name;

  struct Find {
    const char* key;
    bool exact;
    const char* found;  // "<none>": 0
    bool eof;
  };
  const Find finds[] = {
      {"AB", false, "AB", false},   {"ABC", false, "ABC", false}, {"AA", false, "<none>", false},
      {"D", false, "<none>", true}, {"AB", true, "AB", false},    {"AB ", true, "AB", false},
      {"A", true, "A", false},      {"D", true, "<none>", true},
  };
  for (const Find& f : finds) {
    SCOPED_TRACE(testing::Message() << f.key << (f.exact ? " exact" : ""));
    this->table.exact = f.exact;
    TgsVariant key;
    key.PutString(f.key);
    EXPECT_EQ(this->name(tag.KeyFind(key)), f.found);
    EXPECT_EQ(tag.TagEOF, f.eof);
  }
  this->table.exact = false;

  TgsVariant lo, hi;
  lo.PutString("AB");
  hi.PutString("B");
  struct Range {
    bool lo_in, hi_in;
    Names expect;
  };
  for (const Range& c : {Range{true, true, {"AB", "AB", "ABC", "B"}}, Range{false, true, {"B"}},
                         Range{true, false, {"AB", "AB", "ABC"}}, Range{false, false, {}}}) {
    SCOPED_TRACE(testing::Message() << c.lo_in << c.hi_in);
    tag.SetRange(&lo, c.lo_in, &hi, c.hi_in, true);
    EXPECT_EQ(this->walk_names(tag), c.expect);
    Names back;
    for (int32_t r = tag.KeyRead(kReadLast); r; r = tag.KeyRead(kReadPrevious))
      back.push_back(this->name(r));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, c.expect);
    if (c.expect.empty()) {
      EXPECT_TRUE(tag.TagBOF && tag.TagEOF);
    }
  }
  tag.SetRange(&lo, true, &hi, false, true);
  EXPECT_EQ(tag.KeyInRange(), 0);
  TgsVariant key;
  key.PutString("B");
  EXPECT_EQ(tag.KeyFind(key), 0);  // B is the excluded high bound
  EXPECT_EQ(tag.KeyInRange(), 1);
  tag.SetRange(&lo, true, &hi, true, true);
  EXPECT_EQ(tag.GetRangeCount(), 4);
  tag.SetRange(nullptr, true, nullptr, true, false);
  EXPECT_FALSE(tag.GetRangeActive());
  EXPECT_EQ(tag.GetRangeCount(), 6);
  EXPECT_EQ(tag.HuntDuplicate(key), 3);
}

// Negative numbers order below zero through every key form, and the empty
// date sorts where the format puts it; after appends one by one, and again
// after a rebuild and a reopen with the key types read back.
TYPED_TEST(IndexModel, NumbersWithNegativesAndDates) {
  this->build({{"AMOUNT", "AMOUNT", "", true, false}, {"DAY", "DAY", "", true, false}});
  EXPECT_EQ(this->tag("AMOUNT").KeyRead(kReadFirst), 0);
  EXPECT_TRUE(this->tag("AMOUNT").TagBOF && this->tag("AMOUNT").TagEOF);
  const double amounts[] = {-2.0, -20.0, -1.0, -3.0, 0.0, 1.5, -0.5};
  for (int32_t i = 0; i < 7; ++i)
    this->append(Row{"", amounts[i], i == 2 ? 0 : 2450010 - i});  // record 3: the empty date
  std::vector<int32_t> by_day = {7, 6, 5, 4, 2, 1};
  by_day.insert(TypeParam::kEmptyDateLast ? by_day.end() : by_day.begin(), 3);
  const auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    GSobjIndexTag& amount = this->tag("AMOUNT");
    GSobjIndexTag& day = this->tag("DAY");
    EXPECT_EQ(amount.KeyType, 'N');
    EXPECT_EQ(day.KeyType, 'D');
    std::vector<int32_t> order;
    for (int32_t r = amount.KeyRead(kReadFirst); r; r = amount.KeyRead(kReadNext))
      order.push_back(r);
    EXPECT_EQ(order, (std::vector<int32_t>{2, 4, 1, 3, 7, 5, 6}));
    TgsVariant key;
    key.PutFloat(-2.0);
    EXPECT_EQ(amount.KeyFind(key), 1);
    key.PutFloat(-2.5);
    EXPECT_EQ(amount.KeyFind(key), 0);
    EXPECT_FALSE(amount.TagEOF);
    TgsVariant lo, hi;
    lo.PutFloat(-3);
    hi.PutFloat(0);
    amount.SetRange(&lo, true, &hi, true, false);
    EXPECT_EQ(amount.GetRangeCount(), 5);
    amount.SetRange(nullptr, true, nullptr, true, false);
    order.clear();
    for (int32_t r = day.KeyRead(kReadFirst); r; r = day.KeyRead(kReadNext)) order.push_back(r);
    EXPECT_EQ(order, by_day);
    key.PutDate(2450007);
    EXPECT_EQ(day.KeyFind(key), 4);
  };
  check("appended");
  if (!TypeParam::kOnDisk) return;
  this->rebuild();
  this->reopen();
  check("rebuilt and reopened");
}

TYPED_TEST(IndexModel, FilterSetsKeyPercentAndSync) {
  for (const char* n : {"C", "A", "B", "B", "D"}) this->table.rows.push_back({n});
  this->build({{"NAME", "NAME", "", true, false}, {"DESC", "NAME", "", false, false}});
  const auto marked = [](const TgsHugeSet& set) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i <= 5; ++i)
      if (set.BitValue(i)) out.push_back(i);
    return out;
  };
  struct Case {
    uint8_t op;
    const char* key;
    std::vector<int32_t> asc, desc;  // in the tag's own order
  };
  const Case cases[] = {
      {kOpEqual, "B", {3, 4}, {3, 4}},
      {kOpGreater, "B", {1, 5}, {2}},
      {kOpLess, "B", {2}, {1, 5}},
      {kOpGreaterEqual, "B", {1, 3, 4, 5}, {2, 3, 4}},
      {kOpLessEqual, "B", {2, 3, 4}, {1, 3, 4, 5}},
      {kOpLess, "0", {}, {1, 2, 3, 4, 5}},
      {kOpGreaterEqual, "0", {1, 2, 3, 4, 5}, {}},
      {kOpNotEqual, "B", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.op} << " " << c.key);
    TgsVariant key;
    key.PutString(c.key);
    TgsHugeSet set;
    EXPECT_EQ(this->tag("NAME").KeyFilter(c.op, key, set), 0);
    EXPECT_EQ(marked(set), c.asc);
    if (!TypeParam::kForAndDescending) continue;
    this->tag("DESC").KeyFilter(c.op, key, set);
    EXPECT_EQ(marked(set), c.desc) << "descending";
  }

  GSobjIndexTag& tag = this->tag("NAME");
  EXPECT_EQ(tag.SetKeyPercent(0.0005, false), 2);
  EXPECT_EQ(tag.SetKeyPercent(0.9995, false), 5);
  EXPECT_EQ(this->name(tag.SetKeyPercent(0.5, true)), "B");  // 2.5 rounds to 2: the second key
  EXPECT_DOUBLE_EQ(tag.GetKeyPercent(1, true), 0.8);
  EXPECT_EQ(tag.KeyRead(kReadFirst), 2);
  EXPECT_EQ(this->name(tag.SetKeyPercent(0.5, false)), "B");  // the third entry of the path
  EXPECT_DOUBLE_EQ(tag.GetKeyPercent(tag.CurKeyInfo.Tag, false), 0.4);

  this->table.current = 1;
  EXPECT_EQ(tag.KeySync(1), 1);
  EXPECT_EQ(tag.KeyRead(kReadNext), 5);
}

}  // namespace
