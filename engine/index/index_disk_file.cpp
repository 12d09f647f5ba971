/*
 * Puts a block cache in front of an exclusively opened file: gsRead fills it, gsWrite drops the
 * blocks it touches, and the other overrides empty it before calling the base class.
 */
#include "engine/index/index_disk_file.h"

#include <algorithm>

namespace engine {

void IndexDiskFile::forget_all() {
  blocks_.clear();
  size_ = -1;
}

int32_t IndexDiskFile::gsRead(uint64_t blk, void* dat, uint32_t len) {
  if (dfFileShrd) return GSO_DiskFile::gsRead(blk, dat, len);
  // Learned before any block is kept, so while size_ is -1 there is no cached end block that
  // gsWrite could miss.
  if (size_ < 0) size_ = gsFileSize();
  const uint32_t got = blocks_.copy(blk, static_cast<char*>(dat), len, static_cast<uint64_t>(size_),
                                    [this](uint64_t at, char* bytes, uint32_t n) {
                                      return GSO_DiskFile::gsRead(at, bytes, n);
                                    });
  dfFilePosn = blk + len;
  return static_cast<int32_t>(got);
}

void IndexDiskFile::gsWrite(uint64_t blk, const void* dat, uint32_t len) {
  if (!dfFileShrd && len > 0) {
    // Also the block the file ended in: a write past the end fills the
    // bytes between with zeros.
    const uint64_t end = blk + len;
    // With size_ 5000, a write of 100 bytes at 9000 forgets the range 5000 to 9100, and size_
    // becomes 9100.
    const uint64_t from = size_ >= 0 ? std::min(blk, static_cast<uint64_t>(size_)) : blk;
    blocks_.forget(from, end - from);
    if (size_ >= 0) size_ = std::max(size_, static_cast<int64_t>(end));
  }
  GSO_DiskFile::gsWrite(blk, dat, len);
}

void IndexDiskFile::gsTruncate(uint64_t loc) {
  forget_all();
  GSO_DiskFile::gsTruncate(loc);
}

bool IndexDiskFile::gsRename(const std::string& NewName) {
  forget_all();
  return GSO_DiskFile::gsRename(NewName);
}

void IndexDiskFile::gsReset() {
  forget_all();
  GSO_DiskFile::gsReset();
}

void IndexDiskFile::gsReWrite() {
  forget_all();
  GSO_DiskFile::gsReWrite();
}

bool IndexDiskFile::gsCloseDiskFile() {
  forget_all();
  return GSO_DiskFile::gsCloseDiskFile();
}

}  // namespace engine
