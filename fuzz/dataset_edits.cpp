// Fuzz entry over reading and editing damaged tables through the dataset.
// A table of each kind (FoxPro with .fpt and .cdx, dBASE IV with .dbt and
// .mdx, dBASE III with .ndx, Clipper with .ntx) is built once; the input
// damages its files and the damaged folder is read whole read-only, then
// read-write, then edited (an edit with a memo, an append, a delete), then
// read again.
// Reading must leave every byte as it was, an edit must not grow a file
// past what it needs, and every failure must be the engine's error: a
// crash, a sanitizer report, a foreign exception or a walk that does not
// end is a finding.
//
// Input: byte 0 picks the kind (bits 0-1) and, with bit 7, shared opens
// (exclusive ones skip the comparisons with the disk that watch for other
// users, and run several times faster); then 6-byte damages, at most 16: a
// byte whose bits 0-1 pick the file (table, memo, index) and bit 2 cuts the
// file short instead of flipping bits, a little-endian 32-bit offset (taken
// modulo the file's size), and the bits to flip.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/damaged_tables.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support::damaged_tables;

constexpr int kRecords = 60;
constexpr int kMaxSteps = 4 * kRecords;
constexpr int64_t kEditGrowth = 4 << 20;

const Files& good_files(size_t kind) {
  static std::vector<Files> built;
  if (built.empty())
    for (const TableKind& k : kinds()) built.push_back(build(k, kRecords));
  return built[kind];
}

std::string& pick(Files& files, const TableKind& kind, int which) {
  for (auto& [name, bytes] : files) {
    const bool is_table = name == "t.dbf";
    const bool is_index = name == kind.index;
    if ((which == 0 && is_table) || (which == 2 && is_index) ||
        (which == 1 && !is_table && !is_index))
      return bytes;
  }
  return files.begin()->second;
}

// Reading changed nothing but, where the table's production-index flag was
// clear and its own compound index is opened read-write, the table's 32
// header bytes (the flag is set again, as it must be).
bool unchanged(const Files& before, Files after, const TableKind& kind) {
  const std::string& table = before.at("t.dbf");
  if (kind.compound && table.size() > 32 && (table[28] & 1) == 0 && after.count("t.dbf") &&
      after["t.dbf"].size() == table.size())
    after["t.dbf"].replace(0, 32, table, 0, 32);
  return after == before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t which_kind = data[0] % kinds().size();
  const bool exclusive = (data[0] & 0x80) == 0;
  const TableKind& kind = kinds()[which_kind];
  Files damaged = good_files(which_kind);
  size_t damages = 0;
  for (size_t at = 1; at + 6 <= size && damages < 16; at += 6, ++damages) {
    std::string& file = pick(damaged, kind, data[at] & 3);
    const uint32_t offset = static_cast<uint32_t>(data[at + 1]) | data[at + 2] << 8 |
                            data[at + 3] << 16 | static_cast<uint32_t>(data[at + 4]) << 24;
    if (data[at] & 4)
      file.resize(offset % (file.size() + 1));
    else if (!file.empty())
      file[offset % file.size()] ^= static_cast<char>(data[at + 5]);
  }

  // One folder for the whole run, gone when the fuzzer exits.
  static const testing_support::TempDir dir;
  const std::string folder = dir.path().string();
  write_folder(folder, damaged);
  for (const bool read_only : {true, false}) {
    read_whole(folder, kind, read_only, kMaxSteps, exclusive);
    if (!unchanged(damaged, folder_files(folder), kind)) {
      std::fprintf(stderr, "reading %s changed a file\n", read_only ? "read-only" : "read-write");
      std::abort();
    }
  }
  damaged = folder_files(folder);
  edit(folder, kind, exclusive);
  for (const auto& [name, bytes] : folder_files(folder)) {
    const auto before = damaged.find(name);
    const int64_t was = before == damaged.end() ? 0 : static_cast<int64_t>(before->second.size());
    if (static_cast<int64_t>(bytes.size()) > was + kEditGrowth) {
      std::fprintf(stderr, "editing grew %s from %lld to %zu bytes\n", name.c_str(),
                   static_cast<long long>(was), bytes.size());
      std::abort();
    }
  }
  // What the edits left reads or is refused as cleanly.
  read_whole(folder, kind, false, kMaxSteps, exclusive);
  return 0;
}
