#include "platform/file_head_view.h"

#include <linux/magic.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// The copy under way on this thread, for the SIGBUS handler to return to.
thread_local sigjmp_buf* copy_under_way = nullptr;
struct sigaction handler_before;

void on_bus_error(int, siginfo_t*, void*) {
  if (sigjmp_buf* copy = copy_under_way) {
    copy_under_way = nullptr;
    siglongjmp(*copy, 1);
  }
  // Not a view's page: the fault repeats as the program handled it before.
  sigaction(SIGBUS, &handler_before, nullptr);
}

void catch_bus_errors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    // Not blocked while handled: the jump back leaves the mask as it was.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &handler_before);
  });
}

bool on_local_disk(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:  // maps and reads the same file beneath
      return true;
    default:
      return false;
  }
}

}  // namespace

FileHeadView::FileHeadView(FileHeadView&& other) noexcept : base_(std::exchange(other.base_, nullptr)) {}

FileHeadView& FileHeadView::operator=(FileHeadView&& other) noexcept {
  if (this != &other) {
    unmap();
    base_ = std::exchange(other.base_, nullptr);
  }
  return *this;
}

bool FileHeadView::map(int fd) {
  unmap();
  if (!on_local_disk(fd)) return false;
  catch_bus_errors();
  void* at = mmap(nullptr, kLength, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return false;
  base_ = static_cast<const char*>(at);
  return true;
}

void FileHeadView::unmap() noexcept {
  if (base_ == nullptr) return;
  munmap(const_cast<char*>(base_), kLength);
  base_ = nullptr;
}

bool FileHeadView::copy(void* to, uint64_t position, size_t count) const {
  sigjmp_buf jump;
  // The mask is not saved: saving it would cost the call the view avoids.
  if (sigsetjmp(jump, 0) != 0) return false;
  copy_under_way = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, base_ + position, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy_under_way = nullptr;
  return true;
}

}  // namespace platform
