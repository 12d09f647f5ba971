// TDBConnectProperties: the shell's one interface to a database. The tree,
// the SQL editor and the object pages ask it to connect and disconnect, to
// open a table or an SQL text as a dataset, to run a statement, to list
// tables, views, columns, indexes, triggers and foreign keys, and to give a
// table's definition text and the dialect's keywords. It also carries the
// connection settings, kept as the attributes of a "server" element of the
// database list (servers.xml). Each kind of database derives from it
// (TDBFConnectProperties for a folder of DBF tables).
//
// Ownership: datasets and lists returned by the operations belong to the
// caller. A dataset that reads through the connection (a query) must be
// freed before the connection disconnects. Main thread only.
//
// Stored password: scrambled with the platform's string scrambler and
// written as hexadecimal digits, two per byte, so that every byte value
// survives the XML file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/Core/data_list.h"
#include "foundation/custom_properties.h"

namespace foundation {
class TxmlNode;
}
namespace platform {
class TDataSet;
class TStringList;
}  // namespace platform

namespace app {

enum class TDBTriggerEvent { teUnknown, teInsert, teUpdate, teDelete };
enum class TDBTriggerType { ttUnknown, ttBefore, ttAfter, ttInsteadOf };
enum class TDBMetadata { dbmTable, dbmView, dbmStoredProcedure, dbmFunction, dbmTrigger };

// Metadata records, in the lists below.
struct TDBColumn {
  std::string Field;
  std::string Origin;
  std::string Datatype;
  bool IsKey = false;
  bool IsNull = false;
  std::string DefaultValue;
  std::string Comment;
};

struct TDBIndexColumn {
  std::string Field;
  std::string Order;  // "asc" or "desc"
  std::string Collate;
};

class TDBIndexColumnList : public TDataList<TDBIndexColumn> {};

struct TDBIndex {
  std::string Name;
  bool IsUnique = false;
  // Owned by the record; freed with it, before its texts.
  TDBIndexColumnList Columns;
};

struct TDBTrigger {
  std::string Name;
  TDBTriggerEvent Event = TDBTriggerEvent::teUnknown;
  TDBTriggerType TriggerType = TDBTriggerType::ttUnknown;
  bool EachRow = false;
  std::string SQL;
};

struct TDBForeignKey {
  std::string Columns;
  std::string ForeignTable;
  std::string ForeignColumns;
  std::string UpdateRule;
  std::string DeleteRule;
};

using PDBColumn = TDBColumn*;
using PDBIndexColumn = TDBIndexColumn*;
using PDBIndex = TDBIndex*;
using PDBTrigger = TDBTrigger*;
using PDBForeignKey = TDBForeignKey*;

class TDBColumnList : public TDataList<TDBColumn> {};
class TDBIndexList : public TDataList<TDBIndex> {};
class TDBTriggerList : public TDataList<TDBTrigger> {};
class TDBForeignKeyList : public TDataList<TDBForeignKey> {};

// The general SQL keyword list: 34 lower-case words separated by ";".
extern const char* const kGeneralKeywords;

// The platform's string scrambler (start key 571028, multiplier 182094817,
// addend 4190273): each byte is xor-ed with bits 8 to 15 of a key that then
// moves on with the scrambled byte. Unscramble(Scramble(s)) == s for any
// bytes; the empty text stays empty.
std::string ScrambleString(std::string_view Text);
std::string UnscrambleString(std::string_view Text);
// Bytes as upper-case hexadecimal digits, two per byte, and back. FromHex
// throws platform::Exception "Invalid hexadecimal text: %s" for an odd count
// or a character that is no hexadecimal digit.
std::string ToHex(std::string_view Bytes);
std::string FromHex(std::string_view Text);

class TDBConnectProperties : public foundation::TCustomProperties {
 public:
  TDBConnectProperties();
  ~TDBConnectProperties() override;

  // --- Operations every kind of database provides ---
  // Makes the database usable; the shell passes an empty Database.
  virtual void Connect(const std::string& Database) = 0;
  // Drops everything Connect made.
  virtual void Disconnect() = 0;
  // The result of SQL, opened; nullptr for a text that returns no rows
  // (it has then been run as a command).
  virtual std::unique_ptr<platform::TDataSet> OpenSQL(const std::string& SQL) = 0;
  // Runs a statement that returns no rows.
  virtual void ExecSQL(const std::string& SQL) = 0;
  virtual void SetDatabase(const std::string& Value);
  virtual std::string GetDatabase() const;
  virtual bool GetConnected() const = 0;
  // Rows Start (from 0) to Start + Limit - 1 of the table, opened; a
  // negative Limit reads to the end.
  virtual std::unique_ptr<platform::TDataSet> OpenTable(const std::string& TableName, int Start,
                                                        int Limit) = 0;
  // Append the names.
  virtual void GetTableNames(platform::TStringList& Items) = 0;
  virtual void GetViewNames(platform::TStringList& Items) = 0;
  virtual std::unique_ptr<TDBIndexList> GetIndexes(const std::string& Table) = 0;
  virtual std::unique_ptr<TDBColumnList> GetColumns(const std::string& Table) = 0;
  virtual std::unique_ptr<TDBTriggerList> GetTriggers(const std::string& Table) = 0;
  virtual std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const std::string& Table) = 0;
  // The whole table as a dataset (not used by the shell).
  virtual std::unique_ptr<platform::TDataSet> GetTable(const std::string& Table) = 0;
  // The definition text of an object; empty when the kind has none.
  virtual std::string GetMetaSQL(TDBMetadata Meta, const std::string& Name) = 0;
  // Server and database named, and a login or the system account to log in with.
  virtual bool Valid() const;
  // The dialect's keywords, lower case, separated by ";".
  virtual std::string Keywords() const;

  // --- Settings in the database list ---
  // Reads "server" (UTF-8), "login", "password" (with StorePassword:
  // hexadecimal scrambled bytes) and "winauth" (a non-zero number or
  // "true") from Root's attributes; a missing one reads as empty or false.
  // Throws platform::Exception "Invalid hexadecimal text: %s" for a stored
  // password that is not hexadecimal; nothing changes then.
  void Load(const foundation::TxmlNode& Root);
  // Writes them: "winauth" as "0" or "1", the password scrambled with
  // StorePassword and empty without.
  void Save(foundation::TxmlNode& Root) const;
  // Takes the settings that Save writes (server, login, password, winauth)
  // from Props, exactly.
  void Assign(const TDBConnectProperties& Props);

  // --- Properties ---
  const std::string& Server() const { return FServer; }
  void SetServer(const std::string& Value) { FServer = Value; }
  std::string Database() const { return GetDatabase(); }
  int ServerVersion() const { return FServerVersion; }
  void SetServerVersion(int Value) { FServerVersion = Value; }
  const std::string& Login() const { return FLogin; }
  void SetLogin(const std::string& Value) { FLogin = Value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value) { FPassword = Value; }
  bool WinAuthentication() const { return FWinAuthentication; }
  void SetWinAuthentication(bool Value) { FWinAuthentication = Value; }
  bool StorePassword() const { return FStorePassword; }
  void SetStorePassword(bool Value) { FStorePassword = Value; }
  bool Connected() const { return GetConnected(); }

  // Put around a table name in generated SQL.
  std::string BeginTableQuote;
  std::string EndTableQuote;

 protected:
  void PublishedProperties(std::vector<foundation::TPropInfo>& Props) override;

  bool FStorePassword = true;
  int FServerVersion = 0;
  std::string FServer;
  std::string FLogin;
  std::string FPassword;
  bool FWinAuthentication = false;
  std::string FDatabase;
};

// A database on a server.
class TDBServerConnectProperties : public TDBConnectProperties {
 public:
  // The servers that can be reached.
  virtual std::unique_ptr<platform::TStringList> GetServerList() = 0;
  // Appends the server's databases.
  virtual void GetDatabaseNames(platform::TStringList& Items) = 0;
};

// A database that is a file or a folder: its database is its path (Server).
class TDBFileConnectProperties : public TDBConnectProperties {
 public:
  void SetDatabase(const std::string& Value) override { FServer = Value; }
  std::string GetDatabase() const override { return FServer; }
  // The extension of its files.
  virtual std::string FileMask() const = 0;
  virtual bool EditAfterIns() const = 0;
};

}  // namespace app
