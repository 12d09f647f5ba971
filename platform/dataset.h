// TDataSet: the cursor over records through which the engines and the shell
// exchange rows. The base class runs the state machine (inactive, browse,
// edit, insert, key, filter), navigation, bookmarks, events, data links and
// field objects; a descendant supplies the records through the protected
// virtual operations (InternalOpen, GetRecord, InternalPost, ...), each of
// which it implements in terms of its own storage.
//
// Record buffers: the base holds one active buffer (the current record, or
// the record being edited or inserted) and two scratch buffers, all made by
// AllocRecordBuffer when the dataset opens. A fetch reads into the fetch
// scratch buffer and, when it succeeds, that buffer becomes the active one,
// so a failed fetch never disturbs the current record. TempBuffer is a spare
// buffer for descendants (lookups, key searches).
//
// Invariants while open:
//  1. HasRecord() (not IsEmpty()) exactly when the active buffer holds a
//     record: one fetched from the descendant, or the one being inserted.
//  2. The descendant's cursor is on the active record unless the base has
//     marked it moved (after a failed fetch, a scan or CursorPosChanged);
//     a relative fetch first puts it back there (UpdateCursorPos).
//  3. Bof()/Eof(): a move or First/Last ran into the start or the end.
//
// Events are std::function members named as the dataset's events; each is
// called with the dataset. Controls disabled (DisableControls, a counter)
// silence the data links (all but a closing; see data_link.h), never the
// events.
//
// Lifetime: the owner closes the dataset before destroying it (closing may
// do I/O that can fail; a destructor never does). The destructor detaches
// the data sources that name the dataset. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/blob_stream.h"
#include "platform/data_link.h"
#include "platform/database_error.h"
#include "platform/db_types.h"
#include "platform/field.h"
#include "platform/field_defs.h"
#include "platform/variant.h"

namespace platform {

class TDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet& DataSet)>;
  using TFilterRecordEvent = std::function<void(TDataSet& DataSet, bool& Accept)>;

  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // The component name (an alias for queries that name no other).
  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }

  // --- Opening and state ---
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  // Open: BeforeOpen, InternalOpen, the first record fetched, AfterOpen and,
  // with a record, AfterScroll. Throws what InternalOpen throws, leaving the
  // dataset closed. Close: leaves any edit (CheckBrowseMode is not run: an
  // unposted edit is dropped), BeforeClose, InternalClose, AfterClose.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // Throw EDatabaseError "Cannot perform this operation on a closed dataset"
  // / "... on an open dataset".
  virtual void CheckActive() const {
    if (!Active()) closed_error();
  }
  void CheckInactive() const;
  // Leaves an edit state: posts a modified record, cancels an unmodified
  // one, posts a key. REQUIRES: open.
  void CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey)
      leave_edit_state();
  }
  // Some field changed since Edit or Insert.
  bool Modified() const { return modified_; }

  // --- Fields ---
  TFieldDefs& FieldDefs() { return field_defs_; }
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  // Throws EDatabaseError "Field '%s' not found".
  TField& FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  // The fields were made by the dataset from its definitions when it opened
  // (and go when it closes), rather than created beforehand.
  bool DefaultFields() const { return default_fields_; }
  // Fills FieldDefs (InternalInitFieldDefs) and marks them updated.
  void InitFieldDefs();
  // Creates one field per definition of a known type.
  void CreateFields();

  // --- Navigation ---
  // Each leaves an edit state first (CheckBrowseMode) and runs BeforeScroll
  // and AfterScroll around the move.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to |distance| records; returns the signed number moved.
  int MoveBy(int distance);
  // Next(), then whether a record is current (!Eof()): for a walk over every
  // record. Where none of the move's other steps would act (browsing, the
  // cursor on the active record, no link to tell, no scroll event, and
  // MovesPlainly), the next record is only read.
  bool NextRecord();
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return !has_record_; }
  // The number of records, as the descendant's GetRecordCount gives it.
  // Its cost is the descendant's: the base walks every record shown (one
  // fetch each, through the filter, the current record kept), so it is
  // linear in the dataset's size; a table dataset answers from its header
  // at no cost unless exact counting is asked for (then it walks too, and
  // the count leaves out deleted and filtered records); a query answers from
  // its result at no cost unless filtered (then one filter test per row).
  // Requires an open dataset.
  int RecordCount() { return GetRecordCount(); }
  int RecNo() { return GetRecNo(); }
  // Makes the record of that number current (the base does nothing).
  virtual void SetRecNo(int /*value*/) {}
  // Whether RecNo numbers the records shown one by one.
  virtual bool IsSequenced() const { return true; }
  // Reads the records again from the descendant (InternalRefresh) and keeps
  // the position where the descendant can.
  void Refresh();

  // --- Editing ---
  // Edit: BeforeEdit, the cursor on the active record, InternalEdit (a
  // failure leaves browse state), AfterEdit; on an empty dataset: Insert.
  // Insert/Append: BeforeInsert, BeforeScroll, a new record (InternalInsert)
  // before the active one or after the last, OnNewRecord, AfterInsert,
  // AfterScroll. Post: required fields checked ("Field '%s' must have a
  // value"), BeforePost, InternalPost, the posted record re-read, AfterPost.
  // Cancel: BeforeCancel, InternalCancel, the record re-read (the first
  // record when that record is gone), AfterCancel.
  // Delete: BeforeDelete, BeforeScroll, InternalDelete, the next record (or
  // the previous one, at the end) re-read, AfterDelete, AfterScroll.
  // Edit, Insert and Append throw "Cannot modify a read-only dataset" when
  // GetCanModify says no; Delete of an empty dataset throws "Cannot perform
  // this operation on an empty dataset".
  void Edit();
  void Insert() { begin_insert_append(false); }
  void Append() { begin_insert_append(true); }
  virtual void Post();
  virtual void Cancel();
  void Delete();
  bool CanModify() const { return GetCanModify(); }

  // --- Bookmarks ---
  // The active record's bookmark; empty without a current record. The
  // second form fills `Bookmark`, reusing its memory (a bookmark a row).
  TBookmark GetBookmark() const;
  void GetBookmark(TBookmark& Bookmark) const;
  // GetBookmark's bookmark as a view of the active buffer, for a dataset
  // that keeps it there (SetBookmarkPlace): empty without a current record.
  // False, with `bookmark` left as it was, for any other dataset. The view
  // is valid until the active buffer changes (a move, an edit, a close).
  // Inline and without a virtual call: asked for every row a query keeps.
  bool ViewBookmark(std::string_view& bookmark) const {
    if (!bookmark_place_.known) return false;
    const bool available = (state_ == TDataSetState::dsBrowse || state_ == TDataSetState::dsEdit ||
                            state_ == TDataSetState::dsInsert) &&
                           has_record_ &&
                           active_[bookmark_place_.flag_at] == static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
    bookmark = available ? std::string_view(reinterpret_cast<const char*>(active_.data()) + bookmark_place_.at,
                                            bookmark_size_)
                         : std::string_view();
    return true;
  }
  // Throws what InternalGotoBookmark throws, and "Record not found" when the
  // record is no longer there.
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  size_t BookmarkSize() const { return bookmark_size_; }
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0 or 1; an empty bookmark sorts first.
  virtual int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2);

  // --- Records kept by a caller ---
  // A caller that visits the same records again and again (a join) may keep
  // them in memory instead of seeking each again: the current record's
  // buffer, in browse state with a record (empty otherwise), shown later by
  // ShowRecordBuffer. The shown record is current as if sought: fields read
  // it and GetBookmark gives its bookmark; the descendant's cursor is put on
  // it at the next move. No event is sent. The values are those of when the
  // buffer was taken. Throws "Dataset not in browse mode" outside dsBrowse,
  // and "Record buffer size mismatch" for bytes that are no buffer of this
  // dataset.
  const TRecordBuffer& CurrentRecordBuffer() const;
  void ShowRecordBuffer(const std::uint8_t* data, size_t size);
  // Goes back to a record taken by CurrentRecordBuffer as GotoBookmark goes
  // to its bookmark (an edit state left first, BeforeScroll, deDataSetChange,
  // AfterScroll; Bof and Eof false). A descendant whose current record is
  // its active buffer alone (RecordIsItsBuffer) shows it without reading it
  // again: the values are those of when it was taken (a caller compares
  // WriteCount to know whether the dataset itself wrote since), its cursor
  // put on it at the next move. Any other goes to the bookmark the buffer
  // holds and throws what GotoBookmark throws. "Record buffer size
  // mismatch" for bytes that are no buffer of this dataset, before any event.
  void GotoRecordBuffer(std::span<const std::uint8_t> record);
  // Grows with every write through the dataset (a post, a delete, a
  // descendant's own: NoteWrite) and with every open and close.
  std::uint64_t WriteCount() const { return write_count_; }

  // --- Searching ---
  // KeyFields: one name or several separated by ";"; KeyValues: one value,
  // or an array with one value per field. The base scans the records the
  // dataset shows from the first: a null key matches a null field; texts
  // compare whole, or the field's first characters with loPartialKey,
  // letter case ignored with loCaseInsensitive; other types compare as
  // their typed values. Locate makes the first match current (BeforeScroll,
  // AfterScroll) and answers whether there was one; without a match the
  // position is kept. Lookup answers the ResultFields' values of the first
  // exact match (one value, or an array for several fields; null when no
  // record matches) and keeps the position. Throw EDatabaseError for unknown
  // fields and "Key values do not match the key fields" for a wrong number
  // of values, and EVariantTypeCastError for values of the wrong type.
  virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options);
  virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues,
                         const std::string& ResultFields);

  // --- Filtering ---
  // The base stores the values and, while open, shows the records again
  // from the first when the filter in effect changes. What Filter means is
  // the descendant's; OnFilterRecord is asked by FilterRecord.
  const std::string& Filter() const { return filter_text_; }
  void SetFilter(const std::string& value) { SetFilterText(value); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions value);
  virtual void SetFilterText(const std::string& value);
  void SetOnFilterRecord(TFilterRecordEvent handler);
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }

  // --- Data links ---
  // Counted: controls stay disabled until as many EnableControls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ != 0; }
  // The data source this dataset follows (its master), if any.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Whether this dataset is `source`'s dataset or a master of it, directly
  // or through other masters (a link to it would make a circle).
  bool IsLinkedTo(TDataSource* source) const;

  // --- Blob fields ---
  // A stream on `field`'s contents in the current record. The base throws
  // EDatabaseError "Field '%s' is not a blob field" (no descendant of the
  // base holds blobs).
  virtual std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // --- Field values (called by TField) ---
  // Whether the field has a value in the buffer of the current state; copies
  // its native form into `buffer` (DataSize bytes) when given.
  virtual bool GetFieldData(const TField& field, void* buffer) = 0;
  // The text of a string field (ftString, ftWideString) in the buffer of the
  // current state, as GetFieldData gives it, into `out`; false without a
  // value (`out` left as it was). The base goes through the native form; a
  // dataset that holds the text hands it over without the copy in between
  // (a scan reads every text field of every record).
  virtual bool GetFieldText(const TField& field, std::string& out);
  // Several fields of the current record read in one call, each into the
  // value of the same place exactly as the field's own read in its kind
  // gives it: ReadAsString for ftString and ftWideString, ReadAsInteger for
  // ftSmallint, ftInteger and ftLargeint, ReadAsFloat for ftFloat and
  // ftCurrency (ReadsPlainly). REQUIRES: every field is this dataset's and
  // of those kinds. The base reads field by field; a dataset that holds its
  // records' bytes reads them from the record at once (a scan's result row
  // reads every plain field column of every record).
  virtual void ReadPlainValues(const TField* const* fields, size_t count, TPlainValue* values);
  // Where ReadPlainValues reads `field` (of this dataset) from its stored
  // bytes alone, so that equal bytes read as equal values (a grouping can
  // tell a row's group by them): their place in StoredRecord(). False
  // where the value may depend on more, and in the base, which keeps no
  // stored bytes.
  virtual bool StoredPlace(const TField& field, size_t& offset, size_t& length) const;
  // The current record's stored bytes in browse state, else nullptr (also
  // in the base). Valid until the dataset moves or changes.
  virtual const char* StoredRecord();
  // The kinds ReadPlainValues reads.
  static bool ReadsPlainly(TFieldType type) {
    switch (type) {
      case TFieldType::ftString:
      case TFieldType::ftWideString:
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint:
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
        return true;
      default:
        return false;
    }
  }
  // Stores the native form (nullptr: no value) into the buffer of the
  // current state. Descendants check the state (RequireEditState) and call
  // DataEvent(deFieldChange, field) afterwards.
  virtual void SetFieldData(TField& field, const void* buffer) = 0;

  // Sends `event` to every data source (not while controls are disabled).
  // deFieldChange also marks the record modified and runs the field's
  // OnChange. `field` is the changed field of deFieldChange.
  void DataEvent(TDataEvent event, long info = 0, TField* field = nullptr) {
    // Inline: every move of a scan sends two events, mostly to no source or
    // to sources no link follows (a query watches its datasets only for
    // their end). Without a link, only these three leave a trace.
    if (event != TDataEvent::deFieldChange && event != TDataEvent::deLayoutChange &&
        event != TDataEvent::deUpdateState && !any_link())
      return;
    send_data_event(event, info, field);
  }

  // --- Events ---
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent BeforeScroll, AfterScroll, OnNewRecord;

 protected:
  // --- What a descendant implements ---
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  // Fills FieldDefs().
  virtual void InternalInitFieldDefs() = 0;
  // A new record buffer of the descendant's size, zero-filled.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer);
  virtual size_t GetRecordSize() const { return 0; }
  // Blanks `buffer` as a new record.
  virtual void InternalInitRecord(TRecordBuffer& buffer);
  // Reads the current, next or previous record into `buffer`; grBOF/grEOF at
  // the ends. With DoCheck a grError answer throws the descendant's error.
  virtual TGetResult GetRecord(TRecordBuffer& buffer, TGetMode GetMode, bool DoCheck) = 0;
  // Place the cursor before the first record / after the last.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // `data` becomes the bookmark of `buffer`'s record (whatever it held before).
  virtual void GetBookmarkData(const TRecordBuffer& buffer, TBookmark& data) const = 0;
  virtual void SetBookmarkData(TRecordBuffer& buffer, const TBookmark& data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const TRecordBuffer& buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer& buffer, TBookmarkFlag value) = 0;
  // Put the cursor on the bookmarked record / on `buffer`'s record.
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer& buffer) = 0;
  virtual void InternalEdit() {}
  // Called after the active buffer was blanked for a new record.
  virtual void InternalInsert() {}
  // Writes the active buffer: in place (dsEdit) or as a new record
  // (dsInsert), leaving the cursor on the written record.
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  // Removes the active record, leaving the cursor where the next record
  // (or the end) is.
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() const { return true; }
  virtual int GetRecordCount();
  virtual int GetRecNo() { return -1; }

  virtual void DoAfterInsert() { call(AfterInsert); }
  // Whether this dataset's CheckActive, DoBeforeScroll and DoAfterScroll
  // would do no more than the platform's now (NextRecord): false for any
  // dataset that does not say so (SetMovesPlainly, kept up to date as that
  // changes), and for any descendant that adds to them without saying so
  // again. A flag, not a call: NextRecord asks it once a record.
  bool MovesPlainly() const { return moves_plainly_; }
  void SetMovesPlainly(bool value) { moves_plainly_ = value; }
  virtual void DoBeforeScroll() { call(BeforeScroll); }
  virtual void DoAfterScroll() { call(AfterScroll); }

  // --- Helpers for descendants ---
  TRecordBuffer& ActiveBuffer() { return active_; }
  const TRecordBuffer& ActiveBuffer() const { return active_; }
  TRecordBuffer& TempBuffer() { return temp_; }
  bool HasRecord() const { return has_record_; }
  // The buffer that field values of the current state live in: the active
  // buffer in browse (with a record), edit and insert state, the filter
  // buffer in dsFilter, KeyBuffer() in dsSetKey; nullptr otherwise.
  std::uint8_t* StateBuffer() {
    // Inline: every field read of a browsing dataset asks for it.
    if (state_ == TDataSetState::dsBrowse) return has_record_ ? active_.data() : nullptr;
    return other_state_buffer();
  }
  virtual std::uint8_t* KeyBuffer() { return nullptr; }
  // The record tested in dsFilter (set by FilterRecord); the setter returns
  // the previous one.
  TRecordBuffer* FilterBuffer() const { return filter_buffer_; }
  TRecordBuffer* SetFilterBuffer(TRecordBuffer* buffer) {
    std::swap(buffer, filter_buffer_);
    return buffer;
  }
  // OnFilterRecord's verdict on `buffer` (true when not Filtered or no
  // handler), asked in dsFilter with `buffer` as the filter buffer.
  bool FilterRecord(TRecordBuffer& buffer);
  // The Filtered property changed without showing the records again, for a
  // descendant that keeps its place on purpose.
  void SetFilteredFlag(bool value) { filtered_ = value; }
  // Throws "Dataset not in edit or insert mode" outside dsEdit, dsInsert,
  // dsSetKey and dsFilter, and "Field '%s' cannot be modified" for a
  // read-only field outside dsSetKey and dsFilter.
  void RequireEditState(const TField& field) const;

  void SetState(TDataSetState value);
  // Enter a state for a moment (no events); give back what it returns.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value) { state_ = value; }
  // The cursor is no longer on the active record.
  void CursorPosChanged() { cursor_synced_ = false; }
  // A write of the descendant's own, past Post and Delete (WriteCount).
  void NoteWrite() { ++write_count_; }
  // True when the descendant answers for the current record (its number,
  // bookmark, fields and flags) from the active buffer alone, its cursor
  // put on it at the next move (UpdateCursorPos): GotoRecordBuffer then
  // reads nothing.
  virtual bool RecordIsItsBuffer() const { return false; }
  // Puts the cursor back on the active record by its bookmark flag.
  void UpdateCursorPos();
  // Makes the record under the cursor the active record. Exact: it must be
  // there ("Record not found"); otherwise the next record, or the previous
  // one (then Eof), or none. Sends deDataSetChange.
  void Resync(bool exact);
  // Resync of a record the descendant reads itself: `read(buffer)` puts it
  // into the fetch buffer (true) or refuses it (false: the active record
  // stays, the cursor marked moved). A record read becomes the active one
  // as Resync would make it, deDataSetChange included, without being read
  // a second time through GetRecord.
  template <class Read>
  bool ShowReadRecord(Read&& read) {
    cursor_synced_ = false;
    if (!read(fetch_)) return false;
    std::swap(active_, fetch_);
    has_record_ = true;
    cursor_synced_ = true;
    bof_ = eof_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    return true;
  }
  void SetBookmarkSize(size_t size) { bookmark_size_ = size; }
  // Every record buffer of the dataset keeps its bookmark flag as the one
  // byte at `flag_at` (GetBookmarkFlag's value as a number) and its bookmark
  // as the BookmarkSize() bytes at `bookmark_at` (GetBookmarkData's), so that
  // ViewBookmark and GetBookmark read them there. Set again whenever the
  // buffer's layout changes (a table opened). REQUIRES: both lie inside every
  // buffer AllocRecordBuffer gives.
  void SetBookmarkPlace(size_t flag_at, size_t bookmark_at) { bookmark_place_ = {true, flag_at, bookmark_at}; }
  // Binds fields to definitions by name (field numbers) or unbinds them.
  void BindFields(bool binding);
  void DestroyFields();
  void ClearBuffers();

  void call(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }

 private:
  // CheckBrowseMode's step out of an edit state: posts a modified record
  // or a key, cancels an unmodified record.
  void leave_edit_state();
  // CheckActive's error.
  [[noreturn, gnu::cold]] static void closed_error();
  // DataEvent past its shortcut.
  void send_data_event(TDataEvent event, long info, TField* field);
  // Some source of the dataset has a link to tell. Kept rather than looked
  // up: every move of a scan asks it twice.
  bool any_link() const { return any_link_; }
  // Sets any_link_ again; each change of a source's dataset or of its links
  // calls it.
  void count_links();
  // StateBuffer outside browse state.
  std::uint8_t* other_state_buffer();
  void open_cursor();
  void close_cursor();
  void release_buffers() noexcept;
  // Fetches into the fetch buffer; on success it becomes the active buffer.
  bool fetch(TGetMode mode, bool do_check);
  void begin_insert_append(bool append);
  void check_can_modify() const;
  void check_required_fields() const;
  // A walk over the records shown that leaves the current record as it was
  // (dataset_navigation.cpp).
  class Scan;

  friend class TDataSource;

  std::string name_;
  TDataSetState state_ = TDataSetState::dsInactive;
  TFieldDefs field_defs_;
  TFields fields_;
  bool default_fields_ = false;
  TRecordBuffer active_, fetch_, temp_;
  TRecordBuffer* filter_buffer_ = nullptr;
  size_t bookmark_size_ = 0;
  struct BookmarkPlace {
    bool known = false;
    size_t flag_at = 0;
    size_t at = 0;
  };
  BookmarkPlace bookmark_place_;
  bool has_record_ = false;
  bool cursor_synced_ = false;
  bool bof_ = false;
  bool eof_ = false;
  bool modified_ = false;
  std::uint64_t write_count_ = 0;

  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  TFilterRecordEvent on_filter_record_;

  int disable_count_ = 0;
  TDataSetState disable_state_ = TDataSetState::dsInactive;
  TDataEvent enable_event_ = TDataEvent::deDataSetChange;
  std::vector<TDataSource*> sources_;
  uint64_t source_serials_given_ = 0;
  bool any_link_ = false;
  bool moves_plainly_ = false;
};

inline bool TField::GetData(void* buffer) const {
  if (validating_ != nullptr || validating_null_) return validating_data(buffer);
  return dataset_->GetFieldData(*this, buffer);
}

inline bool TField::ReadAsString(std::string& out) const {
  if ((data_type_ == TFieldType::ftString || data_type_ == TFieldType::ftWideString) &&
      validating_ == nullptr && !validating_null_)
    return dataset_->GetFieldText(*this, out);
  return read_any_as_string(out);
}

inline int TField::read_own_whole(std::int64_t& out) const {
  const auto read = [&](auto value) {
    if (!GetData(&value)) return 0;
    out = value;
    return 1;
  };
  switch (data_type_) {
    case TFieldType::ftSmallint: return read(std::int16_t{0});
    case TFieldType::ftInteger: return read(std::int32_t{0});
    case TFieldType::ftLargeint: return read(std::int64_t{0});
    default: return -1;
  }
}

inline bool TField::ReadAsInteger(std::int64_t& out) const {
  if (const int read = read_own_whole(out); read >= 0) return read == 1;
  return read_any_as_integer(out);
}

inline bool TField::ReadAsFloat(double& out) const {
  if (data_type_ == TFieldType::ftFloat || data_type_ == TFieldType::ftCurrency) return GetData(&out);
  // Whole numbers compared with decimals (a join's key, a comparison with
  // a decimal literal) are read as floats on every row.
  std::int64_t whole = 0;
  if (const int read = read_own_whole(whole); read >= 0) {
    if (read == 1) out = static_cast<double>(whole);
    return read == 1;
  }
  return read_any_as_float(out);
}

}  // namespace platform
