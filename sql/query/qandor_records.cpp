// TCustomQandor: records, navigation, bookmarks, field values, editing in
// memory and filtering.
#include <array>
#include <cstring>

#include "platform/datetime.h"
#include "platform/delphi_format.h"
#include "platform/field.h"
#include "platform/number_text.h"
#include "sql/base/qd_errors.h"
#include "sql/binding/expr_adapters.h"
#include "sql/parse/qexpryacc.h"
#include "sql/query/qandor.h"
#include "sql/query/script_split.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"

namespace sql {

using platform::TBookmark;
using platform::TBookmarkFlag;
using platform::TDataSetState;
using platform::TFieldType;
using platform::TGetMode;
using platform::TGetResult;
using platform::TRecordBuffer;

namespace {

// Copies the bytes out instead of casting the pointer, because a record buffer or bookmark is a
// plain byte array with no promised alignment for an int32. The caller must make sure four bytes
// are there.
std::int32_t read_int32(const std::uint8_t* at) {
  std::int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void write_int32(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

// The type of the argument decides how many bytes are written, so the casts in read_native matter:
// an int16_t fills two bytes of the field's buffer, an int64_t eight.
template <typename T>
void put(void* buffer, T value) {
  std::memcpy(buffer, &value, sizeof value);
}

template <typename T>
T take(const void* buffer) {
  T value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

// The text cut to at most `bytes` bytes without splitting a character.
std::size_t utf8_prefix(std::string_view text, std::size_t bytes) {
  // This early return also keeps text[bytes] below in range. That byte is the first one left out;
  // if it is a UTF-8 continuation byte, the cut falls inside a character and moves back to its
  // lead byte. For "aé" (61 C3 A9) and a limit of 2, text[2] is A9, so the cut becomes 1 and only
  // "a" is kept.
  if (text.size() <= bytes) return text.size();
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return bytes;
}

// A text column's value as the field's native form ends it: cut to the
// field's size, and at a NUL.
std::string_view native_text(std::string_view value, const platform::TField& field) {
  // DataSize() counts the closing NUL, hence one byte less for text. An empty prefix skips
  // strnlen, since the data pointer of an empty view may be null.
  const std::size_t n = utf8_prefix(value, field.DataSize() - 1);
  return value.substr(0, n == 0 ? 0 : strnlen(value.data(), n));
}

// The column's value in the field's native form.
void read_native(const platform::TField& field, const TqdField& column, void* buffer) {
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
      const std::string text = column.Asstring();
      // Must cut exactly as native_text does, because GetFieldText and ReadDerivedRow hand out the
      // same values without passing through this buffer. The text and its NUL together take at
      // most DataSize() bytes.
      const std::size_t n = utf8_prefix(text, field.DataSize() - 1);
      std::memcpy(buffer, text.data(), n);
      static_cast<char*>(buffer)[n] = '\0';
      break;
    }
    case TFieldType::ftSmallint: put(buffer, static_cast<std::int16_t>(column.AsInteger())); break;
    case TFieldType::ftInteger: put(buffer, static_cast<std::int32_t>(column.AsInteger())); break;
    case TFieldType::ftLargeint: put(buffer, static_cast<std::int64_t>(column.AsInteger())); break;
    // True is stored as a 16-bit -1, while write_native takes any value other than zero as true.
    case TFieldType::ftBoolean: put(buffer, static_cast<std::int16_t>(column.AsBoolean() ? -1 : 0)); break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: put(buffer, column.AsFloat()); break;
    case TFieldType::ftDate: put(buffer, platform::DateTimeToDateNumber(column.AsFloat())); break;
    case TFieldType::ftTime: put(buffer, platform::DateTimeToTimeNumber(column.AsFloat())); break;
    case TFieldType::ftDateTime: put(buffer, platform::DateTimeToNativeDateTime(column.AsFloat())); break;
    default: break;
  }
}

// Stores a native form into the column.
void write_native(const platform::TField& field, TqdField& column, const void* buffer) {
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: column.SetAsstring(static_cast<const char*>(buffer)); break;
    case TFieldType::ftSmallint: column.SetAsInteger(take<std::int16_t>(buffer)); break;
    case TFieldType::ftInteger: column.SetAsInteger(take<std::int32_t>(buffer)); break;
    case TFieldType::ftLargeint: column.SetAsInteger(take<std::int64_t>(buffer)); break;
    case TFieldType::ftBoolean: column.SetAsBoolean(take<std::int16_t>(buffer) != 0); break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: column.SetAsFloat(take<double>(buffer)); break;
    case TFieldType::ftDate: column.SetAsFloat(platform::DateNumberToDateTime(take<std::int32_t>(buffer))); break;
    case TFieldType::ftTime:
      // Milliseconds since midnight become a fraction of a day: 43,200,000 for noon gives 0.5. The
      // divisor is a double so that the division does not drop the fraction.
      column.SetAsFloat(take<std::int32_t>(buffer) / static_cast<double>(platform::kMSecsPerDay));
      break;
    case TFieldType::ftDateTime: column.SetAsFloat(platform::NativeDateTimeToDateTime(take<double>(buffer))); break;
    default: break;
  }
}

}  // namespace

// ------------------------------------------------------------------ buffers

namespace {

// The record buffers of queries closed on this thread, their memory kept for
// the next query to open: a statement's query is made, opened and closed
// at every run, and its three buffers would be allocated and freed each time.
struct SpareRecordBuffers {
  // At three buffers a query, this holds what two closed queries leave behind.
  static constexpr std::size_t kKept = 6;
  // Only buffers of a record's size or near it are kept.
  static constexpr std::size_t kMostBytes = 64;
  // Slots below `count` hold spare memory and the rest are empty vectors. Both users keep this so
  // by swapping, which leaves an empty vector in the slot or in the caller's hands.
  std::array<TRecordBuffer, kKept> buffers;
  std::size_t count = 0;
};
// One list for each thread, so taking and giving back need no lock. A buffer joins the list of the
// thread that frees it, whichever thread allocated it.
thread_local SpareRecordBuffers spare_record_buffers;

}  // namespace

TRecordBuffer TCustomQandor::AllocRecordBuffer() {
  TRecordBuffer buffer;
  SpareRecordBuffers& spare = spare_record_buffers;
  // Takes the spare kept last. Its capacity is at least kRecordSize, so the assign below clears
  // the old contents without allocating.
  if (spare.count > 0) buffer.swap(spare.buffers[--spare.count]);
  buffer.assign(kRecordSize, 0);
  // Rows count from 0, so a zeroed buffer would seem to show the first row; -1 marks one that
  // shows none.
  write_int32(buffer.data() + kRowOffset, -1);
  return buffer;
}

void TCustomQandor::FreeRecordBuffer(TRecordBuffer& buffer) {
  SpareRecordBuffers& spare = spare_record_buffers;
  const std::size_t capacity = buffer.capacity();
  // The lower bound ensures that a kept buffer can be reused without growing, and the upper one
  // stops a large buffer from staying in memory for the life of the thread.
  if (capacity >= kRecordSize && capacity <= SpareRecordBuffers::kMostBytes &&
      spare.count < SpareRecordBuffers::kKept) {
    spare.buffers[spare.count++].swap(buffer);
  }
  // Frees the memory of a buffer that was not kept. After a swap into the list there is nothing
  // left to free, so the caller's buffer ends up empty either way.
  TRecordBuffer().swap(buffer);
}

void TCustomQandor::InternalInitRecord(TRecordBuffer& Buffer) {
  Buffer.assign(kRecordSize, 0);
  write_int32(Buffer.data() + kRowOffset, -1);
}

// The row counts from 0, but the result set numbers its records from 1, which is why callers pass
// row + 1 to SetRecno.
std::int32_t TCustomQandor::shown_row(const std::uint8_t* buffer) { return read_int32(buffer + kRowOffset); }

// The row is written twice: at the start of the buffer as the bookmark, and at kRowOffset as the
// row whose values are read. SetBookmarkData changes only the first, so the two can differ until
// this runs again.
void TCustomQandor::show_row(TRecordBuffer& buffer, std::int32_t row) {
  if (buffer.size() < kRecordSize) buffer.resize(kRecordSize);
  write_int32(buffer.data(), row);
  buffer[kFlagOffset] = static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
  write_int32(buffer.data() + kRowOffset, row);
}

// --------------------------------------------------------------- navigation

TGetResult TCustomQandor::GetRecord(TRecordBuffer& Buffer, TGetMode GetMode, bool DoCheck) {
  // Goes round again for each row the filter refuses, starting from the FRecNo just moved. With
  // rows 0 to 4, a filter accepting 1 and 4, and FRecNo at 1, gmNext tries 2 and 3 and returns row
  // 4.
  for (;;) {
    TGetResult result = TGetResult::grOK;
    switch (GetMode) {
      case TGetMode::gmCurrent:
        if (FRecNo < 0) {
          result = TGetResult::grBOF;
        } else if (FRecNo >= FRecordCount) {
          result = TGetResult::grEOF;
        }
        break;
      case TGetMode::gmNext:
        if (FRecNo < FRecordCount - 1) {
          ++FRecNo;
        } else {
          // Rests one past the last row, so that a following gmPrior starts with the last row. The
          // other end is -1, from which gmNext starts with row 0.
          FRecNo = FRecordCount;
          result = TGetResult::grEOF;
        }
        break;
      case TGetMode::gmPrior:
        if (FRecNo >= 1) {
          // FRecNo can lie beyond the end when rows have gone; it is first brought down to the
          // count. With 5 rows, both 5 and 7 lead to row 4.
          FRecNo = std::min(FRecNo, FRecordCount) - 1;
        } else {
          FRecNo = -1;
          result = TGetResult::grBOF;
        }
        break;
    }
    // At either end the method returns before show_row, so the caller's buffer keeps what it held.
    if (result != TGetResult::grOK) return result;
    show_row(Buffer, FRecNo);
    if (accepts(Buffer)) return TGetResult::grOK;
    // gmCurrent may not move to another row, so a refused row ends the call here; looping would
    // test the same row forever.
    if (GetMode == TGetMode::gmCurrent) {
      if (DoCheck) throw EQandorError("GetRecord: Invalid record");
      return TGetResult::grError;
    }
  }
}

void TCustomQandor::InternalFirst() { FRecNo = -1; }

void TCustomQandor::InternalLast() { FRecNo = FRecordCount; }

int TCustomQandor::GetRecordCount() {
  CheckActive();
  // Without an active filter condition the count is at hand. Otherwise every row is tested on
  // every call, which runs the filter expression or OnFilterRecord for each, so calling this in a
  // loop is costly.
  if (!Filtered() || (!FFilterExpr && !OnFilterRecord())) return FRecordCount;
  int count = 0;
  for (std::int32_t row = 0; row < FRecordCount; ++row) count += accepts_row(row);
  return count;
}

// Gives the position among the accepted rows, counting from 1, or 0 when there is no record. If
// the filter accepts rows 1 and 4 and row 4 is shown, the result is 2.
int TCustomQandor::GetRecNo() {
  CheckActive();
  if (!HasRecord()) return 0;
  const std::int32_t row = shown_row(ActiveBuffer().data());
  if (!Filtered() || (!FFilterExpr && !OnFilterRecord())) return row + 1;
  int ordinal = 0;
  for (std::int32_t r = 0; r <= row && r < FRecordCount; ++r) ordinal += accepts_row(r);
  return ordinal;
}

// The reverse of GetRecNo. A number outside the visible rows is ignored without an exception or
// scroll events, so a caller that must know whether it arrived has to compare RecNo() afterwards.
void TCustomQandor::SetRecNo(int Value) {
  CheckBrowseMode();
  std::int32_t target = -1;
  if (!Filtered() || (!FFilterExpr && !OnFilterRecord())) {
    if (Value >= 1 && Value <= FRecordCount) target = Value - 1;
  } else if (Value >= 1) {
    int seen = 0;
    for (std::int32_t r = 0; r < FRecordCount && target < 0; ++r) {
      // `seen` grows only for accepted rows, because && skips the increment for the others. With
      // rows 1 and 4 accepted, Value 2 passes over row 1 and stops at row 4.
      if (accepts_row(r) && ++seen == Value) target = r;
    }
  }
  if (target < 0) return;
  DoBeforeScroll();
  // Set before Resync, which fetches the records again around this position.
  FRecNo = target;
  Resync(true);
  DoAfterScroll();
}

// ---------------------------------------------------------------- bookmarks

void TCustomQandor::GetBookmarkData(const TRecordBuffer& Buffer, TBookmark& Data) const {
  // A bookmark is the row's index, not a key of its contents. After SortByColumns has reordered
  // the rows, an older bookmark leads to whichever row now stands at that index.
  Data.assign(Buffer.begin(), Buffer.begin() + sizeof(std::int32_t));
}

void TCustomQandor::SetBookmarkData(TRecordBuffer& Buffer, const TBookmark& Data) {
  if (Data.size() >= sizeof(std::int32_t)) std::memcpy(Buffer.data(), Data.data(), sizeof(std::int32_t));
}

TBookmarkFlag TCustomQandor::GetBookmarkFlag(const TRecordBuffer& Buffer) const {
  return static_cast<TBookmarkFlag>(Buffer[kFlagOffset]);
}

void TCustomQandor::SetBookmarkFlag(TRecordBuffer& Buffer, TBookmarkFlag Value) {
  Buffer[kFlagOffset] = static_cast<std::uint8_t>(Value);
}

namespace {

// A bookmark that is too short gives 0, which is also the index of the first row. Callers that
// must tell them apart test the size themselves, as InternalGotoBookmark and BookmarkValid do.
std::int32_t bookmark_index(const TBookmark& bookmark) {
  return bookmark.size() >= sizeof(std::int32_t) ? read_int32(bookmark.data()) : 0;
}

}  // namespace

void TCustomQandor::InternalGotoBookmark(const TBookmark& Bookmark) {
  const std::int32_t index = bookmark_index(Bookmark);
  if (Bookmark.size() < sizeof(std::int32_t) || index < 0 || index >= FRecordCount) {
    throw EQandorError(platform::Format("Bookmark %d not found", {std::int64_t{index}}));
  }
  FRecNo = index;
}

// Goes by the bookmark at the start of the buffer, not by the row at kRowOffset.
void TCustomQandor::InternalSetToRecord(TRecordBuffer& Buffer) { FRecNo = read_int32(Buffer.data()); }

bool TCustomQandor::BookmarkValid(const TBookmark& Bookmark) {
  if (Bookmark.size() < sizeof(std::int32_t)) return false;
  const std::int32_t index = bookmark_index(Bookmark);
  return index >= 0 && index < FRecordCount;
}

int TCustomQandor::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  const std::int32_t a = bookmark_index(Bookmark1);
  const std::int32_t b = bookmark_index(Bookmark2);
  return a == b ? 0 : (a < b ? -1 : 1);
}

platform::TBookmark TCustomQandor::SourceBookmark() {
  if (!FResultSet || !FResultSet->IsSequenced() || !HasRecord()) return {};
  const std::int32_t row = shown_row(ActiveBuffer().data());
  if (row < 0 || row >= FRecordCount) return {};
  // Moves the result set's own position, which GetSourceBookmark depends on; FRecNo and the shown
  // record stay as they are.
  FResultSet->SetRecno(row + 1);
  return FResultSet->GetSourceBookmark();
}

// ------------------------------------------------------------- field values

int TCustomQandor::column_of(const platform::TField& Field) const { return Field.FieldNo() - 1; }

// Needs a result set and a field number of at least 1, which both callers check first. The column
// returned reads from the result set's current record, so its value must be used before anything
// calls SetRecno again. StateBuffer makes this the record under test while a filter runs.
const TqdField* TCustomQandor::shown_column(const platform::TField& Field, std::int32_t& row) {
  const std::uint8_t* record = StateBuffer();
  if (record == nullptr) return nullptr;
  row = shown_row(record);
  if (row < 0 || row >= FRecordCount) return nullptr;
  FResultSet->SetRecno(row + 1);
  return FResultSet->Fields().Items(column_of(Field));
}

bool TCustomQandor::GetFieldData(const platform::TField& Field, void* Buffer) {
  if (Field.FieldNo() < 1 || !FResultSet) return false;
  std::int32_t row = 0;
  const TqdField* column = shown_column(Field, row);
  // The null state alone tells a missing value: a date or time of 0 is one.
  if (column == nullptr || column->IsNull()) return false;
  // A null Buffer only asks whether the field has a value.
  if (Buffer != nullptr) read_native(Field, *column, Buffer);
  return true;
}

// Reads text straight from the row's bytes, without the fixed-size buffer of GetFieldData, and
// native_text makes the result the same. Other field types, and text fields over a column of
// another type, go to the inherited method.
bool TCustomQandor::GetFieldText(const platform::TField& Field, std::string& out) {
  const bool text = Field.DataType() == TFieldType::ftString || Field.DataType() == TFieldType::ftWideString;
  if (!text || Field.FieldNo() < 1 || !FResultSet) return TDataSet::GetFieldText(Field, out);
  std::int32_t row = 0;
  const TqdField* column = shown_column(Field, row);
  if (column == nullptr) return false;
  if (column->DataType() != TExprType::ttString) return TDataSet::GetFieldText(Field, out);
  const std::string_view image = FResultSet->RowBytes(row + 1);
  if (row_image::is_null(image, column->BufferOffset())) return false;
  out.assign(native_text(row_image::text_at(image, column->BufferOffset()), Field));
  return true;
}

namespace {

// The column type a field reads directly (ReadDerivedRow); ttBoolean for
// none.
TExprType direct_type(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: return TExprType::ttString;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return TExprType::ttFloat;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return TExprType::ttInteger;
    // Booleans, dates and times end here as well, so DerivedRowCount refuses a scan that includes
    // such a field.
    default: return TExprType::ttBoolean;
  }
}

}  // namespace

// Tells whether ReadDerivedRow may be used on the dataset: the number of rows if so, -1 if not. It
// must be asked first, because ReadDerivedRow repeats none of these checks.
std::int64_t TCustomQandor::DerivedRowCount(const platform::TDataSet* DataSet, const platform::TField* const* Fields,
                                            size_t Count) const {
  const auto* derived = dynamic_cast<const TCustomQandor*>(DataSet);
  // A filtered dataset is refused because ReadDerivedRow goes by raw row number and would also
  // return rows the filter hides.
  if (derived == nullptr || derived == this || !derived->FResultSetIsDefined || !derived->FResultSet ||
      derived->State() != platform::TDataSetState::dsBrowse || derived->Filtered() ||
      derived->FRecordCount != derived->FResultSet->RecordCount()) {
    return -1;
  }
  const TqdFields& columns = derived->FResultSet->Fields();
  for (size_t i = 0; i < Count; ++i) {
    const platform::TField& field = *Fields[i];
    const int column = derived->column_of(field);
    const TExprType type = direct_type(field.DataType());
    // The range tests have to come before columns.Items(column). The types must match exactly,
    // since the bytes are later read without conversion: an ftInteger field over a ttFloat column
    // is refused.
    if (&field.DataSet() != derived || field.FieldNo() < 1 || column >= columns.Count() ||
        type == TExprType::ttBoolean || columns.Items(column)->DataType() != type) {
      return -1;
    }
  }
  return derived->FRecordCount;
}

void TCustomQandor::ReadDerivedRow(const platform::TDataSet* DataSet, std::int64_t Row,
                                   const platform::TField* const* Fields, size_t Count, platform::TPlainValue* Values,
                                   platform::TBookmark& Bookmark) const {
  // DerivedRowCount found it one.
  const auto& derived = static_cast<const TCustomQandor&>(*DataSet);
  TResultSet& rows = *derived.FResultSet;
  // Row counts from 0. This moves the position of the other query's result set, even though that
  // query is passed as const.
  rows.SetRecno(Row + 1);
  const std::string_view image = rows.RowBytes(Row + 1);
  for (size_t i = 0; i < Count; ++i) {
    const platform::TField& field = *Fields[i];
    platform::TPlainValue& value = Values[i];
    const TqdField& column = *rows.Fields().Items(derived.column_of(field));
    const std::uint32_t slot = column.BufferOffset();
    value.has = !row_image::is_null(image, slot);
    // The value members keep whatever an earlier row left in them, so the reader must look at
    // `has` first.
    if (!value.has) continue;
    // read_native's values; DerivedRowCount made sure of each column's type.
    switch (field.DataType()) {
      case TFieldType::ftString:
      case TFieldType::ftWideString: {
        // The derived rows stay while the outer scan reads them.
        value.text = native_text(row_image::text_at(image, slot), field);
        break;
      }
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency:
        value.number = row_image::float_at(image, slot);
        break;
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint: {
        const std::int64_t whole = row_image::integer_at(image, slot);
        // Narrows just as read_native does, so both ways give the same number: 70000 in an
        // ftSmallint field becomes 4464 in both.
        value.whole = field.DataType() == TFieldType::ftSmallint  ? static_cast<std::int16_t>(whole)
                      : field.DataType() == TFieldType::ftInteger ? static_cast<std::int32_t>(whole)
                                                                  : whole;
        break;
      }
      default: break;
    }
  }
  // The bookmark of a row is its number (GetBookmarkData).
  Bookmark.resize(sizeof(std::int32_t));
  write_int32(Bookmark.data(), static_cast<std::int32_t>(Row));
}

void TCustomQandor::SetFieldData(platform::TField& Field, const void* Buffer) {
  RequireEditState(Field);
  if (!FResultSet || Field.FieldNo() < 1) return;
  // Runs before the row is touched, so an exception from validation leaves the stored value
  // unchanged.
  Field.Validate(Buffer);
  const std::int32_t row = shown_row(StateBuffer());
  if (row < 0 || row >= FRecordCount) return;
  FResultSet->SetRecno(row + 1);
  TqdField& column = *FResultSet->Fields().Items(column_of(Field));
  // A null Buffer sets the field to null. The change goes directly into the result set's row,
  // which is why InternalEdit has to copy the old values beforehand.
  if (Buffer == nullptr) {
    column.Clear();
  } else {
    write_native(Field, column, Buffer);
  }
  if (State() != TDataSetState::dsFilter) DataEvent(platform::TDataEvent::deFieldChange, 0, &Field);
}

// ------------------------------------------------------------------ editing

void TCustomQandor::InternalEdit() {
  FEditRow = shown_row(ActiveBuffer().data());
  FEditBackup.clear();
  FResultSet->SetRecno(FEditRow + 1);
  const TqdFields& columns = FResultSet->Fields();
  // Saved in column order, the order in which InternalCancel puts them back.
  for (int i = 0; i < columns.Count(); ++i) FEditBackup.push_back(columns.Items(i)->AsVariant());
}

void TCustomQandor::InternalInsert() {
  FResultSet->Insert();
  FRecordCount = static_cast<std::int32_t>(FResultSet->RecordCount());
  // The new row is the last one: with 5 rows before, its index is 5 and the count 6. Only the row
  // slot is set here; the bookmark follows when InternalPost calls show_row.
  write_int32(ActiveBuffer().data() + kRowOffset, FRecordCount - 1);
}

// The values are already in the result set, so posting only moves the cursor to the row, renews
// the buffer's bookmark and drops the saved values.
void TCustomQandor::InternalPost() {
  TRecordBuffer& record = ActiveBuffer();
  FRecNo = shown_row(record.data());
  show_row(record, FRecNo);
  FEditBackup.clear();
  FEditRow = -1;
}

void TCustomQandor::InternalCancel() {
  const std::int32_t row = shown_row(ActiveBuffer().data());
  if (State() == TDataSetState::dsInsert) {
    // The new row was appended when the insert began; a cancel takes it away.
    if (row >= 0 && row < FRecordCount) {
      FResultSet->SetRecno(row + 1);
      FResultSet->Delete();
      FRecordCount = static_cast<std::int32_t>(FResultSet->RecordCount());
      // The cursor may have stood past the end of the longer set; it must not exceed the new
      // count.
      FRecNo = std::min(FRecNo, FRecordCount);
    }
  } else if (FEditRow >= 0 && FEditRow < FRecordCount) {
    FResultSet->SetRecno(FEditRow + 1);
    const TqdFields& columns = FResultSet->Fields();
    for (int i = 0; i < columns.Count() && i < static_cast<int>(FEditBackup.size()); ++i) {
      columns.Items(i)->SetAsVariant(FEditBackup[static_cast<std::size_t>(i)]);
    }
  }
  FEditBackup.clear();
  FEditRow = -1;
}

void TCustomQandor::InternalDelete() {
  const std::int32_t row = shown_row(ActiveBuffer().data());
  FResultSet->SetRecno(row + 1);
  FResultSet->Delete();
  FRecordCount = static_cast<std::int32_t>(FResultSet->RecordCount());
  // The following row takes over the deleted index, so the cursor stays on it. After deleting the
  // last row, FRecNo equals FRecordCount, the position past the end.
  FRecNo = row;
}

// ---------------------------------------------------------------- filtering

bool TCustomQandor::accepts(TRecordBuffer& buffer) {
  if (!Filtered()) return true;
  // The inherited test comes first, and a row it refuses never reaches the expression; a row must
  // pass both.
  if (!FilterRecord(buffer)) return false;
  if (!FFilterExpr || FFilterExpr->Expression() == nullptr) return true;
  // Fields in the expression are read through StateBuffer, so the tested buffer and the dsFilter
  // state must be in place during evaluation. The destructor brings back the previous pair even
  // when the evaluation throws.
  struct Restore {
    TCustomQandor* q;
    TRecordBuffer* buffer;
    TDataSetState state;
    ~Restore() {
      q->SetFilterBuffer(buffer);
      q->RestoreState(state);
    }
  } restore{this, SetFilterBuffer(&buffer), SetTempState(TDataSetState::dsFilter)};
  return FFilterExpr->Expression()->AsBoolean();
}

// Works on a buffer of its own, so counting rows disturbs neither the active record nor FRecNo.
bool TCustomQandor::accepts_row(std::int32_t row) {
  TRecordBuffer buffer(kRecordSize, 0);
  show_row(buffer, row);
  return accepts(buffer);
}

void TCustomQandor::release_filter() noexcept {
  // The parser goes first, since its expression was built on a dataset that belongs to the
  // bindings.
  FFilterExpr.reset();
  FFilterBindings.reset();
}

void TCustomQandor::compile_filter() {
  // The old expression is dropped before the new one is parsed. If parsing or the type check
  // throws, both members therefore stay empty, because the new objects are moved in only at the
  // end.
  release_filter();
  if (TrimText(Filter()).empty()) return;
  auto bindings = std::make_unique<TExprBindings>(this);
  auto parser = std::make_unique<TExprParser>(nullptr, bindings->dataset(this));
  parser->ParseExpression(Filter());
  if (parser->Expression()->ExprType() != TExprType::ttBoolean) {
    throw EQandorError("Expresion is not of boolean type !");
  }
  FFilterBindings = std::move(bindings);
  FFilterExpr = std::move(parser);
}

void TCustomQandor::SetFiltered(bool Value) {
  if (Value == Filtered()) return;
  if (Active()) {
    if (Value) {
      // Compiled before it takes effect: a bad filter leaves the dataset
      // unfiltered.
      TDataSet::SetFiltered(true);
      try {
        compile_filter();
      } catch (...) {
        TDataSet::SetFiltered(false);
        throw;
      }
      // The current row may not pass the filter, so the cursor starts again at the first row that
      // does. Switching the filter off does not move it.
      First();
      return;
    }
    release_filter();
  }
  // On a closed dataset only the flag changes, and nothing is compiled here.
  TDataSet::SetFiltered(Value);
}

void TCustomQandor::SetFilterText(const std::string& Value) {
  if (Value == Filter()) return;
  TDataSet::SetFilterText(Value);
  if (!Active() || !Filtered()) return;
  try {
    compile_filter();
  } catch (...) {
    // Unlike in SetFiltered, the dataset stays filtered and keeps the new text. With no
    // expression, only the test in FilterRecord still applies.
    release_filter();
    First();
    throw;
  }
  First();
}

// -------------------------------------------------------------- find, sort

bool TCustomQandor::Find(const std::string& Expression) {
  if (TrimText(Expression).empty()) return false;
  CheckBrowseMode();
  // Uses its own bindings and parser, so an active filter stays in force, and the search sees only
  // the rows it accepts.
  TExprBindings bindings(this);
  TExprParser parser(nullptr, bindings.dataset(this));
  parser.ParseExpression(Expression);
  // Noted after parsing, so an expression that does not parse throws before the cursor has moved.
  const TBookmark noted = GetBookmark();
  const ControlsOff off(*this);
  for (First(); !Eof(); Next()) {
    // Leaves the cursor on the first match, counted from the first row and not from the current
    // one.
    if (parser.Expression()->AsBoolean()) return true;
  }
  // Without a match the cursor returns to where it was; an empty bookmark means there was no
  // record to return to.
  if (!noted.empty()) GotoBookmark(noted);
  return false;
}

}  // namespace sql
