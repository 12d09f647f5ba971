/*
 * Moves bytes between a caller's buffer and a mapped file, at a current position. Construction
 * opens the file, fixes the size, reserves the space and maps the view in that order, because each
 * step uses what the one before it set up. Read and Write then work on FData, FPosition and Size()
 * alone, and a Write past the end goes through grow, which replaces FData. The temporary variant
 * owns one such object and removes its path once that object is gone.
 */
#include "sql/results/memmapfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"

namespace sql {

TMemMapFile::TMemMapFile(const std::string& FileName, int FileMode, std::int64_t Size, bool MapNow)
    : FFileName(FileName), FSize(Size), FFileMode(FileMode), FMapNow(MapNow) {
  OpenFile();
  try {
    // A negative size counts as an empty file; with no size asked for, CreateMapping then throws.
    FFileSize = std::max<std::int64_t>(file_.size(), 0);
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

void TMemMapFile::close_file() noexcept { file_.close(); }

void TMemMapFile::OpenFile() {
  // A created file is ours alone, as an exclusive open would make it.
  const bool opened =
      FFileMode == fmCreate
          ? file_.create(FFileName, platform::FileShare::Exclusive)
          : file_.open(FFileName,
                       (FFileMode & 3) == fmOpenRead ? platform::FileAccess::ReadOnly
                                                     : platform::FileAccess::ReadWrite,
                       platform::FileShare::DenyNone);
  if (!opened) throw EQandorError("Failed to open or create file");
}

void TMemMapFile::CreateMapping() {
  const std::int64_t size = Size();
  if (size <= 0) throw EQandorError("Failed to create file mapping");
  // A read-write mapping larger than the file extends the file.
  if (FFileMode != fmOpenRead && size > FFileSize &&
      !file_.reserve(static_cast<std::uint64_t>(size))) {
    throw EQandorError("Failed to create file mapping");
  }
  if (FFileMode == fmOpenRead && size > FFileSize) {
    throw EQandorError("Failed to create file mapping");
  }
}

void TMemMapFile::MapView() {
  if (!mapping_.map(file_, static_cast<std::uint64_t>(Size()), FFileMode != fmOpenRead))
    throw EQandorError("Failed to map view of file");
  FData = mapping_.data();
}

void TMemMapFile::FreeMapping() {
  mapping_.unmap();
  FData = nullptr;
}

// Any offset is taken, even a negative one or one past the end; Read and Write check it.
std::int64_t TMemMapFile::Seek(std::int64_t Offset, int) {
  FPosition = Offset;
  return FPosition;
}

void TMemMapFile::Read(void* Buffer, std::int64_t Count) {
  // Subtracting Count instead of adding it avoids overflow: with Size() 100 and FPosition 90, 10
  // bytes pass and 11 fail, as 90 > 89.
  if (Count < 0 || FPosition < 0 || FPosition > Size() - Count || !FData) {
    throw EQandorError("Position beyond EOF");
  }
  std::memcpy(Buffer, FData + FPosition, static_cast<std::size_t>(Count));
  FPosition += Count;
}

void TMemMapFile::grow(std::int64_t needed) {
  // Doubling keeps remaps rare: from 100 bytes, a need of 450 goes through 200 and 400 to 800.
  // CreateMapping has refused sizes of 0 or less, so the loop ends.
  std::int64_t size = Size();
  while (size < needed) size = size > (INT64_MAX / 2) ? needed : size * 2;
  if (!mapping_.grow(file_, static_cast<std::uint64_t>(size)))
    throw EQandorError("Failed to create file mapping");
  FData = mapping_.data();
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
    // The destructor does not run when the constructor throws.
    platform::File::remove(path_);
    throw;
  }
}

TTemporaryMapFile::~TTemporaryMapFile() {
  // Reset first, since the member would otherwise be destroyed only after this body, with the file
  // removed while still mapped.
  file_.reset();
  platform::File::remove(path_);
}

}  // namespace sql
