// TCorvaneDataSet: the master/detail link (a detail follows its master's
// current record through a range of its controlling tag) and the dBASE
// filter behind Filter and Filtered.
#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "platform/database_error.h"
#include "platform/field.h"

namespace engine {

using platform::DatabaseError;
using platform::TDataSetState;

namespace {

// The key that stands for a master inserting a new record.
constexpr char kInsertingMasterKey = '\x01';

// A partial range matches keys that begin with the master's values: the
// blanks of the key fields the master leaves out must not count.
std::string without_trailing_blanks(std::string key) {
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

}  // namespace

// ---- the link -------------------------------------------------------------------

platform::TMasterDataLink& TCorvaneDataSet::master_link() {
  // Created on first use, so a dataset without a master carries no link. The callbacks may capture
  // this because the dataset owns the link.
  if (!FMasterLink) {
    FMasterLink = std::make_unique<platform::TMasterDataLink>(*this);
    FMasterLink->OnMasterChange = [this] { master_changed(); };
    FMasterLink->OnMasterDisable = [this] { master_disabled(); };
  }
  return *FMasterLink;
}

platform::TDataSource* TCorvaneDataSet::MasterSource() const {
  return FMasterLink ? FMasterLink->DataSource() : nullptr;
}

void TCorvaneDataSet::SetMasterSource(platform::TDataSource* Value) {
  // Checked before the link changes, so a refused source leaves the old one attached. A null Value
  // skips the check and detaches the master.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed");
  master_link().SetDataSource(Value);
}

const std::string& TCorvaneDataSet::MasterFields() const {
  // The result is a reference, so the case without a link needs an empty string that outlives the
  // call.
  static const std::string kNone;
  return FMasterLink ? FMasterLink->FieldNames() : kNone;
}

void TCorvaneDataSet::SetMasterFields(const std::string& Value) {
  // Creates the link if need be, so the field names can be set before the master source or after
  // it.
  master_link().SetFieldNames(Value);
}

// ---- the master's key -------------------------------------------------------------

std::string TCorvaneDataSet::master_key() {
  DBFObject& table = *FDBFHandle;
  // Must come first: the key is built from IndexMaster's own expression further down.
  if (table.IndexMaster == nullptr)
    DatabaseError("Master/Detail relation failed, no index open for " + FTableName);
  const platform::TDataSet* master = FMasterLink->DataSet();
  if (master->State() == TDataSetState::dsInsert) return std::string(1, kInsertingMasterKey);
  const std::vector<platform::TField*>& fields = FMasterLink->Fields();
  if (FMasterLink->FieldNames().empty() || fields.empty()) return {};
  TgsExpHandler expression(table.DBFExpLink.get(), table.IndexMaster->KeyExpr);
  const std::vector<std::string> key_fields =
      platform::SplitFieldNames(expression.EnumerateType(17));
  // Master fields pair with the key's fields by position. Fewer are allowed and give a partial
  // key, more are refused. With key fields STATE and CITY and one master field, only STATE is
  // filled and names becomes "STATE;".
  if (key_fields.size() < fields.size())
    DatabaseError("Master/Detail relation failed, field missmatch for " + FTableName);
  std::string names;
  std::vector<platform::Variant> texts;
  for (size_t i = 0; i < fields.size(); ++i) {
    names += key_fields[i] + ";";
    texts.emplace_back(encode_text(fields[i]->AsString()));
  }
  // Starts out blank, so key fields the master does not supply contribute blanks to the key.
  std::vector<char> scratch(static_cast<size_t>(table.RecLen) + 1, ' ');
  table.gsStuffABuffer(scratch.data(), names, platform::Variant::FromArray(std::move(texts)));
  TgsVariant key;
  {
    // The index expression is solved over the scratch record, which gives the key the same form as
    // the index's own keys and leaves the detail's active buffer alone.
    CurrentRecordAt at(table, scratch.data());
    table.IndexMaster->SolveExpression(key);
  }
  // A range bound is text, so a logical key is spelled out as one letter.
  if (key.TypeVar == gsvtBoolean) return key.GetBoolean() ? "T" : "F";
  return key.GetString();
}

void TCorvaneDataSet::master_changed() {
  const platform::TDataSet* master = FMasterLink->DataSet();
  // Also reached while the detail is closed or the master has no record to follow; the range is
  // then left as it stands.
  if (!FDBFHandle || master == nullptr || !master->Active() || master->IsEmpty()) return;
  // A master inserting a record has no key yet: the detail stays as it is.
  if (master->State() == TDataSetState::dsInsert) return;
  CheckBrowseMode();
  // The key is already in the table's code page: straight to the handler.
  const std::string key = FExactDetail ? master_key() : without_trailing_blanks(master_key());
  // One key serves as both bounds, both inclusive, so the range holds just the master's matches.
  FDBFHandle->gsSetRange(key, key, true, true, !FExactDetail);
  First();
}

void TCorvaneDataSet::master_disabled() {
  // SetRange raises on a closed dataset, so a detail without a handler is passed over.
  if (FDBFHandle) SetRange("", "");
}

void TCorvaneDataSet::apply_master_range() {
  // Sets the range only: unlike master_changed it neither checks browse mode nor moves to the
  // first record, which is left to the caller.
  if (!FDBFHandle || !FMasterLink) return;
  const platform::TDataSet* master = FMasterLink->DataSet();
  if (master == nullptr || !master->Active() || master->IsEmpty() || !FMasterLink->Active()) return;
  if (master->State() == TDataSetState::dsInsert) return;
  const std::string key = without_trailing_blanks(master_key());
  FDBFHandle->gsSetRange(key, key, true, true, true);
}

// ---- the filter ----------------------------------------------------------------------

namespace {

bool insensitive(platform::TFilterOptions options) {
  return options.Contains(platform::TFilterOption::foCaseInsensitive);
}

bool wildcards(platform::TFilterOptions options) {
  // The option is a negative one: wildcards are on unless foNoPartialCompare is set.
  return !options.Contains(platform::TFilterOption::foNoPartialCompare);
}

}  // namespace

void TCorvaneDataSet::apply_filter(const std::string& text, platform::TFilterOptions options) {
  DBFObject& table = *FDBFHandle;
  table.gsSetFilterActive(true);
  try {
    table.gsSetFilterExpr(encode_text(text), insensitive(options), wildcards(options), false);
  } catch (...) {
    // The handler dropped its filter: the one still in the properties
    // comes back.
    try {
      // Filter, FilterOptions and Filtered still hold the old values here, because the setters
      // call the base class only after apply_filter has succeeded. A failed SetFiltered(true)
      // therefore finds Filtered false and switches the handler's filter off.
      if (Filtered()) {
        table.gsSetFilterExpr(encode_text(Filter()), insensitive(FilterOptions()),
                              wildcards(FilterOptions()), false);
      } else {
        table.gsSetFilterActive(false);
      }
    } catch (const platform::Exception&) {
      // Even the old filter was refused, so the table goes on unfiltered; the caller still gets
      // the first error from the throw below.
      table.gsSetFilterActive(false);
    }
    throw;
  }
}

void TCorvaneDataSet::SetFilterText(const std::string& Value) {
  // With the table closed or the filter off, the text is only stored; SetFiltered hands it to the
  // handler when the filter is switched on.
  if (!Active() || !Filtered()) return TDataSet::SetFilterText(Value);
  CheckBrowseMode();
  apply_filter(Value, FilterOptions());
  // Compared before the base setter stores Value; afterwards the two would be equal in any case.
  const bool same = Value == Filter();
  TDataSet::SetFilterText(Value);
  if (same) First();
}

void TCorvaneDataSet::SetFilterOptions(platform::TFilterOptions Value) {
  if (!Active() || !Filtered()) return TDataSet::SetFilterOptions(Value);
  CheckBrowseMode();
  apply_filter(Filter(), Value);
  const bool same = Value == FilterOptions();
  TDataSet::SetFilterOptions(Value);
  if (same) First();
}

void TCorvaneDataSet::SetFiltered(bool Value) {
  if (!Active()) return TDataSet::SetFiltered(Value);
  // Comes before the comparison, so even an assignment that changes nothing takes the dataset out
  // of an edit.
  CheckBrowseMode();
  if (Value == Filtered()) return;
  if (Value) {
    apply_filter(Filter(), FilterOptions());
  } else {
    FDBFHandle->gsSetFilterActive(false);
  }
  TDataSet::SetFiltered(Value);
}

void TCorvaneDataSet::CancelFilterInPlace() {
  if (!Active()) return TDataSet::SetFiltered(false);
  CheckBrowseMode();
  if (!Filtered()) return;
  FDBFHandle->gsSetFilterActive(false);
  // Sets the flag without going through the SetFiltered setter, and no First follows: the cursor
  // is not sent to the start.
  SetFilteredFlag(false);
}

}  // namespace engine
