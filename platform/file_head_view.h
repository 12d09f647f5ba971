// A read-only view of the first bytes of an open file, mapped shared, so
// that a shared table or index can be asked whether another user changed it
// without a system call: the page cache the view shows is the one every
// process's writes land in. Made only for regular files on local disks
// (a network file system keeps no such promise between machines).
//
// A view knows nothing of the file's size. Its owner serves from it only
// bytes it has seen present, and a copy meeting a page that no longer
// exists (the file was cut under it) fails instead of raising SIGBUS: the
// owner then reads the file as usual.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class FileHeadView {
 public:
  // How many of the file's first bytes a view shows.
  static constexpr uint64_t kLength = uint64_t{1} << 20;

  FileHeadView() = default;
  ~FileHeadView() { unmap(); }
  FileHeadView(FileHeadView&& other) noexcept;
  FileHeadView& operator=(FileHeadView&& other) noexcept;
  FileHeadView(const FileHeadView&) = delete;
  FileHeadView& operator=(const FileHeadView&) = delete;

  // Maps the file open on `fd` when it is a regular file on a local disk;
  // false (and nothing mapped) otherwise.
  bool map(int fd);
  void unmap() noexcept;
  bool mapped() const { return base_ != nullptr; }

  // Copies `count` bytes at `position` (within kLength); false when a page
  // they lie on is no longer part of the file. REQUIRES: mapped().
  bool copy(void* to, uint64_t position, size_t count) const;

 private:
  const char* base_ = nullptr;
};

}  // namespace platform
