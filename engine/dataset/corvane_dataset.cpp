// TCorvaneDataSet: properties, opening and closing, field definitions and
// the record buffer layout.
#include "engine/dataset/corvane_dataset.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "engine/dataset/corvane_alias.h"
#include "engine/table/dbf_format.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/expression/gs_expression.h"
#include "engine/expression/gs_table_functions.h"
#include "platform/database_error.h"
#include "platform/file.h"

namespace engine {

using platform::DatabaseError;
using platform::TFieldType;

namespace {

constexpr size_t kRecordInfoSize = 8;
constexpr size_t kBookmarkSize = 4;

// Default, like a value outside the enum, leaves the switch and reaches the final return.
GSsetLokProtocol to_engine(TgsLokProtocol p) {
  switch (p) {
    case TgsLokProtocol::DB4Lock:
      return GSsetLokProtocol::DB4Lock;
    case TgsLokProtocol::ClipLock:
      return GSsetLokProtocol::ClipLock;
    case TgsLokProtocol::FoxLock:
      return GSsetLokProtocol::FoxLock;
    case TgsLokProtocol::Default:
      break;
  }
  return GSsetLokProtocol::Default;
}

bool same_ascii_fold(char a, char b) {
  if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
  if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
  return a == b;
}

// A name must be longer than the extension: "a.DBF" matches from position 1, but a file called
// just ".dbf" does not.
bool ends_with_dbf(const std::string& name) {
  static constexpr std::string_view kExt = ".dbf";
  if (name.size() <= kExt.size()) return false;
  const size_t at = name.size() - kExt.size();
  for (size_t i = 0; i < kExt.size(); ++i)
    if (!same_ascii_fold(name[at + i], kExt[i])) return false;
  return true;
}

}  // namespace

// ---- the handler ----------------------------------------------------------

DBFObject::DBFObject(const std::string& FName, const std::string& APassword, bool ReadWrite,
                     bool Shared, TCorvaneDataSet* TTab)
    : GSO_dBHandler(FName, APassword, ReadWrite, Shared), LinkTab(TTab) {}

// A linked handler never falls back to the base report: during a rename, or without an OnStatus,
// the progress is dropped.
void DBFObject::gsStatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) {
  if (LinkTab == nullptr) return GSO_dBHandler::gsStatusUpdate(stat1, stat2, stat3);
  if (!LinkTab->FRenaming && LinkTab->OnStatus) LinkTab->OnStatus(stat1, stat2, stat3);
}

bool DBFObject::record_filter_on() {
  // Filtered first: asked once a record read, and a query's tables are
  // never filtered by their datasets.
  return LinkTab != nullptr && LinkTab->Filtered() && LinkTab->Active() && !LinkTab->FRenaming &&
         LinkTab->OnFilterRecord();
}

// Answered afresh at each call, because the filter event or Filtered can change while the table is
// open.
bool DBFObject::gsOwnFilterOnly() { return !record_filter_on(); }

// A read event of its own would have to be told each read: gsOwnReadSteps
// must say so then.
static_assert(std::is_same_v<decltype(&DBFObject::gsDBFEvent), bool (GSO_dBHandler::*)(dbFileEvent, int32_t)>,
              "DBFObject's read events are the handler's own");
bool DBFObject::gsOwnReadSteps() { return !record_filter_on(); }

// The dataset's event is asked first and can only reject; a record it accepts must still pass the
// handler's own filter.
bool DBFObject::gsTestFilter() {
  if (record_filter_on()) {
    bool accept = true;
    LinkTab->filter_accepts(accept);
    if (!accept) return false;
  }
  return GSO_dBHandler::gsTestFilter();
}

void TCorvaneDataSet::filter_accepts(bool& accept) {
  // The record tested is the handler's own current record.
  filter_record_.assign(FRecBufSize, 0);
  // The record is copied into a buffer kept for filtering, so the test leaves the active buffer
  // alone. Only the table's bytes are copied; the record info and bookmark behind them stay zero.
  std::copy_n(FDBFHandle->CurRecord, FRecordSize, filter_record_.begin());
  accept = FilterRecord(filter_record_);
}

// ---- construction and properties -------------------------------------------

TCorvaneDataSet::TCorvaneDataSet() {
  SetBookmarkSize(kBookmarkSize);
  // Its moves add nothing to the platform's while no index is built and no
  // copy made (run_busy).
  SetMovesPlainly(true);
}

TCorvaneDataSet::~TCorvaneDataSet() {
  // The owner closes the dataset; a handler left open goes without I/O.
  FDBFHandle.reset();
}

// The comparison is with the stored form and comes before the open check. With "data" stored,
// assigning "data" is allowed while open, but "data/" differs and requires a closed dataset.
void TCorvaneDataSet::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName) return;
  CheckInactive();
  FDatabaseName = register_database_name(Value);
}

void TCorvaneDataSet::SetTableName(const std::string& Value) {
  CheckInactive();
  // The index files listed belong to the old table, so another name drops them.
  if (Value != FTableName) FIndexFiles.Clear();
  FTableName = Value;
}

void TCorvaneDataSet::SetEncryptionKey(const std::string& Value) {
  CheckInactive();
  FEncryption = Value;
}

void TCorvaneDataSet::SetExclusive(bool Value) {
  CheckInactive();
  FExclusive = Value;
}

bool TCorvaneDataSet::ReadOnly() const {
  return FReadOnly || (FDBFHandle != nullptr && !FDBFHandle->dfReadWrite);
}

// On an open table this changes what ReadOnly answers, but the handler keeps the access it was
// opened with until the next open.
void TCorvaneDataSet::SetReadOnly(bool Value) { FReadOnly = Value; }

// The value is kept for the next open and passed on at once to a handler that is already open.
void TCorvaneDataSet::SetUseDeleted(bool Value) {
  FUseDeleted = Value;
  if (FDBFHandle) FDBFHandle->UseDeletedRec = Value;
}

void TCorvaneDataSet::SetLockProtocol(TgsLokProtocol Value) {
  FLokProtocol = Value;
  if (FDBFHandle) FDBFHandle->gsSetLockProtocol(to_engine(Value));
}

void TCorvaneDataSet::SetLargeIntegerAs(TgsIntFields Value) {
  CheckInactive();
  FLargeIntegerAs = Value;
}

void TCorvaneDataSet::SetTranslateASCII(bool Value) { FTranslateASCII = Value; }

void TCorvaneDataSet::SetAutoFlush(bool Value) {
  FAutoFlush = Value;
  if (FDBFHandle) FDBFHandle->gsvAutoFlush = Value;
}

void TCorvaneDataSet::SetUserID(int32_t Value) {
  FUserID = Value;
  if (FDBFHandle) FDBFHandle->gsAssignUserID(Value);
}

void TCorvaneDataSet::CheckActive() const {
  TDataSet::CheckActive();
  if (FActivity != TgsDBFActivity::aNormal) busy_error();
}

// Returns quietly when neither activity is running.
void TCorvaneDataSet::busy_error() const {
  if (FActivity == TgsDBFActivity::aIndexing) DatabaseError("Table is busy building an index");
  if (FActivity == TgsDBFActivity::aCopying) DatabaseError("Table is busy copying");
}

// ---- folders ---------------------------------------------------------------

void TCorvaneDataSet::AddAlias(const std::string& AliasValue, const std::string& PathValue) {
  add_alias(AliasValue, PathValue);
}

std::string TCorvaneDataSet::DatabaseFolder() const {
  return resolve_database_folder(FDatabaseName);
}

void TCorvaneDataSet::GetTableNames(platform::TStringList& List) const {
  List.Clear();
  const std::string folder = DatabaseFolder();
  std::vector<std::string> names;
  std::error_code ec;
  // An empty folder name lists the current directory. The error code ends the loop instead of
  // throwing, so names found before a failure are kept.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (ends_with_dbf(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
      return x < y;
    });
  });
  for (const std::string& name : names) List.Add(name);
}

// ---- opening and closing ---------------------------------------------------

void TCorvaneDataSet::InternalOpen() {
  if (FTableName.empty()) DatabaseError("Table name missing");
  // The completed name is stored back, so TableName answers it with its extension after an open.
  FTableName = gsDefaultExt(FTableName, ".DBF");
  const std::string path = DatabaseFolder() + FTableName;
  // The file is opened under the name found on disk, whatever its letter case, while the error
  // message shows the path that was asked for.
  const std::string found = gsFindFileNoCase(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(found, ec)) DatabaseError("Cannot find file " + path);
  // A file without write access opens read-only (ReadOnly then answers true).
  const bool writable = !FReadOnly && platform::File::writable(found);
  FDBFHandle = std::make_unique<DBFObject>(found, FEncryption, writable, !FExclusive, this);
  try {
    DBFObject& table = *FDBFHandle;
    // Properties set while the dataset was closed reach the new handler here, before the first
    // record is read.
    table.gsvAutoFlush = FAutoFlush;
    table.UseDeletedRec = FUseDeleted;
    table.gsSetDBFCache(FUseDBFCache);
    table.gsSetLockProtocol(to_engine(FLokProtocol));
    table.gsAssignUserID(FUserID);

    // FDBFHandle is already set, so the definitions are mapped from this handler and no second one
    // is opened.
    InitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);

    // With a record of 100 bytes, the record info starts at 100, its flag byte is at 105, the
    // bookmark starts at 108 and the buffer is 112 bytes long.
    FRecordSize = static_cast<size_t>(table.RecLen);
    FRecInfoOfs = FRecordSize;
    FBookmarkOfs = FRecInfoOfs + kRecordInfoSize;
    FRecBufSize = FBookmarkOfs + kBookmarkSize;
    SetBookmarkPlace(FRecInfoOfs + kBookmarkFlagOffset, FBookmarkOfs);

    // The filter must be in force before InternalFirst, or the first record could be one that it
    // hides.
    if (Filtered()) {
      table.gsSetFilterActive(true);
      table.gsSetFilterExpr(
          Filter(), FilterOptions().Contains(platform::TFilterOption::foCaseInsensitive),
          !FilterOptions().Contains(platform::TFilterOption::foNoPartialCompare), false);
    }
    InternalFirst();
    open_index_files(false);
    // The tag is looked up among the open index files, so they come first; the master's range
    // comes last because it limits the tag selected here.
    table.gsSetTagTo(FIndexName, false);
    FDoingEdit = false;
    pending_memos_.clear();
    apply_master_range();
  } catch (...) {
    // A failed open leaves no handler behind, so the dataset counts as closed again, and the error
    // goes on to the caller.
    BindFields(false);
    FDBFHandle.reset();
    throw;
  }
}

void TCorvaneDataSet::InternalClose() {
  BindFields(false);
  pending_memos_.clear();
  FDoingEdit = false;
  // The table's read scope goes with it.
  table_scoped_ = false;
  // The handler leaves the member before its files are closed, so the cursor already counts as
  // closed if closing throws.
  std::unique_ptr<DBFObject> table = std::move(FDBFHandle);
  if (table) table->gsCloseDiskFile();
}

// Types are chosen by the width a field allows, not by the values stored.
platform::TFieldType TCorvaneDataSet::field_type_of(const TgsFieldInfo& info, uint8_t version,
                                                    TgsIntFields large) {
  switch (info.type) {
    case 'B':
      return version == kVersionFoxBinary ? TFieldType::ftFloat : TFieldType::ftBlob;
    case 'G':
      return TFieldType::ftBlob;
    case 'C':
      return TFieldType::ftString;
    case 'D':
      return TFieldType::ftDate;
    case 'F':
    case 'N':
      if (info.decimals > 0) return TFieldType::ftFloat;
      // Four digits reach 9999 and fit 16 bits, while five could reach 99999. Nine digits fit 32
      // bits, while ten could exceed 2147483647.
      if (info.length < 5) return TFieldType::ftSmallint;
      if (info.length < 10) return TFieldType::ftInteger;
      // 64-bit integers hold every value of 18 digits; wider fields would
      // wrap there, so they read as floats.
      if (large == TgsIntFields::asFloat || info.length > 18) return TFieldType::ftFloat;
      return TFieldType::ftLargeint;
    case 'I':
      return TFieldType::ftInteger;
    case 'L':
      return TFieldType::ftBoolean;
    case 'M':
      return TFieldType::ftMemo;
    case 'T':
      return TFieldType::ftDateTime;
    case 'Y':
      return TFieldType::ftCurrency;
    default:
      return TFieldType::ftUnknown;
  }
}

// Rebuilds the field definitions and field_maps_ together. Both must grow in step, since map_of
// finds an entry by the definition's number minus one.
void TCorvaneDataSet::map_fields(const GSO_dBaseFld& table) {
  static std::atomic<uint64_t> layouts{0};
  // The counter is raised before it is used, so the first mapping gets 1 and 0 stands for a
  // dataset never mapped.
  plain_layout_ = ++layouts;
  field_maps_.clear();
  FieldDefs().Clear();
  for (const TgsFieldInfo& info : table.field_info()) {
    const TFieldType type = field_type_of(info, table.FileVers, FLargeIntegerAs);
    // A skipped field takes no definition number. If the second of three fields is skipped,
    // definition 2 carries DBF number 3, which is why the map stores dbf_no.
    if (type == TFieldType::ftUnknown) continue;
    // Fields are bound by position: a name that repeats gets a suffix, so
    // that binding by name never takes another field's bytes.
    FieldDefs().Add(FieldDefs().UniqueName(decode_text(info.name)), type,
                    type == TFieldType::ftString ? info.length : 0);
    FieldMap map;
    map.dbf_no = info.number;
    map.letter = info.type;
    map.length = info.length;
    map.offset = info.offset;
    map.binary_double = info.type == 'B' && table.FileVers == kVersionFoxBinary;
    // A built-in name hides a field of the same name. Otherwise the lookup must lead to this very
    // field number, so a repeated name is marked only on the field that expressions really read.
    if (table.DBFExpLink && gsGlobalFieldVars().Find(gsUpperCase(info.name)) == nullptr) {
      const auto* read = dynamic_cast<const TgslDBFFieldVars*>(table.DBFExpLink->FindFieldVar(info.name));
      map.read_by_name = read != nullptr && read->DataField == info.number;
    }
    field_maps_.push_back(map);
  }
}

void TCorvaneDataSet::InternalInitFieldDefs() {
  // An open table is mapped from its own handler, which stays open.
  if (FDBFHandle) return map_fields(*FDBFHandle);
  // Closed: the table is opened read-only and shared just for this.
  if (FTableName.empty()) DatabaseError("Table name missing");
  const std::string path = DatabaseFolder() + gsDefaultExt(FTableName, ".DBF");
  const std::string found = gsFindFileNoCase(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(found, ec)) DatabaseError("Cannot find file " + path);
  GSO_dBaseFld table(found, FEncryption, false, true);
  map_fields(table);
  table.gsCloseDiskFile();
}

// Reached from map_of when a field's number is below 1 or beyond the mapped definitions, as for a
// field that has no stored column.
void TCorvaneDataSet::field_not_mapped(const platform::TField& field) const {
  DatabaseError("Field '" + field.DisplayName() + "' not found");
}

// The size is set by InternalOpen, so buffers must be made after the layout is known; a new one
// carries record number 0.
platform::TRecordBuffer TCorvaneDataSet::AllocRecordBuffer() {
  return platform::TRecordBuffer(FRecBufSize, 0);
}

}  // namespace engine
