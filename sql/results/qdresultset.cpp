/*
 * Holds a query's rows as byte images in a row store and serves one current row of them. Columns
 * come first: AddField gives each one a slot behind the previous slot, and rows are then made at
 * that fixed size with their texts behind it. Work on the current row goes through a cursor over
 * the store, so methods that use the store directly first release, discard or flush the cursor.
 * Row numbers are 1-based for callers, while the cursor, the store and Reorder's list count from
 * 0.
 */
#include "sql/results/qdresultset.h"

#include <algorithm>

#include "platform/code_page.h"
#include "platform/delphi_format.h"
#include "platform/memory_stream.h"
#include "platform/utf8_chars.h"
#include "sql/base/qd_errors.h"
#include "sql/results/qdrow_image.h"
#include "sql/results/qdrow_store.h"
#include "sql/results/qdsortlist.h"

namespace sql {
namespace {

constexpr int kTextColumnWidth = 12;

// The column type a CAST gives, or `type` when the cast keeps it.
TExprType cast_type(int cast, TExprType type) {
  switch (cast) {
    case kCastChar:
      return TExprType::ttString;
    case kCastInteger:
      return TExprType::ttInteger;
    case kCastBoolean:
      return TExprType::ttBoolean;
    // Dates, times and money all become float columns; afterwards the field's FCastType is what
    // tells them apart.
    case kCastDate:
    case kCastTime:
    case kCastDateTime:
    case kCastFloat:
    case kCastMoney:
      return TExprType::ttFloat;
    default:
      return type;
  }
}

// `text` right-aligned in the export's column width, with at least one blank
// before it so that long values stay apart.
std::string aligned(std::string_view text) {
  // Signed, so that the subtraction below goes negative for a long text instead of wrapping:
  // length 5 gets 7 blanks, 11 gets 1, and 15 gives -3, which is raised to 1 and makes that cell
  // 16 wide.
  const auto length = static_cast<std::int64_t>(platform::utf8_length(text));
  const std::int64_t pad = std::max<std::int64_t>(kTextColumnWidth - length, 1);
  std::string out(static_cast<std::size_t>(pad), ' ');
  out.append(text);
  return out;
}

}  // namespace

// Members are initialised in the order of their declaration, so owned_store_ must stay declared
// before store_, and store_ before cursor_, which binds to *store_. The store must not be null.
TResultSet::TResultSet(std::unique_ptr<RowStore> store)
    : FFields(this),
      FRecordBufferSize(row_image::kResultHeaderSize),
      owned_store_(std::move(store)),
      store_(owned_store_.get()),
      cursor_(*store_) {}

TResultSet::TResultSet(RowStore& store)
    : FFields(this), FRecordBufferSize(row_image::kResultHeaderSize), store_(&store), cursor_(store) {}

TResultSet::~TResultSet() = default;

// The count has to include a row just made by append_blank, since InsertToFill takes it as the new
// row's number.
std::int64_t TResultSet::RecordCount() const { return cursor_.count(); }

void TResultSet::SetRecno(std::int64_t Value) {
  if (Value == FRecNo) return;
  if (Value < 1 || Value > RecordCount()) throw EQandorError("Recno out of range");
  FRecNo = Value;
}

TqdField* TResultSet::AddField(const std::string& pFieldName, const std::string& pAlias,
                               TExprType pDataType, int pDataSize, platform::TField* pField,
                               bool pReadOnly, int pCastType, int pCastLen, bool pUseDisplayLabel) {
  // The texts of existing rows begin where the slots end, so a slot added now would lie over their
  // bytes.
  if (RecordCount() > 0) throw EQandorError("Cannot add a column to a result set that has rows");
  const TExprType type = cast_type(pCastType, pDataType);
  TqdField* field = FFields.Add(type);
  field->FFieldName = pFieldName;
  field->FAlias = pAlias;
  field->FSourceField = pField;
  field->FReadOnly = pReadOnly;
  field->FCastType = pCastType;
  field->FCastLen = pCastLen;
  field->FUseDisplayLabel = pUseDisplayLabel;
  if (type != TExprType::ttString) {
    field->FDataSize = 0;
  } else if (pCastType == kCastChar) {
    field->FDataSize = 2 * pCastLen + 2;
  } else {
    field->FDataSize = pDataSize;
  }
  // The slot starts where the fixed part ended so far. Behind the 9-byte header a text column gets
  // offset 9, a boolean after it 18 and the next column 20. DataSize plays no part, because texts
  // lie behind the slots.
  field->FBufferOffset = FRecordBufferSize;
  FRecordBufferSize += row_image::slot_size(type);
  return field;
}

TqdField* TResultSet::FindField(std::string_view FieldName) const {
  return FFields.FindField(FieldName);
}

TqdField& TResultSet::FieldByName(std::string_view FieldName) const {
  TqdField* field = FindField(FieldName);
  if (!field) {
    throw EQandorError(platform::Format("Field %s was not found", {std::string(FieldName)}));
  }
  return *field;
}

bool TResultSet::current_row(std::string_view& image) const {
  if (!has_current()) return false;
  image = cursor_.view(FRecNo - 1);
  return true;
}

std::string* TResultSet::editable_row() {
  return has_current() ? &cursor_.edit(FRecNo - 1) : nullptr;
}

bool TResultSet::IsFieldNull(const TqdField& Field) const {
  std::string_view image;
  return !current_row(image) || row_image::is_null(image, Field.BufferOffset());
}

void TResultSet::SetFieldNull(const TqdField& Field) {
  if (std::string* image = editable_row()) {
    row_image::set_null(*image, Field.BufferOffset());
  }
}

void TResultSet::Insert() { InsertToFill(); }

std::string& TResultSet::InsertToFill() {
  std::string& image = cursor_.append_blank(FRecordBufferSize);
  FRecNo = RecordCount();
  return image;
}

void TResultSet::BlankLastRow() {
  // Without rows this gives 0, which has_current rejects, so nothing is written.
  FRecNo = RecordCount();
  // Replaces the whole image, old texts included. Zero bytes read as a NULL flag in every slot, a
  // bookmark length of 0 and text offsets that name no place yet.
  if (std::string* image = editable_row()) image->assign(FRecordBufferSize, '\0');
}

void TResultSet::Delete() {
  if (!has_current()) return;
  // The cursor must let go of its row before the store's rows change under it.
  cursor_.release();
  store_->remove(FRecNo - 1);
  // Deleting row 2 of 5 leaves Recno at 2, now the former row 3; deleting row 5 of 5 gives 4;
  // deleting the only row gives 0, which is no current row.
  if (FRecNo > RecordCount()) FRecNo = RecordCount();
}

void TResultSet::ClearRows() {
  cursor_.discard();
  store_->clear();
  FRecNo = -1;
}

void TResultSet::Clear() {
  ClearRows();
  FFields.Clear();
  // The next AddField then places its slot right behind the header, as in a new result set.
  FRecordBufferSize = row_image::kResultHeaderSize;
}

// Collects and checks every source number before Reorder touches a row, so a bad entry throws with
// the rows intact. Entries naming rows 3, 1 and 3 become the order {2, 0, 2}. The list's own Recno
// is moved along and ends at its last entry.
void TResultSet::SortByList(TqdSortList& SortList) {
  std::vector<std::int64_t> order;
  order.reserve(static_cast<std::size_t>(SortList.Count()));
  for (std::int64_t v = 1; v <= SortList.Count(); ++v) {
    SortList.SetRecno(v);
    const std::int64_t source = SortList.SourceRecno();
    if (source < 1 || source > RecordCount()) throw EQandorError("Recno out of range");
    order.push_back(source - 1);
  }
  Reorder(order);
}

void TResultSet::Reorder(const std::vector<std::int64_t>& order) {
  cursor_.release();
  // Every row named once, where it stands (a grouping that keeps each group
  // in place): the store keeps its order.
  bool in_place = static_cast<std::int64_t>(order.size()) == RecordCount();
  // Stops at the first row that moves: for three rows {0, 1, 2} leaves the store alone and {0, 2,
  // 1} does not. The size test above catches {0, 1}, which matches so far but drops a row.
  for (std::size_t k = 0; in_place && k < order.size(); ++k) in_place = order[k] == static_cast<std::int64_t>(k);
  if (!in_place) store_->reorder(order);
  FRecNo = -1;
}

std::string_view TResultSet::RowBytes(std::int64_t Recno) const { return cursor_.view(Recno - 1); }

std::string_view TResultSet::RowImage(std::int64_t Recno) const {
  // The row is read from the store itself, past the cursor, so pending changes must reach the
  // store first.
  cursor_.flush();
  return store_->row(Recno - 1);
}

BlockVector<std::string_view> TResultSet::RowImages() const {
  cursor_.flush();
  BlockVector<std::string_view> images(static_cast<std::size_t>(store_->count()));
  // Each row's view without a call where the rows are in memory: a sort
  // takes every row's.
  if (const auto* memory = dynamic_cast<const MemoryRowStore*>(store_)) {
    for (std::size_t i = 0; i < images.size(); ++i) images[i] = memory->row(static_cast<std::int64_t>(i));
    return images;
  }
  for (std::size_t i = 0; i < images.size(); ++i) images[i] = store_->row(static_cast<std::int64_t>(i));
  return images;
}

void TResultSet::SetSourceBookmark(const platform::TBookmark& Bookmark) {
  if (std::string* image = editable_row()) PutSourceBookmark(*image, Bookmark);
}

void TResultSet::PutSourceBookmark(std::string& image, const platform::TBookmark& Bookmark) {
  row_image::set_result_bookmark(
      image, std::string_view(reinterpret_cast<const char*>(Bookmark.data()), Bookmark.size()));
}

platform::TBookmark TResultSet::GetSourceBookmark() const {
  std::string_view image;
  if (!current_row(image)) return {};
  const std::string_view bytes = row_image::result_bookmark(image);
  // Copies the bytes, so the result outlives the view into the row.
  return platform::TBookmark(bytes.begin(), bytes.end());
}

// An empty bookmark is stored as length 0, the same state a blank row has.
void TResultSet::FreeSourceBookmark() { SetSourceBookmark({}); }

void TResultSet::SaveToText(const std::string& FileName) {
  std::string text;
  for (int i = 0; i < FFields.Count(); ++i) text += aligned(platform::IntToStr(i));
  text += "\r\n";
  for (std::int64_t recno = 1; recno <= RecordCount(); ++recno) {
    // Asstring takes no row number, so each row is made current before its values are read.
    SetRecno(recno);
    for (int i = 0; i < FFields.Count(); ++i) text += aligned(FFields.Items(i)->Asstring());
    text += "\r\n";
  }
  // Converted only once the text is complete, because aligned measures UTF-8.
  const std::string bytes = platform::encode_from_utf8(platform::CodePage::Ansi1252, text);
  platform::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  stream.SaveToFile(FileName);
}

// ------------------------------------------------------------ the variants

TMemResultSet::TMemResultSet() : TResultSet(held_rows) {}

// The base is built first, so the store already exists when its file name is read. The cast holds
// because this constructor itself makes the store a FileRowStore.
TFileResultSet::TFileResultSet(std::int64_t MapFileSize)
    : TResultSet(std::make_unique<FileRowStore>(MapFileSize)),
      FTmpFile(static_cast<const FileRowStore&>(row_store()).file_name()) {}

}  // namespace sql
