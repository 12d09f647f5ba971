// TMemMapFile: a file read and written through one memory mapping, which
// backs the file variants of result sets and sort lists; and
// TTemporaryMapFile, its owner for the engine's "~qd" temporary files.
//
// Offsets and sizes are bytes, 64-bit. A writable mapping grows (the file is
// extended and remapped) when a write passes its end, so the first size is a
// starting size, not a limit; a read-only mapping never grows. Space for the
// mapping is reserved on disk before it is used, so a full disk is reported as
// an error when growing rather than as a fault on access. Files and mappings
// go through the platform's file layer, whose fault seam counts reserving
// space as a write.
//
// Data() is valid until the next write that grows the mapping or until the
// object is destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"
#include "platform/file_mapping.h"

namespace sql {

// FileMode values: 0 read-only, any other non-create value read-write.
constexpr int fmOpenRead = 0;
constexpr int fmOpenReadWrite = 2;
// Creates the file anew (truncated), opened exclusively.
constexpr int fmCreate = 0xFF00;

class TMemMapFile {
 public:
  // Opens (or, with fmCreate, creates) the file and maps Size bytes of it (0:
  // the file's size) when MapNow; a read-write mapping larger than the file
  // extends it. Throws EQandorError "Failed to open or create file", "Failed
  // to create file mapping" or "Failed to map view of file"; a failure after
  // the open closes the file again.
  TMemMapFile(const std::string& FileName, int FileMode, std::int64_t Size, bool MapNow);
  ~TMemMapFile();
  TMemMapFile(const TMemMapFile&) = delete;
  TMemMapFile& operator=(const TMemMapFile&) = delete;

  // REQUIRES: no view yet. Throws as the constructor.
  void MapView();
  // Unmaps the view when there is one.
  void FreeMapping();

  // Position := Offset (Origin is not used).
  std::int64_t Seek(std::int64_t Offset, int Origin = 0);
  // Copies Count bytes at Position and advances Position; throws
  // EQandorError "Position beyond EOF" when they pass the end of Size.
  void Read(void* Buffer, std::int64_t Count);
  // Copies Count bytes to Position and advances Position; VirtualSize becomes
  // the greater of itself and Position. Past the end, a writable mapping
  // grows; a read-only one throws "Position beyond EOF". A failure to grow
  // throws "Failed to create file mapping".
  void Write(const void* Buffer, std::int64_t Count);

  const std::string& FileName() const { return FFileName; }
  int FileHandle() const { return file_.fd(); }
  // The mapped bytes, nullptr before MapView.
  char* Data() const { return FData; }
  std::int64_t Position() const { return FPosition; }
  std::int64_t VirtualSize() const { return FVirtualSize; }
  // The mapping's size: the size asked for, else the file's size at opening.
  std::int64_t Size() const { return FSize != 0 ? FSize : FFileSize; }

 private:
  void OpenFile();
  void CreateMapping();
  void grow(std::int64_t needed);
  void close_file() noexcept;

  std::string FFileName;
  std::int64_t FSize;
  std::int64_t FFileSize = 0;
  int FFileMode;
  platform::File file_;
  platform::FileMapping mapping_;
  char* FData = nullptr;
  bool FMapNow;
  std::int64_t FPosition = 0;
  std::int64_t FVirtualSize = 0;
};

// A "~qd" file in the temporary folder, created and mapped at once with a
// first size of `size` bytes, and deleted when the object goes away, also when
// creating or mapping it fails.
class TTemporaryMapFile {
 public:
  // Throws EQandorError as TMemMapFile, or platform::Exception when no
  // temporary file can be made.
  explicit TTemporaryMapFile(std::int64_t size);
  ~TTemporaryMapFile();
  TTemporaryMapFile(const TTemporaryMapFile&) = delete;
  TTemporaryMapFile& operator=(const TTemporaryMapFile&) = delete;

  TMemMapFile& File() { return *file_; }

 private:
  std::string path_;
  std::unique_ptr<TMemMapFile> file_;
};

}  // namespace sql
