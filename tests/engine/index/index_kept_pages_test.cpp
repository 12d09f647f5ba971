// Decoded pages a tag keeps between seeks: kept on an exclusive open and on
// a shared one whose format counts every change, never given out after a
// change, whether this user made it or another process did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/index/shared_users_test_support.h"

using namespace engine;
using namespace shared_users_test;
using testing_support::TempDir;

namespace {

std::string format_name(const testing::TestParamInfo<Format>& info) { return info.param.name; }

class KeptPages : public testing::TestWithParam<Format> {};

GSobjIndexTag* tag_named(GSO_dBHandler& t, const std::string& name) {
  for (int n = 1; n <= GSO_dBHandler::kMaxIndexFiles; ++n)
    if (GSobjIndexFile* ix = t.index_file(n))
      if (GSobjIndexTag* tag = ix->TagByName(name)) return tag;
  return nullptr;
}

std::string trimmed_name(GSO_dBHandler& t) {
  std::string n = t.gsFieldGet("NAME");
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

// The record a find of `name` stands on when it finds a record holding
// exactly that name; 0 otherwise.
int32_t find_exactly(GSO_dBHandler& t, const std::string& name) {
  if (!t.gsFind(name)) return 0;
  return trimmed_name(t) == name ? t.RecNumber : 0;
}

std::vector<int> ids_up_to(int n) {
  std::vector<int> ids;
  for (int id = 1; id <= n; ++id) ids.push_back(id);
  return ids;
}

}  // namespace

// The other process renames a record and appends others between our finds,
// on leaves our finds have read: every find afterwards sees the file as it
// is now, round after round.
TEST_P(KeptPages, SharedFindsSeeAnotherProcesssChanges) {
  const Format& format = GetParam();
  TempDir dir;
  create_table(dir, format, ids_up_to(400));
  User a(dir, format, GSsetLokProtocol::Default);
  ASSERT_GT(a.t->gsSetTagTo("NAME", false), 0);
  for (int id = 1; id <= 400; ++id) ASSERT_EQ(find_exactly(*a.t, "N" + std::to_string(id)), id);
  // Only a format whose change counter tells every change keeps pages on a
  // shared file; one whose pages decode by their path never keeps them.
  EXPECT_EQ(tag_named(*a.t, "NAME")->kept_pages() > 0, format.name == "CDX");

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int renamed = 10 + round * 100;
    const int new_id = 5000 + round;
    ASSERT_EQ(run_forked([&] {
                User b(dir, format, GSsetLokProtocol::Default);
                ASSERT_TRUE(b.set_id(renamed, new_id));
                for (int k = 0; k < 30; ++k) b.append(1000 + round * 100 + k);
              }),
              0);
    EXPECT_EQ(find_exactly(*a.t, "N" + std::to_string(renamed)), 0);
    EXPECT_EQ(find_exactly(*a.t, "N" + std::to_string(new_id)), renamed);
    for (int k = 0; k < 30; ++k)
      EXPECT_EQ(find_exactly(*a.t, "N" + std::to_string(1000 + round * 100 + k)),
                400 + round * 30 + k + 1);
    EXPECT_EQ(find_exactly(*a.t, "N" + std::to_string(renamed + 1)), renamed + 1);
  }
  a.t.reset();
  EXPECT_EQ(check_all_tags(dir, format), "");
}

// Walks from either end on a shared file: a format that counts every change
// keeps the pages they read, and each walk after another process's change
// reads the tag as it is now (keys added at both ends, a key moved, a page
// split under the first leaf), in either direction, round after round.
TEST_P(KeptPages, SharedWalksFromEitherEndSeeAnotherProcesssChanges) {
  const Format& format = GetParam();
  TempDir dir;
  std::vector<int> ids;
  for (int id = 1000; id < 1400; ++id) ids.push_back(id);
  create_table(dir, format, ids);
  User a(dir, format, GSsetLokProtocol::Default);
  const auto walk = [&](bool forward) {
    a.t->gsGetRec(forward ? recFirst : recLast);
    return a.ids_from_here(forward);
  };
  const auto sorted_ids = [&](bool forward) {
    std::vector<int> want = read_values(dir).ids;
    std::sort(want.begin(), want.end());
    if (!forward) std::reverse(want.begin(), want.end());
    return want;
  };
  for (const bool forward : {true, false}) EXPECT_EQ(walk(forward), sorted_ids(forward));
  a.t->gsGetRec(recFirst);
  EXPECT_EQ(tag_named(*a.t, "ID")->kept_pages() > 0, format.name == "CDX");

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(run_forked([&] {
                User b(dir, format, GSsetLokProtocol::Default);
                ASSERT_TRUE(b.set_id(50 + round, 2500 + round));
                for (int k = 0; k < 40; ++k) b.append(999 - round * 40 - k);
                b.append(3000 + round);
              }),
              0);
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "first" : "last");
      EXPECT_EQ(walk(forward), sorted_ids(forward));
    }
  }
  a.t.reset();
  EXPECT_EQ(check_all_tags(dir, format), "");
}

// A walk over the keys from a value (the records a WHERE's value names)
// keeps the leaves it steps onto where the format keeps pages, so that the
// next walk decodes none of them again; each walk after another process's
// change (keys renamed into and out of the range, keys appended in it)
// reads the tag
// as it is now.
TEST_P(KeptPages, SharedKeyWalksKeepTheirLeavesAndSeeAnotherProcesssChanges) {
  const Format& format = GetParam();
  TempDir dir;
  create_table(dir, format, ids_up_to(600));
  User a(dir, format, GSsetLokProtocol::Default);
  GSobjIndexTag* tag = tag_named(*a.t, "NAME");
  ASSERT_NE(tag, nullptr);
  // The records of the keys that begin with `prefix`, walked from it.
  const auto walk = [&](const std::string& prefix) {
    TgsVariant start;
    start.PutBinary(prefix.data(), static_cast<int32_t>(prefix.size()));
    std::vector<int32_t> records;
    std::size_t looked = 0;
    EXPECT_TRUE(tag->records_from(
        start, 100000,
        [&](std::string_view key) {
          return key.substr(0, prefix.size()) == prefix ? GSobjIndexTag::KeyVisit::Take
                                                        : GSobjIndexTag::KeyVisit::Stop;
        },
        records, looked));
    std::sort(records.begin(), records.end());
    return records;
  };
  const auto named = [&](const std::string& prefix) {
    const TableValues values = read_values(dir);
    std::vector<int32_t> want;
    for (std::size_t r = 0; r < values.names.size(); ++r)
      if (values.names[r].rfind(prefix, 0) == 0) want.push_back(static_cast<int32_t>(r + 1));
    return want;
  };
  EXPECT_EQ(walk("N"), named("N"));
  // The 600 keys lie on several leaves, each kept.
  if (format.name == "CDX") {
    EXPECT_GE(tag->kept_pages(), 5u);
  }
  EXPECT_EQ(walk("N1"), named("N1"));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(run_forked([&] {
                User b(dir, format, GSsetLokProtocol::Default);
                ASSERT_TRUE(b.set_id(300 + round, 1900 + round));  // into the range
                ASSERT_TRUE(b.set_id(150 + round, 5000 + round));  // out of it
                for (int k = 0; k < 40; ++k) b.append(15000 + round * 100 + k);
              }),
              0);
    EXPECT_EQ(walk("N1"), named("N1"));
    EXPECT_EQ(walk("N"), named("N"));
  }
  a.t.reset();
  EXPECT_EQ(check_all_tags(dir, format), "");
}

// A tag opened on a shared file stands on its first key as the file holds
// it now: from the pages kept since the change counter last moved, and from
// the file once another process has appended a key before all others.
TEST_P(KeptPages, SharedTagOpensSeeAnotherProcesssChanges) {
  const Format& format = GetParam();
  TempDir dir;
  std::vector<int> ids;
  for (int id = 1000; id < 1400; ++id) ids.push_back(id);
  create_table(dir, format, ids);
  User a(dir, format, GSsetLokProtocol::Default);
  GSobjIndexTag* tag = tag_named(*a.t, "ID");
  ASSERT_NE(tag, nullptr);
  tag->drop_path();
  tag->TagOpen(GSsetTagOpen::FirstKey);
  EXPECT_EQ(tag->CurKeyInfo.Tag, 1);
  EXPECT_EQ(tag->kept_pages() > 0, format.name == "CDX");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    tag->TagOpen(GSsetTagOpen::FirstKey);
    EXPECT_EQ(tag->CurKeyInfo.Tag, round == 0 ? 1 : 400 + round);
    ASSERT_EQ(run_forked([&] {
                User b(dir, format, GSsetLokProtocol::Default);
                b.append(999 - round);
              }),
              0);
    tag->TagOpen(GSsetTagOpen::FirstKey);
    EXPECT_EQ(tag->CurKeyInfo.Tag, 401 + round);
  }
}

// Random appends and renames on an exclusive open, finds between them: each
// find agrees with the table, and the trees stay sound.
TEST_P(KeptPages, ExclusiveFindsFollowRandomWrites) {
  const Format& format = GetParam();
  TempDir dir;
  create_table(dir, format, ids_up_to(300));
  std::vector<std::string> names;
  for (int id = 1; id <= 300; ++id) names.push_back("N" + std::to_string(id));
  std::mt19937 random(2112);
  SCOPED_TRACE("seed 2112");
  {
    GSO_dBHandler t(dir.file(kTable), "", true, false);
    t.gsIndex(format.list(), "NAME");
    size_t kept = 0;
    for (int step = 0; step < 600; ++step) {
      const int pick = static_cast<int>(random() % names.size());
      const std::string name = "N" + std::to_string(random() % 3000);
      switch (random() % 4) {
        case 0:
          t.gsBlank();
          t.gsNumberPut("ID", static_cast<double>(names.size() + 1));
          t.gsStringPut("NAME", name);
          t.gsAppend();
          names.push_back(name);
          break;
        case 1:
          t.gsGetRec(pick + 1);
          t.gsStringPut("NAME", name);
          t.gsPutRec(pick + 1);
          names[static_cast<size_t>(pick)] = name;
          break;
        default: {
          const std::string& wanted = names[static_cast<size_t>(pick)];
          const int32_t found = find_exactly(t, wanted);
          ASSERT_NE(found, 0) << "step " << step << ": " << wanted;
          EXPECT_EQ(names[static_cast<size_t>(found - 1)], wanted);
          kept = std::max(kept, tag_named(t, "NAME")->kept_pages());
        }
      }
    }
    EXPECT_EQ(kept > 0, format.name != "NTX");
    t.gsCloseDiskFile();
  }
  EXPECT_EQ(check_all_tags(dir, format), "");
}

// Neighbouring keys alike in most of their bytes, as in a tag of names or
// codes, at their start and, when shorter than the field, in the blanks
// that end them: exact, partial and near finds of keys present, between
// them, before and after them all, and of keys that part from a page's
// shared bytes early or end inside them, each land where a sorted list of
// the keys puts them; so do the ends of ranges given as partial keys.
TEST_P(KeptPages, FindsAmongKeysAlikeInTheirLeadingBytes) {
  const Format& format = GetParam();
  struct Shape {
    const char* name;  // printf form of a name from a number
    std::vector<std::pair<std::string, std::string>> ranges;
  };
  const Shape shapes[] = {
      {"AB%08d", {{"AB00001", "AB00002"}, {"AB0000", "AB00003"}, {"AB000001", "AB0000099"}}},
      {"AB%06d", {{"AB0001", "AB0002"}, {"AB00003", "AB00004"}, {"AB0044", "AB0044"}}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempDir dir;
    std::vector<std::string> names;
    for (int k = 0; k < 1500; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, shape.name, (k * 7919) % 1500 * 3);
      names.push_back(name);
    }
    std::vector<std::string> rows;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      rows.push_back(std::string(8 - id.size(), ' ') + id + names[i]);
    }
    table_testing::write_table(dir.file(kTable), kVersionDBase3,
                               {{"ID", 'N', 8, 0}, {"NAME", 'C', 10}}, rows);
    // The keys as the tag holds them: blanks to the field's width.
    auto padded = [](std::string text) {
      text.resize(std::max<size_t>(text.size(), 10), ' ');
      return text;
    };
    auto trimmed = [](std::string text) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    std::vector<std::string> sorted;
    for (const std::string& n : names) sorted.push_back(padded(n));
    std::sort(sorted.begin(), sorted.end());

    GSO_dBHandler t(dir.file(kTable), "", true, false);
    for (const TagDef& d : format.tags)
      t.gsIndexTo(d.file, d.tag, d.key, "", GSsetIndexUnique::Duplicates,
                  GSsetSortStatus::Ascending);
    t.gsIndex(format.list(), "NAME");
    std::vector<std::string> probes = {"A",  "AA",         "AB",         "AB0", "AB00001",
                                       "AB000010", "AB00004499", "AB00004500", "AB1", "ABZ",
                                       "AC", "B",          "AB0000 ",    "AB3 ", "AB30  "};
    for (size_t i = 0; i < sorted.size(); i += 37) {
      const std::string name = trimmed(sorted[i]);
      probes.push_back(name);
      probes.push_back(name + " ");  // ends inside the blanks after it
      probes.push_back(name + "0");  // parts from it in those blanks
      std::string next = name;
      next.back() = static_cast<char>(next.back() + 1);  // between two keys
      probes.push_back(next);
      probes.push_back(name.substr(0, 5));
    }
    for (const std::string& probe : probes) {
      for (const bool exact : {true, false}) {
        SCOPED_TRACE(testing::Message() << '"' << probe << "\" exact " << exact);
        // The first key not before the probe (cut to the field's width;
        // exact: with blanks to it), and whether it is that key or begins
        // with it.
        const std::string cut = probe.substr(0, 10);
        const std::string sought = exact ? padded(cut) : cut;
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), sought);
        const bool match = at != sorted.end() && at->rfind(sought, 0) == 0;
        t.gsvExactMatch = exact;
        t.gsvFindNear = true;
        EXPECT_EQ(t.gsFind(probe), match);
        if (at == sorted.end()) {
          EXPECT_TRUE(t.File_EOF);
        } else {
          ASSERT_FALSE(t.File_EOF);
          EXPECT_EQ(trimmed_name(t), trimmed(*at));
        }
        t.gsvFindNear = false;
        EXPECT_EQ(t.gsFind(probe), match);
        if (match) {
          EXPECT_EQ(trimmed_name(t), trimmed(*at));
        }
      }
    }
    // A range whose ends are partial keys runs from the first key beginning
    // with its low end to the last one beginning with its high end.
    for (const auto& [lo, hi] : shape.ranges) {
      SCOPED_TRACE(lo + ".." + hi);
      ASSERT_TRUE(t.gsSetRange(lo, hi, true, true, true));
      t.gsGetRec(recFirst);
      EXPECT_EQ(trimmed_name(t), trimmed(*std::lower_bound(sorted.begin(), sorted.end(), lo)));
      t.gsGetRec(recLast);
      EXPECT_EQ(trimmed_name(t),
                trimmed(*(std::lower_bound(sorted.begin(), sorted.end(), hi + "~") - 1)));
      t.gsResetRange();
    }
    t.gsCloseDiskFile();
  }
}

// Walks within ranges keep the leaves they step onto where the format keeps
// pages, so that the next walk of a range decodes none of them again; each
// walk after another process's change (keys renamed into and out of the
// range, keys appended in it) reads the tag as it is now, either way.
TEST_P(KeptPages, SharedRangeWalksKeepTheirLeavesAndSeeAnotherProcesssChanges) {
  const Format& format = GetParam();
  TempDir dir;
  create_table(dir, format, ids_up_to(20000));
  User a(dir, format, GSsetLokProtocol::Default);
  ASSERT_GT(a.t->gsSetTagTo("NAME", false), 0);
  GSobjIndexTag* tag = tag_named(*a.t, "NAME");
  ASSERT_NE(tag, nullptr);
  // The IDs a walk within the range of the names that begin with `prefix`
  // gives.
  const auto walk = [&](const std::string& prefix, bool forward) {
    EXPECT_TRUE(a.t->gsSetRange(prefix, prefix, true, true, true));
    a.t->gsGetRec(forward ? recFirst : recLast);
    std::vector<int> ids = a.ids_from_here(forward);
    a.t->gsResetRange();
    return ids;
  };
  // The IDs of the names that begin with `prefix`, in the tag's order (a
  // blank sorts before every digit: the order of the trimmed names).
  const auto named = [](const TableValues& values, const std::string& prefix, bool forward) {
    std::vector<std::pair<std::string, int>> keys;
    for (std::size_t r = 0; r < values.names.size(); ++r)
      if (values.names[r].rfind(prefix, 0) == 0) keys.emplace_back(values.names[r], values.ids[r]);
    std::sort(keys.begin(), keys.end());
    if (!forward) std::reverse(keys.begin(), keys.end());
    std::vector<int> ids;
    for (const auto& key : keys) ids.push_back(key.second);
    return ids;
  };
  const std::size_t kept_before = tag->kept_pages();
  const TableValues values = read_values(dir);
  for (char digit = '2'; digit <= '9'; ++digit) {
    const std::string prefix = std::string("N") + digit;
    SCOPED_TRACE(prefix);
    EXPECT_EQ(walk(prefix, digit % 2 == 0), named(values, prefix, digit % 2 == 0));
  }
  // The ranges' keys lie on some eighty leaves, most of them kept.
  if (format.name == "CDX") {
    EXPECT_GE(tag->kept_pages(), kept_before + 50);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(run_forked([&] {
                User b(dir, format, GSsetLokProtocol::Default);
                ASSERT_TRUE(b.set_id(1300 + round, 29000 + round));  // into N2
                ASSERT_TRUE(b.set_id(2400 + round, 50000 + round));  // out of it
                for (int k = 0; k < 40; ++k) b.append(200000 + round * 100 + k);
              }),
              0);
    const TableValues now = read_values(dir);
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "forward" : "backward");
      EXPECT_EQ(walk("N2", forward), named(now, "N2", forward));
    }
  }
  a.t.reset();
  EXPECT_EQ(check_all_tags(dir, format), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, KeptPages, testing::ValuesIn(formats()), format_name);

// A walk within a range keeps the leaves it steps onto where their set of
// slots has room; the pages a walk from the tag's first key keeps (the
// root, the first leaf) share a set with some range's leaves and must not
// keep them out. For ranges of three leaves all along the tag, each after
// such a walk, a second walk over the range reads no page again.
TEST(KeptPagesOfARange, ASecondWalkOverTheRangeReadsNoPage) {
  TempDir dir;
  const Format cdx = formats()[0];
  create_table(dir, cdx, ids_up_to(12000));
  User user(dir, cdx, GSsetLokProtocol::Default);
  GSobjIndexTag* tag = tag_named(*user.t, "ID");
  ASSERT_NE(tag, nullptr);
  // The first ID of each leaf (record n holds ID n).
  std::vector<int32_t> leaf_firsts;
  int32_t page = 0;
  for (int32_t r = tag->KeyRead(kReadFirst); r > 0; r = tag->KeyRead(kReadNext)) {
    if (tag->CurKeyPage != page) leaf_firsts.push_back(r);
    page = tag->CurKeyPage;
  }
  ASSERT_GT(leaf_firsts.size(), 100u);
  const auto walk = [&] {
    int keys = 0;
    for (int32_t r = tag->KeyRead(kReadFirst); r > 0; r = tag->KeyReadInRun(kReadNext)) ++keys;
    return keys;
  };
  for (std::size_t leaf = 1; leaf + 3 < leaf_firsts.size(); ++leaf) {
    SCOPED_TRACE(leaf);
    tag->drop_path();
    tag->KeyRead(kReadFirst);
    TgsVariant low, high;
    low.PutFloat(leaf_firsts[leaf]);
    high.PutFloat(leaf_firsts[leaf + 3] - 1);
    tag->SetRange(&low, true, &high, true, false);
    const int keys = walk();
    EXPECT_EQ(keys, leaf_firsts[leaf + 3] - leaf_firsts[leaf]);
    const std::size_t loaded = tag->pages_loaded();
    EXPECT_EQ(walk(), keys);
    EXPECT_EQ(tag->pages_loaded(), loaded);
  }
}
