// A test double of the dataset layer: rows kept in a vector, a record buffer
// of [row id: 8 bytes][bookmark flag: 1 byte] followed by one slot per field
// ([has value: 1 byte][native form]). Blob slots hold an index into a store
// of contents; a blob written through a stream gets a new store entry, so an
// edit that is cancelled leaves the row's old contents untouched.
//
// It supports a master/detail link (detail rows whose field equals the
// master's field), a filter text of the form FIELD=value, OnFilterRecord, a
// read-only switch and an injected edit failure (a record "locked").
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/dataset.h"
#include "platform/text_fold.h"

namespace tabulon_test {

using namespace platform;

// Reads walk cursor_ over rows_, copy a row into the caller's buffer and let accepts() decide
// whether it is visible. Writes change only the buffer until InternalPost copies it into rows_.
// cursor_ runs from -1 (before the first row) to rows_.size() (past the last). Rows are identified
// by the id in their first eight bytes, because their positions shift on insert and delete.
class MemDataSet : public TDataSet {
 public:
  struct Column {
    std::string name;
    TFieldType type;
    int size = 0;
  };

  // The callbacks capture this, so the object must stay at the address where it was constructed.
  explicit MemDataSet(std::vector<Column> columns) : columns_(std::move(columns)) {
    link_.OnMasterChange = [this] { apply_master(); };
    link_.OnMasterDisable = [this] { apply_master(); };
  }
  // Closes while this class's overrides still exist; from the base destructor the virtual calls
  // would no longer reach them.
  ~MemDataSet() override {
    if (Active()) Close();
  }

  // Appends a row of values (one per column) through the dataset itself.
  void AddRow(const std::vector<Variant>& values) {
    // The dataset must be open, and values are matched to fields by position, so there may be
    // fewer values than fields but not more.
    Append();
    for (size_t i = 0; i < values.size(); ++i)
      Fields()[static_cast<int>(i)].SetAsVariant(values[i]);
    Post();
  }

  bool read_only = false;
  bool edit_lock_fails = false;
  // Makes InternalPost throw before it touches rows_ or uses up an id.
  bool post_fails = false;
  // Reads fail from the read of that number on (0: never).
  int failing_read = 0;
  // Removes a row behind the dataset's back (another user's delete).
  void remove_row_behind(size_t index) { rows_.erase(rows_.begin() + static_cast<long>(index)); }

  // Master and detail names pair up by position. The detail names are stored first because
  // activating the link can run apply_master(), whose reads go through accepts() and need them.
  void SetMaster(TDataSource* source, const std::string& master_fields,
                 const std::string& detail_fields) {
    detail_fields_ = detail_fields;
    link_.SetFieldNames(master_fields);
    link_.SetDataSource(source);
  }
  TDataSource* GetDataSource() const override { return link_.DataSource(); }
  // Counts the runs of apply_master(), for a master that changed as well as for one that was
  // disabled.
  int master_changes = 0;

  // Counts the stored rows, including those hidden by a filter or the master range.
  size_t row_count() const { return rows_.size(); }

  std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

  // A null buffer only asks whether the field has a value. FieldNo() starts at 1 while offsets_
  // starts at 0. The record comes from StateBuffer(), so inside accepts() the same call reads the
  // row being tested.
  bool GetFieldData(const TField& field, void* buffer) override {
    const std::uint8_t* record = StateBuffer();
    if (record == nullptr) return false;
    const std::uint8_t* slot = record + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, field.DataSize());
    return slot[0] != 0;
  }

  // The state check and the validation come before the first write, so a refused value leaves the
  // record as it was. A null buffer clears the has-value byte and zeroes the value.
  void SetFieldData(TField& field, const void* buffer) override {
    RequireEditState(field);
    field.Validate(buffer);
    std::uint8_t* slot = StateBuffer() + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
    slot[0] = buffer != nullptr;
    std::memset(slot + 1, 0, field.DataSize());
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, field.DataSize());
    if (State() != TDataSetState::dsFilter) DataEvent(TDataEvent::deFieldChange, 0, &field);
  }

  // The blob store slot of a record buffer.
  std::uint8_t* blob_slot(std::uint8_t* record, const TField& field) {
    return record + offsets_[static_cast<size_t>(field.FieldNo() - 1)] + 1;
  }
  std::int32_t blob_index(std::uint8_t* record, const TField& field) {
    std::int32_t index;
    std::memcpy(&index, blob_slot(record, field), sizeof index);
    return index;
  }
  void set_blob_index(std::uint8_t* record, const TField& field, std::int32_t index) {
    std::memcpy(blob_slot(record, field), &index, sizeof index);
  }
  // Only grows: a replaced entry stays, so the indexes held by stored rows remain valid.
  std::vector<std::string> blob_store;
  // Gives MemBlobStream access to the record that field reads and writes currently use.
  std::uint8_t* state_record() { return StateBuffer(); }

 protected:
  // The steps build on each other: definitions, then fields, then binding, then the slot offsets.
  // rows_ is not touched, so rows survive a close and reopen. With a four-byte integer first, its
  // slot starts at 9, its value at 10 and the next slot at 14.
  void InternalOpen() override {
    InitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    size_t offset = kFieldsOffset;
    offsets_.clear();
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      offsets_.push_back(offset);
      const TFieldDef& def = FieldDefs()[i];
      // A temporary field supplies the size for the definition, so a column gets its slot even
      // when no field was created for it.
      const TField probe(*this, def.Name, def.DataType, def.Size, def.FieldNo);
      offset += 1 + (probe.IsBlob() ? sizeof(std::int32_t) : probe.DataSize());
    }
    record_size_ = offset;
    SetBookmarkSize(sizeof(std::int64_t));
    // Before the first row, so the first gmNext lands on row 0.
    cursor_ = -1;
    open_ = true;
  }
  void InternalClose() override {
    BindFields(false);
    open_ = false;
  }
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override {
    for (const Column& c : columns_) FieldDefs().Add(c.name, c.type, c.size);
  }
  TRecordBuffer AllocRecordBuffer() override { return TRecordBuffer(record_size_, 0); }
  size_t GetRecordSize() const override { return record_size_; }

  // Steps until a row is accepted or an end is reached. With cities Oslo, Bergen, Oslo and the
  // filter CITY=Bergen, gmNext from -1 rejects row 0 and returns row 1. gmCurrent may not move, so
  // a rejected row gives grError there; without that return the loop would never end.
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool) override {
    // Reads are counted only while failing_read is set, and the count is not reset: with 3, the
    // third read and those after it throw.
    if (failing_read != 0 && ++reads_ >= failing_read) DatabaseError("Error on Read");
    const long count = static_cast<long>(rows_.size());
    for (;;) {
      if (mode == TGetMode::gmNext) {
        // Stops one past the last row however often it is called, so a single gmPrior then returns
        // to the last row.
        if (cursor_ < count) ++cursor_;
      } else if (mode == TGetMode::gmPrior) {
        if (cursor_ >= 0) --cursor_;
      }
      if (cursor_ < 0) return TGetResult::grBOF;
      if (cursor_ >= count) return TGetResult::grEOF;
      buffer = rows_[static_cast<size_t>(cursor_)];
      // The stored copy still carries the flag it was posted with, such as bfInserted, so it is
      // replaced on each read.
      SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
      if (accepts(buffer)) return TGetResult::grOK;
      if (mode == TGetMode::gmCurrent) return TGetResult::grError;
    }
  }
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<long>(rows_.size()); }
  void GetBookmarkData(const TRecordBuffer& buffer, TBookmark& data) const override {
    data.assign(buffer.begin(), buffer.begin() + 8);
  }
  void SetBookmarkData(TRecordBuffer& buffer, const TBookmark& data) override {
    // For a record flagged bfInserted, these bytes name the row it goes in front of, until
    // InternalPost overwrites them with its own id. More than eight bytes would run into the flag.
    std::copy(data.begin(), data.end(), buffer.begin());
  }
  TBookmarkFlag GetBookmarkFlag(const TRecordBuffer& buffer) const override {
    return static_cast<TBookmarkFlag>(buffer[8]);
  }
  void SetBookmarkFlag(TRecordBuffer& buffer, TBookmarkFlag value) override {
    buffer[8] = static_cast<std::uint8_t>(value);
  }
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    // An unknown id gives -1, so cursor_ stands before the first row when the error is thrown.
    cursor_ = index_of(id_of(bookmark.data()));
    if (cursor_ < 0) DatabaseError("Bookmark not found");
  }
  void InternalSetToRecord(TRecordBuffer& buffer) override {
    TBookmark bookmark;
    GetBookmarkData(buffer, bookmark);
    InternalGotoBookmark(bookmark);
  }
  void InternalEdit() override {
    if (edit_lock_fails) DatabaseError("Record is locked by another user");
  }
  void InternalPost() override {
    if (post_fails) DatabaseError("Error on Write");
    TRecordBuffer& record = ActiveBuffer();
    if (State() == TDataSetState::dsEdit) {
      // The record held in the active buffer, wherever the cursor stands.
      rows_[static_cast<size_t>(index_of(id_of(record.data())))] = record;
      cursor_ = index_of(id_of(record.data()));
      return;
    }
    long at = static_cast<long>(rows_.size());
    // An inserted record goes in front of the row whose id it carries; with another flag it goes
    // to the end. Inserting at id 2 in rows 1, 2, 3 gives 1, 4, 2, 3.
    if (GetBookmarkFlag(record) == TBookmarkFlag::bfInserted) at = index_of(id_of(record.data()));
    // Ids start at 1 and are not reused, so a bookmark of a deleted row cannot match a later one.
    const std::int64_t id = ++last_id_;
    std::memcpy(record.data(), &id, sizeof id);
    rows_.insert(rows_.begin() + at, record);
    cursor_ = at;
  }
  void InternalDelete() override {
    const long at = index_of(id_of(ActiveBuffer().data()));
    rows_.erase(rows_.begin() + at);
    // The next row has moved into this place, so gmCurrent reads it; after deleting the last row,
    // cursor_ equals the row count and reads give grEOF.
    cursor_ = at;
  }
  bool GetCanModify() const override { return !read_only; }
  // The position among all stored rows, counted from 1 and ignoring filters; 0 means before the
  // first.
  int GetRecNo() override { return static_cast<int>(cursor_ + 1); }

 private:
  static constexpr size_t kFieldsOffset = 9;
  static std::int64_t id_of(const std::uint8_t* data) {
    std::int64_t id;
    std::memcpy(&id, data, sizeof id);
    return id;
  }
  long index_of(std::int64_t id) const {
    // Rows only appended stand at their id's place: benchmarks seek bookmarks
    // in tables of a million rows.
    const auto place = static_cast<size_t>(id - 1);
    // The id is checked because inserts and deletes shift rows. With ids 1, 3, 4, 5 left, id 4 is
    // tried at place 3, which holds 5, and the scan finds it at place 2.
    if (id >= 1 && place < rows_.size() && id_of(rows_[place].data()) == id) return static_cast<long>(place);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (id_of(rows_[i].data()) == id) return static_cast<long>(i);
    }
    return -1;
  }

  // The master range, the filter text and OnFilterRecord, with the fields
  // read from `buffer` in the filter state.
  bool accepts(TRecordBuffer& buffer) {
    const bool ranged = link_.Active() && !link_.Fields().empty();
    if (!ranged && !Filtered()) return true;
    // Field reads go to the tested row only while both the state and the filter buffer are
    // switched. Both are put back on the normal path and before a rethrow, or later field access
    // would still use this row.
    const TDataSetState state = SetTempState(TDataSetState::dsFilter);
    TRecordBuffer* previous = SetFilterBuffer(&buffer);
    bool accept = true;
    try {
      if (ranged) {
        const std::vector<std::string> names = SplitFieldNames(detail_fields_);
        // An empty master shows no detail rows, whatever its fields would read as.
        if (link_.DataSet()->IsEmpty()) accept = false;
        for (size_t i = 0; accept && i < names.size(); ++i) {
          accept = FieldByName(names[i]).AsVariant() == link_.Fields()[i]->AsVariant();
        }
      }
      // Splits at the first '=', so the value may contain more of them: CITY=Oslo compares the
      // text of CITY with Oslo. A filter text without '=' restricts nothing.
      const size_t eq = Filter().find('=');
      if (accept && Filtered() && eq != std::string::npos) {
        std::string value = FieldByName(Filter().substr(0, eq)).AsString();
        std::string wanted = Filter().substr(eq + 1);
        if (FilterOptions().Contains(TFilterOption::foCaseInsensitive)) {
          value = fold_text(value);
          wanted = fold_text(wanted);
        }
        accept = value == wanted;
      }
    } catch (...) {
      SetFilterBuffer(previous);
      RestoreState(state);
      throw;
    }
    SetFilterBuffer(previous);
    RestoreState(state);
    return accept && FilterRecord(buffer);
  }
  void apply_master() {
    ++master_changes;
    // Settles a pending edit before First() moves to another record.
    CheckBrowseMode();
    First();
  }

  std::vector<Column> columns_;
  std::vector<size_t> offsets_;
  size_t record_size_ = 0;
  std::vector<TRecordBuffer> rows_;
  long cursor_ = -1;
  int reads_ = 0;
  std::int64_t last_id_ = 0;
  bool open_ = false;
  TMasterDataLink link_{*this};
  std::string detail_fields_;
};

// Reading copies the stored contents into the stream; saving adds a new store entry and points
// only the edited record at it, so the stored row changes only on Post.
class MemBlobStream : public TBlobStream {
 public:
  MemBlobStream(MemDataSet& ds, TField& field, TBlobStreamMode mode)
      : TBlobStream(field, mode), ds_(ds) {
    // A stream opened for writing, or on a null field, starts empty. GetData(nullptr) only tests
    // for a value, and a null field holds no index to follow.
    if (mode == TBlobStreamMode::bmWrite || !field.GetData(nullptr)) return;
    LoadContents(ds_.blob_store[static_cast<size_t>(ds_.blob_index(ds_.state_record(), field))]);
  }

 protected:
  void SaveContents(const std::string& contents) override {
    ds_.blob_store.push_back(contents);
    TField& field = Field();
    std::int32_t index = static_cast<std::int32_t>(ds_.blob_store.size() - 1);
    // The has-value byte follows SetFieldData; the slot then takes the index.
    const std::int32_t marker = 1;
    // Empty contents make the field null, so no index is written.
    field.SetData(contents.empty() ? nullptr : &marker);
    if (!contents.empty()) ds_.set_blob_index(ds_.state_record(), field, index);
  }

 private:
  MemDataSet& ds_;
};

// Defined here because it needs the complete MemBlobStream, and inline because several sources may
// include this header.
inline std::unique_ptr<TBlobStream> MemDataSet::CreateBlobStream(TField& field,
                                                                 TBlobStreamMode mode) {
  return std::make_unique<MemBlobStream>(*this, field, mode);
}

}  // namespace tabulon_test

namespace tabulon_test {

// ID integer, NAME string(20), CITY string(20): five people, open, on the first.
inline std::unique_ptr<MemDataSet> make_people() {
  auto ds = std::make_unique<MemDataSet>(
      std::vector<MemDataSet::Column>{{"ID", TFieldType::ftInteger},
                                      {"NAME", TFieldType::ftString, 20},
                                      {"CITY", TFieldType::ftString, 20}});
  ds->Open();
  ds->AddRow({1, "Anna", "Oslo"});
  ds->AddRow({2, "Bert", "Bergen"});
  ds->AddRow({3, "carl", "Oslo"});
  ds->AddRow({4, "Dora", "Bergen"});
  ds->AddRow({5, "Carla", "Tromsø"});
  // AddRow leaves the dataset on the row just added.
  ds->First();
  return ds;
}

// Collects the visible rows only and leaves the dataset at Eof: for make_people() filtered by
// CITY=Bergen it returns 2, 4.
inline std::vector<std::int64_t> ids_forward(TDataSet& ds) {
  std::vector<std::int64_t> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID").AsInteger());
  return ids;
}

}  // namespace tabulon_test
