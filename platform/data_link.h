// Data sources and data links: how a dataset tells the objects that follow it
// (a detail dataset, a query bound to a master) that its state, its current
// record or its records changed.
//
// A TDataSource names one dataset; TDataLinks attach to the source. The
// dataset sends each event to its sources (TDataSet::DataEvent), each source
// to its links. While the dataset's controls are disabled nothing is sent but
// its closing (links must drop the fields that close with it); re-enabling
// sends the state and one deDataSetChange (deLayoutChange after a close).
//
// Lifetimes: none of the three owns another. Destroying any of them detaches
// it from the others, so they may be destroyed in any order. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db_types.h"

namespace platform {

class TDataSet;
class TDataLink;
class TField;

class TDataSource {
 public:
  explicit TDataSource(TDataSet* dataset = nullptr);
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // dsInactive when disabled or without an open dataset.
  TDataSetState State() const { return state_; }

  // Called by the dataset; passes the event to every link. `field` is the
  // changed field of deFieldChange.
  void DataEvent(TDataEvent event, long info, TField* field);

  // Called when the dataset is destroyed, after the source has let go of it
  // (DataSet() is nullptr then): whoever keeps the dataset's address
  // forgets it. The handler may destroy this source.
  std::function<void()> OnDataSetDestroyed;

  // The serial its dataset gave its link (see tell_each_linked).
  uint64_t link_serial() const { return link_serial_; }

 private:
  friend class TDataLink;
  friend class TDataSet;
  void update_state();
  // Its dataset counts the links of its sources again.
  void links_changed();

  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;
  uint64_t link_serial_ = 0;
  uint64_t link_serials_given_ = 0;  // to its links
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  // The serial its source gave its link (see tell_each_linked).
  uint64_t link_serial() const { return link_serial_; }
  // The source's dataset, or nullptr.
  TDataSet* DataSet() const;
  // The source is enabled and its dataset open.
  bool Active() const { return active_; }
  // The source's dataset is in an edit state.
  bool Editing() const { return editing_; }
  // The dataset that follows the source through this link, if any.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  // A field (nullptr: the whole record) of the source's current record changed.
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(long /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void CheckBrowseMode() {}

 private:
  friend class TDataSource;
  void data_event(TDataEvent event, long info, TField* field);
  void update_state();

  TDataSource* source_ = nullptr;
  uint64_t link_serial_ = 0;
  bool active_ = false;
  bool editing_ = false;
};

// A link through which a dataset follows its master.
class TDetailDataLink : public TDataLink {};

// The master side of master/detail: the master's fields named by FieldNames
// (";"-separated) and two notifications for the detail dataset.
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet& detail) : detail_(&detail) {}

  const std::string& FieldNames() const { return field_names_; }
  // Re-resolves the fields when the link is active (unknown names throw
  // EDatabaseError "Field '%s' not found").
  void SetFieldNames(const std::string& value);
  // The master's fields named by FieldNames; empty while inactive.
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* GetDetailDataSet() override { return detail_; }

  // The master moved, or a named field changed, while the detail is open.
  std::function<void()> OnMasterChange;
  // The master closed or the link was cut while the detail is open.
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void LayoutChanged() override { ActiveChanged(); }
  void CheckBrowseMode() override;

 private:
  TDataSet* detail_;
  std::string field_names_;
  std::vector<TField*> fields_;
};

// Splits a ";"-separated list of field names, trimming blanks; empty names
// are dropped.
std::vector<std::string> SplitFieldNames(const std::string& names);

}  // namespace platform
