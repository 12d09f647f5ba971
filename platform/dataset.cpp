// TDataSet: opening and closing, state, fields, filter properties and the
// data-link plumbing. Navigation and searching are in
// dataset_navigation.cpp, editing in dataset_editing.cpp.
#include "platform/dataset.h"

#include <algorithm>
#include <unordered_set>

#include "platform/tell_each_linked.h"

namespace platform {

TDataSet::TDataSet() : field_defs_(*this) {}

TDataSet::~TDataSet() {
  // Each source leaves the list before it is told: a handler may destroy it
  // or any source still waiting, and one destroyed while waiting takes
  // itself off the list, so no source is told after it is gone.
  while (!sources_.empty()) {
    TDataSource* source = sources_.front();
    sources_.erase(sources_.begin());
    source->dataset_ = nullptr;
    // With dataset_ now null the source turns dsInactive, so active links get ActiveChanged while
    // fields_ still exists; members are destroyed only after this body.
    source->update_state();
    // A copy: the handler may destroy the source and with it the original.
    if (const std::function<void()> notify = source->OnDataSetDestroyed) notify();
  }
}

void TDataSet::closed_error() { DatabaseError("Cannot perform this operation on a closed dataset"); }

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    call(BeforeOpen);
    open_cursor();
    // An InternalOpen that returns without an open cursor is not an error: the dataset stays
    // inactive and AfterOpen is skipped.
    if (!Active()) return;
    call(AfterOpen);
    if (has_record_) DoAfterScroll();
  } else {
    call(BeforeClose);
    close_cursor();
    call(AfterClose);
  }
}

void TDataSet::open_cursor() {
  ++write_count_;
  // Decided before InternalOpen, because a descendant that creates fields there would make the
  // count nonzero and the fields would then outlive the close.
  default_fields_ = fields_.Count() == 0;
  try {
    InternalOpen();
    if (!IsCursorOpen()) {
      if (default_fields_) DestroyFields();
      return;
    }
    active_ = AllocRecordBuffer();
    fetch_ = AllocRecordBuffer();
    temp_ = AllocRecordBuffer();
    ClearBuffers();
    // The descendant left its cursor before the first record.
    bof_ = true;
    // The first record is fetched as the one after the start; when there is none, eof_ is set and
    // the dataset opens empty.
    eof_ = !fetch(TGetMode::gmNext, true);
  } catch (...) {
    try {
      if (IsCursorOpen()) InternalClose();
    } catch (...) {
      // The open failure is the one to report.
    }
    release_buffers();
    if (default_fields_) DestroyFields();
    throw;
  }
  // Comes last, so links learn of the opening with the buffers and first record in place, and a
  // failure above needs no state change undone here.
  SetState(TDataSetState::dsBrowse);
}

void TDataSet::close_cursor() {
  ++write_count_;
  // Announced before anything is released: links drop their field pointers while the fields are
  // still alive.
  SetState(TDataSetState::dsInactive);
  // The cleanup sits in a destructor so that it also runs when InternalClose throws. The dataset
  // is then inactive all the same, but the exception skips AfterClose.
  struct Release {
    TDataSet* ds;
    ~Release() {
      ds->release_buffers();
      if (ds->default_fields_) ds->DestroyFields();
      ds->field_defs_.SetUpdated(false);
    }
  } release{this};
  InternalClose();
}

void TDataSet::release_buffers() noexcept {
  FreeRecordBuffer(active_);
  FreeRecordBuffer(fetch_);
  FreeRecordBuffer(temp_);
  ClearBuffers();
  bof_ = eof_ = false;
}

// Swapping with an empty temporary gives the memory back, where clear() could keep the capacity.
void TDataSet::FreeRecordBuffer(TRecordBuffer& buffer) { TRecordBuffer().swap(buffer); }

void TDataSet::InternalInitRecord(TRecordBuffer& buffer) {
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
}

// Resets only the flags; the bytes in the buffers stay as they are.
void TDataSet::ClearBuffers() {
  has_record_ = false;
  cursor_synced_ = false;
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Each real change of state starts with no modification, so an edit that was just entered reads
  // as unmodified until a deFieldChange arrives.
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Bypasses SetState, so no event is sent and modified_ survives. The caller must hand the returned
// state to RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState old = state_;
  state_ = value;
  return old;
}

std::uint8_t* TDataSet::other_state_buffer() {
  switch (state_) {
    case TDataSetState::dsBrowse:
      return has_record_ ? active_.data() : nullptr;
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      return active_.data();
    case TDataSetState::dsFilter:
      return filter_buffer_ != nullptr ? filter_buffer_->data() : nullptr;
    case TDataSetState::dsSetKey:
      return KeyBuffer();
    case TDataSetState::dsInactive:
      break;
  }
  return nullptr;
}

void TDataSet::RequireEditState(const TField& field) const {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      if (field.ReadOnly()) {
        DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
      }
      return;
    case TDataSetState::dsSetKey:
    case TDataSetState::dsFilter:
      return;
    default:
      DatabaseError("Dataset not in edit or insert mode");
  }
}

// --- Fields ---

void TDataSet::InitFieldDefs() {
  field_defs_.Clear();
  InternalInitFieldDefs();
  field_defs_.SetUpdated(true);
}

void TDataSet::CreateFields() {
  fields_.Reserve(fields_.Count() + field_defs_.Count());
  for (int i = 0; i < field_defs_.Count(); ++i) {
    const TFieldDef& def = field_defs_[i];
    // Skipped definitions make field positions differ from definition positions: of three
    // definitions with the second unknown, the third becomes field 1. That is why FieldNo is
    // passed along explicitly.
    if (def.DataType == TFieldType::ftUnknown) continue;
    TField& field =
        fields_.Add(std::make_unique<TField>(*this, def.Name, def.DataType, def.Size, def.FieldNo));
    field.SetRequired(def.Required);
  }
}

void TDataSet::BindFields(bool binding) {
  for (int i = 0; i < fields_.Count(); ++i) {
    TField& field = fields_[i];
    field.plain_place_ = {};  // decided again under the new binding
    if (!binding) {
      field.field_no_ = 0;
      continue;
    }
    // Matched by name, since fields created beforehand may be fewer than the definitions or in
    // another order.
    const int index = field_defs_.IndexOf(field.FieldName());
    if (index < 0) DatabaseError("Field '" + field.FieldName() + "' not found");
    field.field_no_ = field_defs_[index].FieldNo;
  }
}

void TDataSet::DestroyFields() {
  fields_.Clear();
  // During a close the sources are already inactive and pass this to no link, but with controls
  // disabled it still sets the event that EnableControls sends.
  DataEvent(TDataEvent::deLayoutChange);
}

// --- Filter properties ---

void TDataSet::SetFiltered(bool value) {
  if (value == filtered_) return;
  filtered_ = value;
  // First runs with the new flag already in effect, and it leaves an edit state before moving.
  if (Active()) First();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
  if (value == filter_options_) return;
  filter_options_ = value;
  if (Active() && filtered_) First();
}

void TDataSet::SetFilterText(const std::string& value) {
  if (value == filter_text_) return;
  filter_text_ = value;
  if (Active() && filtered_) First();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  // Function objects cannot be compared, so unlike the other setters this one returns to the first
  // record even when given the same handler.
  on_filter_record_ = std::move(handler);
  if (Active() && filtered_) First();
}

bool TDataSet::GetFieldText(const TField& field, std::string& out) { return field.read_native_text(out); }

void TDataSet::ReadPlainValues(const TField* const* fields, size_t count, TPlainValue* values) {
  for (size_t i = 0; i < count; ++i) {
    const TField& field = *fields[i];
    TPlainValue& value = values[i];
    switch (field.DataType()) {
      case TFieldType::ftString:
      case TFieldType::ftWideString:
        value.has = field.ReadAsString(value.decoded);
        value.text = value.decoded;
        break;
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
        value.has = field.ReadAsFloat(value.number);
        break;
      // What remains are the whole-number kinds, given the precondition that every field satisfies
      // ReadsPlainly.
      default:
        value.has = field.ReadAsInteger(value.whole);
        break;
    }
  }
}

bool TDataSet::StoredPlace(const TField&, size_t&, size_t&) const { return false; }

const char* TDataSet::StoredRecord() { return nullptr; }

bool TDataSet::FilterRecord(TRecordBuffer& buffer) {
  if (!filtered_ || !on_filter_record_) return true;
  // Puts the earlier buffer and state back even when the handler throws. While dsFilter is set,
  // StateBuffer answers with the tested record, so the handler's field reads see that one and not
  // the active record.
  struct Restore {
    TDataSet* ds;
    TRecordBuffer* buffer;
    TDataSetState state;
    ~Restore() {
      ds->filter_buffer_ = buffer;
      ds->RestoreState(state);
    }
  } restore{this, filter_buffer_, SetTempState(TDataSetState::dsFilter)};
  filter_buffer_ = &buffer;
  // A handler that leaves Accept alone keeps the record.
  bool accept = true;
  on_filter_record_(*this, accept);
  return accept;
}

// --- Data links ---

void TDataSet::send_data_event(TDataEvent event, long info, TField* field) {
  // Done before the test for disabled controls, so a silenced dataset still records the
  // modification and runs the field's Change.
  if (event == TDataEvent::deFieldChange) {
    modified_ = true;
    if (field != nullptr) field->Change();
  }
  // A closing dataset is never hidden from its links, controls disabled or
  // not: their field pointers die with it.
  const bool closing = event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive;
  if (disable_count_ != 0 && (closing || event == TDataEvent::deLayoutChange)) {
    enable_event_ = TDataEvent::deLayoutChange;
  }
  if ((disable_count_ != 0 && !closing) || sources_.empty()) return;
  tell_each_linked(sources_, source_serials_given_,
                   [&](TDataSource* source) { source->DataEvent(event, info, field); });
}

void TDataSet::count_links() {
  any_link_ = std::any_of(sources_.begin(), sources_.end(),
                          [](const TDataSource* source) { return !source->links_.empty(); });
}

void TDataSet::DisableControls() {
  if (disable_count_ == 0) {
    disable_state_ = state_;
    enable_event_ = TDataEvent::deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ != 0) return;
  // Links compare the state with what they saw last: telling them costs
  // nothing when it did not change.
  DataEvent(TDataEvent::deUpdateState);
  // Sent only if the dataset was open both at the first DisableControls and now. Closed and
  // reopened in between, it sends the state and then deLayoutChange; opened in between, the state
  // alone.
  if (disable_state_ != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive) {
    DataEvent(enable_event_);
  }
}

// Follows the chain of masters upwards. If B follows A, then A.IsLinkedTo(a source on B) visits B,
// then A, and answers true. A null source, or one without a dataset, ends the walk with false.
bool TDataSet::IsLinkedTo(TDataSource* source) const {
  std::unordered_set<const TDataSet*> seen;
  while (source != nullptr) {
    const TDataSet* dataset = source->DataSet();
    if (dataset == nullptr) break;
    if (dataset == this) return true;
    if (!seen.insert(dataset).second) break;  // a circle that does not pass here
    source = dataset->GetDataSource();
  }
  return false;
}

std::unique_ptr<TBlobStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  // DatabaseError never returns, so no stream has to be returned here.
  DatabaseError("Field '" + field.DisplayName() + "' is not a blob field");
}

}  // namespace platform
