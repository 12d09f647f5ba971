// TDataList: the tables of one folder that SQL over the table engine may
// name. Each entry (TDataItem) holds a table file, the alias under which
// queries refer to it, its index files and a TCorvaneDataSet the entry
// creates and owns. The folder connection fills the list when it connects
// and hands it to every TCorvaneQandor it creates, which registers each
// entry's dataset as a source under its alias. The list can be saved to and
// loaded from an ini file (section "General": NumFiles, UseDeleted,
// InMemResultSet, MapFileSize, DateFormat, File<i>, Alias<i>; section
// "File<i>": NumIndexes, Index<j>).
//
// Ownership: the list owns its entries, an entry its dataset. A query that
// was given the list borrows the datasets: the list must outlive it, or be
// taken from it first. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/string_list.h"

namespace engine {
class TCorvaneDataSet;
}

namespace sql {

class TDataList;

class TDataItem {
 public:
  explicit TDataItem(TDataList& DataList);
  ~TDataItem();
  TDataItem(const TDataItem&) = delete;
  TDataItem& operator=(const TDataItem&) = delete;

  std::string FileName;  // full path of the table file
  std::string Alias;
  // The index file names as given when the entry was added.
  platform::TStringList IndexFiles;
  engine::TCorvaneDataSet& DataSet() const { return *FDataSet; }
  TDataList& DataList() const { return FDataList; }

  // Closes the dataset, points it at FileName with the entry's index files
  // and the list's UseDeleted, and opens it. Throws what opening throws.
  void Open();

 private:
  TDataList& FDataList;
  std::unique_ptr<engine::TCorvaneDataSet> FDataSet;
};

class TDataList {
 public:
  TDataList();
  ~TDataList();
  TDataList(const TDataList&) = delete;
  TDataList& operator=(const TDataList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count().
  TDataItem& Items(int Index) const { return *FItems[static_cast<std::size_t>(Index)]; }

  bool UseDeleted = false;
  // The folder whose tables the list holds: a table that CREATE TABLE names
  // without a folder is made there. Empty: the folder of the first entry.
  // Not saved with the list.
  std::string Folder;
  // The ini file the list was last loaded from; empty until then.
  std::string ConfigFileName;
  // Kept and saved with the list for the queries that use it.
  bool InMemResultSet = false;
  std::int64_t MapFileSize = 0;
  std::string DateFormat;

  // Appends a table: its dataset (closed) points at the file's folder and
  // name and at the index files' names without their folders; the entry
  // keeps the index files as given. An empty alias is the file name without
  // its extension. When a step fails nothing is added and the failure
  // propagates.
  TDataItem& Add(const std::string& FileName, const std::string& Alias,
                 const platform::TStringList& IndexFiles);
  // The first entry whose FileName equals S without regard to case; -1.
  int IndexOf(const std::string& S) const;
  // The first entry from From on whose Alias equals Alias without regard to
  // case; -1.
  int IndexOfAlias(const std::string& Alias, int From = 0) const;
  void Clear();
  // REQUIRES: 0 <= Index < Count().
  void Delete(int Index);
  // Opens every entry in order (TDataItem::Open); stops at the first
  // failure, which propagates.
  void OpenDataSets();
  void CloseDataSets();

  // Clears the list and reads it from the file; tables whose file no longer
  // exists are skipped. Throws what the ini file and Add throw.
  void LoadFromFile(const std::string& FileName);
  // Writes the list's keys into the file, one by one: keys of tables beyond
  // the new count stay as they were. ConfigFileName does not change.
  // Throws platform::Exception "Unable to write to %s".
  void SaveToFile(const std::string& FileName) const;

 private:
  std::vector<std::unique_ptr<TDataItem>> FItems;
};

}  // namespace sql
