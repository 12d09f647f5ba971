// Seeing another process's change in index files whose format keeps no
// change counter (MDX, NDX). What such a file offers is compared instead:
// its size, its header, each tag's header, and the pages a tag holds in
// memory, against what this process last read or wrote there. Inside a
// change (under the index lock) everything is compared, so no change is
// made on pages read before the lock was taken; between changes a reader
// compares the pages on its open paths and the headers.
//
// What is compared says nothing of pages this process holds no copy of:
// a cache of pages must keep none of such a file beyond the open paths
// (GSobjIndexFile::ChangesCounted is false for them when shared).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace engine {

class GSobjIndexFile;

class IndexChangeWatch {
 public:
  // Notes the bytes this process read or wrote at byte `offset`.
  void saw(int64_t offset, const void* bytes, size_t size);
  // Whether the file's `size` bytes at `offset` differ from those noted
  // there (unnoted regions differ). Reads through the file's PageRead.
  bool differs(GSobjIndexFile& file, int64_t offset, size_t size) const;
  // Reads `size` bytes at `offset` through the file and notes them.
  void note(GSobjIndexFile& file, int64_t offset, size_t size);
  void forget() {
    regions_.clear();
    file_size_ = -1;
  }

  // The file's size when last noted; -1 when unknown.
  int64_t file_size_ = -1;

 private:
  std::unordered_map<int64_t, uint64_t> regions_;  // offset -> hash of the bytes
};

}  // namespace engine
