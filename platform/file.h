// An open file: whole-buffer reads and writes at absolute 64-bit positions,
// size, truncation, flush, byte-range locks and share modes, with the rules
// the table engine was written against:
//
//  1. Share modes: a file opened `Exclusive` admits no other open of it, by
//     this or another process; `DenyNone` opens admit each other. Emulated
//     with flock() on the descriptor, so it holds between handles of one
//     process as well as between processes.
//  2. Byte-range locks are open-file-description locks: they belong to this
//     handle, conflict with every other handle (in this process too) and are
//     never dropped by closing some other descriptor of the same file.
//  3. A handle may not lock a region overlapping one it already holds, and
//     unlocking must name exactly a region it holds; anything else fails.
//  4. Positions and lengths are unsigned 64-bit and may lie far beyond the end
//     of the file; a lock length of 0 or a region reaching past 2^63 fails.
//  5. A write that cannot store every byte (disk full) is an error.
//  6. Locks are exclusive whatever the access: a read-only open still uses a
//     read-write descriptor when the file's permissions allow it (writes stay
//     refused); only a file we may not write gets shared read locks.
//
// Failures return false / -1 and keep errno in last_error(); nothing here
// throws. Every read, write, flush and lock passes the fault seam.
// Main thread only. The handle closes (releasing its locks) when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_head_view.h"

namespace platform {

enum class FileAccess { ReadOnly, ReadWrite };
enum class FileShare { DenyNone, Exclusive };

// What the file system says of a path.
struct FileStatus {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  unsigned permissions = 0;  // the mode's permission bits (07777)
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file. Fails (EACCES) when the share modes conflict
  // with another open of the file. REQUIRES: !is_open().
  bool open(const std::string& path, FileAccess access, FileShare share);

  // Creates the file or empties an existing one, opened read-write. An
  // existing file held open by anyone is left untouched and the call fails.
  bool create(const std::string& path, FileShare share);

  // Closes the handle and releases its locks and share mode. Harmless when
  // closed.
  void close() noexcept;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int last_error() const { return last_error_; }

  // Reads up to `count` bytes at `position`; returns the count read (short
  // only at the end of the file, 0 beyond it) or -1. A shared file read at
  // its head more than once is read there through a FileHeadView, for the
  // bytes the file was last seen to hold.
  int64_t read_at(void* buffer, size_t count, uint64_t position);
  // Whether reads at the head come from a FileHeadView.
  bool reads_head_through_view() const { return head_view_.mapped(); }
  // Writes all `count` bytes at `position`; returns count or -1.
  int64_t write_at(const void* buffer, size_t count, uint64_t position);

  int64_t size();  // -1 on failure
  bool truncate(uint64_t length);
  bool flush();  // fsync
  // Sets the file's permission bits (mode & 07777).
  bool set_permissions(unsigned mode);
  // Makes the file hold at least `size` bytes backed by disk blocks, so that
  // a mapping of them never meets a full disk on access. A write for the
  // fault seam.
  bool reserve(uint64_t size);

  // Byte-range lock without waiting; false when refused (see rules 3 and 4).
  bool lock(uint64_t position, uint64_t length);
  bool unlock(uint64_t position, uint64_t length);

  // Makes the creations, renames and removals of entries in `folder`
  // durable (fsync of the folder); false on failure (a flush for the seam).
  static bool sync_folder(const std::string& folder);

  // Moves `from` to `to`, refusing (EEXIST) when `to` exists.
  static bool rename_no_replace(const std::string& from, const std::string& to,
                                int* error = nullptr);
  // Moves `from` to `to`, replacing an existing `to` in one step: a reader
  // sees the old file or the new one. A rename for the fault seam.
  static bool rename_replace(const std::string& from, const std::string& to, int* error = nullptr);
  // Removes the entry `path` (not a folder).
  static bool remove(const std::string& path, int* error = nullptr);
  // Creates the folder `path` and any missing folders above it; true when
  // it exists as a folder afterwards.
  static bool create_folders(const std::string& path, int* error = nullptr);
  // The status of `path`, of the link itself when follow_links is false.
  static FileStatus status(const std::string& path, bool follow_links = true);
  // Whether this process may write `path` (a file, or the entries of a
  // folder).
  static bool writable(const std::string& path);

 private:
  struct Region {
    uint64_t position;
    uint64_t length;
  };
  bool fail(int error);
  bool set_lock(short type, uint64_t position, uint64_t length);
  bool head_viewable(uint64_t end);
  void seen_read(uint64_t position, size_t count, size_t done);

  int fd_ = -1;
  bool writable_ = false;         // opened for writing by the caller
  bool exclusive_locks_ = false;  // descriptor can take write locks
  int last_error_ = 0;
  std::vector<Region> held_;
  bool shared_ = false;  // opened DenyNone
  // The bytes the file was last seen to hold: its size at opening, the ends
  // of our reads and writes, our truncation. Should another process cut the
  // file shorter, a read through the view may give zeros for what the last
  // page lost where a read of the file would end short; the table and index
  // formats read only what their headers, read anew, still count.
  uint64_t present_ = 0;
  enum class HeadView : unsigned char { Untried, Refused, Mapped };
  HeadView head_view_state_ = HeadView::Untried;
  unsigned head_reads_ = 0;
  FileHeadView head_view_;
};

}  // namespace platform
