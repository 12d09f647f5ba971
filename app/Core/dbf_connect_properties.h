// TDBFConnectProperties: a folder of DBF tables as one database. Its
// database is its folder (Server). Connecting lists the folder's ".dbf"
// files, sorted by name, each with its ".mdx" and ".cdx" files (names
// matched without regard to case), into a table list (sql::TDataList);
// tables then open as table datasets and SQL runs as a TCorvaneQandor over
// that list. A table's name everywhere in the shell is its file name
// without extension.
//
// States: unconnected -> Connect -> connected (also for a folder without
// tables) -> Disconnect -> unconnected. The entries' datasets are opened by
// GetColumns, GetIndexes and the queries that read them, and freed by
// Disconnect.
//
// Ownership: the connection owns the table list. Datasets returned by
// OpenTable, GetTable and OpenSQL belong to the caller; a query returned by
// OpenSQL reads through the list's datasets, so it must be freed before
// Disconnect or the connection's destruction. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Core/db_connect_properties.h"

namespace sql {
class TCorvaneQandor;
class TDataItem;
class TDataList;
}  // namespace sql

namespace app {

// The column type text of a DBF field: "char(30)", "numeric(10,2)", ...,
// "{unknown}" for a type letter the shell does not know.
std::string DBFDatatype(char Type, int Length, int Decimals);

// The DBF dialect's keywords: 101 lower-case words separated by ";".
extern const char* const kDBFKeywords;

// Asks the user, in the shell's message dialog, whether a table file may be
// replaced: "Table exists.  Do you want to overwrite?" with OK and Cancel.
bool ConfirmTableOverwrite(const std::string& FileName);

class TDBFConnectProperties : public TDBFileConnectProperties {
 public:
  TDBFConnectProperties();
  ~TDBFConnectProperties() override;

  // Lists the folder's tables; nothing when already connected. Database is
  // not used (the shell passes an empty one). Throws platform::EDatabaseError
  // "Cannot find folder %s" when Server is no folder, and what adding a
  // table throws; the connection then stays unconnected with an empty list.
  void Connect(const std::string& Database) override;
  // Frees the table list's entries and their datasets.
  void Disconnect() override;
  bool GetConnected() const override { return FConnected; }
  // A text whose first word is SELECT or TRANSFORM opens as a query over the
  // table list; any other text runs as ExecSQL and gives nullptr. Throws
  // what the query engine throws (syntax errors as EQandorError).
  std::unique_ptr<platform::TDataSet> OpenSQL(const std::string& SQL) override;
  // Runs a statement over the table list, with the memo, picture and binary
  // column types of CREATE and ALTER rewritten (RewriteBlobTypes). CREATE
  // TABLE over an existing file asks OnConfirmOverwrite first; without a yes
  // the statement is cancelled (platform::EAbort) and nothing changes.
  void ExecSQL(const std::string& SQL) override;
  // A new table dataset on the table's rows Start to Start + Limit - 1 in
  // file order (a negative Limit: to the end), opened. Throws
  // platform::EDatabaseError "Table '%s' not found" for a name not in the
  // list, and what opening throws.
  std::unique_ptr<platform::TDataSet> OpenTable(const std::string& TableName, int Start,
                                                int Limit) override;
  // Appends the table names, sorted by name.
  void GetTableNames(platform::TStringList& Items) override;
  // A folder has no views: appends nothing.
  void GetViewNames(platform::TStringList&) override {}
  // The table's fields, from its entry's dataset (opened when closed; it
  // stays open). An empty list for a name not in the list.
  std::unique_ptr<TDBColumnList> GetColumns(const std::string& Table) override;
  // The tags of every index file open on the table's entry dataset (opened
  // when closed), each with one column: its key expression, "asc" or
  // "desc". An empty list for a name not in the list.
  std::unique_ptr<TDBIndexList> GetIndexes(const std::string& Table) override;
  // DBF tables have neither: empty lists.
  std::unique_ptr<TDBTriggerList> GetTriggers(const std::string& Table) override;
  std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const std::string& Table) override;
  // OpenTable(Table, 0, -1).
  std::unique_ptr<platform::TDataSet> GetTable(const std::string& Table) override;
  // For dbmTable, the "create table" text of the table, one column a line,
  // lines ending with "\n":
  //   create table "CUSTOMER.dbf"(
  //       ID      numeric(10,0),
  //       NAME    char(30)
  //   )
  // Empty for other kinds and for a name not in the list.
  std::string GetMetaSQL(TDBMetadata Meta, const std::string& Name) override;
  std::string Keywords() const override { return kDBFKeywords; }
  std::string FileMask() const override { return "dbf"; }
  bool EditAfterIns() const override { return false; }

  sql::TDataList& DataList() const { return *FDataList; }

  // Asked before CREATE TABLE replaces a table file: true replaces it. The
  // shell's question by default (ConfirmTableOverwrite).
  std::function<bool(const std::string& FileName)> OnConfirmOverwrite = ConfirmTableOverwrite;

 private:
  // The entry named Name ("[Name]" too): the alias spelled exactly, else
  // the first alias equal without regard to case; nullptr when none is.
  sql::TDataItem* FindTable(const std::string& Name) const;
  // A query over the table list holding SQL, not opened.
  std::unique_ptr<sql::TCorvaneQandor> CreateQuery(const std::string& SQL);

  std::unique_ptr<sql::TDataList> FDataList;
  bool FConnected = false;
};

}  // namespace app
