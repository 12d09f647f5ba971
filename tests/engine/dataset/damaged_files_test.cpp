// Damaged tables, memo files and index files, as a disk error, a crash or a
// hostile sender leaves them: cut short, a bit flipped, a run of bytes
// overwritten, and the particular damages that once did harm (a memo block
// size larger than the memo file, a record count the table does not hold, a
// tag header announcing too few keys a page, an empty index, a memo pointer
// into the memo file's header, a field narrower than its type, a page that is
// its own child). Every case is opened through the dataset read-only, and
// read-write, and read whole: every record and field, every memo, every tag
// from both ends. No file in the folder may change, none may appear. Edited,
// a damaged table may refuse the edit, but no file grows past what the edit
// needs, and what the edits leave is read again. Any failure must be the engine's own error:
// anything else thrown, a crash, a sanitizer report or a walk that does not end fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/le_coding.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/support/damaged_tables.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;
using namespace testing_support::damaged_tables;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

constexpr int kRecords = 300;
// No walk over kRecords records takes more steps unless it loops.
constexpr int kMaxSteps = 4 * kRecords;
// What one edit, one append and one delete may add to a file at most: a few
// memo blocks of the largest size a memo header can declare (1 MiB), and
// index pages. A count or pointer taken on trust adds gigabytes.
constexpr int64_t kEditGrowth = 4 << 20;

// ---- damages -----------------------------------------------------------------

struct Case {
  std::string name;
  std::function<void(Files&)> damage;
};

std::string& file_with(Files& files, const std::string& extension) {
  for (auto& [name, bytes] : files)
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
      return bytes;
  throw std::runtime_error("no file " + extension);
}

void put_u32(std::string& bytes, size_t at, uint32_t value) {
  coding::put_u32(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

uint32_t get_u32(const std::string& bytes, size_t at) {
  return coding::get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// Makes the first child of tag NAME's root its root: a page that is its own
// child. The page is changed through the format's own page writer, on a copy
// of the index file outside the table's folder.
void root_is_its_own_child(Files& files, const std::string& index) {
  TempDir scratch;
  const std::string path = scratch.file(index);
  write_file(path, files[index]);
  index_test::RowTable table(scratch.file("t.dbf"));
  {
    std::unique_ptr<GSobjIndexFile> file;
    if (index.ends_with(".cdx"))
      file = std::make_unique<GSobjCDXFile>(&table, path, true, false, false, false);
    if (index.ends_with(".mdx"))
      file = std::make_unique<GSobjMDXFile>(&table, path, true, false, false, false);
    if (index.ends_with(".ndx"))
      file = std::make_unique<GSobjNDXFile>(&table, path, true, false, false, false);
    if (index.ends_with(".ntx"))
      file = std::make_unique<GSobjNTXFile>(&table, path, true, false, false, false);
    GSobjIndexTag& tag = *file->TagByName("NAME");
    auto root = tag.load_page(tag.RootBlock);
    ASSERT_FALSE(root->leaf()) << index << " has one level only";
    root->entries[0].Tag = root->Page;
    tag.PageStore(*root);
  }
  files[index] = read_file(path);
}

std::vector<Case> cases_for(const TableKind& kind, const Files& good) {
  std::vector<Case> cases;
  std::mt19937 random(20);  // the same damages on every run
  for (const auto& [file, bytes] : good) {
    const size_t size = bytes.size();
    for (size_t cut : {size_t{0}, size_t{1}, size_t{31}, size / 2, size - 1}) {
      cases.push_back({file + " cut to " + std::to_string(cut),
                       [file, cut](Files& f) { f[file].resize(cut); }});
    }
    // Flips fall in the first 1 KiB (headers, descriptors, tag headers, the
    // first pages) as often as anywhere else.
    for (int i = 0; i < 16; ++i) {
      const size_t span = i % 2 == 0 ? std::min<size_t>(size, 1024) : size;
      const size_t at = random() % span;
      const int bit = static_cast<int>(random() % 8);
      cases.push_back({file + " bit " + std::to_string(bit) + " of byte " + std::to_string(at),
                       [file, at, bit](Files& f) { f[file][at] ^= static_cast<char>(1 << bit); }});
    }
    cases.push_back({file + " header overwritten with 0xFF", [file](Files& f) {
                       std::string& b = f[file];
                       std::fill(b.begin(), b.begin() + std::min<size_t>(b.size(), 32), '\xFF');
                     }});
    cases.push_back({file + " middle zeroed", [file](Files& f) {
                       std::string& b = f[file];
                       const size_t at = b.size() / 2;
                       std::fill(b.begin() + at, b.begin() + std::min(b.size(), at + 512), '\0');
                     }});
  }

  // Record counts the file does not hold; an append must not write as far
  // out as they say.
  for (uint32_t count : {10'000'000u, 0x7FFFFFF0u}) {
    cases.push_back({"record count " + std::to_string(count),
                     [count](Files& f) { put_u32(f["t.dbf"], 4, count); }});
  }
  // BORN, the second field, one byte wide: every field after it would shift.
  cases.push_back({"date field one byte wide", [](Files& f) { f["t.dbf"][32 + 32 + 16] = 1; }});
  // Record 1's memo pointer: into the memo file's header, and far past its end.
  const std::string dbf = good.at("t.dbf");
  const size_t note =
      coding::get_u16(reinterpret_cast<const unsigned char*>(dbf.data()) + 8) + 1 + 24;
  for (const char* pointer : {"         3", "         0", "  99999999"}) {
    cases.push_back({std::string("record 1 memo pointer ") + pointer,
                     [note, pointer](Files& f) { f["t.dbf"].replace(note, 10, pointer); }});
  }
  if (kind.type == gsDBFTypes::DBaseIV) {
    // A block size larger than the whole memo file.
    cases.push_back({"memo block size past the file", [](Files& f) {
                       std::string& memo = file_with(f, ".dbt");
                       uint32_t block = 512;
                       while (block <= memo.size()) block *= 2;
                       put_u32(memo, 20, block);
                     }});
  }
  {
    const std::string& index = kind.index;
    cases.push_back({index + " empty", [index](Files& f) { f[index].clear(); }});
    cases.push_back(
        {index + " root is its own child", [index](Files& f) { root_is_its_own_child(f, index); }});
    if (index.ends_with(".mdx")) {
      // The first tag's header announces fewer keys a page than its pages
      // hold, or fewer than any tree can be built of.
      for (uint8_t keys : {2, 3}) {
        cases.push_back({index + " max keys " + std::to_string(keys), [index, keys](Files& f) {
                           std::string& b = f[index];
                           const size_t tag = size_t{get_u32(b, 544)} * 512;
                           b[tag + 14] = static_cast<char>(keys);
                           b[tag + 15] = 0;
                         }});
      }
    }
  }
  return cases;
}

// The files that differ, each with the first byte that does: empty when
// none does.
std::string changes(const Files& before, const Files& after) {
  std::string out;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end()) {
      out += name + " appeared; ";
    } else if (it->second != bytes) {
      const auto diff =
          std::mismatch(bytes.begin(), bytes.end(), it->second.begin(), it->second.end());
      out += name + " changed at byte " + std::to_string(diff.first - bytes.begin()) + "; ";
    }
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) out += name + " vanished; ";
  return out;
}

int64_t total(const Files& files, const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? 0 : static_cast<int64_t>(it->second.size());
}

}  // namespace

class DamagedFiles : public ::testing::TestWithParam<int> {
 protected:
  const TableKind& kind() const { return kinds()[static_cast<size_t>(GetParam())]; }
};

// The undamaged files read whole in every order: the harness reads what it
// claims to.
TEST_P(DamagedFiles, TheUndamagedTableReadsWhole) {
  TempDir dir;
  const std::string folder = dir.path().string();
  const Files good = build(kind(), kRecords);
  write_folder(folder, good);
  for (const bool read_only : {true, false}) {
    const Seen seen = read_whole(folder, kind(), read_only, kMaxSteps);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.refusals, 0);
    EXPECT_EQ(seen.walks, std::vector<int>(kind().compound ? 3 : 2, kRecords));
    EXPECT_EQ(changes(good, folder_files(folder)), "");
  }
}

TEST_P(DamagedFiles, ReadingNeverWritesAndEditsStayBounded) {
  const Files good = build(kind(), kRecords);
  for (const Case& c : cases_for(kind(), good)) {
    SCOPED_TRACE(c.name);
    Files damaged = good;
    c.damage(damaged);
    if (HasFatalFailure()) return;
    TempDir dir;
    const std::string folder = dir.path().string();
    write_folder(folder, damaged);
    for (const bool read_only : {true, false}) {
      SCOPED_TRACE(read_only ? "read-only" : "read-write");
      read_whole(folder, kind(), read_only, kMaxSteps);
      ASSERT_EQ(changes(damaged, folder_files(folder)), "") << "reading changed a file";
    }
    edit(folder, kind());
    for (const auto& [name, bytes] : folder_files(folder)) {
      EXPECT_LE(static_cast<int64_t>(bytes.size()), total(damaged, name) + kEditGrowth)
          << name << " grew past what one edit needs";
    }
    // What the edits left reads or is refused as cleanly.
    read_whole(folder, kind(), false, kMaxSteps);
  }
}

// The one write an open makes: a table whose production-index flag is clear
// gets it back when its own compound index is opened read-write (other
// programs open that index with the table only when the flag is set). Only
// the 32 header bytes change; opened read-only, nothing does.
TEST(ProductionIndexFlag, OpeningTheOwnCompoundIndexSetsOnlyTheFlag) {
  for (const TableKind& kind : kinds()) {
    if (!kind.compound) continue;  // single-index files are never production indexes
    SCOPED_TRACE(kind.name);
    Files damaged = build(kind, kRecords);
    damaged["t.dbf"][28] = 0;
    TempDir dir;
    const std::string folder = dir.path().string();
    write_folder(folder, damaged);
    EXPECT_EQ(read_whole(folder, kind, true, kMaxSteps).refusals, 0);
    EXPECT_EQ(changes(damaged, folder_files(folder)), "");
    EXPECT_EQ(read_whole(folder, kind, false, kMaxSteps).refusals, 0);
    Files opened = folder_files(folder);
    EXPECT_EQ(opened["t.dbf"][28], 1);
    EXPECT_EQ(opened["t.dbf"].substr(32), damaged["t.dbf"].substr(32));
    opened["t.dbf"] = damaged["t.dbf"];
    EXPECT_EQ(changes(damaged, opened), "");
  }
}

std::string kind_name(const ::testing::TestParamInfo<int>& info) {
  std::string name;
  for (const char c : std::string(kinds()[static_cast<size_t>(info.param)].name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFiles, ::testing::Range(0, 4), kind_name);
