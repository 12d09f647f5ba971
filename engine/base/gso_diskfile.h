// GSO_DiskFile: the table engine's one file object. Every table, memo and
// index file is one (or a descendant). It opens a file by name shared or
// exclusive, reads and writes whole buffers at absolute 64-bit positions with
// a bounded retry, holds at most one byte-range lock region at a time with a
// nesting count, and renames, truncates, flushes and closes the file.
//
// GSobjFileColl, the process-wide open-file list, knows every open
// GSO_DiskFile so that engine shutdown can release locks still held and
// close every handle. Main thread only.
//
// Invariants:
//  1. dfClosed == !dfFile.is_open(); an open file is in the open-file list.
//  2. dfLockRec > 0 means region (dfLockPos, dfLockLth) is held; for a shared
//     file that is one operating-system lock, whatever the nesting depth.
//  3. A file not opened shared holds no operating-system lock: nobody else
//     can open it, so its lock calls only count.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/gs_collection.h"
#include "platform/file.h"

namespace engine {

class GSO_DiskFile {
 public:
  // Expands the name (see gsExpandFileName) and notes whether the file
  // exists; does not open it.
  GSO_DiskFile(const std::string& Fname, bool ReadWrite, bool Shared);
  // Closes the file (releasing its lock); never throws.
  virtual ~GSO_DiskFile();
  GSO_DiskFile(const GSO_DiskFile&) = delete;
  GSO_DiskFile& operator=(const GSO_DiskFile&) = delete;

  // Releases a lock still held, leaves the open-file list and closes the
  // handle. Returns true; does nothing when already closed.
  virtual bool gsCloseDiskFile();
  // The current size. Throws ECorvaneError "Error getting FileSize for file %s".
  virtual int64_t gsFileSize();
  // Forces written data to disk; nothing when closed. Throws ECorvaneError
  // "Error on Flush for file %s".
  virtual void gsFlush();
  // Releases the region whatever the nesting depth.
  virtual bool gsForceUnlock();
  // Locks (0, 0x7FFFFFFF) when shared; true without locking when not.
  virtual bool gsLockFile();
  // Takes or nests the lock region; false when the operating system refuses
  // (no waiting). Throws ECorvaneError "Another lock active on file %s" when
  // a different region is held.
  virtual bool gsLockRecord(uint64_t FilePosition, uint64_t FileLength);
  // Reads `len` bytes at byte `blk`; returns the count read, short at the end
  // of the file. Retries a failed read three times; then throws ECorvaneError
  // "Error %d in Read of file %s at block %d" (or "... in FileSeek ...").
  virtual int32_t gsRead(uint64_t blk, void* dat, uint32_t len);
  // Closes, renames without replacing, and reopens under the new name. On
  // failure the file is reopened under its old name and ECorvaneError
  // "Error on Rename of file %s" (old name) is thrown.
  virtual bool gsRename(const std::string& NewName);
  // Opens the existing file. Throws ECorvaneError "File %s could not be
  // found" or "Access denied to file %s".
  virtual void gsReset();
  // Creates or empties the file, then opens it with gsReset. Throws
  // ECorvaneError "Could not create file %s".
  virtual void gsReWrite();
  // Progress hook; empty here.
  virtual void gsStatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3);
  // Cuts the file at `loc`. Throws ECorvaneError "%s requires full access to
  // file %s" ("Truncate") unless writable and fully locked, and "Error in
  // Truncate of file %s" when the system fails.
  virtual void gsTruncate(uint64_t loc);
  // Leaves one nesting level; releases the region with the last. Throws
  // ECorvaneError "Error in Unlock of file %s" (count unchanged).
  virtual bool gsUnLock();
  // Writes all `len` bytes at byte `blk`, retrying a failure three times;
  // a write that cannot store every byte is a failure. Throws ECorvaneError
  // "Error %d in Write of file %s at block %d" (or "... in FileSeek ...").
  virtual void gsWrite(uint64_t blk, const void* dat, uint32_t len);

  void gsStatusLink(int32_t stat1, int32_t stat2, int32_t stat3) {
    gsStatusUpdate(stat1, stat2, stat3);
  }
  void IncLockCount() { ++dfLockRec; }
  bool DecLockCount() { return gsUnLock(); }
  bool FileFullyLocked() const;

  // Releases the region (if any) and closes the handle without raising;
  // engine shutdown's path for files still open.
  void ShutdownClose() noexcept;

  platform::File dfFile;   // the operating-system handle
  int32_t dfFileHndl = 0;  // its descriptor number; 0 when closed
  bool dfFileExst = false;
  std::string dfFileName;
  uint64_t dfFilePosn = 0;
  bool dfFileShrd = false;
  bool dfReadWrite = false;
  int32_t dfLockRec = 0;
  uint64_t dfLockPos = 0;
  uint64_t dfLockLth = 0;
  bool dfHasWritten = false;
  bool dfClosed = true;
  uint16_t dfAccessMiliSeconds;
  uint16_t dfAccessMSecDelay;
  uint16_t dfDiskRetries = 3;

 private:
  template <typename Attempt>
  int32_t with_retries(uint64_t blk, const char* operation, Attempt attempt);
};

// The open-file list: borrows its files, never frees them.
class GSobjFileColl : public TgsCollection<GSO_DiskFile> {
 public:
  ~GSobjFileColl() override { FreeAll(); }
  void InsertItem(GSO_DiskFile* item) { Insert(item); }
  int IndexOfItem(const GSO_DiskFile* item) const { return IndexOf(item); }
  void DeleteItem(const GSO_DiskFile* item) { Remove(item); }

 protected:
  void FreeItem(GSO_DiskFile*) override {}
};

// The process-wide open-file list, created on first use.
GSobjFileColl& gsFileCollection();

// Releases the locks of every file still open and closes their handles, then
// empties the list (the file objects are not freed). Runs at process exit
// too.
void gsShutdownOpenFiles() noexcept;

// Name expansion: a name holding two consecutive backslashes, or whose first
// colon is at position 3 or later, is kept; any other name becomes its full
// path against the current directory.
std::string gsExpandFileName(const std::string& name);

}  // namespace engine
