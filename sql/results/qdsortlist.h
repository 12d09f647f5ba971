// Sort lists: every ordering task of the executor (ORDER BY, GROUP BY,
// DISTINCT, the grouping of aggregates, TRANSFORM and the key lists of joins)
// fills one with rows of typed keys, each row with a reference to its source
// (a result row number or a source dataset's bookmark), sorts it and reads it
// back row by row, or searches and filters it by the first key.
//
// Rows are tuples of keys: a multi-key sort orders by the first key, then by
// the second among rows whose first keys are equal, and so on; rows whose
// keys are all equal keep the order in which they were inserted. A key that
// was never written, or was cleared, is NULL: NULL is equal only to NULL and
// orders before every value (after every value in a descending key), so it
// never groups with the empty text, 0 or False. Texts order by code point
// (case-sensitive: "B" before "a") and are never cut, whatever width the key
// was given.
//
// TMemSortList keeps its rows in memory; TFileSortList keeps them in a "~qd"
// temporary file that grows as needed and is deleted when the list goes away,
// also on an error path. Both give the same results.
//
// Rows and keys are numbered from 1 (Recno) as the executor uses them. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db_types.h"
#include "platform/variant.h"
#include "sql/expression/qdexpr.h"

namespace platform {
class TDataSet;
}

namespace sql {

class RowCursor;
class RowStore;
class TqdSortList;
class TSrtFields;

// One key of a sort row, reading and writing the list's current row. Without
// a current row a read gives the empty value and a write does nothing.
class TSrtField {
 public:
  explicit TSrtField(TSrtFields* Fields, TExprType DataType);
  virtual ~TSrtField() = default;
  TSrtField(const TSrtField&) = delete;
  TSrtField& operator=(const TSrtField&) = delete;

  TSrtFields* Fields() const { return FFields; }
  TExprType DataType() const { return FDataType; }
  // The width the key was added with (characters for a text key); texts
  // longer than it are kept whole.
  int DataSize() const { return FDataSize; }
  bool Desc() const { return FDesc; }
  void SetDesc(bool value) { FDesc = value; }
  // Byte offset of the key's slot in a row.
  std::uint32_t BufferOffset() const { return FBufferOffset; }

  // The key's own type reads and writes its value; AsString reads and writes
  // every kind (below). Reads and writes of the other types give the empty
  // value and store nothing. A NULL key reads as the empty value.
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual std::int64_t AsInteger() const;
  virtual void SetAsInteger(std::int64_t value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);

  bool IsNull() const;
  // Makes the key NULL.
  void Clear();
  // Null for a NULL key, else the value in the key's type.
  platform::Variant AsVariant() const;
  // A null variant clears the key; any other is converted to the key's type
  // (platform::EVariantTypeCastError when it does not convert).
  void SetAsVariant(const platform::Variant& value);

 protected:
  // The current row's image, or nullptr without a current row. Valid until
  // the list changes.
  const std::string* row() const;
  void store_text(const std::string& value);
  void store_float(double value);
  void store_integer(std::int64_t value);
  void store_boolean(bool value);

 private:
  friend class TqdSortList;
  TSrtFields* FFields;
  TExprType FDataType;
  int FDataSize = 0;
  bool FDesc = false;
  std::uint32_t FBufferOffset = 0;
};

// Text: the text itself.
class TSrtStringField final : public TSrtField {
 public:
  explicit TSrtStringField(TSrtFields* Fields) : TSrtField(Fields, TExprType::ttString) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
};

// Float: AsString gives the platform's float text; writing the empty text
// stores 0.0, text that is no number throws EQandorError "Invalid floating
// point value %s" and stores nothing.
class TSrtFloatField final : public TSrtField {
 public:
  explicit TSrtFloatField(TSrtFields* Fields) : TSrtField(Fields, TExprType::ttFloat) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
};

// Integer (64-bit): AsString gives the decimal text; text that is no integer
// throws EQandorError "Invalid integer value %s" and stores nothing.
class TSrtIntegerField final : public TSrtField {
 public:
  explicit TSrtIntegerField(TSrtFields* Fields) : TSrtField(Fields, TExprType::ttInteger) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::int64_t AsInteger() const override;
  void SetAsInteger(std::int64_t value) override;
};

// Boolean, False before True: AsString gives "F" or "T"; writing the empty
// text or any leading part of "FALSE" (ignoring case) stores False, of "TRUE"
// True; other text throws EQandorError "Invalid boolean value %s".
class TSrtBooleanField final : public TSrtField {
 public:
  explicit TSrtBooleanField(TSrtFields* Fields) : TSrtField(Fields, TExprType::ttBoolean) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
};

// The keys of one sort list, in the order they were added; owned.
class TSrtFields {
 public:
  explicit TSrtFields(TqdSortList* SortList) : FSortList(SortList) {}
  TSrtFields(const TSrtFields&) = delete;
  TSrtFields& operator=(const TSrtFields&) = delete;

  TqdSortList* SortList() const { return FSortList; }
  // A new key of the kind for DataType, appended and returned.
  TSrtField* Add(TExprType DataType);
  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count().
  TSrtField* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }
  void Clear() { FItems.clear(); }

 private:
  TqdSortList* FSortList;
  std::vector<std::unique_ptr<TSrtField>> FItems;
};

class TqdSortList {
 public:
  virtual ~TqdSortList();
  TqdSortList(const TqdSortList&) = delete;
  TqdSortList& operator=(const TqdSortList&) = delete;

  TSrtFields& Fields() { return FFields; }
  const TSrtFields& Fields() const { return FFields; }

  // Appends a key at the end of the row: pDataSize is a text key's width in
  // characters (a hint: texts are never cut), ignored for the other types.
  // REQUIRES: the list has no rows yet; otherwise throws EQandorError
  // "Cannot add a sort key to a list that has rows".
  TSrtField* AddField(TExprType pDataType, int pDataSize, bool pDescending);

  // The current row, 1-based; -1 when there is none.
  std::int64_t Recno() const { return FRecNo; }
  // Throws EQandorError "Recno out of range" outside 1..Count().
  void SetRecno(std::int64_t Value);
  std::int64_t Count() const;

  // Appends a row with every key NULL, source row 0 and no bookmark, and makes
  // it current.
  void Insert();
  // Swaps two rows' positions. Throws "Recno out of range" as SetRecno.
  void Exchange(std::int64_t Recno1, std::int64_t Recno2);
  // Drops the rows and the keys; no current row; the bookmarked dataset is
  // forgotten.
  virtual void Clear();

  // The current row's source row number; without a current row a read gives
  // 0 (-1 in a file list) and a write does nothing.
  std::int64_t SourceRecno() const;
  void SetSourceRecno(std::int64_t Value);
  // The current row's source bookmark (empty without one or without a
  // current row); a write without a current row does nothing.
  platform::TBookmark SourceBookmark() const;
  void SetSourceBookmark(const platform::TBookmark& Value);

  bool UsingBookmark() const { return FUsingBookmark; }
  platform::TDataSet* BookmarkedDataset() const { return FBookmarkedDataset; }
  void SetBookmarkedDataset(platform::TDataSet* Value) { FBookmarkedDataset = Value; }

  // The two rows' keys are equal, key by key (NULL equal only to NULL).
  // Throws "Recno out of range" for a row outside 1..Count().
  bool IsEqual(std::int64_t Recno1, std::int64_t Recno2) const;

  // Orders the rows by all keys as tuples, each in its direction; equal rows
  // keep their order. The current row number is kept (it names whatever row
  // is now there). Nothing happens without keys or rows.
  void Sort();

  // Compares row Recno's first key with Key in the key's direction: <0 when
  // the row comes before the key, 0 when equal, >0 after. A null Key equals a
  // NULL key and comes before every value. Key is taken in the first key's
  // type (a float Key against an integer key compares as floats); a key that
  // does not convert throws platform::EVariantTypeCastError. Without keys
  // every row gives 0. Throws "Recno out of range".
  int CompareWithKey(std::int64_t Recno, const platform::Variant& Key) const;
  // Lower-bound search of a sorted list by its first key: Position is the
  // first row that does not come before Key (Count() + 1 when none); returns
  // whether a row equal to Key exists.
  bool FindKey(const platform::Variant& Key, std::int64_t& Position) const;

  // Selects the rows whose first key equals KeyValue, in order; a null
  // KeyValue selects nothing (NULL matches nothing). FilterRecno := -1.
  void Filter(const platform::Variant& KeyValue);
  // The first selected row becomes current; with an empty selection Bof and
  // Eof are set. Before any Filter it does nothing.
  void First();
  // The next selected row becomes current; at the last one it stays and Eof
  // is set. Before any Filter it does nothing.
  void Next();
  bool Eof() const { return FEofCrack; }
  bool Bof() const { return FBofCrack; }
  // Position in the selection (0-based); -1 after Filter.
  std::int64_t FilterRecno() const { return FFilterRecno; }

 protected:
  // `store` holds the rows; `no_row_source_recno` is what SourceRecno reads
  // without a current row.
  TqdSortList(bool UsingBookmark, std::unique_ptr<RowStore> store,
              std::int64_t no_row_source_recno);
  const RowStore& row_store() const { return *store_; }

 private:
  friend class TSrtField;
  struct KeyColumn {
    std::uint32_t offset;
    TExprType type;
    bool desc;
  };

  const std::string* current_row() const;
  // Changes the current row through `change`, then stores it.
  template <typename Change>
  void update_current(Change change);
  void check_recno(std::int64_t recno) const;
  std::vector<KeyColumn> key_columns() const;

  TSrtFields FFields;
  std::int64_t FRecNo = -1;
  std::uint32_t FRecordBufferSize;
  bool FUsingBookmark;
  platform::TDataSet* FBookmarkedDataset = nullptr;
  std::unique_ptr<std::vector<std::int64_t>> FSelected;
  bool FBofCrack = false;
  bool FEofCrack = false;
  std::int64_t FFilterRecno = -1;

  std::unique_ptr<RowStore> store_;
  // The current row; mutable because reading the store as a whole first
  // writes back a pending change.
  mutable std::unique_ptr<RowCursor> cursor_;
  std::int64_t no_row_source_recno_;
};

class TMemSortList final : public TqdSortList {
 public:
  explicit TMemSortList(bool UsingBookmark);
};

class TFileSortList final : public TqdSortList {
 public:
  // The rows go to a new "~qd" temporary file with a first mapping of
  // MapFileSize bytes; the file grows as rows are added.
  // Throws EQandorError "Failed to open or create file", "Failed to create
  // file mapping", "Failed to map view of file", or platform::Exception when
  // no temporary file can be made.
  TFileSortList(bool UsingBookmark, std::int64_t MapFileSize);
  // The temporary file's path (deleted with the list).
  const std::string& TmpFile() const { return FTmpFile; }

 private:
  std::string FTmpFile;
};

}  // namespace sql
