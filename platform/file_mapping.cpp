/*
 * Maps the start of an open File and widens that mapping on demand, with data_ being null exactly
 * while nothing is mapped.
 */
#include "platform/file_mapping.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstddef>

namespace platform {

bool FileMapping::map(File& file, uint64_t size, bool writable) {
  // A second map would overwrite data_ and leak the first mapping.
  if (data_ != nullptr || size == 0 || !file.is_open()) {
    errno = EINVAL;
    return false;
  }
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* view = mmap(nullptr, static_cast<size_t>(size), protection, MAP_SHARED, file.fd(), 0);
  if (view == MAP_FAILED) return false;
  data_ = static_cast<char*>(view);
  size_ = size;
  return true;
}

bool FileMapping::grow(File& file, uint64_t size) {
  if (data_ == nullptr || size < size_) {
    errno = EINVAL;
    return false;
  }
  // The file must grow before the mapping does: touching mapped pages past its end raises SIGBUS.
  // If mremap then fails, the file keeps its new size.
  if (!file.reserve(size)) return false;
  void* view = mremap(data_, static_cast<size_t>(size_), static_cast<size_t>(size), MREMAP_MAYMOVE);
  if (view == MAP_FAILED) return false;
  data_ = static_cast<char*>(view);
  size_ = size;
  return true;
}

void FileMapping::unmap() noexcept {
  if (data_ == nullptr) return;
  munmap(data_, static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
