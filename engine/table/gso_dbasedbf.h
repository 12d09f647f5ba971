// GSO_dBaseDBF: one open table file. It validates the file on open, holds
// the header and the field descriptors, reads and writes whole records
// (deciphered in memory, enciphered on disk when the table has a password),
// appends records, writes the header back at fixed moments, takes record,
// file, full-file and append locks by one of four lock protocols, creates
// the table's memo object on demand and reports its steps to descendants
// through gsDBFEvent. The file layout is in dbf_format.h.
//
// Ownership: the table owns its memo object and its record buffers.
// Closing is explicit (gsCloseDiskFile): it writes a pending header while
// the table's locks are still held, then closes the memo file and the
// table. The destructor only releases handles and does no I/O that could
// fail. Main thread only.
//
// Invariants:
//  1. CurRecHold, OrigRec and CurRecEncrypt hold RecLen + 1 bytes;
//     CurRecHold's last byte is always 0x1A.
//  2. dStatus == Updated means the header on disk may not yet count every
//     record this object appended; it is written at the latest when the
//     last nesting level of the file lock is left, or when the table is
//     closed.
//  3. FileIsLocked is true exactly while the file or full-file lock region
//     is held (at any nesting depth).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_types.h"
#include "engine/base/gso_diskfile.h"
#include "engine/table/gsobj_memo.h"
#include "engine/table/kept_blocks.h"

namespace engine {

enum dbFileStatus { NotUpdated, Updated };
enum dbFileState { dbInactive, dbBrowse, dbEdit, dbAppend, dbIndex, dbCopy };
enum dbFileEvent {
  dbRecordChange,
  dbFieldChange,
  dbTableChange,
  dbRecordWrite,
  dbPreRead,
  dbPreWrite,
  dbPostRead,
  dbPostWrite,
  dbFlush
};

// Movement codes accepted by gsGetRec in place of a record number.
inline constexpr int32_t recNext = -1;
inline constexpr int32_t recPrevious = -2;
inline constexpr int32_t recFirst = -3;
inline constexpr int32_t recLast = -4;
inline constexpr int32_t recSame = -5;

class GSO_dBaseDBF : public GSO_DiskFile {
 public:
  // Opens and validates the table FName (".DBF" added when it has no
  // extension; found without regard to case). Throws ECorvaneError "File %s
  // could not be found", "Error on Read of file %s" (header or descriptors
  // short), "Table Header for %s is invalid", "Access denied to file %s";
  // ECorvaneEncryption "No Password for encrypted file %s", "A Password is
  // included for unencrypted file %s", "Invalid Password for encrypted file
  // %s".
  GSO_dBaseDBF(const std::string& FName, const std::string& APassword, bool ReadWrite, bool Shared);
  ~GSO_dBaseDBF() override;

  // Writes a pending header (forced, while the table's locks are still
  // held, so that records appended under a file lock are counted), closes
  // the memo file and closes the table. The file is closed even when the
  // header write fails; that failure is then raised.
  bool gsCloseDiskFile() override;

  // Makes record RecNum (or a movement code) current. Past the last record
  // by one: File_EOF, the current record stays. Before any record was read,
  // recNext and recSame read record 1 and recPrevious sets File_TOF. Throws ECorvaneError "Record
  // number %d is not in table %s", "Error on Read of file %s".
  virtual void gsGetRec(int32_t RecNum);
  // Writes CurRecord as record RecNum, then frees the blocks of the memos
  // it replaced. Throws "Record number %d is not in table %s" and the disk
  // file's write errors.
  virtual void gsPutRec(int32_t RecNum);
  // Writes CurRecord as a new last record under the append lock. When the
  // lock, the record write or the header write fails, the record count and
  // the current record number are as before (no gap record is ever
  // counted); when only the final flush fails the record stays appended and
  // the failure is raised. Throws "Can not Lock file %s" and the disk file's
  // errors.
  virtual void gsAppend();
  // True when the deletion flag of CurRecord is not a space.
  bool gsDelFlag() const { return CurRecord[0] != kLiveRecord; }

  void gsHdrRead();
  void gsHdrWrite(bool Force);
  void gsHdrUpdate();
  // 1: this object wrote records, 2: another process changed the table, 3:
  // both, 0: neither, since the last call.
  int32_t gsExternalChange();
  void gsReturnDateTimeUser(int32_t& dt, int32_t& tm, int32_t& us);
  void gsAssignUserID(int32_t Usr) { gsvUserID = Usr; }

  // Locks: false when the operating system refuses (no waiting), except the
  // append lock, which retries within the budget and then throws "Can not
  // Lock file %s". Record and file locks throw "Another lock active on file
  // %s" when a different region is held.
  virtual bool gsRLock();
  virtual bool gsFLock();
  virtual bool gsLockFullFile();
  virtual bool gsLockOff();
  virtual bool gsLockAppend();
  virtual bool gsUnlockAppend();
  bool gsLockTheFile(uint64_t fposn, uint64_t flgth);
  virtual void gsSetLockProtocol(GSsetLokProtocol LokProtocol);

  // The memo object, created on first need; null for a table without a
  // memo file. Throws "File %s could not be found" (memo file missing) and
  // "Memo record is bad in %s" (header unusable). Valid until the table is
  // destroyed.
  GSobjMemo* gsMemoObject();
  // Leaves the blocks of memos replaced in the record in hand unused: that
  // record was not written (failed, abandoned or read afresh), so the one on
  // disk may still point at them. Never throws.
  void drop_replaced_memos() {
    if (MemoObject) MemoObject->moDropPending();
  }

  void gsFlush() override;
  bool gsRename(const std::string& NewName) override;
  // Also brings the read-ahead window (below) up to date; holds back a
  // record rewrite while writes are deferred.
  void gsWrite(uint64_t blk, const void* dat, uint32_t len) override;
  // Writes what is held back first when the bytes asked for lie under it;
  // inside a read scope, records come from memory (begin_read_scope).
  int32_t gsRead(uint64_t blk, void* dat, uint32_t len) override;
  void gsTruncate(uint64_t loc) override;
  void gsStatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) override;
  virtual bool gsDBFEvent(dbFileEvent Event, int32_t Action);
  virtual bool gsWithIndex();

  // Our own helpers.
  // Runs `use` with CurRecord pointing at a copy of record `recno` read from
  // the file (deciphered); the current record, its number and its old image
  // stay as they were. False (nothing run) when recno is not in the table.
  bool with_record_copy(int32_t recno, const std::function<void()>& use);
  // Reads the records from `first` on, as many whole ones as `room` bytes
  // hold and none past NumRecs, into `into`, each deciphered as gsGetRec
  // reads it, for a scan that looks at records where they lie; the current
  // record and the read-ahead window stay as they were. Returns how many it
  // read: 0 when first is past NumRecs, fewer where the file ends before
  // NumRecs does. Throws "Error on Read of file %s" when not even the first
  // is whole in the file.
  int32_t read_records(int32_t first, char* into, uint32_t room);
  // The record lock position of record `recno` under the current protocol;
  // false for an unknown protocol.
  bool record_lock_position(int32_t recno, uint64_t& position);
  // Deferred writes, for a run of changes (an SQL statement) on a table
  // opened exclusively for writing; nothing on a shared one. While they are
  // on, the rewrites of records (gsPutRec) gather in one run of adjacent
  // records of up to kReadAheadBytes, written when a rewrite falls outside
  // it, when anything else is written or read under it, before any change
  // of an index file (an index never holds a key its record on disk does
  // not), and on a flush or close; the header's update stamp waits for the
  // end. end_deferred_writes writes what is held back and the stamp, then
  // turns deferral off (also when a write throws, which it raises).
  void begin_deferred_writes();
  void end_deferred_writes();
  // Writes the records held back now; throws the disk file's write errors
  // (what was held back is then dropped, with every copy read ahead).
  void write_deferred();
  // Set while the records read are those of a walk in record order that
  // passes over others (a filter's): a record farther from the last one
  // read than a run of kept blocks reaches is read alone, and one ahead
  // within the read-ahead window's reach starts a window. One pass over
  // records apart would otherwise read the 64 KB of blocks around each into
  // memory it touches for the first time.
  bool far_reads_alone = false;
  // The descriptors as decoded and validated, with offsets and numbers.
  const std::vector<TgsFieldInfo>& field_info() const { return field_info_; }

  // Read scope: for the length of a run of reads that change nothing (an
  // SQL statement that only reads the table), a shared table is taken as
  // it was when the scope first looked at it, as an exclusive one always is.
  //  1. Opening does no I/O (a statement opens scopes on tables it may not
  //     read). The first read or count inside it reads the header and the
  //     records after it in one read (KeptBlocks::look: the first blocks,
  //     their whole run when the last scope read past them): the
  //     record count and whatever another user changed before are seen
  //     from then on. Until then NumRecs is the count last read.
  //  2. While the scope is held, the end of a walk by movement codes
  //     (recNext past the last record, recFirst of an empty table) and
  //     recount() trust that count: records others append meanwhile are
  //     seen by the next scope. A record asked for by its number past the
  //     count (an index key another user added) still has the header read
  //     again, so no record counted at the opening is ever lost.
  //  3. Every read of records (gsRead at or after HeadLen: a record, a
  //     run of them, the record cache's window) comes from kept blocks; a
  //     record another user rewrites meanwhile may be read as it was.
  //     Reads under a lock of this table, with ReadFromFile set, or of the
  //     header still go to the file; so does a record counted since a
  //     block was kept where the file then ended. (A window the handler's
  //     record cache read before the scope is its readers' to refresh: a
  //     scan has it read anew as it begins.)
  //  4. Our own writes go through gsWrite, which drops the blocks they
  //     cover, exactly as for an exclusive table.
  //  5. The outermost end drops every kept block: the next scope (or read
  //     without one) sees what others did meanwhile.
  // Scopes nest (counted). Opening on an exclusive or closed table holds
  // nothing. A header that cannot be read leaves the scope unheld and is
  // raised as gsHdrRead raises it. REQUIRES: every begin_read_scope is
  // matched by one end_read_scope, on every exit.
  virtual void begin_read_scope();
  virtual void end_read_scope() noexcept;
  // Whether an outermost scope holds the table as it was (see above).
  bool read_scope_held() const { return read_scope_held_; }
  // Learns of records others may have appended (reads the header again),
  // unless a read scope holds the count (read once in the scope).
  void recount() {
    if (!read_scope_held_)
      gsHdrRead();
    else if (!read_scope_looked_)
      look_in_read_scope();
  }
  // While set, records are read from the file even when the record cache
  // or a read scope holds them, and the cache's copy of a record read is
  // brought up to date with it (a read under a record lock must see what
  // others wrote, without throwing away the window that the reads around
  // it use).
  bool ReadFromFile = false;

  GSR_DBFHeader HeadProlog;
  std::string dAlias;
  dbFileStatus dStatus = NotUpdated;
  dbFileState dState = dbInactive;
  int32_t NumRecs = 0;
  int32_t HeadLen = 0;
  int32_t RecLen = 0;
  int32_t NumFields = 0;
  std::vector<GSR_DBFField> Fields;
  int32_t RecNumber = 0;
  char* CurRecord = nullptr;
  std::vector<char> CurRecHold;
  std::vector<char> OrigRec;
  int32_t OrigRecNumber = 0;
  std::vector<char> CurRecEncrypt;
  std::vector<uint8_t> CurRecChg;
  bool File_EOF = false;
  bool File_TOF = true;
  uint8_t FileVers = 0;
  uint8_t FileTarget = 0;
  bool FileIsLocked = false;
  bool UseReadLockIndex = false;
  bool LockAppend4Edit = false;
  uint8_t IndexFlag = 0;
  uint8_t MemoFlag = 0;
  uint8_t DBCFlag = 0;
  int32_t UpdateTime = 0;
  bool ExtTableChg = false;
  bool IntTableChg = false;
  bool RecModified = false;
  bool UseDeletedRec = true;
  bool gsvExactMatch = false;
  bool gsvAutoFlush = false;
  bool gsvIsEncrypted = false;
  std::string gsvPasswordIn;
  std::string gsvPasswordOut;
  std::string gsvTempDir;
  int32_t gsvUserID = 0;
  bool gsvIndexState = false;
  bool WithMemo = false;
  bool WithIndex = false;
  int32_t HdrLocked = 0;
  bool UseFileSize = false;
  uint32_t dfDirtyReadMin = 0;
  uint32_t dfDirtyReadMax = 0;
  uint32_t dfDirtyReadRng = 0;
  GSsetLokProtocol dfLockStyle = GSsetLokProtocol::Default;
  const uint8_t* UpperTable = nullptr;
  const uint8_t* LowerTable = nullptr;
  std::unique_ptr<GSobjMemo> MemoObject;

 protected:
  uint64_t record_position(int32_t recno) const {
    return static_cast<uint64_t>(HeadLen) + static_cast<uint64_t>(RecLen) * static_cast<uint64_t>(recno - 1);
  }
  // Reads record recno into `into` (RecLen bytes), deciphered.
  void read_record(int32_t recno, char* into);
  // Called as an outermost read scope of a shared table opens (no I/O).
  virtual void read_scope_opening() {}
  // A record's stored bytes (RecLen of them, in place) deciphered.
  void decipher_record(char* record);
  // Whether gsRead serves records from the read scope's kept blocks (a
  // held scope, neither a lock of this table nor ReadFromFile).
  bool reads_in_scope() const { return read_scope_held_ && !ReadFromFile && dfLockRec == 0; }
  // Inside a read scope, held or not (an exclusive table's too): its run
  // only reads, so a record read in turn there leaves OrigRec as it is
  // (OrigRecNumber 0), and a write, should one come, reads the image it
  // replaces itself (gsPutRec).
  bool keeps_no_image() const { return read_scope_depth_ > 0; }
  // Where reads_in_scope(): the stored bytes of record recno (counted) in
  // the kept blocks, which gsRead would copy, the scope's look taken and
  // their run read first as gsRead would; null where gsRead must decide
  // (the blocks do not hold the whole record). Valid until the next read
  // or write of the table.
  const char* kept_record(int32_t recno);
  // kept_record where the stretch of blocks the last one found holds the
  // record (a walk's next records); null otherwise, nothing read.
  const char* kept_record_seen(int32_t recno) const {
    return read_scope_looked_ ? kept_blocks_.seen(record_position(recno), static_cast<uint32_t>(RecLen)) : nullptr;
  }
  // kept_record_seen where a read would take the record as it is stored (a
  // table not enciphered, served from the kept blocks): the bytes its copy
  // into the record in hand would hold; null otherwise. Nothing is read or
  // marked read (took_stored_record).
  const char* stored_record_seen(int32_t recno) const {
    return reads_in_scope() && !gsvIsEncrypted ? kept_record_seen(recno) : nullptr;
  }
  // take_record's own step for a record whose stored bytes the caller
  // copied itself from stored_record_seen.
  void took_stored_record(int32_t recno) { last_read_ = recno; }
  // read_record of a record whose stored bytes (RecLen of them) a caller
  // took from a window of its own that holds them as the file does.
  void take_record(int32_t recno, const char* stored, char* into) {
    std::memcpy(into, stored, static_cast<size_t>(RecLen));
    last_read_ = recno;
    if (gsvIsEncrypted) decipher_record(into);
  }

 private:
  // The blocks of memos the record just written replaced are free now.
  void release_replaced_memos();
  // CurRecord as stored on disk, in CurRecEncrypt (enciphered when the
  // table is).
  const char* stored_record();
  [[noreturn]] void not_in_table(int32_t recno) const;
  // The update stamp for the write about to happen: the clock's, unless that
  // equals (or, within the same second, lies below) the stamp the file holds
  // now; then one more than the file's. Readers compare stamps for
  // inequality, so two writes in one millisecond must still leave different
  // stamps behind.
  int32_t stamp_for_write(int32_t clock_stamp);
  // The file or full-file lock: nests when held, else takes the region and
  // reads the header again (others may have appended).
  bool lock_file_region(uint64_t position, uint64_t length);

  // Read-ahead for sequential reads of a table opened exclusively (nobody
  // else can change it; every write of ours goes through gsWrite, which
  // writes into the window). Shared tables read from the file, except
  // inside a read scope (read_in_scope).
  static constexpr uint32_t kReadAheadBytes = 64 * 1024;
  bool read_ahead(int32_t recno, char* into);
  std::vector<char> window_;
  uint64_t window_start_ = 0;
  int32_t last_read_ = 0;
  // Records read out of turn on such a table come from these (every write
  // of ours drops the blocks it covers).
  KeptBlocks kept_blocks_;

  // Deferred writes (see begin_deferred_writes): the rewrites held back,
  // from file position held_start_.
  bool deferring_ = false;
  bool record_write_ = false;  // the gsWrite under way is gsPutRec's record
  std::vector<char> held_;
  uint64_t held_start_ = 0;
  // Holds back a record rewrite; false when it must be written now.
  bool hold(uint64_t blk, const void* dat, uint32_t len);

  std::vector<TgsFieldInfo> field_info_;
  bool append_lock_held_ = false;
  int read_scope_depth_ = 0;
  bool read_scope_held_ = false;
  bool read_scope_looked_ = false;  // the header and the first blocks are read
  // Whether the next look reads the whole first run: the last scope read
  // past the blocks its look gave.
  bool look_whole_run_ = true;
  // The scope's one look at the file (see begin_read_scope); a failure
  // leaves the scope unheld and is raised as gsHdrRead raises it.
  void look_in_read_scope();
  // gsRead of records inside a held scope: from kept blocks (the file
  // asked for a run of blocks not kept, and for records counted since a
  // block was kept short).
  int32_t read_in_scope(uint64_t blk, char* into, uint32_t len);
  // Bytes from kept blocks, a run missing read up to the records counted.
  uint32_t kept_read(uint64_t blk, char* into, uint32_t len);
  // The file read of a run of kept blocks inside a scope.
  int32_t scope_run_read(uint64_t at, char* bytes, uint32_t n);
  // gsHdrRead's taking of the header bytes read.
  void take_header(const unsigned char* bytes);
};

}  // namespace engine
