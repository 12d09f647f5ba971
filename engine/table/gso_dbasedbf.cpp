#include "engine/table/gso_dbasedbf.h"

#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "engine/table/dbf_layout_io.h"
#include "engine/table/gs_cipher.h"
#include "engine/table/kept_blocks.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/le_coding.h"
#include "engine/handler/table_swap.h"
#include "platform/clock.h"

namespace engine {
namespace {

std::string table_file_name(const std::string& name) {
  return gsFindFileNoCase(gsDefaultExt(name, kDefaultTableExtension));
}

int32_t fresh_stamp(const platform::LocalTime& now) {
  return gsUpdateStamp(now.hour, now.minute, now.second, now.millisecond);
}

// One second in stamp units: the low ten bits count milliseconds.
constexpr int32_t kStampSecond = 1024;

}  // namespace

GSO_dBaseDBF::GSO_dBaseDBF(const std::string& FName, const std::string& APassword, bool ReadWrite,
                           bool Shared)
    : GSO_DiskFile(table_file_name(FName), ReadWrite, Shared) {
  // A whole-table rewrite that a crash stopped half-way leaves the old pair
  // under backup names: it is put back (or the new pair kept) first.
  if (gs_recover_interrupted_swap(dfFileName)) dfFileExst = std::filesystem::exists(dfFileName);
  if (!dfFileExst) gsRaiseError(GSMsg::FileNotFound, {dfFileName});
  gsvPasswordIn = gsvPasswordOut = APassword;
  dAlias = gsUpperCase(gsBaseName(FName));
  gsSetLockProtocol(GSsetLokProtocol::Default);
  gsReset();
  FileIsLocked = false;

  TgsTableLayout layout = gsReadTableLayout(*this, APassword);
  HeadProlog = layout.header;
  FileVers = FileTarget = HeadProlog.DBType;
  NumRecs = HeadProlog.RecordCount;
  HeadLen = HeadProlog.Location;
  RecLen = HeadProlog.RecordLen;
  IndexFlag = HeadProlog.DBTableFlag & kFlagProductionIndex;
  MemoFlag = HeadProlog.DBTableFlag & kFlagMemo;
  DBCFlag = HeadProlog.DBTableFlag & kFlagDbc;
  UpdateTime = HeadProlog.MultUseFlg;
  gsvIsEncrypted = HeadProlog.Encrypted != 0;
  RecNumber = 0;
  File_EOF = false;
  File_TOF = true;
  for (const TgsFieldInfo& f : layout.fields) Fields.push_back(f.desc);
  field_info_ = std::move(layout.fields);
  NumFields = static_cast<int32_t>(Fields.size());
  dStatus = NotUpdated;

  const auto buffer = static_cast<size_t>(RecLen) + 1;
  CurRecHold.assign(buffer, ' ');
  CurRecHold.back() = static_cast<char>(kEofByte);
  CurRecord = CurRecHold.data();
  OrigRec.assign(buffer, ' ');
  CurRecEncrypt.assign(buffer, ' ');
  CurRecChg.assign(static_cast<size_t>(NumFields) + 1, 0);

  WithMemo = FileVers == kVersionFoxBinary
                 ? MemoFlag != 0
                 : (FileVers == kVersionDBase3Memo || FileVers == kVersionDBase4Memo ||
                    FileVers == kVersionFox2Memo);
  dState = dbBrowse;
  gsHdrRead();
  gsDBFEvent(dbTableChange, 0);
}

GSO_dBaseDBF::~GSO_dBaseDBF() = default;

bool GSO_dBaseDBF::gsCloseDiskFile() {
  if (dfClosed) return true;
  std::exception_ptr failure;
  deferring_ = false;
  try {
    write_deferred();
  } catch (const ECorvaneError&) {
    failure = std::current_exception();
  }
  // Only when no other process can be appending meanwhile: an exclusive
  // table, or one under our file lock (its count was re-read when the lock
  // was taken).
  if (dStatus == Updated && (!dfFileShrd || FileIsLocked)) {
    try {
      gsHdrWrite(true);
    } catch (const ECorvaneError&) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (MemoObject) MemoObject->gsCloseDiskFile();
  window_.clear();
  kept_blocks_.clear();
  GSO_DiskFile::gsCloseDiskFile();
  FileIsLocked = false;
  append_lock_held_ = false;
  if (failure) std::rethrow_exception(failure);
  return true;
}

void GSO_dBaseDBF::not_in_table(int32_t recno) const {
  gsRaiseError(GSMsg::RecordNotInTable, {int64_t{recno}, dfFileName});
}

bool GSO_dBaseDBF::read_ahead(int32_t recno, char* into) {
  const uint64_t pos = record_position(recno);
  const auto length = static_cast<uint64_t>(RecLen);
  if (pos < window_start_ || pos + length > window_start_ + window_.size()) {
    // Only a run of consecutive reads earns a window, or a walk forward over
    // records close enough that the window reaches the next; single reads
    // stay small.
    const bool next = recno == last_read_ + 1;
    const bool near_ahead = far_reads_alone && recno > last_read_ &&
                            static_cast<uint64_t>(recno - last_read_) * length <= kReadAheadBytes;
    if (!(next || near_ahead) || length > kReadAheadBytes / 4) return false;
    // No farther than the records counted: a read past the end of the
    // file costs a second call to learn that it ends.
    const uint64_t counted_end = record_position(NumRecs + 1);
    const uint64_t counted = counted_end > pos ? counted_end - pos : 0;
    window_.resize(static_cast<size_t>(
        std::max(length, std::min<uint64_t>(kReadAheadBytes - kReadAheadBytes % length, counted))));
    const int32_t got = gsRead(pos, window_.data(), static_cast<uint32_t>(window_.size()));
    window_.resize(static_cast<size_t>(std::max(got, 0)));
    window_start_ = pos;
    if (window_.size() < length) return false;
  }
  std::memcpy(into, window_.data() + (pos - window_start_), static_cast<size_t>(length));
  return true;
}

void GSO_dBaseDBF::read_record(int32_t recno, char* into) {
  const auto length = static_cast<uint32_t>(RecLen);
  const uint64_t pos = record_position(recno);
  int64_t got = 0;
  if (dfFileShrd) {
    // (Inside a read scope gsRead serves it from memory.)
    got = gsRead(pos, into, length);
  } else if (read_ahead(recno, into)) {
    got = length;
  } else if (far_reads_alone &&
             static_cast<uint64_t>(std::abs(int64_t{recno} - last_read_)) * length >
                 KeptBlocks::kRunBlocks * KeptBlocks::kBlockBytes) {
    // Past any cache of whole blocks a descendant keeps, too.
    got = GSO_dBaseDBF::gsRead(pos, into, length);
  } else {
    // A record read out of turn (a find, an index walk): from the kept
    // blocks, the file asked only for a block not yet kept.
    got = kept_blocks_.copy(pos, into, length, record_position(NumRecs + 1),
                            [this](uint64_t at, char* bytes, uint32_t n) {
                              return gsRead(at, bytes, n);
                            });
  }
  last_read_ = recno;
  if (got < RecLen) gsRaiseError(GSMsg::ReadError, {dfFileName});
  if (gsvIsEncrypted) gsCryptBuffer(gsvPasswordIn, into, into, RecLen, 0);
}

void GSO_dBaseDBF::decipher_record(char* record) { gsCryptBuffer(gsvPasswordIn, record, record, RecLen, 0); }

int32_t GSO_dBaseDBF::read_records(int32_t first, char* into, uint32_t room) {
  if (first < 1 || first > NumRecs || RecLen <= 0) return 0;
  const auto length = static_cast<uint32_t>(RecLen);
  const auto count = static_cast<uint32_t>(
      std::min<int64_t>(room / length, int64_t{NumRecs} - first + 1));
  if (count == 0) return 0;
  const int32_t got = gsRead(record_position(first), into, count * length);
  const auto whole = static_cast<int32_t>(static_cast<uint32_t>(std::max(got, 0)) / length);
  if (whole == 0) gsRaiseError(GSMsg::ReadError, {dfFileName});
  if (gsvIsEncrypted)
    for (int32_t i = 0; i < whole; ++i) {
      char* record = into + static_cast<size_t>(i) * length;
      gsCryptBuffer(gsvPasswordIn, record, record, RecLen, 0);
    }
  return whole;
}

bool GSO_dBaseDBF::with_record_copy(int32_t recno, const std::function<void()>& use) {
  if (recno < 1 || recno > NumRecs) return false;
  std::vector<char> copy(static_cast<size_t>(RecLen) + 1, static_cast<char>(kEofByte));
  read_record(recno, copy.data());
  char* const own = CurRecord;
  CurRecord = copy.data();
  try {
    use();
  } catch (...) {
    CurRecord = own;
    throw;
  }
  CurRecord = own;
  return true;
}

void GSO_dBaseDBF::begin_deferred_writes() {
  if (!dfFileShrd && dfReadWrite && !dfClosed) deferring_ = true;
}

void GSO_dBaseDBF::end_deferred_writes() {
  if (!deferring_) return;
  deferring_ = false;
  write_deferred();
  gsHdrUpdate();
}

void GSO_dBaseDBF::write_deferred() {
  if (held_.empty()) return;
  std::vector<char> bytes;
  bytes.swap(held_);
  try {
    GSO_DiskFile::gsWrite(held_start_, bytes.data(), static_cast<uint32_t>(bytes.size()));
  } catch (...) {
    // The copies hold what the file may not: they go with it.
    window_.clear();
    kept_blocks_.clear();
    throw;
  }
  // Kept for the next run of rewrites.
  bytes.clear();
  held_.swap(bytes);
}

bool GSO_dBaseDBF::hold(uint64_t blk, const void* dat, uint32_t len) {
  const uint64_t end = held_start_ + held_.size();
  if (!held_.empty() && (blk < held_start_ || blk > end)) write_deferred();
  if (held_.empty()) held_start_ = blk;
  const uint64_t offset = blk - held_start_;
  if (offset + len > kReadAheadBytes) {
    write_deferred();
    return false;
  }
  if (offset + len > held_.size()) held_.resize(static_cast<size_t>(offset + len));
  std::memcpy(held_.data() + offset, dat, len);
  return true;
}

int32_t GSO_dBaseDBF::gsRead(uint64_t blk, void* dat, uint32_t len) {
  if (read_scope_held_ && blk >= static_cast<uint64_t>(HeadLen) && !ReadFromFile && dfLockRec == 0)
    return read_in_scope(blk, static_cast<char*>(dat), len);
  if (!held_.empty() && blk < held_start_ + held_.size() && held_start_ < blk + len) write_deferred();
  return GSO_DiskFile::gsRead(blk, dat, len);
}

void GSO_dBaseDBF::gsWrite(uint64_t blk, const void* dat, uint32_t len) {
  kept_blocks_.forget(blk, len);
  if (!(record_write_ && deferring_ && hold(blk, dat, len))) {
    // Whatever was held back goes first: the file takes the writes in order.
    write_deferred();
    try {
      GSO_DiskFile::gsWrite(blk, dat, len);
    } catch (...) {
      window_.clear();
      throw;
    }
  }
  // The window takes what was written over it, so that a run of reads and
  // rewrites (a change of every record) goes on reading from it.
  const uint64_t window_end = window_start_ + window_.size();
  const uint64_t from = std::max(blk, window_start_), to = std::min(blk + len, window_end);
  if (from < to)
    std::memcpy(window_.data() + (from - window_start_), static_cast<const char*>(dat) + (from - blk),
                static_cast<size_t>(to - from));
}

void GSO_dBaseDBF::gsTruncate(uint64_t loc) {
  write_deferred();
  window_.clear();
  kept_blocks_.clear();
  GSO_DiskFile::gsTruncate(loc);
}

const char* GSO_dBaseDBF::stored_record() {
  if (gsvIsEncrypted)
    gsCryptBuffer(gsvPasswordOut, CurRecord, CurRecEncrypt.data(), RecLen, 1);
  else
    std::memcpy(CurRecEncrypt.data(), CurRecord, static_cast<size_t>(RecLen));
  return CurRecEncrypt.data();
}

void GSO_dBaseDBF::gsHdrRead() {
  // Under our file lock nobody else appends, and a header we still owe the
  // disk counts more than the one there: reading it would forget records.
  if (!dfFileShrd || (FileIsLocked && dStatus == Updated)) {
    ExtTableChg = false;
    return;
  }
  unsigned char bytes[dbf_header::kSize];
  if (gsRead(0, bytes, dbf_header::kSize) < static_cast<int32_t>(dbf_header::kSize))
    gsRaiseError(GSMsg::ReadError, {dfFileName});
  take_header(bytes);
}

void GSO_dBaseDBF::take_header(const unsigned char* bytes) {
  const GSR_DBFHeader header = gsDecodeHeader(bytes);
  // Another process may have rewritten the header; its layout must still
  // be the one the descriptors were read with.
  if (header.RecordCount < 0 || header.Location != HeadLen || header.RecordLen != RecLen)
    gsRaiseError(GSMsg::InvalidHeader, {dfFileName});
  HeadProlog = header;
  int64_t count = header.RecordCount;
  if (UseFileSize) count = std::max<int64_t>(0, (gsFileSize() - HeadLen) / RecLen);
  count = std::min<int64_t>(count, std::numeric_limits<int32_t>::max());
  ExtTableChg = !(count == NumRecs && header.MultUseFlg == UpdateTime);
  NumRecs = static_cast<int32_t>(count);
  UpdateTime = header.MultUseFlg;
}

int32_t GSO_dBaseDBF::stamp_for_write(int32_t clock_stamp) {
  // Nobody else writes an exclusive table: the stamp last read or written
  // is the one there.
  int32_t in_file = HeadProlog.MultUseFlg;
  if (dfFileShrd) {
    unsigned char bytes[4];
    if (gsRead(dbf_header::kMultUseFlg, bytes, sizeof bytes) == sizeof bytes)
      in_file = coding::get_i32(bytes);
  }
  // Stamps written in a burst climb past the clock; staying above the file's
  // one never brings back a stamp a reader may still hold.
  if (in_file >= clock_stamp && in_file - clock_stamp < kStampSecond) return in_file + 1;
  return clock_stamp;
}

void GSO_dBaseDBF::gsHdrWrite(bool Force) {
  if (!dfReadWrite || dStatus != Updated || (!Force && FileIsLocked)) return;
  const platform::LocalTime now = platform::local_now();
  const int32_t stamp = stamp_for_write(fresh_stamp(now));
  GSR_DBFHeader header = HeadProlog;
  header.Year = gsYearByte(now.year);
  header.Month = static_cast<uint8_t>(now.month);
  header.Day = static_cast<uint8_t>(now.day);
  header.RecordCount = NumRecs;
  header.DBTableFlag = static_cast<uint8_t>(IndexFlag | MemoFlag | DBCFlag);
  header.MultUseFlg = stamp;
  header.Encrypted = gsvIsEncrypted ? 1 : 0;
  header.UserIDLast = gsvUserID;
  unsigned char bytes[dbf_header::kSize];
  gsEncodeHeader(header, bytes);
  gsWrite(0, bytes, dbf_header::kSize);
  HeadProlog = header;
  UpdateTime = stamp;
  dStatus = NotUpdated;
}

void GSO_dBaseDBF::gsHdrUpdate() {
  if (!dfReadWrite || dStatus != Updated || FileIsLocked) return;
  const platform::LocalTime now = platform::local_now();
  const int32_t fresh = stamp_for_write(fresh_stamp(now));
  unsigned char stamp[8];
  coding::put_i32(stamp, fresh);
  coding::put_i32(stamp + 4, gsvUserID);
  gsWrite(dbf_header::kMultUseFlg, stamp, sizeof stamp);
  // Not UpdateTime: the next header read of a shared table reports this
  // write as a change too.
  HeadProlog.MultUseFlg = fresh;
  HeadProlog.UserIDLast = gsvUserID;
  const uint8_t year = gsYearByte(now.year);
  if (year != HeadProlog.Year || now.month != HeadProlog.Month || now.day != HeadProlog.Day) {
    HeadProlog.Year = year;
    HeadProlog.Month = static_cast<uint8_t>(now.month);
    HeadProlog.Day = static_cast<uint8_t>(now.day);
    const unsigned char first[4] = {HeadProlog.DBType, HeadProlog.Year, HeadProlog.Month,
                                    HeadProlog.Day};
    gsWrite(0, first, sizeof first);
  }
  dStatus = NotUpdated;
}

int32_t GSO_dBaseDBF::gsExternalChange() {
  gsHdrRead();
  const int32_t result = (IntTableChg ? 1 : 0) + (ExtTableChg ? 2 : 0);
  IntTableChg = ExtTableChg = false;
  return result;
}

void GSO_dBaseDBF::gsReturnDateTimeUser(int32_t& dt, int32_t& tm, int32_t& us) {
  gsHdrRead();
  dt = HeadProlog.Year * 65536 + HeadProlog.Month * 256 + HeadProlog.Day;
  tm = UpdateTime;
  us = HeadProlog.UserIDLast;
}

void GSO_dBaseDBF::begin_read_scope() {
  if (read_scope_depth_++ > 0 || !dfFileShrd || dfClosed) return;
  read_scope_held_ = true;
  read_scope_looked_ = false;
  read_scope_opening();
}

void GSO_dBaseDBF::end_read_scope() noexcept {
  if (read_scope_depth_ == 0 || --read_scope_depth_ > 0 || !read_scope_held_) return;
  read_scope_held_ = false;
  if (read_scope_looked_) look_whole_run_ = kept_blocks_.read_past_look();
  kept_blocks_.forget_all();
}

void GSO_dBaseDBF::look_in_read_scope() {
  read_scope_looked_ = true;
  // Whatever the kept blocks hold from before another user's change goes:
  // the scope reads the file as it is now.
  kept_blocks_.forget_all();
  // A header we still owe the disk counts more than the one there.
  if (FileIsLocked && dStatus == Updated) return;
  try {
    // The header comes with the first records: the first blocks only when
    // the last scope read no further (a statement that seeks a few records
    // copies no whole run it barely reads), else their whole run (a scan
    // reads it in one call).
    unsigned char bytes[dbf_header::kSize];
    const uint32_t got =
        kept_blocks_.look(reinterpret_cast<char*>(bytes), dbf_header::kSize, record_position(NumRecs + 1),
                          [this](uint64_t at, char* into, uint32_t n) { return scope_run_read(at, into, n); },
                          look_whole_run_);
    if (got < dbf_header::kSize) gsRaiseError(GSMsg::ReadError, {dfFileName});
    take_header(bytes);
  } catch (...) {
    kept_blocks_.forget_all();
    read_scope_held_ = false;
    throw;
  }
}

int32_t GSO_dBaseDBF::scope_run_read(uint64_t at, char* bytes, uint32_t n) {
  // No farther than the records counted: a read past the end of the file
  // costs a second call to learn that it ends.
  const uint64_t counted_end = record_position(NumRecs + 1);
  if (at < counted_end) n = static_cast<uint32_t>(std::min<uint64_t>(n, counted_end - at));
  return GSO_DiskFile::gsRead(at, bytes, n);
}

uint32_t GSO_dBaseDBF::kept_read(uint64_t blk, char* into, uint32_t len) {
  return kept_blocks_.copy(blk, into, len, record_position(NumRecs + 1),
                           [this](uint64_t at, char* bytes, uint32_t n) { return scope_run_read(at, bytes, n); });
}

const char* GSO_dBaseDBF::kept_record(int32_t recno) {
  if (!read_scope_looked_) look_in_read_scope();
  const uint64_t pos = record_position(recno);
  const uint64_t counted_end = record_position(NumRecs + 1);
  if (recno < 1 || pos + static_cast<uint64_t>(RecLen) > counted_end || RecLen <= 0) return nullptr;
  return kept_blocks_.view(pos, static_cast<uint32_t>(RecLen), counted_end,
                           [this](uint64_t at, char* bytes, uint32_t n) { return scope_run_read(at, bytes, n); });
}

int32_t GSO_dBaseDBF::read_in_scope(uint64_t blk, char* into, uint32_t len) {
  if (!read_scope_looked_) look_in_read_scope();
  const uint32_t got = kept_read(blk, into, len);
  if (got < len && blk + got < record_position(NumRecs + 1)) {
    // Records counted since a block was kept where the file then ended
    // (another user appended): read where they lie now.
    kept_blocks_.forget(blk, len);
    return GSO_DiskFile::gsRead(blk, into, len);
  }
  return static_cast<int32_t>(got);
}

void GSO_dBaseDBF::gsGetRec(int32_t RecNum) {
  // Whatever memos the record in hand replaced were not saved with it.
  drop_replaced_memos();
  if (NumRecs == 0) {
    recount();
    if (NumRecs == 0) {
      File_EOF = File_TOF = true;
      return;
    }
  }
  if (RecNum == 0) return;
  File_EOF = File_TOF = false;
  int32_t n = RecNum;
  switch (RecNum) {
    case recSame:
      n = RecNumber > 0 ? RecNumber : 1;
      break;
    case recLast:
      n = NumRecs;
      break;
    case recFirst:
      n = 1;
      break;
    case recPrevious:
      if (RecNumber <= 1) {
        File_TOF = true;
        return;
      }
      n = RecNumber - 1;
      break;
    case recNext:
      n = RecNumber + 1;
      break;
    default:
      if (RecNum < 0) not_in_table(RecNum);
      break;
  }
  if (n > NumRecs) {
    // A movement past the count ends the walk at the scope's count; a
    // record asked for by number may be one counted since.
    if (RecNum > 0)
      gsHdrRead();
    else
      recount();
    if (n > NumRecs) {
      if (n == NumRecs + 1) {
        File_EOF = true;
        return;
      }
      not_in_table(n);
    }
  }
  gsDBFEvent(dbPreRead, RecNum);
  read_record(n, CurRecord);
  RecNumber = n;
  gsDBFEvent(dbPostRead, n);
  std::memcpy(OrigRec.data(), CurRecord, static_cast<size_t>(RecLen));
  OrigRecNumber = n;
}

void GSO_dBaseDBF::gsPutRec(int32_t RecNum) {
  if (RecNum > NumRecs || RecNum <= 0 || dState == dbAppend) not_in_table(RecNum);
  // The image the record replaces, read where the read of it kept none
  // (keeps_no_image), before the tags' checks compare the keys it gives.
  if (OrigRecNumber != RecNum) {
    read_record(RecNum, OrigRec.data());
    OrigRecNumber = RecNum;
  }
  gsDBFEvent(dbPreWrite, RecNum);
  dStatus = Updated;
  try {
    // The memos this record replaced are freed once it is written: the
    // record is written now, before their blocks can be given out again.
    const bool memos_replaced = MemoObject && MemoObject->has_pending_release();
    record_write_ = !memos_replaced;
    try {
      gsWrite(record_position(RecNum), stored_record(), static_cast<uint32_t>(RecLen));
    } catch (...) {
      record_write_ = false;
      throw;
    }
    record_write_ = false;
    RecNumber = RecNum;
    IntTableChg = true;
    // Deferred: the stamp is written when the deferral ends.
    if (!deferring_) gsHdrUpdate();
    gsDBFEvent(dbPostWrite, RecNum);
    if (gsvAutoFlush) gsFlush();
  } catch (...) {
    drop_replaced_memos();
    throw;
  }
  release_replaced_memos();
  std::memcpy(OrigRec.data(), CurRecord, static_cast<size_t>(RecLen));
  OrigRecNumber = RecNum;
}

void GSO_dBaseDBF::release_replaced_memos() {
  if (MemoObject) MemoObject->moReleasePending();
}

void GSO_dBaseDBF::gsAppend() {
  gsLockAppend();
  const int32_t saved_record = RecNumber;
  const dbFileStatus saved_status = dStatus;
  int32_t count_before = NumRecs;
  bool record_locked = false;
  bool counted = false;  // the record and its count are in the file
  try {
    gsDBFEvent(dbPreWrite, 0);
    RecModified = true;
    dStatus = Updated;
    gsHdrRead();
    count_before = NumRecs;
    if (count_before == std::numeric_limits<int32_t>::max()) not_in_table(count_before);
    // A count the file does not hold would put the new record far past its
    // end: refused, rather than grow the file by the header's word.
    if (!UseFileSize && record_position(count_before + 1) > static_cast<uint64_t>(gsFileSize()))
      gsRaiseError(GSMsg::InvalidHeader, {dfFileName});
    CurRecord[0] = kLiveRecord;
    NumRecs = count_before + 1;
    RecNumber = NumRecs;
    if (LockAppend4Edit) record_locked = gsRLock();
    // The record and the end-of-file byte after it, in one write.
    stored_record();
    CurRecEncrypt[static_cast<size_t>(RecLen)] = static_cast<char>(kEofByte);
    gsWrite(record_position(RecNumber), CurRecEncrypt.data(), static_cast<uint32_t>(RecLen) + 1);
    gsHdrWrite(false);
    counted = true;
    gsDBFEvent(dbPostWrite, 0);
    gsFlush();
  } catch (...) {
    // Nothing half-done is counted: the next append writes over whatever
    // bytes this one left behind the last counted record. Once the record
    // is counted (only the flush failed), it stays appended.
    drop_replaced_memos();
    if (!counted) {
      NumRecs = count_before;
      RecNumber = saved_record;
      dStatus = saved_status;
    }
    try {
      if (record_locked) gsLockOff();
      gsUnlockAppend();
    } catch (const ECorvaneError&) {
      // The first failure is the one to report.
    }
    throw;
  }
  release_replaced_memos();
  gsUnlockAppend();
  File_EOF = File_TOF = false;
  std::memcpy(OrigRec.data(), CurRecord, static_cast<size_t>(RecLen));
  OrigRecNumber = RecNumber;
}

}  // namespace engine
