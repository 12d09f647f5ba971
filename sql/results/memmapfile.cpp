#include "sql/results/memmapfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"

namespace sql {
namespace {

// Makes sure the file holds `size` bytes backed by disk blocks, so that the
// mapping never touches a page the disk cannot give (which would be a fault,
// not an error).
bool reserve(int fd, std::int64_t size) {
  const int result = posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (result == 0) return true;
  if (result == EOPNOTSUPP || result == ENOSYS || result == EINVAL) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
  }
  return false;
}

}  // namespace

TMemMapFile::TMemMapFile(const std::string& FileName, int FileMode, std::int64_t Size, bool MapNow)
    : FFileName(FileName), FSize(Size), FFileMode(FileMode), FMapNow(MapNow) {
  OpenFile();
  try {
    struct stat st;
    FFileSize = fstat(FFileHandle, &st) == 0 ? st.st_size : 0;
    CreateMapping();
    if (FMapNow) MapView();
  } catch (...) {
    FreeMapping();
    close_file();
    throw;
  }
}

TMemMapFile::~TMemMapFile() {
  FreeMapping();
  close_file();
}

void TMemMapFile::close_file() noexcept {
  if (FFileHandle >= 0) {
    ::close(FFileHandle);
    FFileHandle = -1;
  }
}

void TMemMapFile::OpenFile() {
  int flags;
  if (FFileMode == fmCreate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    flags = (FFileMode & 3) == fmOpenRead ? O_RDONLY : O_RDWR;
  }
  FFileHandle = ::open(FFileName.c_str(), flags | O_CLOEXEC, 0600);
  if (FFileHandle < 0) throw EQandorError("Failed to open or create file");
  // A created file is ours alone, as an exclusive open would make it.
  if (FFileMode == fmCreate && flock(FFileHandle, LOCK_EX | LOCK_NB) != 0) {
    close_file();
    throw EQandorError("Failed to open or create file");
  }
}

void TMemMapFile::CreateMapping() {
  const std::int64_t size = Size();
  if (size <= 0) throw EQandorError("Failed to create file mapping");
  // A read-write mapping larger than the file extends the file.
  if (FFileMode != fmOpenRead && size > FFileSize && !reserve(FFileHandle, size)) {
    throw EQandorError("Failed to create file mapping");
  }
  if (FFileMode == fmOpenRead && size > FFileSize) {
    throw EQandorError("Failed to create file mapping");
  }
}

void TMemMapFile::MapView() {
  const std::int64_t size = Size();
  const int protection = FFileMode == fmOpenRead ? PROT_READ : PROT_READ | PROT_WRITE;
  void* view =
      mmap(nullptr, static_cast<std::size_t>(size), protection, MAP_SHARED, FFileHandle, 0);
  if (view == MAP_FAILED) throw EQandorError("Failed to map view of file");
  FData = static_cast<char*>(view);
  mapped_size_ = size;
}

void TMemMapFile::FreeMapping() {
  if (FData) {
    munmap(FData, static_cast<std::size_t>(mapped_size_));
    FData = nullptr;
    mapped_size_ = 0;
  }
}

std::int64_t TMemMapFile::Seek(std::int64_t Offset, int) {
  FPosition = Offset;
  return FPosition;
}

void TMemMapFile::Read(void* Buffer, std::int64_t Count) {
  if (Count < 0 || FPosition < 0 || FPosition > Size() - Count || !FData) {
    throw EQandorError("Position beyond EOF");
  }
  std::memcpy(Buffer, FData + FPosition, static_cast<std::size_t>(Count));
  FPosition += Count;
}

void TMemMapFile::grow(std::int64_t needed) {
  std::int64_t size = Size();
  while (size < needed) size = size > (INT64_MAX / 2) ? needed : size * 2;
  if (!reserve(FFileHandle, size)) throw EQandorError("Failed to create file mapping");
  void* view = mremap(FData, static_cast<std::size_t>(mapped_size_), static_cast<std::size_t>(size),
                      MREMAP_MAYMOVE);
  if (view == MAP_FAILED) throw EQandorError("Failed to create file mapping");
  FData = static_cast<char*>(view);
  mapped_size_ = size;
  FSize = size;
}

void TMemMapFile::Write(const void* Buffer, std::int64_t Count) {
  if (Count < 0 || FPosition < 0 || !FData || FPosition > INT64_MAX - Count) {
    throw EQandorError("Position beyond EOF");
  }
  if (FPosition + Count > Size()) {
    if (FFileMode == fmOpenRead) throw EQandorError("Position beyond EOF");
    grow(FPosition + Count);
  }
  std::memcpy(FData + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition += Count;
  if (FPosition > FVirtualSize) FVirtualSize = FPosition;
}

// ---------------------------------------------------------- TTemporaryMapFile

TTemporaryMapFile::TTemporaryMapFile(std::int64_t size) : path_(GetTemporaryFileName("~qd")) {
  try {
    file_ = std::make_unique<TMemMapFile>(path_, fmCreate, size, true);
  } catch (...) {
    ::unlink(path_.c_str());
    throw;
  }
}

TTemporaryMapFile::~TTemporaryMapFile() {
  file_.reset();
  ::unlink(path_.c_str());
}

}  // namespace sql
