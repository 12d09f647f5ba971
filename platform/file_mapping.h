// A shared memory mapping of the first bytes of an open file, read-only or
// writable; what is written through a writable mapping goes to the file.
//
// data() stays valid until grow() moves the mapping, unmap() or
// destruction. The File must stay open while the mapping lives. Failures
// return false and keep errno; nothing here throws. Main thread only.
#pragma once

#include <cstdint>

#include "platform/file.h"

namespace platform {

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { unmap(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps `size` (> 0) bytes of `file`. REQUIRES: nothing mapped.
  bool map(File& file, uint64_t size, bool writable);
  // Reserves `size` bytes in the file (File::reserve, a write for the fault
  // seam) and widens the mapping to them, moving it when it must. On
  // failure the old mapping stays. REQUIRES: a writable mapping.
  bool grow(File& file, uint64_t size);
  void unmap() noexcept;

  char* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace platform
