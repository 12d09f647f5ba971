/*
 * Keeps a list of table files, each paired with a closed or open dataset, and moves that list to
 * and from an ini file. Adding an entry only points its dataset at the file; opening is a separate
 * step that sets the dataset up again from the entry's fields and the list's deleted-records flag.
 * Loading empties the list, then rebuilds it through the same adding path, so loaded tables also
 * start closed.
 */
#include "sql/tables/data_list.h"

#include <filesystem>
#include <utility>

#include "engine/dataset/corvane_dataset.h"
#include "platform/file.h"
#include "platform/ini_file.h"
#include "platform/text_fold.h"

namespace sql {

namespace {

constexpr const char* kGeneral = "General";

std::string folder_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string file_name_of(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Joins a key and a 1-based number: "File" and 3 give "File3", which serves both as a key in the
// general section and as the name of that table's own section.
std::string numbered(const char* key, int n) { return key + std::to_string(n); }

}  // namespace

TDataItem::TDataItem(TDataList& DataList)
    : FDataList(DataList), FDataSet(std::make_unique<engine::TCorvaneDataSet>()) {}

TDataItem::~TDataItem() = default;

void TDataItem::Open() {
  FDataSet->Close();
  FDataSet->SetDatabaseName(folder_of(FileName));
  FDataSet->SetTableName(file_name_of(FileName));
  FDataSet->SetIndexFiles(IndexFiles);
  // The flag is read here and not in Add, so changing it on the list reaches a dataset only at its
  // next Open.
  FDataSet->SetUseDeleted(FDataList.UseDeleted);
  FDataSet->Open();
}

TDataList::TDataList() = default;

// Goes through Clear because a vector's own destructor promises no last-to-first order.
TDataList::~TDataList() { Clear(); }

TDataItem& TDataList::Add(const std::string& FileName, const std::string& Alias,
                          const platform::TStringList& IndexFiles) {
  auto item = std::make_unique<TDataItem>(*this);
  engine::TCorvaneDataSet& dataset = item->DataSet();
  dataset.SetDatabaseName(folder_of(FileName));
  dataset.SetTableName(file_name_of(FileName));
  platform::TStringList names;
  for (int i = 0; i < IndexFiles.Count(); ++i) names.Add(file_name_of(IndexFiles[i]));
  dataset.SetIndexFiles(names);
  item->IndexFiles = IndexFiles;
  // Only the last extension goes: "orders.old.dbf" gets the alias "orders.old".
  item->Alias = Alias.empty() ? std::filesystem::path(FileName).stem().string() : Alias;
  item->FileName = FileName;
  FItems.push_back(std::move(item));
  // The reference survives later additions, since the vector moves only the owning pointers; it
  // ends when the entry is deleted or the list cleared.
  return *FItems.back();
}

int TDataList::IndexOf(const std::string& S) const {
  for (int i = 0; i < Count(); ++i) {
    if (platform::equals_fold(Items(i).FileName, S)) return i;
  }
  return -1;
}

int TDataList::IndexOfAlias(const std::string& Alias, int From) const {
  for (int i = From; i < Count(); ++i) {
    if (platform::equals_fold(Items(i).Alias, Alias)) return i;
  }
  return -1;
}

void TDataList::Clear() {
  // Last first, so that a dataset's detail is closed before its master.
  while (!FItems.empty()) FItems.pop_back();
}

// Destroys the entry with its dataset and moves later entries down one index, so a loop that
// deletes several should run from the back.
void TDataList::Delete(int Index) { FItems.erase(FItems.begin() + Index); }

void TDataList::OpenDataSets() {
  // When one entry throws, those before it stay open.
  for (auto& item : FItems) item->Open();
}

void TDataList::CloseDataSets() {
  for (auto& item : FItems) item->DataSet().Close();
}

void TDataList::LoadFromFile(const std::string& FileName) {
  Clear();
  const platform::TIniFile ini(FileName);
  const auto files = ini.ReadInteger(kGeneral, "NumFiles", 0);
  UseDeleted = ini.ReadBool(kGeneral, "UseDeleted", false);
  InMemResultSet = ini.ReadBool(kGeneral, "InMemResultSet", true);
  MapFileSize = ini.ReadInteger(kGeneral, "MapFileSize", 2000000);
  DateFormat = ini.ReadString(kGeneral, "DateFormat", "m/d/yyyy");
  for (int i = 1; i <= files; ++i) {
    const std::string section = numbered("File", i);
    const auto indexes = ini.ReadInteger(section, "NumIndexes", 0);
    platform::TStringList index_files;
    for (int j = 1; j <= indexes; ++j) {
      std::string name = ini.ReadString(section, numbered("Index", j), "");
      if (!name.empty()) index_files.Add(name);
    }
    const std::string file = ini.ReadString(kGeneral, numbered("File", i), "");
    // A skipped table leaves no gap in the list: if File2 is gone, File3 becomes the second entry,
    // and a later save writes it as File2.
    if (file.empty() || !platform::File::status(file).exists) continue;
    Add(file, ini.ReadString(kGeneral, numbered("Alias", i), ""), index_files);
  }
  // Set last, so a load that throws keeps the earlier name, though the entries are already
  // cleared.
  ConfigFileName = FileName;
}

void TDataList::SaveToFile(const std::string& FileName) const {
  platform::TIniFile ini(FileName);
  ini.WriteInteger(kGeneral, "NumFiles", Count());
  ini.WriteBool(kGeneral, "UseDeleted", UseDeleted);
  ini.WriteBool(kGeneral, "InMemResultSet", InMemResultSet);
  ini.WriteInteger(kGeneral, "MapFileSize", MapFileSize);
  ini.WriteString(kGeneral, "DateFormat", DateFormat);
  for (int i = 1; i <= Count(); ++i) {
    const TDataItem& item = Items(i - 1);
    const std::string section = numbered("File", i);
    platform::TStringList& index_files = item.DataSet().IndexFiles();
    ini.WriteInteger(section, "NumIndexes", index_files.Count());
    for (int j = 1; j <= index_files.Count(); ++j) {
      ini.WriteString(section, numbered("Index", j), index_files[j - 1]);
    }
    ini.WriteString(kGeneral, numbered("File", i), item.FileName);
    ini.WriteString(kGeneral, numbered("Alias", i), item.Alias);
  }
}

}  // namespace sql
