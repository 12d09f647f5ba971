// TCorvaneDataSet: key ranges, finding by key (a text, leading field values
// or the key buffer) and locating by field values.
#include <algorithm>

#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "platform/database_error.h"
#include "platform/field.h"

namespace engine {

using platform::DatabaseError;
using platform::TDataSetState;
using platform::Variant;

namespace {

constexpr size_t kMaxKeyLength = 255;

std::string cut_key(std::string key) {
  // Callers encode first and cut afterwards, so the limit counts bytes in the table's code page. A
  // key of 300 bytes keeps its first 255.
  if (key.size() > kMaxKeyLength) key.resize(kMaxKeyLength);
  return key;
}

}  // namespace

void TCorvaneDataSet::show_handler_record(bool in_hand) {
  FBeforeBOF = FAfterEOF = false;
  const DBFObject& table = *FDBFHandle;
  // With the flag set, the gmCurrent read in get_record_generally copies CurRecHold instead of
  // reading the record again. That holds only when the handler really stands on a record, hence
  // the tests for the number and for both ends.
  take_handler_record_ = in_hand && table.RecNumber > 0 && !table.File_EOF && !table.File_TOF;
  struct Taken {
    bool& flag;
    // Clears the flag even if Resync throws or never uses it; left set, a later gmCurrent read
    // would take a stale record.
    ~Taken() { flag = false; }
  } taken{take_handler_record_};
  Resync(true);
  DoAfterScroll();
}

// ---- ranges -------------------------------------------------------------------

void TCorvaneDataSet::SetRange(const std::string& RLo, const std::string& RHi) {
  CheckActive();
  CheckBrowseMode();
  // The cursor moves to the first record only when gsSetRange returns true; SetRangeEx moves it
  // regardless.
  if (FDBFHandle->gsSetRange(cut_key(encode_text(RLo)), cut_key(encode_text(RHi)), true, true,
                             false))
    First();
}

void TCorvaneDataSet::SetRangeEx(const std::string& RLo, const std::string& RHi, bool LoIn,
                                 bool HiIn, bool Partial) {
  CheckActive();
  CheckBrowseMode();
  FDBFHandle->gsSetRange(cut_key(encode_text(RLo)), cut_key(encode_text(RHi)), LoIn, HiIn, Partial);
  First();
}

// ---- finding by key ----------------------------------------------------------------

bool TCorvaneDataSet::Find(const std::string& ss, bool IsExact, bool IsNear) {
  CheckActive();
  CheckBrowseMode();
  FAfterEOF = false;
  DBFObject& table = *FDBFHandle;
  if (table.IndexMaster == nullptr) DatabaseError("No index is assigned for Find operation");
  if (table.NumRecs == 0 || !HasRecord()) return false;
  DoBeforeScroll();
  // Both switches live in the table and are set anew before each search in this file that goes by
  // key, so no search inherits the mode of the one before.
  table.gsvExactMatch = IsExact;
  table.gsvFindNear = IsNear;
  const bool found = table.gsFind(cut_key(encode_text(ss)));
  // A near search that misses still shows the record the handler stopped on, unless it ran off the
  // end. Any other miss puts the cursor on the last record, where FindKey would leave it in place.
  if (found || (IsNear && !table.File_EOF)) {
    show_handler_record();
  } else {
    Last();
  }
  return found;
}

bool TCorvaneDataSet::FindThisRecord(const std::string& ss, bool IsExact, bool IsNear) {
  CheckActive();
  DBFObject& table = *FDBFHandle;
  if (table.IndexMaster == nullptr) DatabaseError("No index is assigned for Find operation");
  table.gsvExactMatch = IsExact;
  table.gsvFindNear = IsNear;
  const bool found = table.gsFind(cut_key(encode_text(ss)));
  // Only the handler has moved: the record shown stays, and the base class is told that the two
  // may no longer agree.
  CursorPosChanged();
  return found;
}

// Looks the key up as FindKey (partial matching, near finding off) or
// FindNearest (near finding on, always resynchronised).
bool TCorvaneDataSet::find_key_value(TgsVariant& key, bool nearest) {
  DBFObject& table = *FDBFHandle;
  // Fields left out of the key are blank at its end: the key then matches
  // every key that begins with the values given.
  if (key.TypeVar == gsvtText) key.TrimR();
  // Noted before the search moves the handler, so that a miss can put it back on the record shown.
  const int32_t here = buffer_record_number(ActiveBuffer());
  table.gsvExactMatch = false;
  table.gsvFindNear = nearest;
  const bool found = table.find_key(key);
  // A nearest search resynchronises even when no key matched, while its return value still reports
  // whether one did.
  if (found || nearest) {
    show_handler_record(true);
  } else {
    table.gsGetRec(here);
  }
  return found;
}

bool TCorvaneDataSet::find_built_key(const Variant& values, bool nearest) {
  CheckActive();
  DBFObject& table = *FDBFHandle;
  if (table.IndexMaster == nullptr) DatabaseError("No index is assigned for Find operation");
  if (table.NumRecs == 0 || !HasRecord()) return false;
  CheckBrowseMode();
  // Printable ASCII is the same in the table's code page: left as it is.
  const auto encode = [this](std::string& text) {
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
      text = encode_text(text);
  };
  // An array supplies one value for each leading key field; a plain value is passed as a list of
  // one. Both end up in find_key_, which is reused from call to call.
  if (values.IsArray()) {
    const std::vector<Variant>& list = values.Elements();
    table.build_key(table.IndexMaster->KeyExpr, list.data(), list.size(), encode, find_key_);
  } else {
    table.build_key(table.IndexMaster->KeyExpr, &values, 1, encode, find_key_);
  }
  return find_key_value(find_key_, nearest);
}

bool TCorvaneDataSet::FindKey(const Variant& values) { return find_built_key(values, false); }

void TCorvaneDataSet::FindNearest(const Variant& values) { find_built_key(values, true); }

std::uint8_t* TCorvaneDataSet::KeyBuffer() {
  // Null until SetKey has created the buffer, so callers must test the result.
  return FKeyBuffer.empty() ? nullptr : FKeyBuffer.data();
}

void TCorvaneDataSet::SetKey() {
  CheckActive();
  CheckBrowseMode();
  // The buffer has the full record buffer size, so that it can stand in as the handler's current
  // record, and gsBlank then blanks its fields. Values from an earlier key are lost here; EditKey
  // keeps them.
  FKeyBuffer.assign(FRecBufSize, 0);
  {
    CurrentRecordAt at(*FDBFHandle, FKeyBuffer.data());
    FDBFHandle->gsBlank();
  }
  SetState(TDataSetState::dsSetKey);
}

void TCorvaneDataSet::EditKey() {
  if (FKeyBuffer.empty()) return SetKey();
  CheckActive();
  CheckBrowseMode();
  SetState(TDataSetState::dsSetKey);
}

bool TCorvaneDataSet::find_key_buffer(bool nearest) {
  CheckActive();
  DBFObject& table = *FDBFHandle;
  if (table.IndexMaster == nullptr) DatabaseError("No index is assigned for Find operation");
  if (FKeyBuffer.empty()) DatabaseError("No index key has been created");
  // Takes the dataset out of dsSetKey before the search, since the lookup ends in a Resync of the
  // ordinary record buffers.
  CheckBrowseMode();
  if (table.NumRecs == 0 || !HasRecord()) return false;
  TgsVariant key;
  {
    // The index expression is solved over the key buffer as if it were a record, so the key comes
    // out in the index's own form.
    CurrentRecordAt at(table, FKeyBuffer.data());
    if (!table.IndexMaster->SolveExpression(key)) return false;
  }
  return find_key_value(key, nearest);
}

bool TCorvaneDataSet::GotoKey() { return find_key_buffer(false); }

void TCorvaneDataSet::GotoNearest() { find_key_buffer(true); }

// ---- locating by field values -------------------------------------------------------

namespace {

// Field values in the table's code page: texts are encoded, others kept.
Variant table_values(const TCorvaneDataSet& dataset, const Variant& values) {
  auto one = [&](const Variant& v) {
    return v.Type() == platform::VarType::varString ? Variant(dataset.encode_text(v.AsString()))
                                                    : v;
  };
  // A single value stays single and an array stays an array of the same length, so values still
  // pair with KeyFields by position.
  if (!values.IsArray()) return one(values);
  std::vector<Variant> list;
  for (const Variant& v : values.Elements()) list.push_back(one(v));
  return Variant::FromArray(std::move(list));
}

}  // namespace

bool TCorvaneDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues,
                             platform::TLocateOptions Options) {
  return LocateNext(KeyFields, KeyValues, Options, 0);
}

bool TCorvaneDataSet::LocateNext(const std::string& KeyFields, const Variant& KeyValues,
                                 platform::TLocateOptions Options, int32_t RecNum) {
  CheckActive();
  CheckBrowseMode();
  FAfterEOF = false;
  DBFObject& table = *FDBFHandle;
  // -1 stands for the record now shown: with record 12 active, from is 12. Other values pass
  // through unchanged, among them the 0 that Locate gives.
  const int32_t from = RecNum == -1 ? buffer_record_number(ActiveBuffer()) : RecNum;
  const bool found =
      table.gsLocateRecord(encode_text(KeyFields), table_values(*this, KeyValues),
                           Options.Contains(platform::TLocateOption::loCaseInsensitive),
                           Options.Contains(platform::TLocateOption::loPartialKey), from);
  if (found) {
    DoBeforeScroll();
    show_handler_record();
  } else {
    // The search may have moved the handler although the record shown is the same.
    CursorPosChanged();
  }
  return found;
}

Variant TCorvaneDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                                const std::string& ResultFields) {
  CheckActive();
  CheckBrowseMode();
  DBFObject& table = *FDBFHandle;
  const std::vector<std::string> names = platform::SplitFieldNames(ResultFields);
  std::vector<platform::TField*> fields;
  // Resolved before the search, so an unknown result field raises while the handler is still where
  // it was.
  for (const std::string& name : names) fields.push_back(&FieldByName(name));
  const bool found =
      table.gsLocateRecord(encode_text(KeyFields), table_values(*this, KeyValues), false, false, 0);
  platform::TRecordBuffer& spare = TempBuffer();
  // Cleared on each call, so nothing of an earlier record remains behind the FRecordSize bytes
  // copied next.
  spare.assign(FRecBufSize, 0);
  if (found) std::copy_n(table.CurRecord, FRecordSize, spare.begin());
  Variant result;
  if (found) {
    // The fields read the spare buffer as they read a record under test.
    platform::TRecordBuffer* previous = SetFilterBuffer(&spare);
    // In this state the fields take their values from the spare buffer, and the active record is
    // neither read nor changed.
    const TDataSetState state = SetTempState(TDataSetState::dsFilter);
    try {
      // One result field gives its plain value and several give an array in the order named.
      // Without a match, result stays a default Variant.
      if (fields.size() == 1) {
        result = fields[0]->AsVariant();
      } else {
        std::vector<Variant> values;
        for (platform::TField* field : fields) values.push_back(field->AsVariant());
        result = Variant::FromArray(std::move(values));
      }
    } catch (...) {
      // State and filter buffer are put back on this path too; otherwise the fields would go on
      // reading the spare buffer after the error.
      RestoreState(state);
      SetFilterBuffer(previous);
      throw;
    }
    RestoreState(state);
    SetFilterBuffer(previous);
    // The handler goes back to the record it was on.
    if (HasRecord()) table.gsGetRec(buffer_record_number(ActiveBuffer()));
  }
  CursorPosChanged();
  return result;
}

}  // namespace engine
