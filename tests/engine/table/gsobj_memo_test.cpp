// Memo files of the three formats: round trips of every size class, block
// reuse rules, enciphered memos, and damaged files that must raise the
// memo message instead of crashing, hanging or overwriting live memos.
#include "engine/table/gsobj_memo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/le_coding.h"
#include "engine/table/memo_format.h"
#include "platform/fault_seam.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The version alone picks the class, and every version other than the two dBASE ones gets the
// FoxPro class. Nothing is created here: a missing memo file makes the constructor raise.
std::unique_ptr<GSobjMemo> open_memo(const std::string& table, uint8_t version,
                                     const std::string& password = "", bool shared = false) {
  switch (version) {
    case kVersionDBase3Memo:
      return std::make_unique<GSobjMemo>(nullptr, table, password, true, shared, version);
    case kVersionDBase4Memo:
      return std::make_unique<GSobjMemo4>(nullptr, table, password, true, shared, version);
    default:
      return std::make_unique<GSobjFXMemo20>(nullptr, table, password, true, shared, version);
  }
}

// The extension comes from the version, so one table name gives a different memo path per format:
// t.dbf goes with t.fpt for FoxPro.
std::string memo_path(const std::string& table, uint8_t version) {
  return gs_change_ext(table, gs_memo_extension(version));
}

// Puts a fresh, empty memo file in place before opening it. To look again at memos already
// written, call open_memo instead.
std::unique_ptr<GSobjMemo> new_memo(const std::string& table, uint8_t version,
                                    const std::string& password = "") {
  write_file(memo_path(table, version), gs_new_memo_file(version, "T"));
  return open_memo(table, version, password);
}

// blk names the memo being replaced, with 0 for none. It is passed by value, so the caller's
// number stays as it was and only the returned block tells where the new text lies.
int32_t write(GSobjMemo& memo, const std::string& text, int32_t blk = 0) {
  int32_t cb = static_cast<int32_t>(text.size());
  return memo.moMemoWrite(text.data(), blk, cb);
}

// Capital letters only, so no text holds the 0x1A that ends a dBASE III memo. With equal seeds a
// shorter text is the start of a longer one, which the test of a cut file relies on; another seed
// shifts the letters, so a mixed-up memo shows.
std::string text_of(size_t n, unsigned seed = 1) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7 + seed) % 26);
  return s;
}

// Hands back the message so that the caller can compare it whole, file name included. A call that
// raises nothing gives "no error", which matches no wanted message; an exception of another type
// passes through and fails the test.
std::string expect_bad_memo(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvaneError& e) {
    return e.what();
  }
  return "no error";
}

const uint8_t kVersions[] = {kVersionDBase3Memo, kVersionDBase4Memo, kVersionFox2Memo};

}  // namespace

TEST(Memo, RoundTripsEverySizeInEveryFormatPlainAndEnciphered) {
  for (uint8_t version : kVersions) {
    for (const std::string password : {"", "secret"}) {
      SCOPED_TRACE(std::to_string(version) + " password '" + password + "'");
      TempDir dir;
      auto memo = new_memo(dir.file("t.dbf"), version, password);
      std::vector<std::pair<int32_t, std::string>> stored;
      // 511 to 513 lie around the 512-byte block, and 70000 is more than 16 bits can count.
      for (size_t n : {0, 1, 511, 512, 513, 70000}) {
        const std::string text = text_of(n, static_cast<unsigned>(n));
        const int32_t blk = n == 0 ? write(*memo, text, 0) : write(*memo, text);
        // An empty text takes no block: the result is 0, the number that stands for no memo, so
        // there is nothing to read back later.
        if (n == 0) {
          EXPECT_EQ(blk, 0);
          continue;
        }
        stored.emplace_back(blk, text);
      }
      // The old object must go before the next line: a plain assignment would open the file a
      // second time while the first object still had it open.
      memo.reset();
      memo = open_memo(dir.file("t.dbf"), version, password);
      for (const auto& [blk, text] : stored) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(memo->moMemoSize(blk), static_cast<int32_t>(text.size()));
        EXPECT_EQ(memo->moReadText(blk), text);
      }
      EXPECT_EQ(memo->moReadText(0), "");
      if (!password.empty()) {
        // Stored enciphered: the text never appears in the file.
        EXPECT_EQ(read_file(memo_path(dir.file("t.dbf"), version)).find(text_of(511, 511)),
                  std::string::npos);
      }
    }
  }
}

TEST(Memo, ReadingDeliversAtMostTheRoomGiven) {
  TempDir dir;
  auto memo = new_memo(dir.file("t.dbf"), kVersionDBase4Memo);
  const int32_t blk = write(*memo, "abcdefgh");
  // The fourth byte is a sentinel: it must still be 'x' after a read with room for 3, so neither
  // text nor a closing zero goes past the room.
  char buf[4] = {'x', 'x', 'x', 'x'};
  int32_t cb = 3;
  memo->moMemoRead(buf, blk, cb);
  EXPECT_EQ(cb, 3);
  EXPECT_EQ(std::string(buf, 4), "abcx");
  // cb carries the room in and the delivered count out, so it has to be set again before each
  // read.
  cb = 0;
  memo->moMemoRead(buf, blk, cb);
  EXPECT_EQ(cb, 0);
  cb = 4;
  // Block 0 has no text to deliver, but with room given the buffer still becomes an empty C
  // string.
  memo->moMemoRead(buf, 0, cb);
  EXPECT_EQ(cb, 0);
  EXPECT_EQ(buf[0], '\0');
}

TEST(Memo, DBase3BlocksAreReusedOnlyWhenTheNewTextFits) {
  TempDir dir;
  auto memo = new_memo(dir.file("t.dbf"), kVersionDBase3Memo);
  const int32_t a = write(*memo, text_of(510));  // 510 + 2 end marks: one block
  // 511 + 2 = 513 bytes, one too many for a block, so this memo covers blocks 2 and 3 and the next
  // one starts at 4.
  const int32_t b = write(*memo, text_of(511));  // two blocks
  const int32_t c = write(*memo, text_of(300));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 4);
  // 400 + 2 bytes stay within the one block c already has.
  EXPECT_EQ(write(*memo, text_of(400, 3), c), c);  // fits in place
  // 600 + 2 bytes need two blocks and c has one, so the text goes to blocks 5 and 6.
  EXPECT_EQ(write(*memo, text_of(600, 4), c), 5);  // moves to the end
  EXPECT_EQ(memo->moReadText(a), text_of(510));
  EXPECT_EQ(memo->moReadText(b), text_of(511));
  EXPECT_EQ(memo->moReadText(5), text_of(600, 4));
  const std::string file = read_file(memo_path(dir.file("t.dbf"), kVersionDBase3Memo));
  // The first four bytes of the file hold the next free block: 7, after the memo in 5 and 6. The
  // memo is still open here, so the count must already have reached the file.
  EXPECT_EQ(coding::get_u32(reinterpret_cast<const unsigned char*>(file.data())), 7u);
  // Block 1 starts at byte 512; its 510 bytes of text leave just the last two bytes of the block
  // for the marks.
  EXPECT_EQ(file.substr(512 + 510, 2), "\x1A\x1A");
}

TEST(Memo, EncipheredDBase3MemoCountsItsLengthPrefix) {
  TempDir dir;
  auto memo = new_memo(dir.file("t.dbf"), kVersionDBase3Memo, "pw");
  // Plain, 509 + 2 = 511 bytes would fit one block. The distance of 2 to the next memo shows that
  // the prefix is part of the size.
  const int32_t a = write(*memo, text_of(509));
  const int32_t b = write(*memo, text_of(510, 2));
  const int32_t c = write(*memo, "after");
  EXPECT_EQ(b - a, 2);
  EXPECT_EQ(c - b, 2);
  EXPECT_EQ(memo->moReadText(a), text_of(509));
  // Read after c was written: had b's size been counted too small, c would have overwritten its
  // tail.
  EXPECT_EQ(memo->moReadText(b), text_of(510, 2));
  EXPECT_EQ(memo->moReadText(c), "after");
}

TEST(Memo, LongDBase3MemoReadsWholeToItsEndMark) {
  // Longer than 65,519 bytes: read to the first end mark, so that nothing
  // is cut off and then lost when the record is saved again.
  TempDir dir;
  auto memo = new_memo(dir.file("t.dbf"), kVersionDBase3Memo);
  const int32_t blk = write(*memo, text_of(70000));
  // A neighbour right behind the long memo, so that reading past the end mark would bring in
  // foreign bytes.
  write(*memo, "next");
  EXPECT_EQ(memo->moMemoSize(blk), 70000);
  EXPECT_EQ(memo->moReadText(blk), text_of(70000));
  // Without any end mark the memo ends with the file.
  const std::string path = memo_path(dir.file("t.dbf"), kVersionDBase3Memo);
  std::string bytes = read_file(path);
  memo.reset();
  // Keeps the 512-byte header and the first 1000 bytes of the memo in block 1, which cuts off its
  // end marks and the memo after it.
  bytes.resize(512 + 1000);
  write_file(path, bytes);
  memo = open_memo(dir.file("t.dbf"), kVersionDBase3Memo);
  EXPECT_EQ(memo->moReadText(blk), text_of(1000));
}

TEST(Memo, DBase4FreedBlocksAreReusedFirstFit) {
  TempDir dir;
  auto memo = new_memo(dir.file("t.dbf"), kVersionDBase4Memo);
  const int32_t first = write(*memo, text_of(100));
  const int32_t keep = write(*memo, "keep");
  // 2000 bytes cannot grow in place, because "keep" lies right behind the first block. The old
  // block is only set down as pending here; it becomes free for others with moReleasePending.
  const int32_t moved = write(*memo, text_of(2000, 5), first);
  EXPECT_NE(moved, first);
  memo->moReleasePending();  // the record now points at `moved`
  const int32_t reused = write(*memo, text_of(100, 9));
  EXPECT_EQ(reused, first);
  EXPECT_EQ(memo->moReadText(keep), "keep");
  EXPECT_EQ(memo->moReadText(moved), text_of(2000, 5));
  EXPECT_EQ(memo->moReadText(reused), text_of(100, 9));

  // A larger run is split: the rest stays free for the next memo.
  const int32_t big = write(*memo, text_of(3000));  // 6 blocks
  const int32_t tail = write(*memo, "tail");
  // One byte would fit the old run, yet the new memo goes elsewhere and the whole run is given up:
  // "small" can land on its first block below.
  write(*memo, "x", big);  // frees 6 blocks
  memo->moReleasePending();
  const int32_t small = write(*memo, "small");  // first of them
  const int32_t next = write(*memo, "next");    // the rest of the run
  EXPECT_EQ(small, big);
  EXPECT_EQ(next, big + 1);
  EXPECT_EQ(memo->moReadText(tail), "tail");
}

// Makes the first, second, third and fourth write of a rewrite fail in turn, each on a fresh file.
TEST(Memo, DBase4RewriteWritesTheNewMemoBeforeFreeingTheOld) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    TempDir dir;
    auto memo = new_memo(dir.file("t.dbf"), kVersionDBase4Memo);
    // Without retries the injected failure surfaces at once as an exception.
    memo->dfDiskRetries = 0;
    const int32_t old = write(*memo, text_of(100));
    int32_t blk = old;
    bool failed = false;
    {
      // The guard's scope covers the rewrite alone; the checks after it need writes that work.
      platform::fault_seam::Guard guard;
      platform::fault_seam::fail_nth(platform::fault_seam::Op::Write, n, true);
      try {
        write(*memo, text_of(2000, 3), blk);
      } catch (const ECorvaneError&) {
        failed = true;
      }
    }
    // Whatever failed, the memo the record points to reads whole.
    if (failed) {
      // Checked only after a failure. When n is beyond the last write of the rewrite, it succeeds
      // and the record would move on to the new block.
      EXPECT_EQ(memo->moReadText(old), text_of(100));
    }
    // A failed rewrite must leave the object and the file fit for the next memo.
    const int32_t again = write(*memo, "later");
    EXPECT_GT(again, 0);
    EXPECT_EQ(memo->moReadText(again), "later");
  }
}

TEST(Memo, FoxProAlwaysAppendsWithABigEndianBlockHeader) {
  TempDir dir;
  auto memo = new_memo(dir.file("t.dbf"), kVersionFox2Memo);
  const int32_t a = write(*memo, "hello");
  // The header takes 512 bytes and a block 64, so the first memo block is 512 / 64 = 8.
  EXPECT_EQ(a, 8);
  const int32_t b = write(*memo, "hi", a);
  // "hi" would fit in block 8, but replacing a FoxPro memo still takes a new block.
  EXPECT_EQ(b, 9);
  const std::string file = read_file(memo_path(dir.file("t.dbf"), kVersionFox2Memo));
  // Type 1, then length 5, then the text. The length leaves out the 8 header bytes. The explicit
  // 13 is needed because the literal holds zeros.
  EXPECT_EQ(file.substr(8 * 64, 13), std::string("\0\0\0\1\0\0\0\5hello", 13));
  // The next free block is 10, after memos in 8 and 9; the last two bytes give the block size, 64.
  EXPECT_EQ(file.substr(0, 8), std::string("\0\0\0\x0A\0\0\0\x40", 8));
}

TEST(Memo, DamagedFilesRaiseTheMemoMessage) {
  struct Case {
    const char* name;
    uint8_t version;
    // Changes the file after one memo of 100 bytes was written at block `blk`.
    std::function<void(std::string& file, int32_t blk, int32_t block_size)> damage;
    bool on_open;       // raised by opening rather than by reading
    int32_t block = 0;  // the block read instead of the memo's, when not 0
  };
  auto set_u32 = [](std::string& f, size_t at, uint32_t v) {
    coding::put_u32(reinterpret_cast<unsigned char*>(f.data()) + at, v);
  };
  auto set_u32_be = [](std::string& f, size_t at, uint32_t v) {
    coding::put_u32_be(reinterpret_cast<unsigned char*>(f.data()) + at, v);
  };
  // The offsets follow the formats: the block size is at byte 20 in dBASE IV and at bytes 6 and 7
  // in FoxPro, and a memo's length is 4 bytes into its block. The lying lengths sit at the edges
  // of 32 bits: 0x7FFFFFF0 overflows a signed sum once an offset is added, and 0xFFFFFFF0 is -16
  // when taken as signed. A dBASE IV length counts its own 8-byte header, so 3 is impossible.
  const Case cases[] = {
      {"dBASE IV block size 0", kVersionDBase4Memo,
       [&](std::string& f, int32_t, int32_t) { set_u32(f, 20, 0); }, true},
      // Found by fuzzing: the header work copy is larger than such a block.
      {"dBASE IV block size 16", kVersionDBase4Memo,
       [&](std::string& f, int32_t, int32_t) { set_u32(f, 20, 16); }, true},
      {"FoxPro block size 0", kVersionFox2Memo,
       [](std::string& f, int32_t, int32_t) { f[6] = f[7] = 0; }, true},
      {"dBASE IV memo truncated", kVersionDBase4Memo,
       [](std::string& f, int32_t blk, int32_t bs) {
         // Leaves the 8-byte header and 42 of the 100 text bytes, so the stored length asks for
         // more than the file has.
         f.resize(static_cast<size_t>(blk * bs + 50));
       },
       false},
      {"FoxPro memo truncated", kVersionFox2Memo,
       [](std::string& f, int32_t blk, int32_t bs) {
         f.resize(static_cast<size_t>(blk * bs + 50));
       },
       false},
      {"dBASE IV length lies", kVersionDBase4Memo,
       [&](std::string& f, int32_t blk, int32_t bs) { set_u32(f, blk * bs + 4, 0x7FFFFFF0); },
       false},
      {"dBASE IV length below its header", kVersionDBase4Memo,
       [&](std::string& f, int32_t blk, int32_t bs) { set_u32(f, blk * bs + 4, 3); }, false},
      {"dBASE IV not a memo block", kVersionDBase4Memo,
       [](std::string& f, int32_t blk, int32_t bs) { f[blk * bs] = 'x'; }, false},
      {"FoxPro length lies", kVersionFox2Memo,
       [&](std::string& f, int32_t blk, int32_t bs) { set_u32_be(f, blk * bs + 4, 0xFFFFFFF0); },
       false},
      {"FoxPro type 2", kVersionFox2Memo,
       [&](std::string& f, int32_t blk, int32_t bs) { set_u32_be(f, blk * bs, 2); }, false},
      {"dBASE III block past the end", kVersionDBase3Memo,
       [](std::string& f, int32_t, int32_t) { f.resize(512); }, false},
      // Blocks 1 to 7 of a FoxPro file lie inside its 512-byte header,
      // whose zeros would read as an empty memo.
      {"FoxPro block inside the header", kVersionFox2Memo, [](std::string&, int32_t, int32_t) {},
       false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string table = dir.file("t.dbf");
    int32_t blk = 0, block_size = 0;
    {
      // The inner scope closes the memo before its file is read, damaged and written back.
      auto memo = new_memo(table, c.version);
      blk = write(*memo, text_of(100));
      block_size = memo->BytesPerBlok;
    }
    const std::string path = memo_path(table, c.version);
    std::string bytes = read_file(path);
    c.damage(bytes, blk, block_size);
    write_file(path, bytes);
    const std::string want = "Memo record is bad in " + path;
    // With a bad file header the constructor itself raises, so there is no object left to read or
    // write with.
    if (c.on_open) {
      EXPECT_EQ(expect_bad_memo([&] { open_memo(table, c.version); }), want);
      continue;
    }
    auto memo = open_memo(table, c.version);
    if (c.block != 0) blk = c.block;
    EXPECT_EQ(expect_bad_memo([&] { memo->moReadText(blk); }), want);
    // Replacing the damaged memo writes nothing.
    const std::string before = read_file(path);
    // The old block is checked before anything is stored, in FoxPro too, where the new text would
    // go to a different block.
    EXPECT_EQ(expect_bad_memo([&] { write(*memo, "new", blk); }), want);
    // Comparing the whole file also catches a next-free count moved forward or a block appended
    // before the error was raised.
    EXPECT_EQ(read_file(path), before);
  }
}

TEST(Memo, DBase4FreeChainCyclesAndLiesAreRefused) {
  struct Case {
    const char* name;
    // The chain after two 100-byte memos at blocks 1 and 2 and a free run
    // of one block at 3 (file of 4 blocks).
    uint32_t head, node_next, node_blocks;
  };
  // A next of 4, the block count of the file, ends the chain. The node at 3 names itself in the
  // cycle; a run of 7 from block 3 would reach block 10; a run of 0 gives nothing. A head of 1
  // would take a live memo's header for a node, its length read as a count of blocks.
  const Case cases[] = {
      {"cycle", 3, 3, 1},
      {"run past the end", 3, 4, 7},
      {"empty run", 3, 4, 0},
      {"head into a live memo", 1, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string table = dir.file("t.dbf");
    {
      auto memo = new_memo(table, kVersionDBase4Memo);
      write(*memo, text_of(100));
      write(*memo, text_of(100, 2));
      // Gives block 3 real bytes, 8 of header and 7 of text, so the node written over it below
      // stays inside the string.
      write(*memo, "free me");
    }
    const std::string path = memo_path(table, kVersionDBase4Memo);
    std::string f = read_file(path);
    auto* b = reinterpret_cast<unsigned char*>(f.data());
    coding::put_u32(b, c.head);
    coding::put_u32(b + 3 * 512, c.node_next);
    coding::put_u32(b + 3 * 512 + 4, c.node_blocks);
    write_file(path, f);
    auto memo = open_memo(table, kVersionDBase4Memo);
    // 1000 bytes and the header need two blocks, so a run of one cannot serve and the search has
    // to follow the chain. No old block is passed, so the error can come only from the chain.
    EXPECT_EQ(expect_bad_memo([&] { write(*memo, text_of(1000)); }),
              "Memo record is bad in " + path);
    // Reading a memo does not go through the free chain, so the live memos stay readable after the
    // refusal.
    EXPECT_EQ(memo->moReadText(1), text_of(100));
    EXPECT_EQ(memo->moReadText(2), text_of(100, 2));
  }
}

TEST(Memo, OpeningFindsTheFileWithoutRegardToCaseAndRenames) {
  TempDir dir;
  write_file(dir.file("T.DBT"), gs_new_memo_file(kVersionDBase4Memo, "T"));
  auto memo = open_memo(dir.file("t.dbf"), kVersionDBase4Memo);
  // The name kept is the one found on disk, not the one built from the table name.
  EXPECT_EQ(memo->dfFileName, dir.file("T.DBT"));
  EXPECT_EQ(memo->BytesPerBlok, 512);
  EXPECT_EQ(read_file(dir.file("T.DBT")).size(), 24u);  // opening writes nothing
  const int32_t blk = write(*memo, "text");
  // The file is only 24 bytes long, yet the first memo goes to block 1, as block 0 belongs to the
  // header.
  EXPECT_EQ(blk, 1);
  EXPECT_TRUE(memo->moRename(dir.file("renamed_table.dbf")));
  // Takes the table's new name but keeps the memo file's own extension, capitals included.
  EXPECT_EQ(memo->dfFileName, dir.file("renamed_table.DBT"));
  // The header stores the name from byte 8 on, cut to 8 characters and closed by a zero:
  // "renamed_table" becomes "renamed_".
  EXPECT_EQ(read_file(dir.file("renamed_table.DBT")).substr(8, 9), std::string("renamed_\0", 9));
  // The object goes on with the renamed file, with no need to open it again.
  EXPECT_EQ(memo->moReadText(blk), "text");

  try {
    open_memo(dir.file("missing.dbf"), kVersionFox2Memo);
    FAIL();
  } catch (const ECorvaneError& e) {
    // A missing file has its own message, apart from the one for a damaged memo, and names the
    // path as built from the table.
    EXPECT_EQ(std::string(e.what()), "File " + dir.file("missing.fpt") + " could not be found");
  }
}
