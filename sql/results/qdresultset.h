// Result sets: the rows a SELECT produces, as typed columns (qdfields.h) and
// rows with one current row. Each row also keeps the bookmark of the source
// record it came from (the dataset layer's bookmark bytes, of any length), so
// that the query dataset can reach the source record again.
//
// TMemResultSet keeps its rows in memory; TFileResultSet appends them to a
// "~qd" temporary file that grows as needed (64-bit offsets) and is deleted
// when the result set goes away, also on an error path. Both behave alike.
//
// Every value has its own NULL state; a new row is NULL in every column with
// no bookmark. Texts are never cut. Rows are numbered from 1 (Recno). Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db_types.h"
#include "platform/spare_blocks.h"
#include "sql/results/large_block.h"
#include "sql/results/qdfields.h"
#include "sql/results/qdrow_store.h"

namespace platform {
class TDataSet;
class TField;
}  // namespace platform

namespace sql {

class TqdSortList;

// Made for every statement, subquery and UNION part: from a block the last
// one on the thread gave back.
class TResultSet : public platform::MadeFromSpareBlocks {
 public:
  virtual ~TResultSet();
  TResultSet(const TResultSet&) = delete;
  TResultSet& operator=(const TResultSet&) = delete;

  TqdFields& Fields() { return FFields; }
  const TqdFields& Fields() const { return FFields; }

  // The current row, 1-based; -1 after creation.
  std::int64_t Recno() const { return FRecNo; }
  // The current value does nothing (also -1 on an empty set); otherwise
  // throws EQandorError "Recno out of range" outside 1..RecordCount().
  void SetRecno(std::int64_t Value);
  std::int64_t RecordCount() const;

  // The dataset whose bookmarks the rows keep; borrowed.
  platform::TDataSet* SourceDataSet() const { return FSourceDataSet; }
  void SetSourceDataSet(platform::TDataSet* Value) { FSourceDataSet = Value; }
  // Set by the executor: true for a plain SELECT result.
  bool IsSequenced() const { return FIsSequenced; }
  void SetIsSequenced(bool Value) { FIsSequenced = Value; }

  // Adds a column and its slot at the end of the row, then applies the cast:
  // CHAR(n) makes a text column of DataSize 2n + 2, INTEGER an integer
  // column, BOOLEAN a boolean one, DATE, TIME, DATETIME, FLOAT, NUMERIC and
  // MONEY a float one; other casts keep pDataType. pDataSize is kept for
  // text columns only. Throws EQandorError "Cannot add a column to a result
  // set that has rows" once rows exist.
  TqdField* AddField(const std::string& pFieldName, const std::string& pAlias, TExprType pDataType,
                     int pDataSize, platform::TField* pField, bool pReadOnly, int pCastType,
                     int pCastLen, bool pUseDisplayLabel);
  // As TqdFields::FindField.
  TqdField* FindField(std::string_view FieldName) const;
  // Throws EQandorError "Field %s was not found" when there is none.
  TqdField& FieldByName(std::string_view FieldName) const;

  // The current row's value of Field is NULL (true without a current row).
  bool IsFieldNull(const TqdField& Field) const;
  // Makes it NULL; nothing without a current row.
  void SetFieldNull(const TqdField& Field);
  // The current row's bytes to fill through TqdField::Put*, nullptr without
  // a current row. Valid until another row is taken up.
  std::string* RowToFill() { return editable_row(); }

  // Appends a row, NULL in every column with no bookmark, and makes it
  // current.
  void Insert();
  // The same, giving the new row's bytes to fill as RowToFill would.
  std::string& InsertToFill();
  // Bytes of a row before its texts: the header and a slot a column.
  std::uint32_t FixedRowSize() const { return FRecordBufferSize; }
  // Appends a row of FixedRowSize() + `tail` bytes and makes it current,
  // its bytes for the caller to write whole at once (row_image::write_*),
  // every byte of them, before the rows are used again; nullptr, nothing
  // appended, where the rows are kept in a file (InsertToFill serves).
  // Inline: a scan makes every row it keeps this way.
  char* InsertWritten(std::size_t tail) {
    char* row = cursor_.append_unwritten(std::size_t{FRecordBufferSize} + tail);
    if (row != nullptr) FRecNo = cursor_.count();
    return row;
  }
  // Makes the last row current and NULL in every column with no bookmark,
  // as Insert makes a new one; nothing without rows.
  void BlankLastRow();
  // Removes the current row; Recno then stays, or becomes RecordCount()
  // when it passed the end. Nothing without a current row.
  void Delete();
  // Drops every row, keeps the columns; no current row.
  void ClearRows();
  // Frees the columns and drops the rows.
  virtual void Clear();

  // Puts the rows in the order of the sort list: row v becomes the row that
  // the list's entry v names by its source row number; rows the list does
  // not name are dropped, a row named twice is copied. No current row
  // afterwards. Throws EQandorError "Recno out of range" for an entry naming
  // no row (the rows are left as they were).
  void SortByList(TqdSortList& SortList);
  // The same with the order given as 0-based row indexes (RowStore::reorder):
  // row k becomes the old row order[k]. REQUIRES: every entry names a row.
  void Reorder(const std::vector<std::int64_t>& order);

  // The stored bytes of row Recno (1-based; qdrow_image.h), pending changes
  // written first, for the executor's sorts, groupings and duplicate checks
  // that compare rows in place. Valid until the rows change.
  // REQUIRES: 1 <= Recno <= RecordCount().
  std::string_view RowImage(std::int64_t Recno) const;
  // Every row's stored bytes in row order, as RowImage gives each (pending
  // changes written once).
  BlockVector<std::string_view> RowImages() const;
  // The same with the current row's pending changes seen but not written
  // back (a row about to be written over need never be). Valid until any
  // row changes. REQUIRES: 1 <= Recno <= RecordCount().
  std::string_view RowBytes(std::int64_t Recno) const;

  // The current row's source bookmark: a copy is kept (any length); empty
  // without a current row or without a bookmark. Writes without a current
  // row do nothing.
  void SetSourceBookmark(const platform::TBookmark& Bookmark);
  // The same into `image`, the current row as RowToFill gives it.
  static void PutSourceBookmark(std::string& image, const platform::TBookmark& Bookmark);
  platform::TBookmark GetSourceBookmark() const;
  void FreeSourceBookmark();

  // Writes the rows as text, CR LF after each line, in the ANSI code page: a
  // header of the column numbers, each right-aligned in 12 characters, then
  // each row's values (Asstring) right-aligned in 12 characters. A value of
  // 12 characters or more gets one blank before it, so that columns never
  // run together. The current row is left at the last row.
  // Throws platform::Exception "Cannot write file %s".
  void SaveToText(const std::string& FileName);

 protected:
  explicit TResultSet(std::unique_ptr<RowStore> store);
  // A store the derived class holds, made before this base and kept until
  // after it.
  explicit TResultSet(RowStore& store);
  const RowStore& row_store() const { return *store_; }

 private:
  friend class TqdField;

  bool has_current() const { return FRecNo >= 1 && FRecNo <= RecordCount(); }
  // The current row's bytes (valid until the next change); false without a
  // current row.
  bool current_row(std::string_view& image) const;
  // The current row's image to change, nullptr without a current row.
  std::string* editable_row();

  TqdFields FFields;
  std::int64_t FRecNo = -1;
  std::uint32_t FRecordBufferSize;
  platform::TDataSet* FSourceDataSet = nullptr;
  bool FIsSequenced = false;

  // The rows: owned here, or by the derived class (TMemResultSet keeps its
  // store and the cursor in its own block, two allocations fewer for every
  // statement, subquery and UNION part).
  std::unique_ptr<RowStore> owned_store_;
  RowStore* store_;
  mutable RowCursor cursor_;
};

namespace detail {
// A base of TMemResultSet ahead of TResultSet, so that the store is made
// before the result set that reads it and goes after it.
struct MemoryRowStoreHolder {
  MemoryRowStore held_rows;
};
}  // namespace detail

class TMemResultSet final : private detail::MemoryRowStoreHolder, public TResultSet {
 public:
  TMemResultSet();
};

class TFileResultSet final : public TResultSet {
 public:
  // The rows go to a new "~qd" temporary file with a first mapping of
  // MapFileSize bytes; the file grows as rows are added.
  // Throws EQandorError "Failed to open or create file", "Failed to create
  // file mapping", "Failed to map view of file", or platform::Exception when
  // no temporary file can be made.
  explicit TFileResultSet(std::int64_t MapFileSize);
  // The temporary file's path (deleted with the result set).
  const std::string& TmpFile() const { return FTmpFile; }

 private:
  std::string FTmpFile;
};

}  // namespace sql
