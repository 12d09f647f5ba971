// TDataSet: moving the cursor, bookmarks, Locate and Lookup.
#include <algorithm>
#include <cstring>

#include "platform/dataset.h"
#include "platform/delphi_format.h"
#include "platform/text_fold.h"

namespace platform {

// Moves through a dataset's records, goes to bookmarks and searches by key. Reads go into fetch_
// and are swapped into active_ only on success, so a read past either end leaves the shown record
// as it was. cursor_synced_ tells whether the descendant's cursor stands on that record: code that
// may part the two clears it, and UpdateCursorPos puts the cursor back before a relative move.
// First, Last and MoveBy call CheckBrowseMode, then do their reads between the two scroll events;
// jumps and searches finish through Resync, which reads the record under the cursor.
bool TDataSet::fetch(TGetMode mode, bool do_check) {
  cursor_synced_ = false;  // also when GetRecord throws
  if (GetRecord(fetch_, mode, do_check) != TGetResult::grOK) return false;
  std::swap(active_, fetch_);
  has_record_ = true;
  cursor_synced_ = true;
  return true;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalFirst();
  const bool found = fetch(TGetMode::gmNext, true);
  // An empty dataset ends with both flags true. Otherwise only bof_ is set, although the first
  // record is already shown.
  bof_ = true;
  eof_ = !found;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  const bool found = fetch(TGetMode::gmPrior, true);
  eof_ = true;
  bof_ = !found;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

// Returns the signed number of records really moved. On the 8th of 10 records, MoveBy(5) fetches
// twice, fails on the third read, sets eof_ and returns 2 with the 10th still shown. The scroll
// events run even when nothing moves.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = eof_ = false;
    // The fetches below are relative to the descendant's cursor, which a scan or ShowRecordBuffer
    // may have left away from the shown record.
    if (!cursor_synced_) UpdateCursorPos();
    for (; distance > 0; --distance, ++moved) {
      if (!fetch(TGetMode::gmNext, true)) {
        eof_ = true;
        break;
      }
    }
    for (; distance < 0; ++distance, --moved) {
      if (!fetch(TGetMode::gmPrior, true)) {
        bof_ = true;
        break;
      }
    }
    DataEvent(TDataEvent::deDataSetScroll, moved);
  }
  DoAfterScroll();
  return moved;
}

bool TDataSet::NextRecord() {
  // MoveBy(1)'s other steps: CheckBrowseMode (an active state, an edit
  // left, an event for the links), the scroll events, the cursor set again
  // and the scroll event for the links.
  if (state_ != TDataSetState::dsBrowse || eof_ || !cursor_synced_ || any_link_ || BeforeScroll ||
      AfterScroll || !MovesPlainly()) {
    MoveBy(1);
    return !eof_;
  }
  bof_ = false;
  if (!fetch(TGetMode::gmNext, true)) eof_ = true;
  return !eof_;
}

// Places the cursor by the active buffer's bookmark flag. An inserted record carries the bookmark
// of the record it stands before, so it is handled like a current one; bfBOF and bfEOF mark new
// records without such a neighbour.
void TDataSet::UpdateCursorPos() {
  if (!has_record_) return;
  switch (GetBookmarkFlag(active_)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(active_);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  cursor_synced_ = true;
}

// With exact set, only the record under the cursor will do, and failing to read it throws.
// Otherwise the next record is tried, then the prior one, and finally the dataset is shown as
// empty. Falling back to the prior record sets eof_, since nothing followed.
void TDataSet::Resync(bool exact) {
  cursor_synced_ = false;
  const TGetResult current = GetRecord(fetch_, TGetMode::gmCurrent, exact);
  if (current == TGetResult::grOK) {
    std::swap(active_, fetch_);
    has_record_ = true;
    cursor_synced_ = true;
    bof_ = eof_ = false;
  } else if (exact) {
    DatabaseError("Record not found");
  } else if (fetch(TGetMode::gmNext, false)) {
    bof_ = eof_ = false;
  } else if (fetch(TGetMode::gmPrior, false)) {
    bof_ = false;
    eof_ = true;
  } else {
    ClearBuffers();
    bof_ = eof_ = true;
  }
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  call(BeforeRefresh);
  // Must come before InternalRefresh, so that Resync starts from the record shown and not from
  // wherever a scan stopped.
  UpdateCursorPos();
  InternalRefresh();
  Resync(false);
  call(AfterRefresh);
}

// --- Bookmarks ---

TBookmark TDataSet::GetBookmark() const {
  TBookmark bookmark;
  GetBookmark(bookmark);
  return bookmark;
}

// Leaves the bookmark empty when there is no record, or when the active one is a new record, whose
// flag is not bfCurrent. GotoBookmark ignores an empty bookmark.
void TDataSet::GetBookmark(TBookmark& Bookmark) const {
  if (std::string_view in_buffer; ViewBookmark(in_buffer)) {
    Bookmark.resize(in_buffer.size());
    if (!in_buffer.empty()) std::memcpy(Bookmark.data(), in_buffer.data(), in_buffer.size());
    return;
  }
  const bool available = (state_ == TDataSetState::dsBrowse || state_ == TDataSetState::dsEdit ||
                          state_ == TDataSetState::dsInsert) &&
                         has_record_ && GetBookmarkFlag(active_) == TBookmarkFlag::bfCurrent;
  // GetBookmarkData replaces what the bookmark held: a scan taking each
  // row's bookmark into one keeps its room.
  if (available) {
    GetBookmarkData(active_, Bookmark);
  } else {
    Bookmark.clear();
  }
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  cursor_synced_ = false;
  InternalGotoBookmark(bookmark);
  // Exact, so a bookmark whose record cannot be read raises an error instead of settling on a
  // neighbour.
  Resync(true);
  DoAfterScroll();
}

// The reference is to the live buffer: the next successful fetch swaps other bytes into it, so
// copy what must outlast a move.
const TRecordBuffer& TDataSet::CurrentRecordBuffer() const {
  static const TRecordBuffer kNone;
  return state_ == TDataSetState::dsBrowse && has_record_ ? active_ : kNone;
}

// Shows the given bytes without moving the cursor or sending events. Clearing cursor_synced_ makes
// the next MoveBy first go to the record these bytes describe.
void TDataSet::ShowRecordBuffer(const std::uint8_t* data, size_t size) {
  if (state_ != TDataSetState::dsBrowse) DatabaseError("Dataset not in browse mode");
  if (size != active_.size()) DatabaseError("Record buffer size mismatch");
  std::copy(data, data + size, active_.begin());
  has_record_ = true;
  cursor_synced_ = false;
  bof_ = eof_ = false;
}

void TDataSet::GotoRecordBuffer(std::span<const std::uint8_t> record) {
  if (record.size() != active_.size()) DatabaseError("Record buffer size mismatch");
  // Where the bytes alone do not make up the record, its bookmark is taken from them and the
  // record is read again.
  if (!RecordIsItsBuffer()) {
    TBookmark bookmark;
    GetBookmarkData(TRecordBuffer(record.begin(), record.end()), bookmark);
    return GotoBookmark(bookmark);
  }
  CheckBrowseMode();
  DoBeforeScroll();
  std::copy(record.begin(), record.end(), active_.begin());
  has_record_ = true;
  cursor_synced_ = false;
  bof_ = eof_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) { return !bookmark.empty(); }

// Orders by bytes, not by position in the dataset: {1, 2} comes before {1, 3}, and {1} before {1,
// 2}. An empty bookmark comes before a filled one, and two empty ones are equal.
int TDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  if (bookmark1.empty() || bookmark2.empty()) {
    return bookmark1.empty() == bookmark2.empty() ? 0 : (bookmark1.empty() ? -1 : 1);
  }
  const int c = std::lexicographical_compare(bookmark1.begin(), bookmark1.end(), bookmark2.begin(),
                                             bookmark2.end())
                    ? -1
                    : (bookmark1 == bookmark2 ? 0 : 1);
  return c;
}

// --- Scans: Locate, Lookup and the base record count ---

// Walks the records shown through the active buffer, so that fields read as
// in browse state, then puts the current record back; the descendant's cursor
// stays on the last record reached (marked moved). No event is sent.
class TDataSet::Scan {
 public:
  // temp_ is a single buffer of the dataset, so scans must not nest. bof_ and eof_ are left alone,
  // as fetch does not touch them.
  explicit Scan(TDataSet& ds) : ds_(ds), had_record_(ds.has_record_) {
    ds_.temp_ = ds_.active_;
    ds_.cursor_synced_ = false;
    ds_.InternalFirst();
  }
  ~Scan() {
    ds_.active_.swap(ds_.temp_);
    ds_.has_record_ = had_record_;
    ds_.cursor_synced_ = false;
  }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;
  bool Next() { return ds_.fetch(TGetMode::gmNext, true); }

 private:
  TDataSet& ds_;
  bool had_record_;
};

namespace {

std::vector<TField*> fields_of(const TDataSet& ds, const std::string& names) {
  std::vector<TField*> fields;
  for (const std::string& name : SplitFieldNames(names)) fields.push_back(&ds.FieldByName(name));
  if (fields.empty()) DatabaseError("Field '" + names + "' not found");
  return fields;
}

// Gives one key per field, which lets record_matches index both lists together. A single field
// takes a plain value or an array of one; two fields with a plain value throw.
std::vector<Variant> key_values(size_t count, const Variant& values) {
  if (values.IsArray()) {
    if (values.Elements().size() == count) return values.Elements();
  } else if (count == 1) {
    return {values};
  }
  DatabaseError("Key values do not match the key fields");
}

std::string key_text(const Variant& key) {
  return key.Type() == VarType::varDate ? DateTimeToStr(key.AsDateTime()) : key.AsString();
}

bool field_matches(const TField& field, const Variant& key, TLocateOptions options) {
  // Null matches only null, so an empty string key does not find a null field.
  if (key.IsNull()) return field.IsNull();
  if (field.IsNull()) return false;
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo: {
      std::string text = field.AsString();
      std::string wanted = key_text(key);
      if (options.Contains(TLocateOption::loCaseInsensitive)) {
        text = fold_text(text);
        wanted = fold_text(wanted);
      }
      // "Smi" finds "Smith"; an empty key finds any text that is not null.
      if (options.Contains(TLocateOption::loPartialKey)) return text.starts_with(wanted);
      return text == wanted;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      // Compared as integers because a double cannot hold every value above 2^53: 9007199254740993
      // would equal 9007199254740992.
      if (key.Type() == VarType::varInt64) return field.AsInteger() == key.AsInt64();
      return static_cast<double>(field.AsInteger()) == key.AsDouble();
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return field.AsFloat() == key.AsDouble();
    case TFieldType::ftBoolean:
      return field.AsBoolean() == key.AsBoolean();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      const TDateTime wanted =
          key.Type() == VarType::varString ? StrToDateTime(key.AsString()) : key.AsDateTime();
      // The whole value must agree: a key holding just a date does not find 10:30 on that day.
      return field.AsDateTime() == wanted;
    }
    case TFieldType::ftBlob:
      return field.AsString() == key.AsString();
    case TFieldType::ftUnknown:
      break;
  }
  return false;
}

bool record_matches(const std::vector<TField*>& fields, const std::vector<Variant>& keys,
                    TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!field_matches(*fields[i], keys[i], options)) return false;
  }
  return true;
}

}  // namespace

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = fields_of(*this, KeyFields);
  const std::vector<Variant> keys = key_values(fields.size(), KeyValues);
  bool found = false;
  {
    // Names and keys are resolved before this point, so a bad argument throws without moving the
    // cursor. The block ends the scan early: its destructor restores the old record while the
    // cursor stays on the match.
    Scan scan(*this);
    while (!found && scan.Next()) found = record_matches(fields, keys, Options);
  }
  if (!found) return false;
  // The cursor is on the match; BeforeScroll still sees the old record.
  DoBeforeScroll();
  Resync(true);
  DoAfterScroll();
  return true;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                         const std::string& ResultFields) {
  CheckBrowseMode();
  const std::vector<TField*> fields = fields_of(*this, KeyFields);
  const std::vector<Variant> keys = key_values(fields.size(), KeyValues);
  const std::vector<TField*> results = fields_of(*this, ResultFields);
  Scan scan(*this);
  while (scan.Next()) {
    if (!record_matches(fields, keys, TLocateOptions{})) continue;
    // The value is read before the scan's destructor puts the old record back, so it comes from
    // the match.
    if (results.size() == 1) return results[0]->AsVariant();
    std::vector<Variant> values;
    for (TField* field : results) values.push_back(field->AsVariant());
    return Variant::FromArray(std::move(values));
  }
  return {};
}

// Reads through the whole dataset, so the cost grows with its size. It asks only for an active
// dataset, so it can run during an edit: the scan saves and restores the edited buffer, and Post
// sets the cursor again.
int TDataSet::GetRecordCount() {
  CheckActive();
  Scan scan(*this);
  int count = 0;
  while (scan.Next()) ++count;
  return count;
}

}  // namespace platform
