/*
 * Opens, reads, writes, locks and renames files, and keeps a process-wide list of the open ones.
 * gsReset opens the handle and enters the file in the list; gsCloseDiskFile and ShutdownClose undo
 * both, the first able to raise and the second not. Reads and writes pass through with_retries,
 * which turns a lasting failure into an exception. The lock calls share one region and a nesting
 * count, and the operating system is asked only at the outermost level of a shared file.
 */
#include "engine/base/gso_diskfile.h"

#include <cerrno>
#include <filesystem>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_types.h"

namespace engine {
namespace {

// gsLockFile locks this length and FileFullyLocked tests for it, so the two must keep using the
// same value.
constexpr uint64_t kFullFileLength = 0x7FFFFFFF;

// Runs gsShutdownOpenFiles at process exit, after the engine's users.
struct ShutdownAtExit {
  ~ShutdownAtExit() { gsShutdownOpenFiles(); }
};

// A plain pointer has no destructor, so the slot can still be read while other statics are being
// destroyed. Null means that no list exists, either not yet or no longer.
GSobjFileColl*& collection_slot() {
  static GSobjFileColl* list = nullptr;
  return list;
}

bool exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

}  // namespace

GSobjFileColl& gsFileCollection() {
  // Constructed on the first call, so statics completed after it are destroyed before the shutdown
  // runs.
  static ShutdownAtExit at_exit;
  GSobjFileColl*& list = collection_slot();
  if (!list) list = new GSobjFileColl;
  return *list;
}

void gsShutdownOpenFiles() noexcept {
  GSobjFileColl*& list = collection_slot();
  if (!list) return;
  // The file leaves the list here and not just inside ShutdownClose, which returns early for a
  // file already closed; the loop thus does not depend on it to advance.
  while (list->Count() > 0) {
    GSO_DiskFile* file = list->Items(0);
    list->DeleteItem(file);
    file->ShutdownClose();
  }
  delete list;
  list = nullptr;
}

std::string gsExpandFileName(const std::string& name) {
  if (name.find("\\\\") != std::string::npos) return name;
  const size_t colon = name.find(':');
  // The index is 0-based: "C:x" has its colon at 1 and is expanded, "ab:x" has it at 2 and is
  // kept.
  if (colon != std::string::npos && colon >= 2) return name;  // first colon at position 3 or later
  std::error_code ec;
  const auto full = std::filesystem::absolute(name, ec);
  return ec ? name : full.lexically_normal().string();
}

GSO_DiskFile::GSO_DiskFile(const std::string& Fname, bool ReadWrite, bool Shared)
    : dfFileName(gsExpandFileName(Fname)),
      dfFileShrd(Shared),
      dfReadWrite(ReadWrite),
      dfAccessMiliSeconds(kLockRetryBudgetMs),
      dfAccessMSecDelay(kLockRetryPauseMs) {
  // gsReset relies on this stored answer and does not look again; gsReWrite sets it once it has
  // created the file.
  dfFileExst = exists(dfFileName);
}

// Uses the closing path that cannot raise, because an exception leaving a destructor would end the
// program.
GSO_DiskFile::~GSO_DiskFile() { ShutdownClose(); }

void GSO_DiskFile::ShutdownClose() noexcept {
  if (dfClosed) return;
  if (dfLockRec > 0 && dfFileShrd) gsSysUnlock(dfFile, dfLockLth, dfLockPos);
  dfLockRec = 0;
  // Reads the slot directly, since gsFileCollection would create a new list during shutdown.
  if (collection_slot()) collection_slot()->DeleteItem(this);
  dfFile.close();
  dfFileHndl = 0;
  dfFilePosn = 0;
  dfClosed = true;
}

void GSO_DiskFile::gsReset() {
  if (!dfFileExst) gsRaiseError(GSMsg::FileNotFound, {dfFileName});
  const auto access =
      dfReadWrite ? platform::FileAccess::ReadWrite : platform::FileAccess::ReadOnly;
  const auto share = dfFileShrd ? platform::FileShare::DenyNone : platform::FileShare::Exclusive;
  if (!dfFile.open(dfFileName, access, share)) {
    // The file can vanish between the existence check and the open, so that case still reports
    // "not found" and not "access denied".
    if (dfFile.last_error() == ENOENT) gsRaiseError(GSMsg::FileNotFound, {dfFileName});
    gsRaiseError(GSMsg::AccessDenied, {dfFileName});
  }
  dfFileHndl = dfFile.fd();
  dfFilePosn = 0;
  dfLockRec = 0;
  gsFileCollection().InsertItem(this);
  dfClosed = false;
}

void GSO_DiskFile::gsReWrite() {
  if (!dfClosed) gsCloseDiskFile();
  platform::File created;
  if (!created.create(dfFileName, platform::FileShare::Exclusive))
    gsRaiseError(GSMsg::CreateError, {dfFileName});
  // The exclusive handle serves only to create the file. It is closed so that gsReset can open it
  // with the access and sharing this object was built with.
  created.close();
  dfFileExst = true;
  gsReset();
}

bool GSO_DiskFile::gsCloseDiskFile() {
  if (dfClosed) return true;
  if (dfLockRec > 0) {
    // Dropping to one level makes the single gsUnLock release the region at any depth. If that
    // raises, the file stays open and listed.
    dfLockRec = 1;
    gsUnLock();
  }
  gsFileCollection().DeleteItem(this);
  dfFile.close();
  dfClosed = true;
  dfFilePosn = 0;
  dfFileHndl = 0;
  return true;
}

// One attempt and up to dfDiskRetries more, a pause before each; raises
// with the fixed texts when the last attempt failed too.
template <typename Attempt>
int32_t GSO_DiskFile::with_retries(uint64_t blk, const char* operation, Attempt attempt) {
  int32_t result = attempt();
  // With the default of 3 retries and a 50 ms pause, a lasting failure costs four attempts and
  // about 150 ms of waiting.
  for (int retry = 0; result < 0 && retry < dfDiskRetries; ++retry) {
    gsSysSleep(dfAccessMSecDelay);
    result = attempt();
  }
  if (result < 0) {
    // A result of -2 is reported as a failed seek; other negative results name the operation
    // itself.
    const std::string pattern = std::string("Error %d in ") +
                                (result == -2 ? "FileSeek" : operation) + " of file %s at block %d";
    throw ECorvaneError(gsFormatMessage(
        pattern, {int64_t{dfFile.last_error()}, dfFileName, static_cast<int64_t>(blk)}));
  }
  return result;
}

int32_t GSO_DiskFile::gsRead(uint64_t blk, void* dat, uint32_t len) {
  const int32_t result =
      with_retries(blk, "Read", [&] { return gsSysRead(dfFile, dat, len, blk); });
  dfFilePosn = blk + len;
  return result;
}

void GSO_DiskFile::gsWrite(uint64_t blk, const void* dat, uint32_t len) {
  dfHasWritten = false;
  with_retries(blk, "Write", [&] { return gsSysWrite(dfFile, dat, len, blk); });
  dfFilePosn = blk + len;
  // Set only after with_retries returns, so a write that raises leaves the flag false.
  dfHasWritten = true;
}

int64_t GSO_DiskFile::gsFileSize() {
  const int64_t size = gsSysFileSize(dfFile);
  if (size < 0) gsRaiseError(GSMsg::FileSizeError, {dfFileName});
  return size;
}

void GSO_DiskFile::gsFlush() {
  if (dfClosed) return;
  if (!gsSysFlush(dfFile)) gsRaiseError(GSMsg::FlushError, {dfFileName});
  dfHasWritten = false;
}

bool GSO_DiskFile::FileFullyLocked() const {
  // Without sharing, the open itself keeps others out, so no lock is needed to count as fully
  // locked.
  if (!dfFileShrd) return true;
  return dfLockRec > 0 && dfLockPos == 0 && dfLockLth == kFullFileLength;
}

void GSO_DiskFile::gsTruncate(uint64_t loc) {
  if (!dfReadWrite || !FileFullyLocked())
    gsRaiseError(GSMsg::FullAccessRequired, {"Truncate", dfFileName});
  if (gsSysTruncate(dfFile, loc) != 0) gsRaiseError(GSMsg::TruncateError, {dfFileName});
}

bool GSO_DiskFile::gsRename(const std::string& NewName) {
  const std::string old_name = dfFileName;
  // Closing gives up any lock, and gsReset starts again at count 0, so a caller holding a lock
  // must take it again after the rename.
  gsCloseDiskFile();
  const std::string new_name = gsExpandFileName(NewName);
  if (!platform::File::rename_no_replace(old_name, new_name)) {
    // Keep the table usable under the name it still has.
    dfFileExst = exists(old_name);
    // A failed reopen is swallowed so that the caller still gets the rename error; the object then
    // stays closed.
    try {
      gsReset();
    } catch (const ECorvaneError&) {
    }
    gsRaiseError(GSMsg::RenameError, {old_name});
  }
  dfFileName = new_name;
  gsReset();
  return true;
}

bool GSO_DiskFile::gsLockRecord(uint64_t FilePosition, uint64_t FileLength) {
  if (!dfFileShrd) {
    ++dfLockRec;
    dfLockPos = FilePosition;
    dfLockLth = FileLength;
    return true;
  }
  if (dfLockRec <= 0) {
    // The region is stored before the attempt. When the lock is refused the count stays 0, so the
    // stored region has no meaning.
    dfLockPos = FilePosition;
    dfLockLth = FileLength;
    if (!gsSysLock(dfFile, FileLength, FilePosition)) return false;
  } else if (FilePosition != dfLockPos || FileLength != dfLockLth) {
    gsRaiseError(GSMsg::AnotherLockActive, {dfFileName});
  }
  // Asking again for the held region only deepens the count: two successful calls need two
  // gsUnLock calls before the system lock goes.
  ++dfLockRec;
  return true;
}

bool GSO_DiskFile::gsLockFile() {
  // The count is untouched here, and a matching gsUnLock at count 0 simply returns true.
  if (!dfFileShrd) return true;
  return gsLockRecord(0, kFullFileLength);
}

bool GSO_DiskFile::gsUnLock() {
  if (dfLockRec <= 0) return true;
  // Only the last level reaches the operating system. A failure raises before the decrement, so
  // the region still counts as held.
  if (dfFileShrd && dfLockRec == 1 && !gsSysUnlock(dfFile, dfLockLth, dfLockPos))
    gsRaiseError(GSMsg::UnlockError, {dfFileName});
  --dfLockRec;
  return true;
}

bool GSO_DiskFile::gsForceUnlock() {
  if (dfLockRec > 0) dfLockRec = 1;
  return gsUnLock();
}

void GSO_DiskFile::gsStatusUpdate(int32_t, int32_t, int32_t) {}

}  // namespace engine
