// TCorvaneDataSet: reading records into the buffers, navigation, bookmarks
// and editing under record locks.
#include <cstring>
#include <utility>

#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "engine/handler/gso_dbhandler_in_turn.h"
#include "platform/database_error.h"

namespace engine {

using platform::DatabaseError;
using platform::TBookmarkFlag;
using platform::TDataSetState;
using platform::TGetMode;
using platform::TGetResult;
using platform::TRecordBuffer;

namespace {

int32_t get_le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

void put_le32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Shows deleted records for one operation.
class DeletedVisible {
 public:
  DeletedVisible(GSO_dBaseDBF& table, bool restore) : table_(table), restore_(restore) {
    table_.UseDeletedRec = true;
  }
  ~DeletedVisible() { table_.UseDeletedRec = restore_; }
  DeletedVisible(const DeletedVisible&) = delete;
  DeletedVisible& operator=(const DeletedVisible&) = delete;

 private:
  GSO_dBaseDBF& table_;
  bool restore_;
};

}  // namespace

// ---- record info and bookmarks ---------------------------------------------

int32_t TCorvaneDataSet::buffer_record_number(const TRecordBuffer& Buffer) const {
  return get_le32(Buffer.data() + FRecInfoOfs);
}

// Inline: a scan's next record and a plan's candidate write these for
// every record they read.
[[gnu::always_inline]] inline void TCorvaneDataSet::set_record_info(TRecordBuffer& Buffer,
                                                                    int32_t recno) {
  // Read once: a byte written could be any of them.
  uint8_t* const data = Buffer.data();
  const auto info = FRecInfoOfs;
  const auto bookmark = FBookmarkOfs;
  put_le32(data + info, recno);
  data[info + kBookmarkFlagOffset] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
  put_le32(data + bookmark, recno);
}

void TCorvaneDataSet::GetBookmarkData(const TRecordBuffer& Buffer,
                                      platform::TBookmark& Data) const {
  Data.assign(Buffer.begin() + static_cast<std::ptrdiff_t>(FBookmarkOfs),
              Buffer.begin() + static_cast<std::ptrdiff_t>(FBookmarkOfs + 4));
}

void TCorvaneDataSet::SetBookmarkData(TRecordBuffer& Buffer, const platform::TBookmark& Data) {
  if (Data.size() >= 4) std::memcpy(Buffer.data() + FBookmarkOfs, Data.data(), 4);
}

TBookmarkFlag TCorvaneDataSet::GetBookmarkFlag(const TRecordBuffer& Buffer) const {
  return static_cast<TBookmarkFlag>(Buffer[FRecInfoOfs + kBookmarkFlagOffset]);
}

void TCorvaneDataSet::SetBookmarkFlag(TRecordBuffer& Buffer, TBookmarkFlag Value) {
  Buffer[FRecInfoOfs + kBookmarkFlagOffset] = static_cast<uint8_t>(Value);
}

bool TCorvaneDataSet::BookmarkValid(const platform::TBookmark& Bookmark) {
  if (!FDBFHandle || Bookmark.size() != 4) return false;
  const int32_t recno = get_le32(Bookmark.data());
  return recno >= 1 && recno <= FDBFHandle->NumRecs;
}

int TCorvaneDataSet::CompareBookmarks(const platform::TBookmark& Bookmark1,
                                      const platform::TBookmark& Bookmark2) {
  if (Bookmark1.size() < 4 || Bookmark2.size() < 4) {
    const bool none1 = Bookmark1.size() < 4, none2 = Bookmark2.size() < 4;
    return none1 == none2 ? 0 : (none1 ? -1 : 1);
  }
  const int32_t a = get_le32(Bookmark1.data()), b = get_le32(Bookmark2.data());
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool TCorvaneDataSet::read_by_number(int32_t recno, bool visible_only) {
  DBFObject& table = *FDBFHandle;
  if (recno < 1) return false;
  try {
    table.gsGetRec(recno);
    return !table.File_EOF && table.RecNumber == recno && (!visible_only || table.gsRecordVisible());
  } catch (const platform::Exception&) {
    return false;
  }
}

// A bookmark names one record: a record this view hides is refused rather
// than swapped for its neighbour.
void TCorvaneDataSet::InternalGotoBookmark(const platform::TBookmark& Bookmark) {
  const int32_t recno = Bookmark.size() == 4 ? get_le32(Bookmark.data()) : 0;
  if (!read_by_number(recno, true)) {
    CursorPosChanged();
    DatabaseError("Bookmark is invalid for table " + FTableName);
  }
  FBeforeBOF = FAfterEOF = false;
  // GotoBookmark's Resync comes next: its gmCurrent read takes the record
  // just read rather than reading it again.
  take_handler_record_ = true;
}

// The active record again, shown or not: it is where the cursor stands.
void TCorvaneDataSet::InternalSetToRecord(TRecordBuffer& Buffer) {
  platform::TBookmark bookmark;
  GetBookmarkData(Buffer, bookmark);
  const int32_t recno = bookmark.size() == 4 ? get_le32(bookmark.data()) : 0;
  if (!read_by_number(recno, false)) DatabaseError("Bookmark is invalid for table " + FTableName);
  FBeforeBOF = FAfterEOF = false;
}

// ---- reading ---------------------------------------------------------------

void TCorvaneDataSet::InternalFirst() {
  FBeforeBOF = true;
  FAfterEOF = false;
}

void TCorvaneDataSet::InternalLast() {
  // The prior read from here reads the last record.
  FBeforeBOF = false;
  FAfterEOF = true;
}

TGetResult TCorvaneDataSet::GetRecord(TRecordBuffer& Buffer, TGetMode GetMode, bool DoCheck) {
  // A scan's next record, most often where the handler would find it in
  // the kept blocks of a read scope as it shows: copied once, into this
  // buffer, the handler's record in hand left where it is. The rest (the
  // other moves, filters, the ends, deleted records hidden, records read
  // from the file) takes the handler's general steps.
  if (GetMode == TGetMode::gmNext && !FBeforeBOF && !FAfterEOF && !Filtered()) {
    DBFObject& table = *FDBFHandle;
    if (const char* stored = table.next_stored_in_turn()) {
      set_record_info(Buffer, table.RecNumber);
      std::memcpy(Buffer.data(), stored, static_cast<size_t>(table.RecLen));
      return TGetResult::grOK;
    }
  }
  return get_record_generally(Buffer, GetMode, DoCheck);
}

[[gnu::noinline]] TGetResult TCorvaneDataSet::get_record_generally(TRecordBuffer& Buffer,
                                                                   TGetMode GetMode, bool DoCheck) {
  DBFObject& table = *FDBFHandle;
  try {
    CurrentRecordAt at(table, Buffer.data());
    switch (GetMode) {
      case TGetMode::gmCurrent:
        if (FBeforeBOF) return TGetResult::grBOF;
        if (FAfterEOF) return TGetResult::grEOF;
        if (take_handler_record_) {
          take_handler_record_ = false;
          std::memcpy(Buffer.data(), table.CurRecHold.data(), static_cast<size_t>(table.RecLen));
        } else {
          table.gsGetRec(recSame);
        }
        break;
      case TGetMode::gmNext:
        if (FAfterEOF) return TGetResult::grEOF;
        if (FBeforeBOF) {
          table.gsGetRec(recFirst);
          FBeforeBOF = false;
        } else if (!Filtered()) {
          // Unfiltered, the table's own steps are its reads' (its OnFilterRecord
          // is this dataset's): nothing to ask a scan once a record, and the
          // step's tests of the events to tell drop out where it is inlined.
          if (!table.next_in_turn_inline(true)) table.gsGetRec(recNext);
        } else if (!table.next_in_turn_inline(table.gsOwnReadSteps())) {
          table.gsGetRec(recNext);
        }
        break;
      case TGetMode::gmPrior:
        if (FBeforeBOF) return TGetResult::grBOF;
        if (FAfterEOF) {
          table.gsGetRec(recLast);
          FAfterEOF = false;
        } else {
          table.gsGetRec(recPrevious);
        }
        break;
    }
  } catch (const platform::Exception&) {
    // The table engine's own message says what went wrong.
    if (DoCheck) throw;
    return TGetResult::grError;
  }
  if (table.File_EOF) return TGetResult::grEOF;
  if (table.File_TOF) return TGetResult::grBOF;
  set_record_info(Buffer, table.RecNumber);
  return TGetResult::grOK;
}

bool TCorvaneDataSet::read_record(int32_t recno, char* into) {
  DBFObject& table = *FDBFHandle;
  // From the file itself: the record cache may hold what another user has
  // changed since.
  struct FromFile {
    DBFObject& table;
    bool was;
    ~FromFile() { table.ReadFromFile = was; }
  } from_file{table, std::exchange(table.ReadFromFile, true)};
  CurrentRecordAt at(table, into);
  table.gsGetRec(recno);
  return !table.File_EOF && table.RecNumber == recno;
}

void TCorvaneDataSet::InternalInitRecord(TRecordBuffer& Buffer) {
  CurrentRecordAt at(*FDBFHandle, Buffer.data());
  FDBFHandle->gsBlank();
}

void TCorvaneDataSet::InternalRefresh() {
  if (FDBFHandle->FFilterOn) FDBFHandle->gsRefreshFilter();
}

int TCorvaneDataSet::GetRecordCount() {
  CheckActive();
  const int32_t count = FDBFHandle->gsRecordCount(FExactCount);
  if (FExactCount) CursorPosChanged();
  return count;
}

int TCorvaneDataSet::GetRecNo() {
  CheckActive();
  return HasRecord() ? buffer_record_number(ActiveBuffer()) : 0;
}

// Lands on record Value or raises: whatever is edited, posted or deleted
// next must be the record the caller chose, never a neighbour in the order.
void TCorvaneDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  DBFObject& table = *FDBFHandle;
  if (Value < 1 || Value > table.NumRecs) table.gsHdrRead();
  if (Value < 1 || Value > table.NumRecs) DatabaseError("Record request beyond range of table");
  DoBeforeScroll();
  if (!read_by_number(Value, true)) {
    CursorPosChanged();
    DatabaseError("Record request beyond range of table");
  }
  show_record_read(Value);
}

// A plan's candidate record, read as a scan's next record is: straight into
// the record buffer that becomes the active one, with every step of the
// handler's read of it and its visibility test on those bytes.
bool TCorvaneDataSet::SetRecNoIfShown(int Value) {
  CheckBrowseMode();
  DBFObject& table = *FDBFHandle;
  if (Value < 1 || Value > table.NumRecs) table.gsHdrRead();
  if (Value < 1 || Value > table.NumRecs) DatabaseError("Record request beyond range of table");
  DoBeforeScroll();
  bool read = false;
  const bool shown = ShowReadRecord([&](TRecordBuffer& Buffer) {
    // Unfiltered, the table's own steps are its reads' and its visibility
    // test (see GetRecord): a record in the read scope's stretch of kept
    // blocks as it shows is copied once, the handler's steps taken in place.
    if (!Filtered()) {
      if (const char* stored = table.stored_in_turn(Value)) {
        read = true;
        set_record_info(Buffer, Value);
        std::memcpy(Buffer.data(), stored, static_cast<size_t>(table.RecLen));
        return true;
      }
    }
    CurrentRecordAt at(table, Buffer.data());
    read = read_by_number(Value, false);
    if (!read || !table.gsRecordVisible()) return false;
    set_record_info(Buffer, Value);
    return true;
  });
  if (!read) DatabaseError("Record request beyond range of table");
  if (!shown) return false;
  FBeforeBOF = FAfterEOF = false;
  DoAfterScroll();
  return true;
}

void TCorvaneDataSet::show_record_read(int Value) {
  FBeforeBOF = FAfterEOF = false;
  // The record just read is the one shown: read again at once it would
  // only cost another read of the file.
  take_handler_record_ = true;
  struct Taken {
    bool& flag;
    ~Taken() { flag = false; }
  } taken{take_handler_record_};
  Resync(false);
  if (!HasRecord() || buffer_record_number(ActiveBuffer()) != Value)
    DatabaseError("Record request beyond range of table");
  DoAfterScroll();
}

bool TCorvaneDataSet::IsSequenced() const {
  return !FDBFHandle || (FDBFHandle->IndexMaster == nullptr && !Filtered());
}

bool TCorvaneDataSet::IsDeleted() const {
  return FDBFHandle && HasRecord() && !ActiveBuffer().empty() && ActiveBuffer()[0] == '*';
}

// ---- editing ---------------------------------------------------------------

void TCorvaneDataSet::lock_record(int32_t recno) {
  DBFObject& table = *FDBFHandle;
  if (table.RecNumber != recno && !read_record(recno, table.CurRecHold.data()))
    DatabaseError("Record request beyond range of table");
  if (!table.gsRLock()) DatabaseError("Record is locked by another user");
}

void TCorvaneDataSet::release_edit_lock() {
  FDoingEdit = false;
  pending_memos_.clear();
  FDBFHandle->gsUnLock();
}

void TCorvaneDataSet::InternalEdit() {
  TRecordBuffer& active = ActiveBuffer();
  const int32_t recno = buffer_record_number(active);
  // Lock first, then read: whatever another user posted before the lock is
  // in the record being edited.
  lock_record(recno);
  try {
    if (!read_record(recno, reinterpret_cast<char*>(active.data())))
      DatabaseError("Record request beyond range of table");
  } catch (...) {
    FDBFHandle->gsUnLock();
    throw;
  }
  set_record_info(active, recno);
  pending_memos_.clear();
  FDoingEdit = true;
}

void TCorvaneDataSet::InternalInsert() { pending_memos_.clear(); }

void TCorvaneDataSet::write_pending_memos() {
  DBFObject& table = *FDBFHandle;
  for (const auto& [field_no, bytes] : pending_memos_) {
    int32_t count = static_cast<int32_t>(bytes.size());
    table.gsMemoSaveN(field_no, bytes.data(), count);
  }
}

void TCorvaneDataSet::InternalPost() {
  DBFObject& table = *FDBFHandle;
  TRecordBuffer& active = ActiveBuffer();
  const bool editing = State() == TDataSetState::dsEdit;
  {
    CurrentRecordAt at(table, active.data());
    write_pending_memos();
    // The record held in the active buffer, wherever the handler stands.
    if (editing) {
      table.gsPutRec(buffer_record_number(active));
    } else {
      table.gsAppend();
    }
  }
  if (editing) {
    release_edit_lock();
  } else {
    pending_memos_.clear();
  }
  FBeforeBOF = FAfterEOF = false;
}

void TCorvaneDataSet::InternalCancel() {
  pending_memos_.clear();
  // Memos saved into the abandoned record keep the old ones' blocks in use.
  FDBFHandle->drop_replaced_memos();
  if (FDoingEdit) release_edit_lock();
}

void TCorvaneDataSet::set_deletion_flag(bool deleted) {
  DBFObject& table = *FDBFHandle;
  const int32_t recno = buffer_record_number(ActiveBuffer());
  lock_record(recno);
  try {
    DeletedVisible visible(table, FUseDeleted);
    if (!read_record(recno, table.CurRecHold.data()))
      DatabaseError(deleted ? "Cannot delete the record" : "Cannot recall the record");
    if (deleted) {
      table.gsDeleteRec();
    } else {
      table.gsUndelete();
    }
  } catch (...) {
    table.gsUnLock();
    throw;
  }
  table.gsUnLock();
  if (FDoingEdit) release_edit_lock();
  FBeforeBOF = FAfterEOF = false;
}

void TCorvaneDataSet::InternalDelete() {
  set_deletion_flag(true);
  // Hidden deleted records: the cursor moves on to the next visible record,
  // or stays after the last one.
  DBFObject& table = *FDBFHandle;
  table.gsGetRec(recSame);
  if (table.File_EOF) {
    table.gsGetRec(recPrevious);
    FAfterEOF = true;
  }
}

void TCorvaneDataSet::InternalRecall() {
  NoteWrite();
  set_deletion_flag(false);
}

void TCorvaneDataSet::Recall() {
  CheckActive();
  if (State() == TDataSetState::dsInsert || State() == TDataSetState::dsSetKey) return Cancel();
  if (!HasRecord()) DatabaseError("Cannot perform this operation on an empty dataset");
  DataEvent(platform::TDataEvent::deCheckBrowseMode);
  DoBeforeScroll();
  UpdateCursorPos();
  InternalRecall();
  SetState(TDataSetState::dsBrowse);
  Resync(false);
  DoAfterScroll();
}

void TCorvaneDataSet::Post() {
  TDataSet::Post();
  if (State() == TDataSetState::dsSetKey) SetState(TDataSetState::dsBrowse);
}

void TCorvaneDataSet::DoAfterInsert() {
  FDBFHandle->File_EOF = true;
  FDBFHandle->File_TOF = false;
  TDataSet::DoAfterInsert();
}

}  // namespace engine
