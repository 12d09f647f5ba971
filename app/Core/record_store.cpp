/*
 * Fills a flat, row-by-row store from a dataset. CopyDataSet sets up the columns first, because
 * the position of a cell depends on their number, then appends one row per record and reports it.
 */
#include "app/Core/record_store.h"

#include <utility>

#include "platform/dataset.h"
#include "platform/field.h"

namespace app {

void TRecordStore::AddColumn(TRecordColumn Column) { FColumns.push_back(std::move(Column)); }

void TRecordStore::AppendRow(std::vector<std::string> Texts, const std::vector<bool>& Nulls) {
  // Short rows are padded and surplus entries dropped, so each row takes exactly one slot per
  // column: with 3 columns, row 2, column 1 is at 2 * 3 + 1 = 7.
  for (size_t i = 0; i < FColumns.size(); ++i) {
    FTexts.push_back(i < Texts.size() ? std::move(Texts[i]) : std::string());
    FNulls.push_back(i < Nulls.size() && Nulls[i] ? 1 : 0);
  }
  ++FRows;
}

void TRecordStore::Clear() {
  FActive = false;
  FColumns.clear();
  FTexts.clear();
  FNulls.clear();
  FRows = 0;
}

void CopyDataSet(TRecordStore& Mem, platform::TDataSet* Src, const TCopyProgressEvent& ProgressEvent) {
  Mem.Clear();
  if (Src == nullptr) return;
  if (!Src->Active()) Src->Open();
  platform::TFields& fields = Src->Fields();
  const int count = fields.Count();
  for (int i = 0; i < count; ++i)
    Mem.AddColumn({fields[i].FieldName(), fields[i].Origin(), fields[i].DataType()});
  // Set before the first row, so the progress method already sees an open copy.
  Mem.SetActive(true);

  int copied = 0;
  try {
    for (Src->First(); !Src->Eof(); Src->Next()) {
      std::vector<std::string> texts(static_cast<size_t>(count));
      std::vector<bool> nulls(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        const platform::TField& field = fields[i];
        nulls[static_cast<size_t>(i)] = field.IsNull();
        // A null field keeps an empty text, except a blob, whose display text is stored beside the
        // null flag.
        if (!nulls[static_cast<size_t>(i)] || field.DataType() == platform::TFieldType::ftBlob)
          texts[static_cast<size_t>(i)] = field.DisplayText();
      }
      Mem.AppendRow(std::move(texts), nulls);
      ++copied;
      if (ProgressEvent) {
        bool cancel = false;
        ProgressEvent(Mem, *Src, copied, cancel);
        if (cancel) throw EProgressCancel();
      }
    }
  } catch (const EProgressCancel&) {
    // The rows copied so far are the copy.
  }
}

}  // namespace app
