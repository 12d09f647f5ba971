#include "foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fault_seam.h"

namespace foundation {
namespace {

[[noreturn]] void fail(const std::string& file_name, int code) {
  throw EFCreateError("Cannot create file \"" + file_name + "\". " + std::strerror(code));
}

using platform::fault_seam::Op;
using platform::fault_seam::should_fail;

// Every write and flush passes the file layer's fault seam, so tests can
// prove that a failed save loses nothing.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (should_fail(Op::Write)) {
      errno = EIO;
      return false;
    }
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

void write_file_atomically(const std::string& file_name, std::string_view bytes) {
  const size_t slash = file_name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : file_name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (base.empty()) fail(file_name, EISDIR);
  std::string temp = folder + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) fail(file_name, errno);
  struct stat existing;
  const mode_t mode = stat(file_name.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  const auto flush = [fd] {
    if (!should_fail(Op::Flush)) return fsync(fd) == 0;
    errno = EIO;
    return false;
  };
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes) && flush();
  int code = ok ? 0 : errno;
  if (close(fd) != 0 && ok) ok = false, code = errno;
  if (ok && rename(temp.c_str(), file_name.c_str()) != 0) ok = false, code = errno;
  if (!ok) {
    unlink(temp.c_str());
    fail(file_name, code);
  }
}

}  // namespace foundation
