// Two users of one table with its index files, in one process (two shared
// opens) and in two processes: every format sees the other user's changes
// before it writes its own, and a walk through a tag goes on from the key it
// stood on after the other user changed the tag around it.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "tests/engine/index/shared_users_test_support.h"

using namespace engine;
using namespace shared_users_test;
using testing_support::TempDir;

namespace {

std::string format_name(const testing::TestParamInfo<Format>& info) { return info.param.name; }

class SharedUsers : public testing::TestWithParam<Format> {};

}  // namespace

// Two users append, change each other's keys and delete in turn, the other
// user as a second open in this process and as another process.
TEST_P(SharedUsers, InterleavedChangesOfTwoUsersAllReachTheIndex) {
  const Format& format = GetParam();
  for (const Protocol& p : protocols()) {
    for (const bool other_process : {false, true}) {
      SCOPED_TRACE(std::string(p.name) + (other_process ? " two processes" : " two opens"));
      TempDir dir;
      create_table(dir, format);
      {
        User a(dir, format, p.protocol);
        std::unique_ptr<Writer> b;
        if (other_process)
          b = std::make_unique<Peer>(dir, format, p.protocol);
        else
          b = std::make_unique<User>(dir, format, p.protocol);
        a.append(1);
        b->append(2);
        a.append(3);
        b->append(4);
        EXPECT_TRUE(b->set_id(1, 5));
        EXPECT_TRUE(a.set_id(2, 0));
        EXPECT_TRUE(a.set_deleted(3, true));
        b->append(6);
        EXPECT_TRUE(b->set_id(3, 7));
        EXPECT_TRUE(b->set_deleted(4, true));
        a.append(2);
        EXPECT_TRUE(a.set_deleted(4, false));
        EXPECT_TRUE(a.set_id(5, 8));
      }
      EXPECT_EQ(fresh_walk(dir, format), (std::vector<int>{0, 2, 4, 5, 7, 8}));
      EXPECT_EQ(fresh_walk(dir, format, false), (std::vector<int>{8, 7, 5, 4, 2, 0}));
      EXPECT_EQ(check_all_tags(dir, format), "");
    }
  }
}

TEST_P(SharedUsers, AppendsOfTwoProcessesAllReachTheIndex) {
  const Format& format = GetParam();
  for (const Protocol& p : protocols()) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    create_table(dir, format);
    {
      User a(dir, format, p.protocol);
      // The other process appends between our appends, on pages we read before.
      a.append(1);
      a.t->gsGetRec(recFirst);
      EXPECT_EQ(run_forked([&] {
                  User b(dir, format, p.protocol);
                  b.append(2);
                }),
                0);
      a.append(3);
    }
    EXPECT_EQ(fresh_walk(dir, format), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(check_all_tags(dir, format), "");
  }
}

// A walks the ID tag; at a chosen record B appends a key before, at or
// after A's key, or changes A's own key or deletes A's record from the tag's
// view, and A walks on: every record it has not read yet comes exactly once,
// none it has read comes again.
TEST_P(SharedUsers, WalkGoesOnFromItsKeyAfterAnotherUsersChange) {
  const Format& format = GetParam();
  struct Case {
    const char* what;
    bool forward;
    std::function<void(Writer&)> change;  // by B while A stands on ID 30
    std::vector<int> rest;              // what A reads after 30
  };
  const std::vector<Case> cases = {
      {"append after", true, [](Writer& b) { b.append(45); }, {40, 45, 50}},
      {"append before", true, [](Writer& b) { b.append(15); }, {40, 50}},
      {"append equal", true, [](Writer& b) { b.append(30); }, {30, 40, 50}},
      {"append far after", true, [](Writer& b) { b.append(1000); }, {40, 50, 1000}},
      {"append after, backward", false, [](Writer& b) { b.append(25); }, {25, 20, 10}},
      {"append before, backward", false, [](Writer& b) { b.append(35); }, {20, 10}},
      {"append equal, backward", false, [](Writer& b) { b.append(30); }, {20, 10}},
      {"own key moved ahead", true, [](Writer& b) { b.set_id(3, 45); }, {40, 45, 50}},
      {"own key moved back", true, [](Writer& b) { b.set_id(3, 5); }, {40, 50}},
      {"own key moved back, backward", false, [](Writer& b) { b.set_id(3, 15); }, {20, 15, 10}},
      {"own key moved ahead, backward", false, [](Writer& b) { b.set_id(3, 45); }, {20, 10}},
      {"next key moved away", true, [](Writer& b) { b.set_id(4, 5); }, {50}},
      {"next key moved away, backward", false, [](Writer& b) { b.set_id(2, 55); }, {10}},
  };
  for (const Protocol& p : protocols()) {
    for (const bool read_locks : {false, true}) {
      for (const bool other_process : {false, true}) {
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(p.name) + (read_locks ? " read locks" : "") +
                       (other_process ? " two processes: " : " two opens: ") + c.what);
          TempDir dir;
          create_table(dir, format, {10, 20, 30, 40, 50});
          User a(dir, format, p.protocol, read_locks);
          std::unique_ptr<Writer> b;
          if (other_process)
            b = std::make_unique<Peer>(dir, format, p.protocol);
          else
            b = std::make_unique<User>(dir, format, p.protocol);
          a.t->gsGetRec(c.forward ? recFirst : recLast);
          while (a.id() != 30) a.t->gsGetRec(c.forward ? recNext : recPrevious);
          c.change(*b);
          a.t->gsGetRec(c.forward ? recNext : recPrevious);
          EXPECT_EQ(a.ids_from_here(c.forward), c.rest);
        }
      }
    }
  }
}

TEST_P(SharedUsers, WalkGoesOnAfterAnotherProcessSplitsItsPage) {
  const Format& format = GetParam();
  std::vector<int> ids(300);
  std::iota(ids.begin(), ids.end(), 1);
  for (int& id : ids) id *= 10;
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    TempDir dir;
    create_table(dir, format, ids);
    User a(dir, format, GSsetLokProtocol::Default);
    a.t->gsGetRec(forward ? recFirst : recLast);
    std::vector<int> seen;
    for (int i = 0; i < 150; ++i) {
      seen.push_back(a.id());
      a.t->gsGetRec(forward ? recNext : recPrevious);
    }
    // Enough keys around A's position to split its leaf and its parent's
    // neighbours, some behind A and some ahead.
    ASSERT_EQ(run_forked([&] {
                User b(dir, format, GSsetLokProtocol::Default);
                for (int k = 1; k < 160; ++k) b.append(1495 + (k % 2 ? k : -k) / 10);
              }),
              0);
    const int here = a.id();
    const std::vector<int> rest = a.ids_from_here(forward);
    a.t.reset();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(), here);
    // Every key ahead of A's position comes once, in order; none behind it.
    std::vector<int> want;
    for (const int id : read_values(dir).ids)
      if (forward ? id > here : id < here) want.push_back(id);
    std::sort(want.begin(), want.end());
    if (!forward) std::reverse(want.begin(), want.end());
    // Keys equal to A's own come where the tag keeps them; compare the rest.
    std::vector<int> got;
    for (const int id : rest)
      if (id != here) got.push_back(id);
    EXPECT_EQ(got, want);
    EXPECT_EQ(check_all_tags(dir, format), "");
  }
}

// A walk begun after the other user changed the tag starts at the tag's
// first (last) key as it is now, also when this user read the tag before.
TEST_P(SharedUsers, WalkFromEitherEndSeesTheOtherUsersKeys) {
  const Format& format = GetParam();
  std::vector<int> ids(300);
  std::iota(ids.begin(), ids.end(), 1000);
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "first" : "last");
    TempDir dir;
    create_table(dir, format, ids);
    User a(dir, format, GSsetLokProtocol::Default);
    a.t->gsGetRec(forward ? recFirst : recLast);
    a.t->gsGetRec(forward ? recNext : recPrevious);
    {
      User b(dir, format, GSsetLokProtocol::Default);
      for (int k = 1; k <= 150; ++k) b.append(forward ? 1000 - k : 2000 + k);
    }
    a.t->gsGetRec(forward ? recFirst : recLast);
    EXPECT_EQ(a.id(), forward ? 850 : 2150);
    EXPECT_EQ(a.ids_from_here(forward).size(), 450u);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedUsers, testing::ValuesIn(formats()), format_name);

// A CDX leaf packs its record numbers in as few bits as the table's record
// count asks for. A leaf written while the table (as its writer saw it) held
// up to 255 records takes more bytes once rewritten for more records: a
// delete from a full one must split it, not refuse it as corrupted after
// the record was written.
TEST(SharedUsersCdx, LeafWrittenForFewerRecordsTakesADeleteAfterTheTableGrew) {
  const Format format = formats()[0];
  ASSERT_EQ(format.name, "CDX");
  TempDir dir;
  create_table(dir, format);
  {
    User u(dir, format, GSsetLokProtocol::Default);
    std::mt19937 rng(7);
    std::vector<int> ids(255);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), rng);
    for (const int id : ids) u.append(id * 10);
    for (int id = 1; id <= 45; ++id) u.append(5000 + id);
    for (int32_t rec = 1; rec <= 255; ++rec) ASSERT_TRUE(u.set_id(rec, 9000 + rec));
  }
  EXPECT_EQ(check_all_tags(dir, format), "");
}

namespace {

// The table file with record `rec`'s ID field (the first 8 bytes after the
// delete flag) set to `id`, as another user's write leaves it before its
// keys follow.
void write_id_in_place(const TempDir& dir, int32_t rec, int id) {
  std::string bytes = testing_support::read_file(dir.file(kTable));
  const auto header = static_cast<std::size_t>(static_cast<unsigned char>(bytes[8]) |
                                               static_cast<unsigned char>(bytes[9]) << 8);
  const std::size_t at = header + static_cast<std::size_t>(rec - 1) * 19 + 1;
  std::string text = std::to_string(id);
  bytes.replace(at, 8, std::string(8 - text.size(), ' ') + text);
  testing_support::write_file(dir.file(kTable), bytes);
}

}  // namespace

TEST(SharedUsersCdx, ARecordSeenBetweenItsWriteAndItsKeysIsNoForeignTag) {
  const Format format = formats()[0];
  // Under every protocol: the reader's tag must check its keys under the
  // lock bytes the writer holds, not those of the protocol a new index file
  // starts with.
  for (const Protocol& p : protocols()) {
    SCOPED_TRACE(p.name);
    TempDir each;
    create_table(each, format, {1, 2, 3});
    // Another user has written record 3's new ID and holds the index lock
    // to put its key in: the tag's last key, 3, no longer matches.
    User writer(each, format, p.protocol);
    writer.t->gsLockIndexes();
    write_id_in_place(each, 3, 9);
    User reader(each, format, p.protocol);
    write_id_in_place(each, 3, 3);  // the writer's change, finished
    writer.t->gsUnLockIndexes();
    // The tag is the reader's to change: nothing was foreign.
    reader.append(4);
    EXPECT_TRUE(reader.set_id(1, 5));
  }
  TempDir dir;
  create_table(dir, format, {1, 2, 3});
  {
    User reader(dir, format, GSsetLokProtocol::Default);
    reader.append(4);
    EXPECT_TRUE(reader.set_id(1, 5));
  }
  {
    // A difference that stays once the lock is free is a tag of another
    // form: its keys are not changed.
    User writer(dir, format, GSsetLokProtocol::Default);
    writer.t->gsLockIndexes();
    write_id_in_place(dir, 1, 7);  // record 1 holds the last key, 5
    User reader(dir, format, GSsetLokProtocol::Default);
    writer.t->gsUnLockIndexes();
    EXPECT_THROW(reader.append(8), engine::ECorvaneError);
  }
}

// A tag opened while another user is in the middle of writing its root page
// (the writer holds the index lock; the page on disk is half written):
// what the unlocked read saw is not reported as a damaged file, the open
// waits for the lock instead and reads the finished change.
TEST(SharedUsersNoCounter, TagOpenedDuringAnotherUsersWriteWaitsForTheLock) {
  for (const Format& format : formats()) {
    if (format.name != "MDX" && format.name != "NDX") continue;
    SCOPED_TRACE(format.name);
    TempDir dir;
    std::vector<int> ids(200);
    std::iota(ids.begin(), ids.end(), 1);
    create_table(dir, format, ids);
    User reader(dir, format, GSsetLokProtocol::Default);
    for (int n = 1; n <= GSO_dBHandler::kMaxIndexFiles; ++n)
      if (GSobjIndexFile* ix = reader.t->index_file(n); ix && ix->DiskFile) {
        ix->DiskFile->dfAccessMiliSeconds = 1;
        ix->DiskFile->dfAccessMSecDelay = 1;
      }
    const int64_t root = int64_t{reader.t->IndexMaster->RootBlock} * 512;
    const std::string file = dir.file(format.tags[0].file);
    User writer(dir, format, GSsetLokProtocol::Default);
    writer.t->gsLockIndexes();
    const std::string finished = testing_support::read_file(file);
    std::string torn = finished;
    torn.replace(static_cast<size_t>(root), 512, std::string(512, '\xff'));
    testing_support::write_file(file, torn);
    try {
      reader.t->gsSetTagTo("ID", false);
      ADD_FAILURE() << "the tag opened on a half-written page";
    } catch (const ECorvaneError& e) {
      EXPECT_EQ(std::string(e.what()), "Can not Lock file " + format.tags[0].file);
    }
    testing_support::write_file(file, finished);
    writer.t->gsUnLockIndexes();
    reader.t->gsSetTagTo("ID", false);
    EXPECT_EQ(reader.id(), 1);
    EXPECT_EQ(reader.ids_from_here(true).size(), ids.size());
  }
}
