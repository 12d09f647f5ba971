// TCustomQandor: the query dataset. A TDataSet whose records are the rows of
// an SQL SELECT run over other datasets, each registered under an alias
// (AnalizerHost::AddDataSet). Open runs SQL and shows the result; ExecSQL
// and ExecSQLScript run statements that return no rows. The result can be
// browsed, edited in memory (edits never reach the source datasets), sorted
// by columns, filtered with an expression of the query expression language,
// searched and bookmarked. TQandor is the same class; the table binding
// derives its own.
//
// Records: a record buffer names a result row; field values are read from
// and written to the result set's row directly, so a value and its null
// state always come from the same row. The layout of a buffer:
//   [0, 4)  bookmark: the 0-based row index (for an inserted record, the
//           record it was inserted before, as the dataset layer keeps it)
//   [4]     bookmark flag
//   [5, 9)  the row the buffer shows (the new row for an inserted record)
// A bookmark is the 4-byte row index. A value is NULL exactly when the
// result set's value is NULL: a date or time of 0 is a value.
//
// Ownership: the query owns its result set while open, its parameters, its
// data link and the temporal datasets the engine obtained; every other
// source dataset belongs to the caller and must outlive the runs that read
// it. The owner closes the query before destroying it (the destructor does
// no I/O). Main thread only: a run changes process-wide format settings.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_link.h"
#include "platform/dataset.h"
#include "platform/string_list.h"
#include "sql/binding/analizer_host.h"
#include "sql/parse/qdbase.h"

namespace sql {

class TCustomQandor;
class TExprBindings;
class TExprParser;
class TResultSet;
class TSqlAnalizer;
class TqdField;

using TCreateTableEvent = std::function<void(TCustomQandor& Sender, TCreateTableItem* CreateTable)>;
using TCreateIndexEvent =
    std::function<void(TCustomQandor& Sender, bool Unique, bool Descending, const std::string& TableName,
                       const std::string& IndexName, const platform::TStringList& ColumnExprList)>;
using TDropTableEvent = std::function<void(TCustomQandor& Sender, const std::string& TableName)>;
using TDropIndexEvent = std::function<void(TCustomQandor& Sender, const std::string& TableName,
                                           const std::string& IndexName)>;
using TBlobNeededEvent = std::function<void(TCustomQandor& Sender, platform::TDataSet* DataSet, bool& Accept)>;
using TSyntaxErrorEvent =
    std::function<void(TCustomQandor& Sender, const std::string& ErrorMsg, const std::string& OffendingText,
                       int LineNum, int ColNum, int TextLen)>;
using TQueryScriptErrorEvent =
    std::function<void(TCustomQandor& Sender, const std::exception& E, bool& AbortScript)>;
using TQueryFieldNameEvent = std::function<void(TCustomQandor& Sender, int FieldIndex, std::string& FieldName)>;

// Follows the master dataset of a detail query: a move or a change of the
// master's record runs the query again.
class TQandorDataLink final : public platform::TDetailDataLink {
 public:
  explicit TQandorDataLink(TCustomQandor& Qandor) : FQandor(Qandor) {}
  platform::TDataSet* GetDetailDataSet() override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(platform::TField* Field) override;
  void CheckBrowseMode() override;

 private:
  void reopen();
  TCustomQandor& FQandor;
};

class TCustomQandor : public platform::TDataSet, public AnalizerHost {
 public:
  TCustomQandor();
  ~TCustomQandor() override;

  // --- Statement and parameters ---
  // The statement's lines (made from its text when first asked).
  const platform::TStringList& SQL() const;
  // A text other than the current one closes the query (Disconnect), and
  // with ParamCheck rebuilds Params from it: each ":name" outside quoted
  // texts, values of names that stay carried over. The same text does
  // nothing.
  void SetSQL(const std::string& Text);
  const std::string& SQLText() const override { return FSQLText; }
  const platform::TDataSet* SelfDataSet() const override { return this; }
  const platform::TStringList& SQLScript() const { return FSQLScript; }
  void SetSQLScript(const std::string& Text);
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  // Throws EDatabaseError "Parameter '%s' not found".
  platform::TParam& ParamByName(const std::string& Value) { return Params().ParamByName(Value); }
  int ParamCount() const { return const_cast<TCustomQandor*>(this)->Params().Count(); }
  // Copies the values of same-named parameters.
  void SetParams(const platform::TParams& Value) { Params().AssignValues(Value); }

  // The master of a detail query: before each run every unbound parameter
  // takes the value of the master's field of the same name. Throws
  // EQandorError "Circular data link" for a source whose dataset this query
  // is, or is a master of.
  platform::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(platform::TDataSource* Value);
  platform::TDataSource* GetDataSource() const override { return FDataLink.DataSource(); }
  platform::TDataSet* MasterDataSet() const override { return FDataLink.DataSet(); }

  // --- Settings ---
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool AutoDisableControls = true;
  // When set, Open shows the result set given by SetDefinedResultSet
  // instead of running SQL.
  bool ResultSetIsDefined() const { return FResultSetIsDefined; }
  void SetDefinedResultSet(std::unique_ptr<TResultSet> Rows);
  std::string About() const;
  bool Prepared() const { return false; }
  void SetPrepared(bool Value) { Value ? Prepare() : UnPrepare(); }
  void Prepare() {}
  void UnPrepare() {}

  // --- Running ---
  // Closes the query.
  void Disconnect();
  // Runs SQL as a command: INSERT, UPDATE, DELETE (RowsAffected counts the
  // rows), the data definition statements (handed to their events), PACK,
  // ZAP and REINDEX (the hooks below). A definition statement whose event
  // has no handler throws EQandorError "CREATE TABLE is not supported" (ALTER
  // TABLE, CREATE INDEX, DROP TABLE, DROP INDEX); a handler that cannot carry
  // the statement out must throw, never return as if it had. Throws
  // EQandorError "SQL statement cannot be empty", "You must use SELECT only
  // with Open method or Active property!", a syntax error as described at
  // OnSyntaxError, and whatever the run throws.
  void ExecSQL();
  // Runs the statements of SQLScript one after another. The script is cut
  // into statements at the ";" tokens of the SQL scanner, never inside a
  // literal, a quoted name or a comment; a statement of blanks and comments
  // only is skipped. A statement that fails asks OnScriptError (AbortScript
  // false goes on); without a handler the failure ends the script and
  // propagates. A syntax error ends the script as ExecSQL's does.
  void ExecSQLScript();
  bool ScriptIsRunning() const { return FScriptIsRunning; }
  TSQLStatement ScriptStatementType() const { return FScriptStatementType; }

  // The result; nullptr while closed. Owned by the query.
  TResultSet* ResultSet() const { return FResultSet.get(); }
  platform::TDataSet* SourceDataSet() const;
  bool ResultSetIsSequenced() const;

  // --- Records (see the file comment) ---
  // The current record's bookmark in its source dataset: empty unless the
  // result is sequenced (a plain SELECT over one table).
  platform::TBookmark SourceBookmark();
  // Makes the first record for which Expression (over this query's fields)
  // is true current; keeps the position and returns false when none is.
  // An empty Expression returns false. Throws the compiler's errors.
  bool Find(const std::string& Expression);
  // Reorders the result by the 0-based result columns, all ascending or all
  // descending, and moves to the first record. Throws platform::Exception
  // "List index out of bounds (%d)" for a column that does not exist.
  void SortByColumns(const std::vector<int>& Columns, bool Descending);
  void SetRecNo(int Value) override;
  bool IsSequenced() const override { return !Filtered(); }
  bool BookmarkValid(const platform::TBookmark& Bookmark) override;
  int CompareBookmarks(const platform::TBookmark& Bookmark1, const platform::TBookmark& Bookmark2) override;
  // The filter is an expression of the query expression language over this
  // query's fields, compiled when the query opens and whenever it changes
  // while filtered (a compile error propagates and leaves no filter).
  void SetFiltered(bool Value) override;
  void SetFilterText(const std::string& Value) override;
  // Blob and memo fields read their source record's contents: the main
  // table's record through the row's source bookmark, a joined table's by
  // the record number the row keeps (through SetRecNo, or by counting from
  // the first where the dataset numbers its records one by one; else no
  // contents), for the record being filtered while filtering. Only
  // a result whose rows stand for source records has them. Opening one for
  // writing throws EQandorError: the query cannot store blob contents.
  std::unique_ptr<platform::TBlobStream> CreateBlobStream(platform::TField& Field,
                                                          platform::TBlobStreamMode Mode) override;

  // Writes the records as lines of text, CR LF after each, UTF-8: a header
  // of the field names, then each record's values (AsString), separated by
  // FieldDelimChar. FieldNames: the fields to write (empty: every field
  // that is not a blob). Quoting: with a TxtSeparator other than '\0' every
  // value is enclosed in it (the separator doubled inside); otherwise with
  // IsCSV a value holding the delimiter, a double quote, a line break or
  // leading or trailing blanks is enclosed in double quotes (quotes
  // doubled). Values are written whole, blanks kept. Throws
  // platform::Exception when the file cannot be written.
  void WriteToTextFile(const std::string& FileName, char FieldDelimChar, char TxtSeparator, bool IsCSV,
                       platform::TStringList& FieldNames);

  // --- Hooks for descendants ---
  virtual void QueryClosed() {}
  // PACK, ZAP and REINDEX of the statement's tables. A query that cannot
  // carry them out keeps these, which throw EQandorError "PACK TABLE is not
  // supported" (ZAP TABLE, REINDEX TABLE); a descendant that can overrides
  // them.
  virtual void PackTables(TTableList& Tables);
  virtual void ZapTables(TTableList& Tables);
  virtual void ReindexTables(TTableList& Tables);
  std::unique_ptr<platform::TDataSet> CreateDerivedDataSet(std::unique_ptr<TResultSet> rows,
                                                           const std::string& Alias) override;
  std::int64_t DerivedRowCount(const platform::TDataSet* DataSet, const platform::TField* const* Fields,
                               size_t Count) const override;
  void ReadDerivedRow(const platform::TDataSet* DataSet, std::int64_t Row, const platform::TField* const* Fields,
                      size_t Count, platform::TPlainValue* Values, platform::TBookmark& Bookmark) const override;

  // --- Events ---
  TCreateTableEvent OnCreateTable;
  TCreateTableEvent OnAlterTable;
  TCreateIndexEvent OnCreateIndex;
  TDropTableEvent OnDropTable;
  TDropIndexEvent OnDropIndex;
  TBlobNeededEvent OnBlobNeeded;  // kept for hosts; the engine never asks it
  // A syntax error is handed to this event (message, token, line, column,
  // token length) and the operation then ends by platform::EAbort; without
  // it EQandorError " %s at line : %d, Column: %d, token: %s" is raised.
  TSyntaxErrorEvent OnSyntaxError;
  TQueryScriptErrorEvent OnScriptError;
  TQueryFieldNameEvent OnQueryFieldName;

 protected:
  // --- TDataSet ---
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FIsOpen; }
  void InternalInitFieldDefs() override;
  platform::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(platform::TRecordBuffer& buffer) override;
  size_t GetRecordSize() const override { return kRecordSize; }
  void InternalInitRecord(platform::TRecordBuffer& Buffer) override;
  platform::TGetResult GetRecord(platform::TRecordBuffer& Buffer, platform::TGetMode GetMode,
                                 bool DoCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  void GetBookmarkData(const platform::TRecordBuffer& Buffer, platform::TBookmark& Data) const override;
  void SetBookmarkData(platform::TRecordBuffer& Buffer, const platform::TBookmark& Data) override;
  platform::TBookmarkFlag GetBookmarkFlag(const platform::TRecordBuffer& Buffer) const override;
  void SetBookmarkFlag(platform::TRecordBuffer& Buffer, platform::TBookmarkFlag Value) override;
  void InternalGotoBookmark(const platform::TBookmark& Bookmark) override;
  void InternalSetToRecord(platform::TRecordBuffer& Buffer) override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool GetCanModify() const override { return !FReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;

 public:
  bool GetFieldData(const platform::TField& Field, void* Buffer) override;
  // A text column's text as GetFieldData gives it, without its native form
  // between (a derived table's rows are read so by the statement over it).
  bool GetFieldText(const platform::TField& Field, std::string& out) override;
  void SetFieldData(platform::TField& Field, const void* Buffer) override;

 private:
  friend class TQandorDataLink;
  static constexpr size_t kRecordSize = 9;
  static constexpr size_t kFlagOffset = 4;
  static constexpr size_t kRowOffset = 5;

  // Opening (qandor.cpp).
  void run_query();
  void define_fields();
  void set_params_from_master();
  // Parses SQLText() into `analizer`; a syntax error goes to OnSyntaxError
  // (then EAbort) or raises.
  void parse(TSqlAnalizer& analizer);
  // ExecSQL's dispatch of one parsed statement (qandor_exec.cpp).
  void run_command(TSqlAnalizer& analizer);

  // Records (qandor_records.cpp).
  static std::int32_t shown_row(const std::uint8_t* buffer);
  void show_row(platform::TRecordBuffer& buffer, std::int32_t row);
  // The filter's verdict on `buffer`, in the filter state.
  bool accepts(platform::TRecordBuffer& buffer);
  bool accepts_row(std::int32_t row);
  void compile_filter();
  void release_filter() noexcept;
  // Disables controls until the scope ends.
  struct ControlsOff {
    explicit ControlsOff(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~ControlsOff() { ds_.EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;
    TDataSet& ds_;
  };
  // The result column of a field of this query.
  int column_of(const platform::TField& Field) const;
  // The result column of `Field` with the result set on the row the
  // current record shows (its number in `row`), or null without one.
  const TqdField* shown_column(const platform::TField& Field, std::int32_t& row);

  // The statement as its lines give it back (each line ended by "\n"):
  // every run reads it whole (a check that it is not empty, then the
  // parse), and the lines are made from it only when asked for.
  std::string FSQLText;
  mutable platform::TStringList FSQL;
  mutable bool FSQLLinesMade = true;
  platform::TStringList FSQLScript;
  bool FParamCheck = true;
  bool FReadOnly = false;
  bool FResultSetIsDefined = false;
  bool FScriptIsRunning = false;
  TSQLStatement FScriptStatementType = TSQLStatement::ssSelect;
  TQandorDataLink FDataLink{*this};

  std::unique_ptr<TResultSet> FResultSet;
  std::int32_t FRecordCount = 0;
  std::int32_t FRecNo = -1;
  bool FIsOpen = false;
  // The filter compiled over this query's fields; the bindings are made
  // anew with it, since the fields it reads live only while open.
  std::unique_ptr<TExprBindings> FFilterBindings;
  std::unique_ptr<TExprParser> FFilterExpr;
  // The values of the row being edited, given back by Cancel.
  std::vector<platform::Variant> FEditBackup;
  std::int32_t FEditRow = -1;
};

class TQandor : public TCustomQandor {};

}  // namespace sql
