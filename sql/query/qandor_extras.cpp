// TCustomQandor: sorting by columns, blob contents from the source records,
// and the text export.
#include "platform/blob_stream.h"
#include "platform/exception.h"
#include "platform/memory_stream.h"
#include "sql/base/qd_errors.h"
#include "sql/query/csv_text.h"
#include "sql/query/qandor.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdsortlist.h"

namespace sql {

using platform::TBookmark;

void TCustomQandor::SortByColumns(const std::vector<int>& Columns, bool Descending) {
  CheckActive();
  CheckBrowseMode();
  const TqdFields& fields = FResultSet->Fields();
  std::vector<TqdField*> keys;
  for (int index : Columns) keys.push_back(fields.Items(index));
  std::unique_ptr<TqdSortList> list;
  if (InMemResultSet) {
    list = std::make_unique<TMemSortList>(false);
  } else {
    list = std::make_unique<TFileSortList>(false, MapFileSize);
  }
  for (const TqdField* key : keys) list->AddField(key->DataType(), key->ColWidth(), Descending);
  for (std::int64_t row = 1; row <= FResultSet->RecordCount(); ++row) {
    FResultSet->SetRecno(row);
    list->Insert();
    list->SetSourceRecno(row);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      list->Fields().Items(static_cast<int>(k))->SetAsVariant(keys[k]->AsVariant());
    }
  }
  list->Sort();
  FResultSet->SortByList(*list);
  First();
}

// ------------------------------------------------------------------- blobs

namespace {

// A blob or memo of a result row, read from the source record the row came
// from. It cannot be stored: the query refuses write streams.
class TqdBlobStream final : public platform::TBlobStream {
 public:
  TqdBlobStream(platform::TField& field, std::string contents)
      : TBlobStream(field, platform::TBlobStreamMode::bmRead) {
    LoadContents(std::move(contents));
  }

 protected:
  void SaveContents(const std::string&) override {
    throw EQandorError("Blob fields of a query result cannot be modified");
  }
};

}  // namespace

namespace {

// Puts `dataset` on its record numbered `recno`: through SetRecNo (a table
// numbers its records whatever their order), or else, for a dataset that
// numbers the records it shows one by one, by moving from the first. False
// when it does not get there.
bool go_to_recno(platform::TDataSet& dataset, int recno) {
  try {
    dataset.SetRecNo(recno);
  } catch (const platform::Exception&) {
    return false;  // no such record any more
  }
  if (!dataset.IsEmpty() && dataset.RecNo() == recno) return true;
  if (!dataset.IsSequenced()) return false;
  dataset.First();
  dataset.MoveBy(recno - 1);
  return !dataset.Eof() && dataset.RecNo() == recno;
}

}  // namespace

std::unique_ptr<platform::TBlobStream> TCustomQandor::CreateBlobStream(platform::TField& Field,
                                                                      platform::TBlobStreamMode Mode) {
  if (Mode != platform::TBlobStreamMode::bmRead) {
    throw EQandorError("Blob fields of a query result cannot be modified");
  }
  std::string contents;
  // The record asked about: the one being filtered while filtering.
  const std::uint8_t* record = StateBuffer();
  const std::int32_t row = record != nullptr ? shown_row(record) : -1;
  TqdField* column = FResultSet && FResultSet->IsSequenced() && Field.FieldNo() >= 1 && row >= 0 &&
                             row < FRecordCount
                         ? FResultSet->Fields().Items(Field.FieldNo() - 1)
                         : nullptr;
  platform::TField* source = column != nullptr ? column->SourceField() : nullptr;
  if (source != nullptr) FResultSet->SetRecno(row + 1);
  if (source != nullptr && !column->IsNull()) {
    platform::TDataSet& dataset = source->DataSet();
    // The row keeps the bookmark of its main table's record; a joined
    // table's record is known by its number, kept in the column.
    const bool main_table = &dataset == FResultSet->SourceDataSet();
    const TBookmark bookmark = main_table ? FResultSet->GetSourceBookmark() : TBookmark{};
    const int recno = main_table ? 0 : static_cast<int>(column->AsInteger());
    // The source dataset goes back where it stood.
    const TBookmark before = dataset.GetBookmark();
    try {
      if (main_table && !bookmark.empty()) {
        dataset.GotoBookmark(bookmark);
        contents = source->AsString();
      } else if (!main_table && recno >= 1 && go_to_recno(dataset, recno)) {
        contents = source->AsString();
      }
    } catch (...) {
      if (!before.empty()) dataset.GotoBookmark(before);
      throw;
    }
    if (!before.empty()) dataset.GotoBookmark(before);
  }
  return std::make_unique<TqdBlobStream>(Field, std::move(contents));
}

// ------------------------------------------------------------------ export

void TCustomQandor::WriteToTextFile(const std::string& FileName, char FieldDelimChar, char TxtSeparator,
                                    bool IsCSV, platform::TStringList& FieldNames) {
  CheckActive();
  CheckBrowseMode();
  if (FieldNames.Count() == 0) {
    for (int i = 0; i < FieldCount(); ++i) {
      if (!Fields()[i].IsBlob()) FieldNames.Add(Fields()[i].FieldName());
    }
  }
  std::vector<platform::TField*> fields;
  for (int i = 0; i < FieldNames.Count(); ++i) {
    platform::TField& field = FieldByName(FieldNames[i]);
    if (!field.IsBlob()) fields.push_back(&field);
  }
  const TCsvStyle style{FieldDelimChar, TxtSeparator, IsCSV};
  std::string text;
  std::vector<std::string> values;
  for (const platform::TField* field : fields) values.push_back(field->FieldName());
  text += CsvLine(values, style);
  const TBookmark noted = GetBookmark();
  const ControlsOff off(*this);
  for (First(); !Eof(); Next()) {
    values.clear();
    for (const platform::TField* field : fields) values.push_back(field->AsString());
    text += CsvLine(values, style);
  }
  if (!noted.empty()) GotoBookmark(noted);
  platform::TMemoryStream stream;
  stream.Write(text.data(), text.size());
  stream.SaveToFile(FileName);
}

}  // namespace sql
