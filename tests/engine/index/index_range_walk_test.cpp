// Walks within a tag's range, in every kind of index, against the range
// worked out from the tag's keys in stored order: walks from either end and
// from a find, steps back and forth along them (through the leaf in memory
// and across leaves), bounds equal to stored keys or between them, included
// or not, partial or whole, empty ranges, ascending and descending tags of
// repeated keys, and records rewritten and appended between walks and in
// the middle of one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/index/index_keys.h"
#include "tests/engine/index/index_formats.h"

using namespace engine;
using index_test::Row;
using single_index_test::Keys;
using single_index_test::random_row;
using single_index_test::tag_keys;
using testing_support::TempDir;

namespace {

// A bound as SetRange is given it, with its stored form.
struct Bound {
  std::string value;
  bool in = true;
  std::string stored;
};

// The range of a tag, judged on stored keys as the tag's order has them.
struct RangeModel {
  std::optional<Bound> lo, hi;
  bool partial = false;
  int32_t key_length = 0;
  char filler = ' ';

  bool holds(const std::string& key) const {
    if (lo) {
      const std::string head = key.substr(0, std::min(lo->stored.size(), key.size()));
      const std::string bound = lo->stored.substr(0, head.size());
      if (bound > head || (bound == head && !lo->in)) return false;
    }
    if (hi) {
      int order = 0;
      if (partial) {
        const std::string head = key.substr(0, std::min(hi->stored.size(), key.size()));
        order = hi->stored.substr(0, head.size()).compare(head);
      } else {
        order = fit_key(hi->stored, key_length, filler).compare(key);
      }
      if (order < 0 || (order == 0 && !hi->in)) return false;
    }
    return true;
  }
};

template <typename F>
class RangeWalk : public ::testing::Test {
 protected:
  void build(const char* name, bool ascend) {
    if (!F::kForAndDescending && !ascend) return;
    const size_t file = F::kManyTags && !files.empty() ? 0 : files.size();
    if (file == files.size())
      files.push_back(F::open(table, dir.file(std::string(F::kManyTags ? "t" : name) + F::kExtension), true));
    ASSERT_TRUE(files[file]->AddTag(name, "NAME", "", ascend, false)) << name;
    tags.push_back(F::kManyTags ? files[file]->TagByName(name) : files[file]->TagByNumber(0));
  }
  void write(int32_t n, const Row& row, bool append) {
    if (append) {
      table.rows.push_back(row);
    } else {
      table.old = table.rows[static_cast<size_t>(n - 1)];
      table.rows[static_cast<size_t>(n - 1)] = row;
    }
    table.current = n;
    for (auto& f : files) f->TagUpdate(n, append);
  }
  // A random record rewritten, or a row appended.
  void change(std::mt19937& rng) {
    const bool append = rng() % 3 == 0;
    const auto n = append ? static_cast<int32_t>(table.rows.size() + 1)
                          : static_cast<int32_t>(1 + rng() % table.rows.size());
    write(n, random_row(rng), append);
  }
  static std::string stored(GSobjIndexTag& tag, const std::string& value) {
    GSobjIndexKeyData key;
    key.PutString(value);
    tag.AdjustValue(key, false);
    return std::string(key.bytes());
  }

  TempDir dir;
  index_test::RowTable table{dir.file("t.dbf")};
  std::vector<std::unique_ptr<GSobjIndexFile>> files;
  std::vector<GSobjIndexTag*> tags;
};

using Formats = ::testing::Types<index_formats::Cdx, index_formats::Mdx, index_formats::Ndx,
                                 index_formats::Ntx, index_formats::Memory>;
TYPED_TEST_SUITE(RangeWalk, Formats, index_formats::FormatName);

// Each round sets a random range on one tag, then walks it: from the first
// or last key, or from a find; each step forward or back, read as a user
// reads (KeyRead) or as a statement's pass does (KeyReadInRun), until a read
// runs out of the range. Every record and end flag is the model's. Between
// rounds, and in some rounds in the middle of the walk, records change; the
// walk then goes on in order within the range.
TYPED_TEST(RangeWalk, EveryReadWithinARangeGivesWhatTheStoredKeysGive) {
  std::mt19937 rng(20261214);
  for (int i = 0; i < 700; ++i) this->table.rows.push_back(random_row(rng));
  this->build("NAME", true);
  this->build("DNAME", false);
  int walked = 0, ended_at_bound = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    if (round % 5 == 4) this->change(rng);
    GSobjIndexTag& tag = *this->tags[rng() % this->tags.size()];
    RangeModel range{{}, {}, rng() % 2 == 0, tag.KeyLength, tag.KeyFiller()};
    const auto make = [&](std::string value) {
      Bound b{std::move(value), rng() % 3 != 0, {}};
      b.stored = TestFixture::stored(tag, b.value);
      return b;
    };
    // Bounds that are stored keys, lie between them or begin them; the high
    // one often the low one's (a run of repeated keys, or none when either
    // is left out) or just past it.
    if (rng() % 6 != 0) {
      std::string value = random_row(rng).name;
      if (value.size() > 1 && rng() % 4 == 0) value.pop_back();
      range.lo = make(value);
    }
    if (rng() % 6 != 0) {
      std::string value = random_row(rng).name;
      if (range.lo && rng() % 3 == 0) value = range.lo->value;
      if (range.lo && rng() % 4 == 0) value = range.lo->value + "B";
      range.hi = make(value);
    }
    TgsVariant lo, hi;
    if (range.lo) lo.PutString(range.lo->value);
    if (range.hi) hi.PutString(range.hi->value);
    tag.SetRange(range.lo ? &lo : nullptr, range.lo && range.lo->in, range.hi ? &hi : nullptr,
                 !range.hi || range.hi->in, range.partial);

    // The keys in reading order, and which of them lie in the range (one
    // run of them: the order is the stored keys').
    Keys keys = tag_keys(tag);
    if (tag.InvertRead) std::reverse(keys.begin(), keys.end());
    std::vector<bool> inside(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) inside[i] = range.holds(keys[i].first);
    const auto first_inside = std::find(inside.begin(), inside.end(), true) - inside.begin();
    const auto last_inside = static_cast<long>(inside.size()) - 1 -
                             (std::find(inside.rbegin(), inside.rend(), true) - inside.rbegin());

    long at = -1;  // where the model stands in `keys`
    int32_t got = 0;
    const unsigned start = rng() % 3;
    SCOPED_TRACE(testing::Message() << "start " << start << " tag " << tag.TagName);
    switch (start) {
      case 0:
        got = tag.KeyRead(kReadFirst);
        at = first_inside;
        break;
      case 1:
        got = tag.KeyRead(kReadLast);
        at = last_inside;
        break;
      default: {
        // A find lands on the first stored key not ordered before the
        // value (as far as the value goes); it gives that key's record when
        // the value begins it and it is in the range.
        const std::string name = random_row(rng).name;
        TgsVariant key;
        key.PutString(name);
        got = tag.KeyFind(key);
        const std::string sought = TestFixture::stored(tag, name);
        const size_t n = std::min(sought.size(), static_cast<size_t>(tag.KeyLength));
        const auto count = static_cast<long>(keys.size());
        long landed = 0;
        while (landed < count && keys[static_cast<size_t>(tag.InvertRead ? count - 1 - landed : landed)]
                                         .first.compare(0, n, sought, 0, n) < 0)
          ++landed;
        if (landed == count) {
          EXPECT_EQ(got, 0);
          continue;
        }
        at = tag.InvertRead ? count - 1 - landed : landed;
        const bool begun = keys[static_cast<size_t>(at)].first.compare(0, n, sought, 0, n) == 0;
        if (!begun || !inside[static_cast<size_t>(at)]) {
          EXPECT_EQ(got, 0);
          // A step from there: the key next to it is judged on both bounds.
          const bool onward = rng() % 2 == 0;
          got = rng() % 2 == 0 ? tag.KeyRead(onward ? kReadNext : kReadPrevious)
                               : tag.KeyReadInRun(onward ? kReadNext : kReadPrevious);
          at += onward ? 1 : -1;
          const bool held = at >= 0 && at < count && inside[static_cast<size_t>(at)];
          EXPECT_EQ(got, held ? keys[static_cast<size_t>(at)].second : 0);
          continue;
        }
        break;
      }
    }
    if (at < 0 || at >= static_cast<long>(keys.size()) || !inside[static_cast<size_t>(at)]) {
      EXPECT_EQ(got, 0);
      continue;
    }
    ASSERT_EQ(got, keys[static_cast<size_t>(at)].second);
    const bool edit_midway = round % 7 == 3;
    std::string last_key = keys[static_cast<size_t>(at)].first;
    bool forward = rng() % 2 == 0;
    for (int step = 0; step < 80; ++step) {
      if (rng() % 8 == 0) forward = !forward;
      if (edit_midway && step == 3) {
        this->change(rng);
        // The order is the tag's now: the walk goes on forward, inside the
        // range and in key order.
        for (int32_t r = tag.KeyRead(kReadNext); r != 0; r = tag.KeyReadInRun(kReadNext)) {
          const std::string key(tag.CurKeyInfo.bytes());
          ASSERT_TRUE(range.holds(key)) << r;
          ASSERT_EQ(tag.InvertRead ? key <= last_key : key >= last_key, true) << r;
          last_key = key;
        }
        EXPECT_TRUE(tag.TagEOF);
        break;
      }
      const int32_t code = forward ? kReadNext : kReadPrevious;
      got = rng() % 2 == 0 ? tag.KeyRead(code) : tag.KeyReadInRun(code);
      at += forward ? 1 : -1;
      ++walked;
      if (at < 0 || at >= static_cast<long>(keys.size()) || !inside[static_cast<size_t>(at)]) {
        ASSERT_EQ(got, 0) << "step " << step;
        // A read that runs out reports the end it ran into, as read.
        EXPECT_EQ(tag.TagEOF, forward);
        EXPECT_EQ(tag.TagBOF, !forward);
        if (at > 0 && at + 1 < static_cast<long>(keys.size())) ++ended_at_bound;
        break;
      }
      ASSERT_EQ(got, keys[static_cast<size_t>(at)].second) << "step " << step;
      last_key = keys[static_cast<size_t>(at)].first;
    }
  }
  // The rounds reached far into ranges, and ended at bounds inside the tag.
  EXPECT_GT(walked, 2000);
  EXPECT_GT(ended_at_bound, 50);
}

// A find made in the middle of a walk (KeyFindInRun, which takes a key
// that lies in the leaf in memory from there) lands where a find from the
// root lands: the same record, key and end flags, and the same next step.
// The values sought are the key the walk stands on (its run of equal keys
// may begin on an earlier leaf), a value just past it, a prefix of it and
// values of other rows.
TYPED_TEST(RangeWalk, AFindWithinARunLandsWhereAFindFromTheRootLands) {
  std::mt19937 rng(20261215);
  for (int i = 0; i < 700; ++i) this->table.rows.push_back(random_row(rng));
  this->build("NAME", true);
  this->build("DNAME", false);
  struct Landing {
    int32_t got, record, next;
    std::string key;
    bool bof, eof;
  };
  const auto land = [](GSobjIndexTag& tag, int32_t got) {
    Landing l{got, tag.CurKeyInfo.Tag, 0, std::string(tag.CurKeyInfo.bytes()), tag.TagBOF, tag.TagEOF};
    if (!tag.TagEOF) l.next = tag.KeyReadInRun(kReadNext);
    return l;
  };
  int on_the_same_page = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    if (round % 9 == 8) this->change(rng);
    GSobjIndexTag& tag = *this->tags[rng() % this->tags.size()];
    tag.SetRange(nullptr, true, nullptr, true, false);
    int32_t r = tag.KeyRead(rng() % 2 == 0 ? kReadFirst : kReadLast);
    for (int steps = static_cast<int>(rng() % 120); steps > 0 && r != 0; --steps)
      r = tag.KeyReadInRun(rng() % 3 == 0 ? kReadPrevious : kReadNext);
    if (r == 0) continue;
    const std::string name = this->table.rows[static_cast<size_t>(r - 1)].name;
    std::string value;
    switch (rng() % 4) {
      case 0: value = name; break;
      case 1: value = name + "A"; break;
      case 2: value = name.substr(0, 1 + rng() % name.size()); break;
      default: value = random_row(rng).name; break;
    }
    SCOPED_TRACE(testing::Message() << "tag " << tag.TagName << " at " << r << " seeking " << value);
    TgsVariant key;
    key.PutString(value);
    const int32_t page = tag.CurKeyPage;
    const int32_t got = tag.KeyFindInRun(key);
    if (!tag.TagEOF && tag.CurKeyPage == page) ++on_the_same_page;
    const Landing within = land(tag, got);
    const Landing from_root = land(tag, tag.KeyFind(key));
    EXPECT_EQ(within.got, from_root.got);
    EXPECT_EQ(within.record, from_root.record);
    EXPECT_EQ(within.key, from_root.key);
    EXPECT_EQ(within.bof, from_root.bof);
    EXPECT_EQ(within.eof, from_root.eof);
    EXPECT_EQ(within.next, from_root.next);
  }
  EXPECT_GT(on_the_same_page, 30);
}

}  // namespace
