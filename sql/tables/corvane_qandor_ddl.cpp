// TCorvaneQandor: CREATE TABLE, CREATE INDEX, DROP TABLE and DROP INDEX
// carried out on the folder's files and its table list.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "platform/exception.h"
#include "platform/file.h"
#include "platform/text_fold.h"
#include "sql/base/qd_errors.h"
#include "sql/parse/qdlex.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"

namespace sql {

namespace {

std::string field_entry(const std::string& name, char type, int length, int decimals) {
  return name + ";" + type + ";" + std::to_string(length) + ";" + std::to_string(decimals);
}

// The "NAME;T;LEN;DEC" entry of a column of CREATE TABLE.
std::string column_entry(const TCreateField& field) {
  const std::string& name = field.FieldName;
  switch (field.FieldType) {
    case tok::CHAR: return field_entry(name, 'C', field.Size, 0);
    case tok::INTEGER:
    case tok::AUTOINC: return field_entry(name, 'N', 11, 0);
    case tok::SMALLINT: return field_entry(name, 'N', 6, 0);
    case tok::BOOLEAN: return field_entry(name, 'L', 1, 0);
    case tok::DATE: return field_entry(name, 'D', 10, 0);
    case tok::TIME:
    case tok::DATETIME:
      // None of the table kinds written here has a date-time field; a date
      // field would silently drop the time.
      throw EQandorError("Field " + name + ": this table type has no field for times");
    case tok::FLOAT:
    case tok::MONEY:
      if (field.Scale > 0) return field_entry(name, 'N', field.Scale, field.Precision);
      return field_entry(name, 'N', 20, 4);
    case tok::BLOB:
      switch (field.BlobType) {
        case 1:
        case 3: return field_entry(name, 'M', 8, 0);
        case 2:
        case 4: return field_entry(name, 'B', 8, 0);
        case 5: return field_entry(name, 'G', 8, 0);
        default: break;
      }
      break;
    default: break;
  }
  throw EQandorError("Field " + name + ": type not supported");
}

std::string folder_with_slash(const std::string& file) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// NTX and NDX files hold one index each.
bool single_tag_kind(engine::gsDBFTypes type) {
  return type == engine::gsDBFTypes::Clipper || type == engine::gsDBFTypes::DBaseIII;
}

bool exists(const std::string& path) { return platform::File::status(path).exists; }

// Removes `path` when it exists; a file that stays is an error.
void remove_file(const std::string& path) {
  if (!exists(path)) return;
  if (!platform::File::remove(path)) throw EQandorError("Cannot delete file " + path);
}

// The files beside a table that belong to it: its memo file and its
// production index, in either letter case of their extensions.
std::vector<std::string> companion_files(const std::string& table) {
  std::vector<std::string> files;
  for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT", ".cdx", ".CDX", ".mdx", ".MDX"}) {
    files.push_back(std::filesystem::path(table).replace_extension(ext).string());
  }
  return files;
}

}  // namespace

std::string TCorvaneQandor::table_file(const std::string& TableName) const {
  std::filesystem::path path(TableName);
  if (!path.has_extension()) path += ".dbf";
  // A bare name is a table of the folder the list holds.
  if (!path.has_parent_path() && FDataList != nullptr) {
    if (!FDataList->Folder.empty())
      path = std::filesystem::path(FDataList->Folder) / path;
    else if (FDataList->Count() > 0)
      path = std::filesystem::path(FDataList->Items(0).FileName).parent_path() / path;
  }
  return path.string();
}

void TCorvaneQandor::confirm_overwrite(const std::string& FileName) const {
  if (AutoOverwrite || !exists(FileName)) return;
  // Going on without an answer would report a statement as done that did
  // nothing, or replace a table nobody agreed to lose.
  if (!OnConfirmOverwrite || !OnConfirmOverwrite(FileName)) throw platform::EAbort();
}

void TCorvaneQandor::save_list() const {
  if (FDataList != nullptr && !FDataList->ConfigFileName.empty()) FDataList->SaveToFile(FDataList->ConfigFileName);
}

int TCorvaneQandor::entry_of(const std::string& TableName) const {
  const std::string file = table_file(TableName);
  if (FDataList != nullptr) {
    // On a file system that tells letter cases apart, two entries' files
    // may differ only in case: the one named exactly is meant; else one way
    // of naming must lead to a single entry, never to the first of several.
    for (int i = 0; i < FDataList->Count(); ++i) {
      const std::string& name = FDataList->Items(i).FileName;
      if (name == file || name == TableName) return i;
    }
    const auto file_is = [](const std::string& wanted) {
      return [&wanted](const TDataItem& item) { return platform::equals_fold(item.FileName, wanted); };
    };
    const auto alias_is = [&TableName](const TDataItem& item) { return platform::equals_fold(item.Alias, TableName); };
    const std::function<bool(const TDataItem&)> ways[] = {file_is(file), file_is(TableName), alias_is};
    for (const auto& answers : ways) {
      int first = -1;
      for (int i = 0; i < FDataList->Count(); ++i) {
        if (!answers(FDataList->Items(i))) continue;
        if (first >= 0) ambiguous_table(TableName, first, i);
        first = i;
      }
      if (first >= 0) return first;
    }
  }
  throw EQandorError("Table " + TableName + " is not in the folder's table list");
}

void TCorvaneQandor::create_table(TCreateTableItem* CreateTable) {
  if (FDataList == nullptr) throw EQandorError("CREATE TABLE needs the folder's table list");
  const std::string file = table_file(CreateTable->TableName);
  std::vector<std::string> entries;
  for (int i = 0; i < CreateTable->FieldCount(); ++i) entries.push_back(column_entry(*CreateTable->Fields.GetItem(i)));
  // A second file whose name differs only in case would leave SQL unable
  // to name either table.
  for (int i = 0; i < FDataList->Count(); ++i) {
    const std::string& listed = FDataList->Items(i).FileName;
    if (listed != file && platform::equals_fold(listed, file)) {
      throw EQandorError("Cannot create table " + CreateTable->TableName + ": the folder's table " +
                         std::filesystem::path(listed).filename().string() + " differs from it only in case");
    }
  }
  confirm_overwrite(file);
  // A table replaced here is first taken out of the list, with its dataset
  // closed, so that no open file handle outlives it.
  if (const int old = FDataList->IndexOf(file); old >= 0) {
    FDataList->Delete(old);
    SetDataList(FDataList);
  }
  // The old table's memo and production index would be taken for the new
  // table's: they go with it.
  if (exists(file)) {
    remove_file(file);
    for (const std::string& companion : companion_files(file)) remove_file(companion);
  }
  engine::CreateDBFFromList(file, "", DBFType, entries);

  platform::TStringList index_files;
  if (CreateTable->PrimaryKey.Count() > 0) {
    engine::TCorvaneDataSet dataset;
    dataset.SetDatabaseName(folder_with_slash(file));
    dataset.SetTableName(std::filesystem::path(file).filename().string());
    dataset.Open();
    std::string key;
    for (int i = 0; i < CreateTable->PrimaryKey.Count(); ++i) {
      if (!key.empty()) key += "+";
      key += CreateTable->PrimaryKey[i];
    }
    const std::string index_file =
        std::filesystem::path(file).replace_extension(IndexExtension(DBFType)).string();
    dataset.IndexOn(index_file, "PRIMARY", key, ".NOT.DELETED()", engine::TgsIndexUnique::Unique,
                    engine::TgsSortStatus::Ascending);
    index_files.Add(index_file);
  }
  TDataItem& item =
      FDataList->Add(file, std::filesystem::path(file).stem().string(), index_files);
  item.Open();
  SetDataList(FDataList);
  save_list();
}

void TCorvaneQandor::create_index(bool Unique, bool Descending, const std::string& TableName,
                                  const std::string& IndexName, const platform::TStringList& ColumnExprList) {
  TDataItem& item = FDataList->Items(entry_of(TableName));
  engine::TCorvaneDataSet& dataset = item.DataSet();
  if (!dataset.Active()) item.Open();
  std::string key;
  for (int i = 0; i < ColumnExprList.Count(); ++i) {
    if (!key.empty()) key += "+";
    key += ColumnExprList[i];
  }
  // A single-tag file holds one index: each gets a file named after it, so
  // that a second CREATE INDEX never replaces the first.
  const std::string ext = IndexExtension(DBFType);
  const std::string file_name =
      single_tag_kind(DBFType) ? IndexName + ext
                 : std::filesystem::path(dataset.TableName()).replace_extension(ext).string();
  dataset.IndexOn(file_name, IndexName, key, ".NOT.DELETED()",
                  Unique ? engine::TgsIndexUnique::Unique : engine::TgsIndexUnique::Duplicates,
                  Descending ? engine::TgsSortStatus::Descending : engine::TgsSortStatus::Ascending);
  // The new file is kept open with the others, so that every later change
  // of the table reaches it.
  platform::TStringList files = dataset.IndexFiles();
  bool listed = false;
  for (int i = 0; i < files.Count(); ++i) listed = listed || files[i] == file_name;
  if (!listed) {
    files.Add(file_name);
    dataset.SetIndexFiles(files);
    item.IndexFiles.Add(folder_with_slash(item.FileName) + file_name);
  }
  save_list();
}

void TCorvaneQandor::drop_table(const std::string& TableName) {
  const int index = entry_of(TableName);
  TDataItem& item = FDataList->Items(index);
  const std::string table = item.FileName;
  std::vector<std::string> files = companion_files(table);
  const std::string folder = folder_with_slash(table);
  for (int i = 0; i < item.DataSet().IndexFiles().Count(); ++i) {
    const std::string& name = item.DataSet().IndexFiles()[i];
    files.push_back(name.find('/') == std::string::npos ? folder + name : name);
  }
  // The dataset is closed and no longer offered as a source before its
  // files go, so that neither this query nor a later run reads a freed
  // table.
  FDataList->Delete(index);
  SetDataList(FDataList);
  remove_file(table);
  for (const std::string& file : files) remove_file(file);
  save_list();
}

void TCorvaneQandor::drop_index(const std::string& TableName, const std::string& IndexName) {
  TDataItem& item = FDataList->Items(entry_of(TableName));
  engine::TCorvaneDataSet& dataset = item.DataSet();
  if (!dataset.Active()) item.Open();
  const std::string ext = IndexExtension(DBFType);
  if (!single_tag_kind(DBFType)) {
    dataset.IndexTagRemove(std::filesystem::path(dataset.TableName()).replace_extension(ext).string(), IndexName);
    save_list();
    return;
  }
  // A single-tag file is the index: it is closed, taken off the lists and
  // removed.
  const std::string file_name = IndexName + ext;
  const auto same_file = [&](const std::string& name) {
    return platform::equals_fold(std::filesystem::path(name).filename().string(), file_name);
  };
  platform::TStringList files;
  bool listed = false;
  for (int i = 0; i < dataset.IndexFiles().Count(); ++i) {
    const std::string& name = dataset.IndexFiles()[i];
    if (same_file(name)) {
      listed = true;
    } else {
      files.Add(name);
    }
  }
  if (!listed) throw EQandorError("Index " + IndexName + " not found");
  dataset.SetIndexFiles(files);
  for (int i = item.IndexFiles.Count() - 1; i >= 0; --i) {
    if (same_file(item.IndexFiles[i])) item.IndexFiles.Delete(i);
  }
  remove_file(folder_with_slash(item.FileName) + file_name);
  save_list();
}

}  // namespace sql
