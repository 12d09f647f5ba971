/*
 * Carries a dataset's events down two levels, from dataset to source to link, and keeps the
 * pointers between them matched on both sides. A source caches its dataset's state and a link
 * reduces that to an active and an editing flag, so a state event reaches a link's handlers only
 * when a flag flips. Attaching and detaching also make the dataset recount whether some link
 * listens. The master link builds on this: it resolves field names into field pointers and
 * notifies its detail dataset.
 */
#include "platform/data_link.h"

#include <algorithm>

#include "platform/dataset.h"
#include "platform/number_text.h"
#include "platform/tell_each_linked.h"

namespace platform {

namespace {

template <class T>
void erase_value(std::vector<T*>& list, T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool is_edit_state(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
         state == TDataSetState::dsSetKey;
}

}  // namespace

// --- TDataSource ---

TDataSource::TDataSource(TDataSet* dataset) { SetDataSet(dataset); }

TDataSource::~TDataSource() {
  if (dataset_ != nullptr) {
    erase_value(dataset_->sources_, this);
    if (!links_.empty()) links_changed();
  }
  dataset_ = nullptr;
  // The flags are reset directly instead of through update_state, so no ActiveChanged handler runs
  // while the source is being destroyed.
  for (TDataLink* link : links_) {
    link->source_ = nullptr;
    link->active_ = false;
    link->editing_ = false;
  }
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  // A source without links, coming or going, leaves its dataset's answer
  // as it was: a query watches each of its datasets through one.
  if (dataset_ != nullptr) {
    erase_value(dataset_->sources_, this);
    // Has to run before dataset_ is reassigned: links_changed recounts whichever dataset the
    // pointer names, and here that must be the old one.
    if (!links_.empty()) links_changed();
  }
  dataset_ = dataset;
  if (dataset_ != nullptr) {
    link_serial_ = ++dataset_->source_serials_given_;
    dataset_->sources_.push_back(this);
    if (!links_.empty()) links_changed();
  }
  update_state();
}

void TDataSource::links_changed() {
  if (dataset_ != nullptr) dataset_->count_links();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  update_state();
}

void TDataSource::update_state() {
  state_ = (enabled_ && dataset_ != nullptr) ? dataset_->State() : TDataSetState::dsInactive;
  tell_each_linked(links_, link_serials_given_, [](TDataLink* link) { link->update_state(); });
}

void TDataSource::DataEvent(TDataEvent event, long info, TField* field) {
  // Handled ahead of the inactive test, or a source cached as dsInactive would drop the news that
  // its dataset opened.
  if (event == TDataEvent::deUpdateState) return update_state();
  if (state_ == TDataSetState::dsInactive) return;
  tell_each_linked(links_, link_serials_given_, [&](TDataLink* link) { link->data_event(event, info, field); });
}

// --- TDataLink ---

TDataLink::~TDataLink() {
  if (source_ != nullptr) {
    erase_value(source_->links_, this);
    source_->links_changed();
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) {
    erase_value(source_->links_, this);
    source_->links_changed();
  }
  source_ = source;
  if (source_ != nullptr) {
    link_serial_ = ++source_->link_serials_given_;
    source_->links_.push_back(this);
    source_->links_changed();
  }
  update_state();
}

TDataSet* TDataLink::DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }

void TDataLink::update_state() {
  const TDataSetState state = source_ != nullptr ? source_->State() : TDataSetState::dsInactive;
  const bool active = state != TDataSetState::dsInactive;
  const bool editing = is_edit_state(state);
  // The flags are stored before the handler runs, so it sees the new values. A flip of active_
  // absorbs a change of editing_: going from dsEdit to dsInactive calls ActiveChanged alone, while
  // dsBrowse to dsEdit calls EditingChanged.
  if (active != active_) {
    active_ = active;
    editing_ = editing;
    ActiveChanged();
  } else if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::data_event(TDataEvent event, long info, TField* field) {
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange:
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      DataSetScrolled(info);
      break;
    case TDataEvent::deLayoutChange:
      LayoutChanged();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deUpdateState:
      update_state();
      break;
  }
}

// --- TMasterDataLink ---

void TMasterDataLink::SetFieldNames(const std::string& value) {
  field_names_ = value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // Emptied first, so a closed master leaves no pointers to fields that its dataset is about to
  // destroy.
  fields_.clear();
  if (Active()) {
    for (const std::string& name : SplitFieldNames(field_names_)) {
      fields_.push_back(&DataSet()->FieldByName(name));
    }
  }
  if (!detail_->Active()) return;
  // An active master with no named fields is treated like a closed one and gets OnMasterDisable.
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::RecordChanged(TField* field) {
  // In dsSetKey the master's field values are search keys rather than a record, so the detail must
  // not follow them.
  if (DataSource()->State() == TDataSetState::dsSetKey || !detail_->Active() || fields_.empty())
    return;
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) {
    return;
  }
  if (OnMasterChange) OnMasterChange();
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  // "A; B;" gives "A" and "B": the last pass starts at the end of the text, finds an empty piece
  // and drops it, and end + 1 then stops the loop.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    const std::string_view name = trim_blanks(std::string_view(names).substr(start, end - start));
    if (!name.empty()) out.emplace_back(name);
    start = end + 1;
  }
  return out;
}

}  // namespace platform
