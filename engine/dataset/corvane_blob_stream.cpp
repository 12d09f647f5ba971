/*
 * Serves memo and blob fields as in-memory streams between the field and the dataset. On creation
 * a stream takes its contents from the dataset's pending map when the active buffer is in use and
 * an entry exists, otherwise from the table through the handler. Saving only replaces the pending
 * entry and announces the field change.
 */
#include "engine/dataset/corvane_blob_stream.h"

#include <algorithm>

#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "platform/database_error.h"
#include "platform/field.h"

namespace engine {

using platform::TFieldType;

TCvBlobStream::TCvBlobStream(platform::TField& Field, platform::TBlobStreamMode Mode,
                             TCorvaneDataSet& DataSet)
    : TBlobStream(Field, Mode), FDataSet(&DataSet), FFieldNo(DataSet.map_of(Field).dbf_no) {
  if (Mode == platform::TBlobStreamMode::bmWrite) return;  // starts empty
  char* record = DataSet.field_buffer();
  if (record == nullptr) return;
  const bool text = Field.DataType() == TFieldType::ftMemo;
  // Pending contents belong to the active record, so they are ignored when the state's field
  // buffer is another one.
  if (record == reinterpret_cast<char*>(DataSet.ActiveBuffer().data())) {
    auto pending = DataSet.pending_memos_.find(FFieldNo);
    if (pending != DataSet.pending_memos_.end()) {
      LoadContents(text ? DataSet.decode_text(pending->second) : pending->second);
      return;
    }
  }
  DBFObject& table = *DataSet.FDBFHandle;
  std::string bytes;
  {
    CurrentRecordAt at(table, record);
    const int32_t size = table.gsMemoSizeN(FFieldNo);
    if (size > 0) {
      // The buffer has one byte more than the memo, and the count is then held within 0 and size:
      // for a memo of 10 bytes, a count of 11 is cut to 10.
      bytes.resize(static_cast<size_t>(size) + 1);
      int32_t count = size + 1;
      table.gsMemoLoadN(FFieldNo, bytes.data(), count);
      bytes.resize(static_cast<size_t>(std::max<int32_t>(0, std::min(count, size))));
    }
  }
  LoadContents(text ? DataSet.decode_text(bytes) : std::move(bytes));
}

void TCvBlobStream::SaveContents(const std::string& contents) {
  const platform::TDataSetState state = FDataSet->State();
  if (state != platform::TDataSetState::dsEdit && state != platform::TDataSetState::dsInsert)
    platform::DatabaseError("Dataset not in edit or insert mode");
  const bool text = Field().DataType() == TFieldType::ftMemo;
  FDataSet->pending_memos_[FFieldNo] = text ? FDataSet->encode_text(contents) : contents;
  FDataSet->DataEvent(platform::TDataEvent::deFieldChange, 0, &Field());
}

std::unique_ptr<platform::TBlobStream> TCorvaneDataSet::CreateBlobStream(
    platform::TField& Field, platform::TBlobStreamMode Mode) {
  // Fields of another dataset and fields that are not blobs are left to the base class.
  if (&Field.DataSet() != this || !Field.IsBlob()) return TDataSet::CreateBlobStream(Field, Mode);
  return std::make_unique<TCvBlobStream>(Field, Mode, *this);
}

}  // namespace engine
