/*
 * Wraps one POSIX descriptor with positioned I/O, share modes and byte-range locks. Opening and
 * creating take the share lock before the handle adopts the descriptor, so a refused call changes
 * only the stored error. Reads, writes and truncation keep present_ current, and that value
 * decides whether a read may be copied from the mapped head instead of calling pread. Granted
 * locks are recorded in held_, which later lock and unlock calls consult. Methods on a handle
 * report through fail(), while the static path functions have no handle and return their result
 * directly.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/fault_seam.h"

namespace platform {
namespace {

// off_t is signed, so a larger position would turn negative in the cast. Callers compare the count
// with kMaxOffset - position because position + count could wrap around.
constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

bool share(int fd, FileShare mode) {
  const int op = (mode == FileShare::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    // A share conflict gets the same error as a refused byte-range lock.
    if (errno == EWOULDBLOCK) errno = EACCES;
    return false;
  }
  return true;
}

}  // namespace

File::~File() { close(); }

// Both kinds of lock belong to the open file description, so they travel with the descriptor and
// held_ must move along. Leaving -1 behind keeps the source's destructor from closing what this
// handle now owns.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      writable_(other.writable_),
      exclusive_locks_(other.exclusive_locks_),
      last_error_(other.last_error_),
      held_(std::move(other.held_)),
      shared_(other.shared_),
      present_(other.present_),
      head_view_state_(std::exchange(other.head_view_state_, HeadView::Untried)),
      head_reads_(std::exchange(other.head_reads_, 0u)),
      head_view_(std::move(other.head_view_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Without this the old descriptor would leak and keep its locks. The self-assignment test
    // above stops the handle from closing the descriptor it is about to keep.
    close();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = other.writable_;
    exclusive_locks_ = other.exclusive_locks_;
    last_error_ = other.last_error_;
    held_ = std::move(other.held_);
    shared_ = other.shared_;
    present_ = other.present_;
    head_view_state_ = std::exchange(other.head_view_state_, HeadView::Untried);
    head_reads_ = std::exchange(other.head_reads_, 0u);
    head_view_ = std::move(other.head_view_);
  }
  return *this;
}

// Sets errno again because cleanup such as ::close may have changed it. The int64_t methods use
// the comma operator to return -1 after it.
bool File::fail(int error) {
  last_error_ = error;
  errno = error;
  return false;
}

bool File::open(const std::string& path, FileAccess access, FileShare mode) {
  int fd;
  // Read-write is tried even for ReadOnly, since the kernel grants a write lock only on a
  // descriptor open for writing.
  do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  bool descriptor_writable = fd >= 0;
  // Only a refusal of write access leads to the second try; a missing file, for example, fails at
  // once.
  if (fd < 0 && access == FileAccess::ReadOnly &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return fail(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(error);
  }
  if (!share(fd, mode)) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  fd_ = fd;
  // Follows the access asked for, not the descriptor, so a ReadOnly handle refuses writes even
  // when its descriptor could make them.
  writable_ = access == FileAccess::ReadWrite;
  exclusive_locks_ = descriptor_writable;
  held_.clear();
  shared_ = mode == FileShare::DenyNone;
  present_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::create(const std::string& path, FileShare mode) {
  int fd;
  // No O_TRUNC here: it would empty the file before the share lock is tested.
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(errno);
  // Emptying only after the share check keeps a file that someone else holds
  // open intact.
  if (!share(fd, mode) || ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  fd_ = fd;
  writable_ = exclusive_locks_ = true;
  held_.clear();
  shared_ = mode == FileShare::DenyNone;
  present_ = 0;
  return true;
}

void File::close() noexcept {
  if (fd_ < 0) return;
  // The view and its state are reset with the descriptor; otherwise a file opened later on this
  // handle would be served from the old file's pages.
  head_view_.unmap();
  head_view_state_ = HeadView::Untried;
  head_reads_ = 0;
  ::close(fd_);  // releases the description's record locks and flock
  fd_ = -1;
  held_.clear();
}

int64_t File::read_at(void* buffer, size_t count, uint64_t position) {
  if (fd_ < 0) return fail(EBADF), -1;
  if (fault_seam::should_fail(fault_seam::Op::Read)) return fail(EIO), -1;
  if (position > kMaxOffset || count > kMaxOffset - position) return fail(EINVAL), -1;
  // The range check above keeps position + count from wrapping. When the view declines or its copy
  // fails, the pread loop below fetches the whole range afresh.
  if (count > 0 && head_viewable(position + count) && head_view_.copy(buffer, position, count))
    return static_cast<int64_t>(count);
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // pread may deliver less than asked before the end of the file, so only a result of 0 counts
    // as the end.
    const ssize_t n = pread(fd_, bytes + done, count - done, static_cast<off_t>(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno), -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  seen_read(position, count, done);
  return static_cast<int64_t>(done);
}

// The first eligible read only raises head_reads_ to 1; the second tries the mapping. A refusal is
// remembered until close, so map is not tried again at each read.
bool File::head_viewable(uint64_t end) {
  if (!shared_ || end > present_ || end > FileHeadView::kLength) return false;
  // A file read once at its head (a look at a list, a header read on
  // opening) does not pay for the mapping's calls.
  if (head_view_state_ == HeadView::Untried && ++head_reads_ > 1)
    head_view_state_ = head_view_.map(fd_) ? HeadView::Mapped : HeadView::Refused;
  return head_view_state_ == HeadView::Mapped;
}

// With present_ at 100, a read of 50 bytes at 80 sets it to 130 when all arrive, to 90 when 10
// arrive and to 80 when none do. An empty read shows only that the file ends at or before the
// position, hence the minimum.
void File::seen_read(uint64_t position, size_t count, size_t done) {
  if (done == count)
    present_ = std::max(present_, position + done);
  else if (done > 0)
    present_ = position + done;  // the file ends there now
  else
    present_ = std::min(present_, position);
}

int64_t File::write_at(const void* buffer, size_t count, uint64_t position) {
  if (fd_ < 0) return fail(EBADF), -1;
  if (!writable_) return fail(EBADF), -1;
  if (fault_seam::should_fail(fault_seam::Op::Write)) return fail(EIO), -1;
  if (position > kMaxOffset || count > kMaxOffset - position) return fail(EINVAL), -1;
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fd_, bytes + done, count - done, static_cast<off_t>(position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes stored by earlier rounds stay in the file, so -1 does not mean that nothing was
      // written.
      return fail(errno), -1;
    }
    if (n == 0) return fail(ENOSPC), -1;  // nothing stored: the disk is full
    done += static_cast<size_t>(n);
  }
  present_ = std::max(present_, position + done);
  return static_cast<int64_t>(done);
}

int64_t File::size() {
  if (fd_ < 0) return fail(EBADF), -1;
  struct stat st;
  if (fstat(fd_, &st) != 0) return fail(errno), -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::truncate(uint64_t length) {
  if (fd_ < 0) return fail(EBADF);
  if (!writable_) return fail(EBADF);
  if (length > kMaxOffset) return fail(EINVAL);
  while (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  // Truncation can also lengthen the file. With present_ at 100, a length of 40 lowers it to 40,
  // while 500 leaves it at 100 until reads or writes reach further.
  present_ = std::min(present_, length);
  return true;
}

bool File::flush() {
  if (fd_ < 0) return fail(EBADF);
  if (fault_seam::should_fail(fault_seam::Op::Flush)) return fail(EIO);
  while (fsync(fd_) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  return true;
}

bool File::set_permissions(unsigned mode) {
  if (fd_ < 0) return fail(EBADF);
  while (fchmod(fd_, static_cast<mode_t>(mode & 07777)) != 0) {
    if (errno != EINTR) return fail(errno);
  }
  return true;
}

bool File::reserve(uint64_t size) {
  if (fd_ < 0) return fail(EBADF);
  if (!writable_) return fail(EBADF);
  if (fault_seam::should_fail(fault_seam::Op::Write)) return fail(EIO);
  if (size > kMaxOffset) return fail(EINVAL);
  // posix_fallocate returns the error number instead of setting errno, and it never shortens the
  // file.
  const int result = posix_fallocate(fd_, 0, static_cast<off_t>(size));
  if (result == 0) return true;
  // File systems that cannot reserve blocks: the size at least.
  if (result == EOPNOTSUPP || result == ENOSYS || result == EINVAL) {
    const int64_t now = this->size();
    // Truncates only when the file is shorter than asked, since otherwise this would cut off data.
    // A size of 0 gives EINVAL above and succeeds here.
    return now >= 0 && (static_cast<uint64_t>(now) >= size || truncate(size));
  }
  return fail(result);
}

bool File::set_lock(short type, uint64_t position, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(position);
  fl.l_len = static_cast<off_t>(length);
  // Open-file-description locks require l_pid to be 0; the kernel rejects other values with
  // EINVAL.
  fl.l_pid = 0;
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN) errno = EACCES;
    return fail(errno);
  }
  return true;
}

bool File::lock(uint64_t position, uint64_t length) {
  if (fd_ < 0) return fail(EBADF);
  if (fault_seam::should_fail(fault_seam::Op::Lock)) return fail(EIO);
  // A length of 0 would mean "to the end of the file and beyond" to fcntl.
  if (length == 0 || position > kMaxOffset || length > kMaxOffset - position) return fail(EINVAL);
  // The kernel lets one description relock its own bytes, so overlaps must be caught here. Ranges
  // are half-open: with 10 to 14 held (position 10, length 5), a lock at 14 is refused and one at
  // 15 goes on to the kernel.
  for (const Region& r : held_) {
    if (position < r.position + r.length && r.position < position + length) return fail(EACCES);
  }
  if (!set_lock(exclusive_locks_ ? F_WRLCK : F_RDLCK, position, length)) return false;
  held_.push_back({position, length});
  return true;
}

bool File::unlock(uint64_t position, uint64_t length) {
  if (fd_ < 0) return fail(EBADF);
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i].position == position && held_[i].length == length) {
      // The entry is erased only after the kernel has let go, so held_ still lists the region if
      // unlocking fails.
      if (!set_lock(F_UNLCK, position, length)) return false;
      held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return fail(ENOLCK);
}

bool File::sync_folder(const std::string& folder) {
  if (fault_seam::should_fail(fault_seam::Op::Flush)) return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool File::rename_no_replace(const std::string& from, const std::string& to, int* error) {
  if (fault_seam::should_fail(fault_seam::Op::Rename)) {
    if (error) *error = EIO;
    return false;
  }
  int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without the flag: a hard link is just as exclusive.
    rc = link(from.c_str(), to.c_str());
    // link fails with EEXIST when the target exists, as the flag would. If the old name cannot be
    // removed, the new one is taken back, and errno is saved so that this second unlink does not
    // hide the cause.
    if (rc == 0 && unlink(from.c_str()) != 0) {
      const int e = errno;
      unlink(to.c_str());
      errno = e;
      rc = -1;
    }
  }
  if (rc != 0 && error) *error = errno;
  return rc == 0;
}

bool File::rename_replace(const std::string& from, const std::string& to, int* error) {
  if (fault_seam::should_fail(fault_seam::Op::Rename)) {
    if (error) *error = EIO;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
}

bool File::remove(const std::string& path, int* error) {
  if (::unlink(path.c_str()) == 0) return true;
  if (error) *error = errno;
  return false;
}

bool File::create_folders(const std::string& path, int* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories returns false for a folder that already existed, so its result is ignored
  // and is_directory decides.
  if (!ec && std::filesystem::is_directory(path, ec)) return true;
  if (error) *error = ec ? ec.value() : ENOTDIR;
  return false;
}

FileStatus File::status(const std::string& path, bool follow_links) {
  struct stat st;
  const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  FileStatus out;
  // Every failure reads as "does not exist", including a path that may not be searched.
  if (rc != 0) return out;
  out.exists = true;
  out.regular = S_ISREG(st.st_mode);
  out.directory = S_ISDIR(st.st_mode);
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.permissions = static_cast<unsigned>(st.st_mode & 07777);
  return out;
}

bool File::writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace platform
