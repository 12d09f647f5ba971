// The record grid's copy of a dataset: the rows of any dataset (a query's
// result, a page of a table) read once into memory, so that the source can be
// freed at once and the grid draws from the copy. Each cell keeps the field's
// whole display text (never cut; the grid cuts what it shows) and whether
// the field was null.
//
// CopyDataSet reads the source from its first row and reports every row
// copied to a progress method, which may stop the copy: the rows copied so
// far stay. Nothing here shows anything; the caller's progress method asks
// whatever it must, before any view sees the copy.
//
// Plain C++, no Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db_types.h"
#include "platform/exception.h"

namespace platform {
class TDataSet;
}

namespace app {

// Raised by a progress method's Cancel to stop a copy; never leaves CopyDataSet.
class EProgressCancel : public platform::Exception {
 public:
  EProgressCancel() : platform::Exception("Progress cancel") {}
};

struct TRecordColumn {
  std::string FieldName;
  std::string Origin;
  platform::TFieldType DataType = platform::TFieldType::ftUnknown;
};

class TRecordStore {
 public:
  // Whether a copy has been made (an empty source gives an open copy
  // without rows; no source leaves it closed, without columns).
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }

  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  const TRecordColumn& Column(int Index) const { return FColumns[static_cast<size_t>(Index)]; }
  // Adds a column; only while there are no rows.
  void AddColumn(TRecordColumn Column);

  int RecordCount() const { return FRows; }
  // The whole display text of a cell; empty for a null cell.
  const std::string& Text(int Row, int Column) const { return FTexts[cell(Row, Column)]; }
  bool IsNull(int Row, int Column) const { return FNulls[cell(Row, Column)] != 0; }

  // Appends a row; Texts and Nulls hold one entry per column.
  void AppendRow(std::vector<std::string> Texts, const std::vector<bool>& Nulls);
  void Clear();

 private:
  size_t cell(int Row, int Column) const {
    return static_cast<size_t>(Row) * FColumns.size() + static_cast<size_t>(Column);
  }

  bool FActive = false;
  std::vector<TRecordColumn> FColumns;
  std::vector<std::string> FTexts;
  std::vector<char> FNulls;
  int FRows = 0;
};

// Called after each row copied, with the number of rows copied so far
// (from 1); setting Cancel stops the copy after that row.
using TCopyProgressEvent =
    std::function<void(TRecordStore& Ds, platform::TDataSet& Src, int RecNo, bool& Cancel)>;

// Copies Src's columns and rows into Mem (cleared first), Src from its first
// row; Src is opened when it is not. Nothing when Src is null (Mem stays
// closed, without columns). Errors of Src pass on; the rows copied until
// then stay in Mem.
void CopyDataSet(TRecordStore& Mem, platform::TDataSet* Src, const TCopyProgressEvent& ProgressEvent);

}  // namespace app
