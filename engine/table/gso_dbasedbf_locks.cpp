// The table file's locks, memo object, flushing, renaming and events.
#include <algorithm>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_lock_protocol.h"
#include "engine/table/gso_dbasedbf.h"

namespace engine {

// Record numbers below 0 count as 0. With HeadLen 97 and RecLen 20, record 3 under Default without
// an index locks dfDirtyReadMin + 97 + 40, the place of its first byte shifted by the base. A
// style without a case returns false and leaves position untouched.
bool GSO_dBaseDBF::record_lock_position(int32_t recno, uint64_t& position) {
  const uint64_t n = static_cast<uint64_t>(std::max(recno, 0));
  switch (dfLockStyle) {
    case GSsetLokProtocol::Default:
    case GSsetLokProtocol::FoxLock:
      position = gsWithIndex() ? dfDirtyReadMax - n
                               : uint64_t{dfDirtyReadMin} + static_cast<uint64_t>(HeadLen) +
                                     static_cast<uint64_t>(RecLen) * (n > 0 ? n - 1 : 0);
      return true;
    case GSsetLokProtocol::DB4Lock:
      // Counts down from one below dfDirtyReadMax, so even record 0 stays off the byte that
      // gsLockAppend takes; record 3 gets dfDirtyReadMax - 4.
      position = dfDirtyReadMax - n - 1;
      return true;
    case GSsetLokProtocol::ClipLock:
      position = uint64_t{dfDirtyReadMin} + n;
      return true;
  }
  return false;
}

bool GSO_dBaseDBF::gsLockTheFile(uint64_t fposn, uint64_t flgth) {
  // A file lock already covers the record, so the request only raises the count and needs its own
  // gsLockOff.
  if (FileIsLocked) {
    IncLockCount();
    return true;
  }
  return gsLockRecord(fposn, flgth);
}

bool GSO_dBaseDBF::gsRLock() {
  uint64_t position = 0;
  if (!record_lock_position(RecNumber, position)) return false;
  return gsLockTheFile(position, 1);
}

bool GSO_dBaseDBF::lock_file_region(uint64_t position, uint64_t length) {
  if (FileIsLocked) {
    IncLockCount();
    return true;
  }
  FileIsLocked = gsLockTheFile(position, length);
  // Only a newly gained lock rereads the header, to pick up what other users changed before it; a
  // nested request returned earlier and keeps the header in memory.
  if (FileIsLocked) gsHdrRead();
  return FileIsLocked;
}

bool GSO_dBaseDBF::gsFLock() { return lock_file_region(dfDirtyReadMin, dfDirtyReadRng); }

bool GSO_dBaseDBF::gsLockFullFile() { return lock_file_region(kFullFileLockPos, kFullFileLockLen); }

bool GSO_dBaseDBF::gsLockOff() {
  // The header is written while the lock still keeps other writers out.
  if (FileIsLocked && dfLockRec == 1) gsHdrWrite(true);
  const bool result = gsUnLock();
  // Tested after gsUnLock, so the file still counts as locked while dfLockRec shows outer locks.
  FileIsLocked = FileIsLocked && dfLockRec > 0;
  return result;
}

bool GSO_dBaseDBF::gsLockAppend() {
  // No lock is taken here, so append_lock_held_ stays false and gsUnlockAppend has nothing to
  // release.
  if (!dfFileShrd || FileIsLocked) return true;
  // A pause of 0 would make the budget endless: one attempt then.
  const int attempts =
      dfAccessMSecDelay == 0 ? 1 : std::max(1, dfAccessMiliSeconds / dfAccessMSecDelay);
  for (int i = 0; i < attempts; ++i) {
    if (gsSysLock(dfFile, 1, dfDirtyReadMax)) {
      append_lock_held_ = true;
      return true;
    }
    // No pause follows the last attempt: a budget of 1000 with a delay of 50 gives 20 attempts and
    // 19 pauses.
    if (i + 1 < attempts) gsSysSleep(dfAccessMSecDelay);
  }
  gsRaiseError(GSMsg::CannotLock, {dfFileName});
}

bool GSO_dBaseDBF::gsUnlockAppend() {
  if (!dfFileShrd) return true;
  if (!append_lock_held_) return false;
  append_lock_held_ = false;
  return gsSysUnlock(dfFile, 1, dfDirtyReadMax);
}

// Change the protocol only while no append lock is held, because gsUnlockAppend releases at the
// current dfDirtyReadMax. A protocol without regions keeps the previous bounds.
void GSO_dBaseDBF::gsSetLockProtocol(GSsetLokProtocol LokProtocol) {
  dfLockStyle = LokProtocol;
  if (const auto regions = gs_lock_regions(LokProtocol)) {
    dfDirtyReadMin = regions->base;
    dfDirtyReadMax = regions->top;
    dfDirtyReadRng = regions->range;
  }
  if (LokProtocol == GSsetLokProtocol::ClipLock) UseReadLockIndex = true;
  if (MemoObject) MemoObject->moSetLockProtocol(LokProtocol);
}

// Created on first use and then kept. Null means that the table version, or an unset MemoFlag in a
// kVersionFoxBinary table, calls for no memo file.
GSobjMemo* GSO_dBaseDBF::gsMemoObject() {
  if (MemoObject) return MemoObject.get();
  switch (FileVers) {
    case kVersionDBase3Memo:
      MemoObject = std::make_unique<GSobjMemo>(this, dfFileName, gsvPasswordIn, dfReadWrite,
                                               dfFileShrd, FileVers);
      break;
    case kVersionDBase4Memo:
      MemoObject = std::make_unique<GSobjMemo4>(this, dfFileName, gsvPasswordIn, dfReadWrite,
                                                dfFileShrd, FileVers);
      break;
    case kVersionFoxBinary:
      if (!MemoFlag) return nullptr;
      [[fallthrough]];
    case kVersionFox2Memo:
      MemoObject = std::make_unique<GSobjFXMemo20>(this, dfFileName, gsvPasswordIn, dfReadWrite,
                                                   dfFileShrd, FileVers);
      break;
    default:
      return nullptr;
  }
  // A protocol set before the memo object existed reaches it here; later changes come through
  // gsSetLockProtocol.
  MemoObject->moSetLockProtocol(dfLockStyle);
  MemoObject->IsEncrypted = gsvIsEncrypted && !gsvPasswordIn.empty();
  MemoObject->PasswordIn = gsvPasswordIn;
  MemoObject->PasswordOut = gsvPasswordOut;
  return MemoObject.get();
}

void GSO_dBaseDBF::gsFlush() {
  // Deferred writes go first so that the disk flush below includes them.
  write_deferred();
  GSO_DiskFile::gsFlush();
  // A memo file never opened has nothing of ours to flush.
  if (MemoObject) MemoObject->gsFlush();
  gsDBFEvent(dbFlush, RecNumber);
}

bool GSO_dBaseDBF::gsRename(const std::string& NewName) {
  write_deferred();
  // Fetched before the rename, while dfFileName still leads to the memo file's present name.
  GSobjMemo* memo = gsMemoObject();
  try {
    // Closing the table on the way closes its memo file too.
    GSO_DiskFile::gsRename(NewName);
  } catch (const ECorvaneError&) {
    // The table's rename failed, so the memo was not renamed either; if it was closed on the way,
    // it is reset for further use.
    if (memo && memo->dfClosed) memo->gsReset();
    throw;
  }
  if (memo) memo->moRename(NewName);
  return true;
}

void GSO_dBaseDBF::gsStatusUpdate(int32_t, int32_t, int32_t) {}

bool GSO_dBaseDBF::gsDBFEvent(dbFileEvent Event, int32_t) {
  // Once a record is read or written it has no pending edits. The dbCopy state survives, so a copy
  // in progress is not turned into browsing.
  if (Event == dbPostRead || Event == dbPostWrite) {
    RecModified = false;
    if (dState != dbCopy) dState = dbBrowse;
  }
  return true;
}

// With this answer, record_lock_position derives Default and FoxLock positions from the record's
// offset.
bool GSO_dBaseDBF::gsWithIndex() { return false; }

}  // namespace engine
