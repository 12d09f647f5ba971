// TCvBlobStream: the memo stream of a table dataset's memo and blob fields.
// It loads the field's whole memo of the record in the dataset's buffer for
// its state (memo text decoded to UTF-8 in the table's code page, blob bytes
// as they are), or the contents a stream of the same record left pending.
// Flushing a changed stream hands its contents to the dataset, which keeps
// them pending until Post writes them to the memo file (Cancel drops them):
// the memo file is never written before the record is.
//
// Reading, writing and seeking follow platform::TBlobStream (a seek never
// goes before the start; a write past the end fills the gap with zeros).
// Creation throws what the base throws for writing modes, and the table
// engine's memo read failures. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/blob_stream.h"

namespace engine {

class TCorvaneDataSet;

class TCvBlobStream : public platform::TBlobStream {
 public:
  // REQUIRES: Field is a blob or memo field of `DataSet`.
  TCvBlobStream(platform::TField& Field, platform::TBlobStreamMode Mode, TCorvaneDataSet& DataSet);

 protected:
  void SaveContents(const std::string& contents) override;

 private:
  TCorvaneDataSet* FDataSet;
  int FFieldNo;  // the DBF field number
};

}  // namespace engine
