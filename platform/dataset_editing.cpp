// TDataSet: the editing state machine (Edit, Insert, Append, Post, Cancel,
// Delete) and the checks around it.
#include "platform/dataset.h"

namespace platform {

void TDataSet::check_can_modify() const {
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::check_required_fields() const {
  for (int i = 0; i < fields_.Count(); ++i) {
    const TField& field = fields_[i];
    if (field.Required() && !field.ReadOnly() && field.IsNull()) {
      DatabaseError("Field '" + field.DisplayName() + "' must have a value");
    }
  }
}

void TDataSet::leave_edit_state() {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  CheckActive();
  if (!has_record_) return Insert();
  CheckBrowseMode();
  check_can_modify();
  call(BeforeEdit);
  UpdateCursorPos();
  InternalEdit();
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  call(AfterEdit);
}

void TDataSet::begin_insert_append(bool append) {
  CheckBrowseMode();
  check_can_modify();
  call(BeforeInsert);
  DoBeforeScroll();
  if (!append) {
    // The new record stands before the active one: its bookmark is that
    // record's, so that Cancel can go back to it.
    TBookmark before;
    TBookmarkFlag flag = TBookmarkFlag::bfBOF;
    if (has_record_) {
      UpdateCursorPos();
      GetBookmarkData(active_, before);
      flag = TBookmarkFlag::bfInserted;
    }
    InternalInitRecord(active_);
    SetBookmarkFlag(active_, flag);
    if (flag == TBookmarkFlag::bfInserted) SetBookmarkData(active_, before);
  } else {
    ClearBuffers();
    InternalLast();
    InternalInitRecord(active_);
    SetBookmarkFlag(active_, TBookmarkFlag::bfEOF);
    bof_ = false;
    eof_ = true;
  }
  has_record_ = true;
  InternalInsert();
  SetState(TDataSetState::dsInsert);
  try {
    call(OnNewRecord);
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(false);
    throw;
  }
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  call(BeforePost);
  check_required_fields();
  // A scan (a record count, say) may have moved the cursor off the record
  // being edited.
  if (state_ == TDataSetState::dsEdit && !cursor_synced_) UpdateCursorPos();
  // Counted before: a post that fails half way may have written.
  ++write_count_;
  InternalPost();
  SetState(TDataSetState::dsBrowse);
  Resync(false);
  call(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ == TDataSetState::dsSetKey) return SetState(TDataSetState::dsBrowse);
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  call(BeforeCancel);
  try {
    UpdateCursorPos();
  } catch (const Exception&) {
    // The record the edit stood on is gone (another user removed it, say):
    // a cancel must still end the edit, so it shows the first record.
    InternalFirst();
    cursor_synced_ = false;
  }
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync(false);
  call(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) return Cancel();
  if (!has_record_) DatabaseError("Cannot perform this operation on an empty dataset");
  DataEvent(TDataEvent::deCheckBrowseMode);
  call(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  ++write_count_;
  InternalDelete();
  SetState(TDataSetState::dsBrowse);
  Resync(false);
  call(AfterDelete);
  DoAfterScroll();
}

}  // namespace platform
