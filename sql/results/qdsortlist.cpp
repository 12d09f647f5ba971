/*
 * Holds a list of rows, each with typed sort keys and a source record number or bookmark, then
 * sorts it and looks rows up by the first key. Keys are added while the list is empty, since they
 * fix the layout of the row image; then rows are inserted and filled, sorted, and searched with
 * FindKey or Filter. Fields own no values: they read and write their slot in the current row,
 * chosen by FRecNo, through the list's RowCursor. Comparing and sorting read the store directly,
 * so they first have the cursor write back its pending row.
 */
#include "sql/results/qdsortlist.h"

#include <algorithm>

#include "platform/delphi_format.h"
#include "sql/base/qd_errors.h"
#include "sql/results/qdrow_image.h"
#include "sql/results/qdrow_store.h"
#include "sql/results/qdvalue_text.h"

namespace sql {
// ---------------------------------------------------------------- TSrtField

TSrtField::TSrtField(TSrtFields* Fields, TExprType DataType)
    : FFields(Fields), FDataType(DataType) {}

// The pointer is to the cursor's single copy, so it holds only until another row is read; nullptr
// means there is no current row.
const std::string* TSrtField::row() const { return FFields->SortList()->current_row(); }

// These defaults read as empty, zero or false and ignore writes; the field kinds further down
// supply the conversions that fit their type.
std::string TSrtField::AsString() const { return {}; }
void TSrtField::SetAsString(const std::string&) {}
double TSrtField::AsFloat() const { return 0.0; }
void TSrtField::SetAsFloat(double) {}
std::int64_t TSrtField::AsInteger() const { return 0; }
void TSrtField::SetAsInteger(std::int64_t) {}
bool TSrtField::AsBoolean() const { return false; }
void TSrtField::SetAsBoolean(bool) {}

// Having no current row counts as null, so callers need not check for one separately.
bool TSrtField::IsNull() const {
  const std::string* image = row();
  return !image || row_image::is_null(*image, FBufferOffset);
}

void TSrtField::Clear() {
  FFields->SortList()->update_current(
      [this](std::string& image) { row_image::set_null(image, FBufferOffset); });
}

platform::Variant TSrtField::AsVariant() const {
  // Null is settled first, because the typed getters return plain values that cannot express it.
  if (IsNull()) return {};
  switch (FDataType) {
    case TExprType::ttString:
      return AsString();
    case TExprType::ttFloat:
      return AsFloat();
    case TExprType::ttInteger:
      return AsInteger();
    case TExprType::ttBoolean:
      return AsBoolean();
  }
  return {};
}

void TSrtField::SetAsVariant(const platform::Variant& value) {
  // A null value marks the slot null whatever the field's type; any other value is converted to
  // the type of the field, not stored under its own.
  if (value.IsNull()) return Clear();
  switch (FDataType) {
    case TExprType::ttString:
      return store_text(value.AsString());
    case TExprType::ttFloat:
      return store_float(value.AsDouble());
    case TExprType::ttInteger:
      return store_integer(value.AsInt64());
    case TExprType::ttBoolean:
      return store_boolean(value.AsBoolean());
  }
}

// Like the other store_ methods, this changes the cursor's copy of the row; the store receives it
// at the next flush. Without a current row nothing is written.
void TSrtField::store_text(const std::string& value) {
  FFields->SortList()->update_current(
      [&](std::string& image) { row_image::put_text(image, FBufferOffset, value); });
}

void TSrtField::store_float(double value) {
  FFields->SortList()->update_current(
      [&](std::string& image) { row_image::put_float(image, FBufferOffset, value); });
}

void TSrtField::store_integer(std::int64_t value) {
  FFields->SortList()->update_current(
      [&](std::string& image) { row_image::put_integer(image, FBufferOffset, value); });
}

void TSrtField::store_boolean(bool value) {
  FFields->SortList()->update_current(
      [&](std::string& image) { row_image::put_boolean(image, FBufferOffset, value); });
}

// ------------------------------------------------------------- the four kinds

std::string TSrtStringField::AsString() const {
  const std::string* image = row();
  // Returned as a string of its own, since the image is overwritten when the cursor takes up
  // another row.
  return image ? std::string(row_image::text_at(*image, BufferOffset())) : std::string();
}

void TSrtStringField::SetAsString(const std::string& value) { store_text(value); }

std::string TSrtFloatField::AsString() const {
  // A null shows as empty text, which keeps it apart from a stored zero.
  return IsNull() ? std::string() : platform::FloatToStr(AsFloat());
}

void TSrtFloatField::SetAsString(const std::string& value) {
  // Empty text is stored as the number 0.0 and does not make the field null; Clear() or a null
  // Variant does that.
  store_float(value.empty() ? 0.0 : float_from_text(value));
}

double TSrtFloatField::AsFloat() const {
  const std::string* image = row();
  return image ? row_image::float_at(*image, BufferOffset()) : 0.0;
}

void TSrtFloatField::SetAsFloat(double value) { store_float(value); }

std::string TSrtIntegerField::AsString() const {
  return IsNull() ? std::string() : platform::IntToStr(AsInteger());
}

void TSrtIntegerField::SetAsString(const std::string& value) {
  store_integer(integer_from_text(value));
}

std::int64_t TSrtIntegerField::AsInteger() const {
  const std::string* image = row();
  return image ? row_image::integer_at(*image, BufferOffset()) : 0;
}

void TSrtIntegerField::SetAsInteger(std::int64_t value) { store_integer(value); }

std::string TSrtBooleanField::AsString() const {
  if (IsNull()) return {};
  return AsBoolean() ? "T" : "F";
}

void TSrtBooleanField::SetAsString(const std::string& value) {
  store_boolean(boolean_from_text_or_throw(value));
}

bool TSrtBooleanField::AsBoolean() const {
  const std::string* image = row();
  return image && row_image::boolean_at(*image, BufferOffset());
}

void TSrtBooleanField::SetAsBoolean(bool value) { store_boolean(value); }

// ---------------------------------------------------------------- TSrtFields

TSrtField* TSrtFields::Add(TExprType DataType) {
  std::unique_ptr<TSrtField> field;
  switch (DataType) {
    case TExprType::ttString:
      field = std::make_unique<TSrtStringField>(this);
      break;
    case TExprType::ttFloat:
      field = std::make_unique<TSrtFloatField>(this);
      break;
    case TExprType::ttInteger:
      field = std::make_unique<TSrtIntegerField>(this);
      break;
    case TExprType::ttBoolean:
      field = std::make_unique<TSrtBooleanField>(this);
      break;
  }
  FItems.push_back(std::move(field));
  return FItems.back().get();
}

// --------------------------------------------------------------- TqdSortList

TqdSortList::TqdSortList(bool UsingBookmark, std::unique_ptr<RowStore> store,
                         std::int64_t no_row_source_recno)
    : FFields(this),
      FRecordBufferSize(row_image::kHeaderSize),
      FUsingBookmark(UsingBookmark),
      store_(std::move(store)),
      cursor_(std::make_unique<RowCursor>(*store_)),
      no_row_source_recno_(no_row_source_recno) {}

TqdSortList::~TqdSortList() = default;

TSrtField* TqdSortList::AddField(TExprType pDataType, int pDataSize, bool pDescending) {
  // Rows already present were made with the old image size and would have no slot for the new key.
  if (Count() > 0) throw EQandorError("Cannot add a sort key to a list that has rows");
  TSrtField* field = FFields.Add(pDataType);
  field->FDataSize = pDataType == TExprType::ttString ? pDataSize : 0;
  field->FDesc = pDescending;
  // Slots follow one another after the header: the first key starts at kHeaderSize, the second at
  // kHeaderSize plus the slot size of the first. The offset must be taken before the size grows.
  field->FBufferOffset = FRecordBufferSize;
  FRecordBufferSize += row_image::slot_size(pDataType);
  return field;
}

// Asked of the cursor, not the store, so that a row just inserted counts before it is written.
std::int64_t TqdSortList::Count() const { return cursor_->count(); }

void TqdSortList::check_recno(std::int64_t recno) const {
  if (recno < 1 || recno > Count()) throw EQandorError("Recno out of range");
}

void TqdSortList::SetRecno(std::int64_t Value) {
  check_recno(Value);
  FRecNo = Value;
}

// An FRecNo outside 1..Count() is no error here; it just means no current row. Record numbers are
// 1-based, the cursor's indexes 0-based.
const std::string* TqdSortList::current_row() const {
  if (FRecNo < 1 || FRecNo > Count()) return nullptr;
  return &cursor_->read(FRecNo - 1);
}

template <typename Change>
void TqdSortList::update_current(Change change) {
  // Without a current row the change is dropped silently. Otherwise edit() marks the copy as
  // changed before the change is applied to it.
  if (!current_row()) return;
  change(cursor_->edit(FRecNo - 1));
}

// The new row is blank and becomes the current one, so the field setters called next fill it. It
// reaches the store when the cursor is flushed, for instance by the next Insert.
void TqdSortList::Insert() {
  cursor_->append_blank(FRecordBufferSize);
  FRecNo = Count();
}

void TqdSortList::Exchange(std::int64_t Recno1, std::int64_t Recno2) {
  check_recno(Recno1);
  check_recno(Recno2);
  // The cursor has to write back and forget its copy, or it would go on showing the old row under
  // a number that now belongs to the other. FRecNo is not changed, so it keeps the position, not
  // the row.
  cursor_->release();
  store_->exchange(Recno1 - 1, Recno2 - 1);
}

void TqdSortList::Clear() {
  // Discarded rather than released, as a pending row need not be written to a store about to be
  // emptied.
  cursor_->discard();
  store_->clear();
  // The keys go with the rows, so pointers returned by AddField must not be used afterwards. The
  // row size falls back to the bare header for the next set of keys.
  FFields.Clear();
  FRecordBufferSize = row_image::kHeaderSize;
  FRecNo = -1;
  FBookmarkedDataset = nullptr;
  FSelected.reset();
  FBofCrack = FEofCrack = false;
  FFilterRecno = -1;
}

std::int64_t TqdSortList::SourceRecno() const {
  const std::string* image = current_row();
  // The answer without a current row depends on the kind of list: 0 for the memory list, -1 for
  // the file list.
  return image ? row_image::recno(*image) : no_row_source_recno_;
}

void TqdSortList::SetSourceRecno(std::int64_t Value) {
  update_current([&](std::string& image) { row_image::set_recno(image, Value); });
}

platform::TBookmark TqdSortList::SourceBookmark() const {
  const std::string* image = current_row();
  if (image == nullptr) return {};
  const std::string_view bytes = row_image::bookmark(*image);
  return platform::TBookmark(bytes.begin(), bytes.end());
}

void TqdSortList::SetSourceBookmark(const platform::TBookmark& Value) {
  const std::string_view bytes(reinterpret_cast<const char*>(Value.data()), Value.size());
  update_current([&](std::string& image) { row_image::set_bookmark(image, bytes); });
}

// The keys in the order they were added, which is their order of significance: a later one counts
// only where the earlier ones are equal.
std::vector<TqdSortList::KeyColumn> TqdSortList::key_columns() const {
  std::vector<KeyColumn> keys;
  for (int i = 0; i < FFields.Count(); ++i) {
    const TSrtField* field = FFields.Items(i);
    keys.push_back({field->BufferOffset(), field->DataType(), field->Desc()});
  }
  return keys;
}

bool TqdSortList::IsEqual(std::int64_t Recno1, std::int64_t Recno2) const {
  check_recno(Recno1);
  check_recno(Recno2);
  // The rows are read past the cursor, so pending changes must be in the store first; a row just
  // inserted would not be there at all.
  cursor_->flush();
  const std::string first(store_->row(Recno1 - 1));
  const std::string_view second = store_->row(Recno2 - 1);
  for (const KeyColumn& key : key_columns()) {
    if (row_image::compare(first, second, key.offset, key.type) != 0) return false;
  }
  // Only keys are compared, not the source record or bookmark, and in a list without keys any two
  // rows are equal.
  return true;
}

void TqdSortList::Sort() {
  const std::vector<KeyColumn> keys = key_columns();
  const std::int64_t count = Count();
  if (keys.empty() || count == 0) return;
  // Released, not just flushed, because the rows are about to get new numbers.
  cursor_->release();
  struct Entry {
    std::string_view image;
    std::int64_t index;
  };
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  // The entries hold views of the stored bytes, not copies. That works only because the store is
  // not changed between here and reorder().
  for (std::int64_t i = 0; i < count; ++i) entries.push_back({store_->row(i), i});
  // Equal rows keep their order: the row's old position decides last.
  std::sort(entries.begin(), entries.end(), [&keys](const Entry& a, const Entry& b) {
    for (const KeyColumn& key : keys) {
      const int c = row_image::compare(a.image, b.image, key.offset, key.type);
      // Descending turns round only this key; the tie-break on the old position stays ascending.
      if (c != 0) return key.desc ? c > 0 : c < 0;
    }
    return a.index < b.index;
  });
  std::vector<std::int64_t> order;
  order.reserve(entries.size());
  // Entry k names the old index of the row that comes to place k: keys 30, 10, 20 sorted ascending
  // give the order {1, 2, 0}.
  for (const Entry& entry : entries) order.push_back(entry.index);
  store_->reorder(order);
}

// Tells where the row stands relative to Key in list order, by the first sort key alone: -1 before
// it, 0 equal, 1 after it. The sign is turned for a descending key, so FindKey can search both
// directions with the same steps.
int TqdSortList::CompareWithKey(std::int64_t Recno, const platform::Variant& Key) const {
  check_recno(Recno);
  if (FFields.Count() == 0) return 0;  // no key: every row matches
  const TSrtField* field = FFields.Items(0);
  cursor_->flush();
  const std::string_view image = store_->row(Recno - 1);
  const std::uint32_t slot = field->BufferOffset();
  int result;
  if (row_image::is_null(image, slot) || Key.IsNull()) {
    // Null ranks below any value: a null row against the key 5 gives 0 - 1 = -1, a filled row
    // against a null key gives 1, and two nulls give 0.
    result = static_cast<int>(!row_image::is_null(image, slot)) - static_cast<int>(!Key.IsNull());
  } else {
    switch (field->DataType()) {
      case TExprType::ttString:
        result = row_image::text_at(image, slot).compare(Key.AsString());
        break;
      case TExprType::ttFloat:
        result = row_image::detail::three_way(row_image::float_at(image, slot), Key.AsDouble());
        break;
      case TExprType::ttInteger:
        if (Key.Type() == platform::VarType::varDouble ||
            Key.Type() == platform::VarType::varDate) {
          // Compared as doubles so that the fraction of the key counts: a row of 3 comes before
          // 3.5, which a key converted to an integer could not show.
          result = row_image::detail::three_way(
              static_cast<double>(row_image::integer_at(image, slot)), Key.AsDouble());
        } else {
          result = row_image::detail::three_way(row_image::integer_at(image, slot), Key.AsInt64());
        }
        break;
      case TExprType::ttBoolean:
      default:
        result = row_image::detail::three_way(row_image::boolean_at(image, slot), Key.AsBoolean());
        break;
    }
  }
  // A string comparison may return any negative or positive number, so the result is cut down to
  // its sign before it is turned.
  result = result < 0 ? -1 : (result > 0 ? 1 : 0);
  return field->Desc() ? -result : result;
}

// Binary search for the first row not before Key; the rows must be in order of the first key. For
// 10, 20, 20, 30 the key 20 gives position 2 and true, the key 25 gives position 4 and false. A
// key beyond the last row gives Count() + 1, and an empty list gives 1.
bool TqdSortList::FindKey(const platform::Variant& Key, std::int64_t& Position) const {
  std::int64_t lo = 1;
  std::int64_t hi = Count();
  bool found = false;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    const int c = CompareWithKey(mid, Key);
    if (c == 0) found = true;
    if (c < 0) {
      lo = mid + 1;
    } else {
      // An equal row also moves hi down, so the search goes on to the first of several equal rows
      // instead of stopping at the one it happened to hit.
      hi = mid - 1;
    }
  }
  Position = lo;
  return found;
}

// Selects the run of rows whose first key equals KeyValue: for 10, 20, 20, 30 and the value 20 it
// holds the record numbers 2 and 3. A null value selects nothing, even if there are rows with a
// null key. FRecNo is not moved; First or Next does that.
void TqdSortList::Filter(const platform::Variant& KeyValue) {
  if (!FSelected) FSelected = std::make_unique<std::vector<std::int64_t>>();
  FSelected->clear();
  FFilterRecno = -1;
  if (KeyValue.IsNull() || FFields.Count() == 0) return;
  std::int64_t position = 0;
  if (!FindKey(KeyValue, position)) return;
  for (std::int64_t recno = position; recno <= Count() && CompareWithKey(recno, KeyValue) == 0;
       ++recno) {
    FSelected->push_back(recno);
  }
}

void TqdSortList::First() {
  // Without a call of Filter there is no selection and nothing happens. An empty selection sets
  // both end flags and leaves FRecNo where it was.
  if (!FSelected) return;
  if (FSelected->empty()) {
    FBofCrack = FEofCrack = true;
    return;
  }
  FFilterRecno = 0;
  FRecNo = (*FSelected)[0];
  FBofCrack = FEofCrack = false;
}

void TqdSortList::Next() {
  if (!FSelected) return;
  if (FSelected->empty()) {
    FBofCrack = FEofCrack = true;
    return;
  }
  // Right after Filter FFilterRecno is -1, so the first Next lands on the first selected row. On
  // the last row Next stays there and sets FEofCrack: the flag tells of a failed step, not of
  // having reached the last row.
  if (FFilterRecno + 1 < static_cast<std::int64_t>(FSelected->size())) {
    ++FFilterRecno;
  } else {
    FEofCrack = true;
  }
  FRecNo = (*FSelected)[static_cast<std::size_t>(std::max<std::int64_t>(FFilterRecno, 0))];
}

// ------------------------------------------------------------ the variants

TMemSortList::TMemSortList(bool UsingBookmark)
    : TqdSortList(UsingBookmark, std::make_unique<MemoryRowStore>(), 0) {}

// The file's name is taken from the store once the base class holds it; the cast is sound because
// this constructor made the store as a FileRowStore itself.
TFileSortList::TFileSortList(bool UsingBookmark, std::int64_t MapFileSize)
    : TqdSortList(UsingBookmark, std::make_unique<FileRowStore>(MapFileSize), -1),
      FTmpFile(static_cast<const FileRowStore&>(row_store()).file_name()) {}

}  // namespace sql
