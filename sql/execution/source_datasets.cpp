/*
 * Borrows the source datasets for a run and then hands them back. The constructor lists them in
 * saved_, and save() fills an entry: at once when events are suspended, otherwise through
 * saved_of() when Ready() or Take() first names the dataset. restore() undoes one entry in the
 * order cancel, position, pending edit, controls, handlers, and entries not marked taken are
 * passed over. Restore() reports the first failure while the destructor stays silent, and
 * restored_ keeps the work from being done twice.
 */
#include "sql/execution/source_datasets.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <utility>

#include "sql/binding/analizer_host.h"

namespace sql {

namespace {

// The dataset's nineteen event handlers, in declaration order.
using Event = platform::TDataSet::TDataSetNotifyEvent platform::TDataSet::*;
// save() pushes the handlers in this order and restore() puts them back by the same index, so
// entry 2 is BeforeClose both ways. An event left out of the table would keep firing during a run
// that suspends events.
constexpr Event kEvents[] = {
    &platform::TDataSet::BeforeOpen,    &platform::TDataSet::AfterOpen,
    &platform::TDataSet::BeforeClose,   &platform::TDataSet::AfterClose,
    &platform::TDataSet::BeforeInsert,  &platform::TDataSet::AfterInsert,
    &platform::TDataSet::BeforeEdit,    &platform::TDataSet::AfterEdit,
    &platform::TDataSet::BeforePost,    &platform::TDataSet::AfterPost,
    &platform::TDataSet::BeforeCancel,  &platform::TDataSet::AfterCancel,
    &platform::TDataSet::BeforeDelete,  &platform::TDataSet::AfterDelete,
    &platform::TDataSet::BeforeRefresh, &platform::TDataSet::AfterRefresh,
    &platform::TDataSet::BeforeScroll,  &platform::TDataSet::AfterScroll,
    &platform::TDataSet::OnNewRecord};

// Matched to its field by position, not by name, when it is put back.
struct FieldHandlers {
  platform::TField::TFieldNotifyEvent OnChange, OnValidate;
  platform::TField::TFieldGetTextEvent OnGetText;
  platform::TField::TFieldSetTextEvent OnSetText;
};

}  // namespace

struct TSourceDataSets::Saved {
  platform::TDataSet* dataset = nullptr;
  bool taken = false;
  // As found by save(). When false, the position, controls and edit members below keep their
  // defaults, and only handlers can need putting back.
  bool active = false;
  bool controls_were_disabled = false;
  platform::TBookmark bookmark;
  // The record at `bookmark` as the caller saw it, and the dataset's
  // WriteCount then: a run that wrote nothing through the dataset gives the
  // record back from here rather than reading it again.
  std::span<const std::uint8_t> record;  // on resource_
  std::uint64_t writes = 0;
  platform::TDataSetState state = platform::TDataSetState::dsInactive;
  // Filled only for a dataset found in dsEdit or dsInsert; save() also takes a non-empty list as
  // the sign that there is an edit to cancel.
  std::vector<platform::Variant> values;
  bool suspended = false;
  bool readied = false;  // gone to its first record for the run
  std::vector<platform::TDataSet::TDataSetNotifyEvent> events;
  std::vector<FieldHandlers> field_handlers;
};

TSourceDataSets::TSourceDataSets(AnalizerHost& host, bool suspend_events) : saved_(&resource_) {
  static_assert(sizeof(Saved) * 4 + 256 <= sizeof room_, "room for the tables of a small folder and their records");
  // Reserved for the full count so that the vector never grows: a monotonic resource does not
  // reuse the block a growing vector leaves behind.
  saved_.reserve(static_cast<std::size_t>(host.DataSetCount()));
  for (int i = 0; i < host.DataSetCount(); ++i) {
    platform::TDataSet* dataset = host.DataSetItem(i).DataSet;
    // A dataset the run opens itself was nowhere before it: nothing to give
    // back, unless its events are to be kept from it.
    if (dataset != nullptr && (suspend_events || dataset->Active())) saved_.emplace_back().dataset = dataset;
  }
  if (!suspend_events) return;
  try {
    for (Saved& s : saved_) save(s, true);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the entries already taken have to be
    // given back here.
    for (Saved& s : saved_) {
      try {
        if (s.taken) restore(s);
      } catch (...) {
      }
    }
    restored_ = true;
    throw;
  }
}

TSourceDataSets::~TSourceDataSets() {
  if (restored_) return;
  for (Saved& s : saved_) {
    try {
      // An exception leaving a destructor would end the program, so each failure stops here and
      // the next dataset still gets its turn.
      if (s.taken) restore(s);
    } catch (...) {
    }
  }
}

void TSourceDataSets::save(Saved& s, bool suspend_events) {
  platform::TDataSet& dataset = *s.dataset;
  if (suspend_events) {
    s.events.reserve(std::size(kEvents));
    // Cleared before the Cancel below, so that setting a pending edit aside does not run the
    // caller's cancel handlers.
    for (Event e : kEvents) s.events.push_back(std::exchange(dataset.*e, nullptr));
    for (int f = 0; f < dataset.Fields().Count(); ++f) {
      platform::TField& field = dataset.Fields()[f];
      s.field_handlers.push_back({std::exchange(field.OnChange, nullptr),
                                  std::exchange(field.OnValidate, nullptr),
                                  std::exchange(field.OnGetText, nullptr),
                                  std::exchange(field.OnSetText, nullptr)});
    }
    s.suspended = true;
  }
  s.active = dataset.Active();
  if (s.active) {
    s.controls_were_disabled = dataset.ControlsDisabled();
    if (!s.controls_were_disabled) dataset.DisableControls();
    s.state = dataset.State();
    // Read now because the Cancel below discards them.
    if (s.state == platform::TDataSetState::dsEdit || s.state == platform::TDataSetState::dsInsert) {
      for (int f = 0; f < dataset.Fields().Count(); ++f) s.values.push_back(dataset.Fields()[f].AsVariant());
    }
  }
  // Taken before anything changes, so that a failure below is undone too.
  s.taken = true;
  if (!s.active) return;
  if (!s.values.empty()) dataset.Cancel();
  // Taken after the Cancel, so it marks the record being browsed and not a pending insert.
  s.bookmark = dataset.GetBookmark();
  const platform::TRecordBuffer& record = dataset.CurrentRecordBuffer();
  if (!record.empty()) {
    // Copied because the dataset's own buffer changes as the run moves. The bytes are never freed
    // singly; they go with resource_.
    auto* kept = static_cast<std::uint8_t*>(resource_.allocate(record.size(), 1));
    std::memcpy(kept, record.data(), record.size());
    s.record = {kept, record.size()};
  }
  s.writes = dataset.WriteCount();
}

TSourceDataSets::Saved* TSourceDataSets::saved_of(platform::TDataSet& dataset) {
  for (Saved& s : saved_) {
    if (s.dataset != &dataset) continue;
    // Passes false because a query that suspends events had every entry taken in the constructor.
    if (!s.taken) save(s, false);
    return &s;
  }
  return nullptr;
}

void TSourceDataSets::Ready(platform::TDataSet& dataset) {
  Saved* s = saved_of(dataset);
  if (s != nullptr && s->active && !s->readied && dataset.Active()) {
    // Set before the move, so that restore() treats the dataset as moved even if First() throws. A
    // second binding, as in a self-join, then does not send a scan under way back to the start.
    s->readied = true;
    dataset.First();
  }
}

void TSourceDataSets::Take(platform::TDataSet& dataset) { saved_of(dataset); }

void TSourceDataSets::restore(Saved& s) {
  platform::TDataSet& dataset = *s.dataset;
  std::exception_ptr failure;
  // Runs one step and keeps only the first exception, so that a failed reposition, say, does not
  // stop the handlers from coming back.
  const auto attempt = [&failure](auto&& step) {
    try {
      step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  // A dataset the run opened is not closed here, and one closed meanwhile is not reopened.
  if (s.active && dataset.Active()) {
    attempt([&] {
      if (dataset.State() != platform::TDataSetState::dsBrowse) dataset.Cancel();
    });
    attempt([&] {
      // Not readied: the run did not move it, unless a handler did.
      bool unmoved = !s.readied && !dataset.Eof() && !dataset.Bof();
      if (unmoved) {
        dataset.GetBookmark(now_);
        unmoved = now_ == s.bookmark;
      }
      if (!unmoved && !s.bookmark.empty() && !dataset.IsEmpty() && dataset.BookmarkValid(s.bookmark)) {
        try {
          // The record the caller saw, unless the dataset wrote since (its
          // own statement, a handler): then it is read again.
          if (!s.record.empty() && dataset.WriteCount() == s.writes) {
            // With a count of 5 at the save and 5 now, the kept bytes still hold; at 6 the record
            // is read again.
            dataset.GotoRecordBuffer(s.record);
          } else {
            dataset.GotoBookmark(s.bookmark);
          }
        } catch (const platform::EDatabaseError&) {
          // The record went away during the run: the position stays.
        }
      }
    });
    // Comes after the repositioning, since Edit and Insert work at the current record.
    if (s.state == platform::TDataSetState::dsEdit || s.state == platform::TDataSetState::dsInsert) {
      attempt([&] {
        if (s.state == platform::TDataSetState::dsEdit) {
          dataset.Edit();
        } else {
          dataset.Insert();
        }
        for (int f = 0; f < dataset.Fields().Count() && f < static_cast<int>(s.values.size()); ++f) {
          platform::TField& field = dataset.Fields()[f];
          // Only differing fields are written: with 1 and "b" in the record and 1 and "a" saved,
          // just the second is set.
          if (!(field.AsVariant() == s.values[static_cast<std::size_t>(f)])) {
            field.SetAsVariant(s.values[static_cast<std::size_t>(f)]);
          }
        }
      });
    }
  }
  // Controls the caller had disabled stay disabled. Enabling waits until the position is final, so
  // that they show only the end state.
  if (s.active && !s.controls_were_disabled && dataset.ControlsDisabled()) dataset.EnableControls();
  if (s.suspended) {
    // Handlers return last, so none of the steps above reaches them when they were suspended.
    for (std::size_t e = 0; e < std::size(kEvents); ++e) dataset.*kEvents[e] = std::move(s.events[e]);
    for (int f = 0; f < dataset.Fields().Count() && f < static_cast<int>(s.field_handlers.size()); ++f) {
      platform::TField& field = dataset.Fields()[f];
      FieldHandlers& h = s.field_handlers[static_cast<std::size_t>(f)];
      field.OnChange = std::move(h.OnChange);
      field.OnValidate = std::move(h.OnValidate);
      field.OnGetText = std::move(h.OnGetText);
      field.OnSetText = std::move(h.OnSetText);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TSourceDataSets::Restore() {
  if (restored_) return;
  // Set before the work: restore() moves the handlers out of each entry, so a second pass from the
  // destructor after a throw would have none to give back.
  restored_ = true;
  std::exception_ptr failure;
  for (Saved& s : saved_) {
    try {
      if (s.taken) restore(s);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sql
