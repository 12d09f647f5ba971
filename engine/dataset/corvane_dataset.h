// TCorvaneDataSet: one DBF table presented as a dataset. The dataset is named
// by a database name (an alias or a folder, engine/dataset/corvane_alias.h) and a
// table file name; opening makes a table handler (DBFHandle, a DBFObject)
// that the dataset owns until it closes. Records are read straight into the
// dataset's record buffers and written straight from them: around each
// handler call about a dataset record the handler's current record points at
// that buffer, and at its own buffer again afterwards.
//
// Record buffer layout (RecordBufferSize() bytes, zero-filled when made):
//   [0, RecLen)              the record as the table reads it (deciphered):
//                            deletion flag, then the field bytes
//   [RecInfoOffset, +8)      record number (int32 at +0), bookmark flag (+5)
//   [BookmarkOffset, +4)     the bookmark: the record number, little-endian
//
// Field types from the DBF type letters: B, G blob (B of 0x30 tables, a
// binary double, is a float); C string of the field's length; D date; F, N
// with decimals float; F, N without decimals: below 5 digits small integer,
// 5 to 9 integer, 10 or more by LargeIntegerAs (asInteger and asLargeInt
// give 64-bit integers up to 18 digits, floats beyond, so no value ever
// wraps; asFloat floats); I integer; L Boolean; M memo; T date-time; Y
// currency; other letters no field. Text is decoded to UTF-8 from the OEM
// code page (437) with TranslateASCII, else from ANSI (1252), and encoded
// back the same way; characters the page lacks are stored as "?".
//
// Editing: Edit locks the record first and then reads it again, so a change
// another user posted before the lock is never lost; the lock is held until
// Post or Cancel. Post writes the record held in the active buffer (by its
// own record number) and releases the lock; Delete and Recall lock, read
// again, set the flag, write and unlock. Memo contents written through a
// blob stream stay pending in the dataset until Post writes them to the memo
// file; Cancel drops them, so the old memo and its blocks stay untouched.
//
// Failures: EDatabaseError with the dataset's messages; failures of the
// table engine (ECorvaneError, ...) pass through with their own message.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/gso_dbfbuild.h"
#include "engine/handler/gso_dbhandler.h"
#include "platform/code_page.h"
#include "platform/data_link.h"
#include "platform/dataset.h"
#include "platform/string_list.h"

namespace engine {

class TCorvaneDataSet;

enum class TgsLokProtocol { Default, DB4Lock, ClipLock, FoxLock };
enum class TgsIntFields { asInteger, asLargeInt, asFloat };
enum class TgsDBFActivity { aNormal, aIndexing, aCopying };
using TgsStatusReport = std::function<void(int32_t stat1, int32_t stat2, int32_t stat3)>;
// The index methods pass these on to the handler unchanged.
using TgsIndexUnique = GSsetIndexUnique;
using TgsSortStatus = GSsetSortStatus;

// One definition per open tag, in tag numbering order. Fields holds the
// key's field names separated by ";", or the whole key expression when
// IsExpression (a key that calls a function).
struct TgsIndexDef {
  std::string Name;
  std::string Fields;
  bool IsExpression = false;
  bool Unique = false;
  bool Descending = false;
};

// The table handler of a dataset: reports progress to the dataset's
// OnStatus and lets its OnFilterRecord decide before the handler's own
// filter set. Final: the dataset's reads call it without looking its
// methods up.
class DBFObject final : public GSO_dBHandler {
 public:
  // Opens the table as GSO_dBHandler does and links it to TTab (may be null).
  DBFObject(const std::string& FName, const std::string& APassword, bool ReadWrite, bool Shared,
            TCorvaneDataSet* TTab);

  void gsStatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) override;
  bool gsTestFilter() override;
  bool gsOwnFilterOnly() override;
  // Its read events are the handler's own (see the static_assert beside
  // the definition): the record event alone may decide otherwise.
  bool gsOwnReadSteps() override;
  // A key given as a value, looked up in the controlling tag.
  using GSO_dBHandler::find_key;
  // Whether the dataset's OnFilterRecord decides too.
  bool record_filter_on();

  TCorvaneDataSet* LinkTab;
};

class TCorvaneDataSet : public platform::TDataSet {
 public:
  TCorvaneDataSet();
  ~TCorvaneDataSet() override;

  // --- Properties ---
  const std::string& DatabaseName() const { return FDatabaseName; }
  // Unchanged value: nothing. Otherwise the name is registered in the alias
  // list (engine/dataset/corvane_alias.h) and stored. Throws EDatabaseError "Cannot
  // perform this operation on an open dataset" while open.
  void SetDatabaseName(const std::string& Value);
  const std::string& TableName() const { return FTableName; }
  // REQUIRES closed (else the error above). A changed name empties IndexFiles.
  void SetTableName(const std::string& Value);
  // Changing the list in place has no effect on an open dataset: assign it
  // with SetIndexFiles.
  platform::TStringList& IndexFiles() { return FIndexFiles; }
  // While open, closes every index file and opens the new list's files
  // (the folder of the table when an entry has none, ".NDX" when it has no
  // extension), then selects IndexName again keeping the record. Throws
  // EDatabaseError "Cannot find file %s" and "Index file %s already open",
  // and what the index files throw; the files opened so far stay open.
  void SetIndexFiles(const platform::TStringList& Value);
  const std::string& IndexName() const { return FIndexName; }
  // While open, selects the tag (empty: natural order) keeping the record
  // when the new order reaches it, else the first record. An unknown tag
  // throws ECorvaneError "Cannot find index tag %s" and keeps the old name
  // and order.
  void SetIndexName(const std::string& Value);
  // SetIndexName for a caller giving back the order it found, the record it
  // put back shown from the active buffer (TDataSet::GotoRecordBuffer). The
  // natural order, entered on a record the dataset shows (neither Bof nor
  // Eof, no master), keeps that record as the buffer holds it without
  // reading it again: its place there is its number, and the cursor goes
  // to it at the next move. The events are SetIndexName's.
  void give_back_index_name(const std::string& Value);
  // The definitions of the open tags (rebuilt when out of date).
  const std::vector<TgsIndexDef>& IndexDefs();
  // --- Master/detail ---
  // The detail follows the master's current record through a range of its
  // controlling tag. Throws EDatabaseError "Circular datalinks are not
  // allowed" for a source whose dataset is this one or one of its details.
  platform::TDataSource* MasterSource() const;
  void SetMasterSource(platform::TDataSource* Value);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& Value);
  platform::TDataSource* GetDataSource() const override { return MasterSource(); }
  const std::string& EncryptionKey() const { return FEncryption; }
  void SetEncryptionKey(const std::string& Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  // True also while open on a table file opened without write access.
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  bool UseDeleted() const { return FUseDeleted; }
  void SetUseDeleted(bool Value);
  TgsLokProtocol LockProtocol() const { return FLokProtocol; }
  void SetLockProtocol(TgsLokProtocol Value);
  TgsIntFields LargeIntegerAs() const { return FLargeIntegerAs; }
  void SetLargeIntegerAs(TgsIntFields Value);
  bool TranslateASCII() const { return FTranslateASCII; }
  void SetTranslateASCII(bool Value);
  bool AutoFlush() const { return FAutoFlush; }
  void SetAutoFlush(bool Value);
  bool ExactCount() const { return FExactCount; }
  void SetExactCount(bool Value) { FExactCount = Value; }
  int32_t UserID() const { return FUserID; }
  void SetUserID(int32_t Value);
  bool ExactDetail() const { return FExactDetail; }
  void SetExactDetail(bool Value) { FExactDetail = Value; }
  TgsStatusReport OnStatus;

  // The handler; null while closed.
  DBFObject* DBFHandle() const { return FDBFHandle.get(); }

  // --- Aliases and folders ---
  // Adds an alias in memory (engine::add_alias).
  static void AddAlias(const std::string& AliasValue, const std::string& PathValue);
  // The folder of DatabaseName, ending with "/" (empty for no name).
  std::string DatabaseFolder() const;
  // The table files ("*.dbf", any letter case) of the folder, sorted without
  // regard to case. A folder that cannot be read gives an empty list.
  void GetTableNames(platform::TStringList& List) const;

  // --- Records ---
  // The active record is marked deleted; false without one.
  bool IsDeleted() const;
  // Undeletes the active record (the platform's delete sequence around
  // InternalRecall). Throws "Cannot perform this operation on an empty
  // dataset" and "Record is locked by another user".
  void Recall();
  void SetRecNo(int Value) override;
  // SetRecNo for a record the view may hide: false, the cursor left to be
  // placed again, for a record deleted while deleted records are hidden or
  // refused by the record filter; raises as SetRecNo does otherwise.
  bool SetRecNoIfShown(int Value);
  bool IsSequenced() const override;
  bool BookmarkValid(const platform::TBookmark& Bookmark) override;
  int CompareBookmarks(const platform::TBookmark& Bookmark1,
                       const platform::TBookmark& Bookmark2) override;
  void Post() override;
  // The platform's check, then "Table is busy building an index" and "Table
  // is busy copying" while such work runs.
  void CheckActive() const override;
  // CheckActive's errors of a table busy indexing or copying.
  [[gnu::cold]] void busy_error() const;

  // --- Indexes (corvane_dataset_indexes.cpp) ---
  // Splits IName at commas and semicolons outside double quotes, assigns
  // the names to IndexFiles and selects Tag.
  void Index(const std::string& IName, const std::string& Tag);
  // Builds the tag (the handler's gsIndexTo) and goes to First; no index
  // file is open afterwards. Also on failure the activity returns to
  // aNormal and controls are enabled.
  void IndexOn(const std::string& IName, const std::string& tag, const std::string& keyexp,
               const std::string& forexp, TgsIndexUnique uniq, TgsSortStatus ascnd);
  // REQUIRES open, for these and the tag queries below.
  void IndexTagRemove(const std::string& IName, const std::string& Tag);
  int IndexCount();
  // Of the N-th open tag (from 1); empty text, false, true and 0 when there
  // is no such tag.
  std::string IndexTagName(int N);
  std::string IndexExpression(int N);
  std::string IndexFilter(int N);
  std::string IndexFileName(int N);
  bool IndexUnique(int N);
  bool IndexAscending(int N);
  int IndexKeyLength(int N);
  std::string IndexKeyValue(int N);
  std::string IndexCurrent();
  // The number of the first tag named exactly as the controlling tag; 0.
  int IndexCurrentOrder();
  void SetTagTo(const std::string& TName);
  void IndexFileInclude(const std::string& IName);
  void IndexFileRemove(const std::string& IName);
  // Sets or clears the header's production-index flag and writes the header.
  void IndexIsProduction(bool tf);
  // Builds a tag held in memory and makes it the order (IndexName takes
  // its name); the handler's answer. Goes to First, also on failure.
  bool MemoryIndexAdd(const std::string& tag, const std::string& keyexpr,
                      const std::string& forexpr, TgsIndexUnique uniq, TgsSortStatus ascnd);
  void Reindex();
  // Adds the names of the folder's ".cdx", ".mdx", ".ndx" and ".ntx" files.
  void GetIndexNames(platform::TStringList& List);
  // The names of the open tags; a closed dataset is opened for the moment.
  void GetIndexTagList(platform::TStringList& List);
  // Whether the field is one the controlling tag's key names.
  bool GetIsIndexField(const platform::TField& Field);
  // Whether the table's expressions (a tag's key, a filter) read `name` as
  // Field's stored field: the first of the table's fields of that name. The
  // dataset's own names are decoded and made unique ("K_1" of a second K);
  // they may name another stored field, or none.
  bool NameReadsStoredField(std::string_view name, const platform::TField& Field) const;

  // --- Ranges and finding (corvane_dataset_search.cpp) ---
  // Limits the controlling tag to [RLo, RHi] and goes to First; two empty
  // bounds lift the limit. Without a controlling tag nothing changes.
  void SetRange(const std::string& RLo, const std::string& RHi);
  void SetRangeEx(const std::string& RLo, const std::string& RHi, bool LoIn, bool HiIn,
                  bool Partial);
  // The controlling tag's key ss. Throws EDatabaseError "No index is
  // assigned for Find operation". Found (or near and not past the end):
  // the record becomes current; otherwise the dataset goes to Last.
  bool Find(const std::string& ss, bool IsExact, bool IsNear);
  // The same search, leaving the dataset's records where they were.
  bool FindThisRecord(const std::string& ss, bool IsExact, bool IsNear);
  // The key made from leading field values (one value or an array).
  // FindKey: found becomes current, else the position stays; FindNearest:
  // the nearest record becomes current. Throw "No index is assigned for
  // Find operation".
  bool FindKey(const platform::Variant& values);
  void FindNearest(const platform::Variant& values);
  // dsSetKey on a fresh (SetKey) or the kept (EditKey) key buffer.
  void SetKey();
  void EditKey();
  // The key buffer's key as FindKey / FindNearest. Throw "No index key has
  // been created" without SetKey.
  bool GotoKey();
  void GotoNearest();
  bool Locate(const std::string& KeyFields, const platform::Variant& KeyValues,
              platform::TLocateOptions Options) override;
  // From after record RecNum (0: the top; -1: the current record).
  bool LocateNext(const std::string& KeyFields, const platform::Variant& KeyValues,
                  platform::TLocateOptions Options, int32_t RecNum);
  platform::Variant Lookup(const std::string& KeyFields, const platform::Variant& KeyValues,
                           const std::string& ResultFields) override;

  // --- Filter (corvane_dataset_master.cpp) ---
  // The filter is a dBASE expression; a failing expression leaves the
  // properties unchanged.
  void SetFiltered(bool Value) override;
  void SetFilterText(const std::string& Value) override;
  void SetFilterOptions(platform::TFilterOptions Value) override;
  // Filtered := false without reading a record: the dataset stays on the
  // record it shows (one that passed the filter) instead of going to the
  // first. For a caller that moves the dataset itself right afterwards, as
  // the SQL run does when it gives its sources their saved records back.
  void CancelFilterInPlace();

  // --- Table operations (corvane_dataset_tableops.cpp) ---
  // Appends the active record with its memos to area's table, whose field
  // layout must be this table's; area moves to it. Throws EDatabaseError
  // "Cannot perform this operation on a closed dataset" (area closed) and
  // "Field layout of %s differs from %s".
  void CopyRecordTo(TCorvaneDataSet& area);
  // An empty table with this table's structure, enciphered with apassword
  // when it is not empty.
  void CopyStructure(const std::string& filname, const std::string& apassword);
  // The visible records in the current order into a new table; then First.
  void CopyTo(const std::string& filname, const std::string& apassword);
  // The visible records into a new table in the order of the key
  // expression formla; then First.
  void SortTo(const std::string& filname, const std::string& apassword, const std::string& formla,
              TgsSortStatus sortseq);
  // Re-enciphers the table (empty: deciphers it); EncryptionKey takes
  // APassword only once that succeeded. REQUIRES an exclusive open.
  void EncryptFile(const std::string& APassword);
  void EncryptDBFFile(const std::string& APassword);
  // Removes the deleted records (exclusive open); the order, the filter
  // and its record set are back afterwards, and the record cache stays
  // forbidden. Then First.
  void Pack();
  // Removes every record (exclusive open); then First.
  void Zap();
  // Whether the table changed since the last call (or the open): re-reads
  // the header of a shared table and answers true when its update stamp or
  // record count is not the one this dataset last read or wrote (another
  // program or dataset wrote to it), and also when this dataset wrote
  // records since. An exclusive table only reports its own writes. Requires
  // an open dataset.
  bool ExternalChange();
  // A read scope on the open table and its index files (contract at
  // GSO_dBaseDBF::begin_read_scope): for a run that only reads the table,
  // a shared table is read as it was when the outermost scope began.
  // Scopes nest; EndReadScope never throws. A scope begun while the
  // dataset is closed, or whose table was closed since, holds nothing.
  // REQUIRES: every BeginReadScope is matched by one EndReadScope.
  void BeginReadScope();
  void EndReadScope() noexcept;
  // Locks the whole table against other writers (the lock protocol's file
  // region); false at once when another holds a lock on it, never waiting.
  // Unlock releases it. Throws ECorvaneError "Another lock active on file
  // %s" while this dataset holds a record lock.
  bool FLock();
  // Locks the record of the active buffer.
  bool RLock();
  void Unlock();
  // Re-reads the current record, then asks the system to put the table,
  // its memo file and its open index files on disk (fsync) and re-reads the
  // controlling tag from its file; the header is marked for rewriting at
  // the next header write. Requires browse mode: a pending edit must be
  // posted or cancelled first. Throws ECorvaneError when a file cannot be
  // flushed.
  void FlushDBF();
  static void GetDatabaseNames(platform::TStringList& List);
  // The record the tag named st holds for the key text ky (text in the
  // program's code page, matched exactly); 0 when no entry has that key,
  // -1 when no open index file has such a tag or the dataset is closed.
  // Moves neither the dataset nor the tag.
  int32_t HuntDuplicate(const std::string& st, const std::string& ky);
  // The header's date of the last change (dt = year byte * 65536 + month *
  // 256 + day, the year byte as stored), its update stamp (tm, the time of
  // the write in the table's stamp units) and the id of the user who wrote
  // last (us); the header is re-read first. Requires an open dataset.
  void ReturnDateTimeUser(int32_t& dt, int32_t& tm, int32_t& us);
  int32_t SearchDBF(const std::string& s, uint16_t& FNum, int32_t& fromrec, int32_t toRec);
  // Switches the record cache: records read in physical order come from a
  // 32 KiB window read at once instead of one read each, so records written
  // by another process since the window was read are not seen until it
  // moves. A walk along a controlling tag reads records singly. After a Pack
  // the cache stays off. The setting is kept across Close and Open.
  void SetDBFCache(bool tf);
  void SetTempDirectory(const std::string& Value);
  const std::string& TempDirectory() const { return FTempDir; }
  // Creates a table of type letter ftype with the fields fproc gives
  // (apassword is not used); true when written.
  bool CreateDBF(const std::string& fname, const std::string& apassword, char ftype,
                 const dbInsertFieldProc& fproc);
  // Requires a closed dataset: renames table, memo and production index.
  void RenameTable(const std::string& NewTableName);
  // Field access on the buffer of the state (the active buffer in browse).
  // Every Put requires the edit, insert or key state ("Dataset not in edit
  // or insert mode").
  int32_t MemoSize(const std::string& fnam);
  int32_t MemoSizeN(int fnum);
  bool MemoLoad(const std::string& fnam, char* buf, int32_t& cb);
  bool MemoLoadN(int fnum, char* buf, int32_t& cb);
  int32_t MemoSave(const std::string& fnam, const char* buf, int32_t& cb);
  int32_t MemoSaveN(int fnum, const char* buf, int32_t& cb);
  int32_t DateGet(const std::string& st);
  int32_t DateGetN(int n);
  void DatePut(const std::string& st, int32_t jdte);
  void DatePutN(int n, int32_t jdte);
  std::string FieldGet(const std::string& fnam);
  std::string FieldGetN(int fnum);
  void FieldPut(const std::string& fnam, const std::string& st);
  void FieldPutN(int fnum, const std::string& st);
  double FloatGet(const std::string& st);
  double FloatGetN(int n);
  void FloatPut(const std::string& st, double r);
  void FloatPutN(int n, double r);
  int64_t IntegerGet(const std::string& st);
  int64_t IntegerGetN(int n);
  void IntegerPut(const std::string& st, int64_t i);
  void IntegerPutN(int n, int64_t i);
  bool LogicGet(const std::string& st);
  bool LogicGetN(int n);
  void LogicPut(const std::string& st, bool b);
  void LogicPutN(int n, bool b);
  std::string StringGet(const std::string& fnam);
  std::string StringGetN(int fnum);
  void StringPut(const std::string& fnam, const std::string& st);
  void StringPutN(int fnum, const std::string& st);

  // --- Text of the table ---
  // Stored bytes to UTF-8 and back in the table's code page (TranslateASCII).
  std::string decode_text(std::string_view bytes) const;
  std::string encode_text(std::string_view utf8) const;
  // With TranslateASCII: the NUL-terminated Src converted from ANSI to OEM
  // (ToOem) or from OEM to ANSI into Dest; without: copied. A null Src gives
  // an empty Dest. Returns the length of Src. REQUIRES: Dest holds that
  // length + 1 bytes (it may be Src).
  int Translate(const char* Src, char* Dest, bool ToOem) const;

  // --- Memo streams ---
  std::unique_ptr<platform::TBlobStream> CreateBlobStream(platform::TField& Field,
                                                          platform::TBlobStreamMode Mode) override;

  bool GetFieldData(const platform::TField& Field, void* Buffer) override;
  // Whether Field of this dataset has a value in every record (GetFieldData
  // is never false on a record): numbers stored as text read blanks as 0,
  // logical fields read anything but a true letter as false.
  bool FieldAlwaysHasValue(const platform::TField& Field) const;
  bool GetFieldText(const platform::TField& Field, std::string& out) override;
  void ReadPlainValues(const platform::TField* const* fields, size_t count,
                       platform::TPlainValue* values) override;
  // Character and number fields stored as text (C, N, F): their values are
  // read from their bytes, the code page being the dataset's.
  bool StoredPlace(const platform::TField& field, size_t& offset, size_t& length) const override;
  const char* StoredRecord() override;
  void SetFieldData(platform::TField& Field, const void* Buffer) override;

  // Layout of the record buffers (valid while open).
  size_t RecordBufferSize() const { return FRecBufSize; }
  size_t RecInfoOffset() const { return FRecInfoOfs; }
  size_t BookmarkOffset() const { return FBookmarkOfs; }
  // The record info's byte holding the buffer's bookmark flag.
  static constexpr size_t kBookmarkFlagOffset = 5;

 protected:
  friend class DBFObject;
  friend class TCvBlobStream;

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FDBFHandle != nullptr; }
  void InternalInitFieldDefs() override;
  platform::TRecordBuffer AllocRecordBuffer() override;
  size_t GetRecordSize() const override { return FRecordSize; }
  void InternalInitRecord(platform::TRecordBuffer& Buffer) override;
  platform::TGetResult GetRecord(platform::TRecordBuffer& Buffer, platform::TGetMode GetMode,
                                 bool DoCheck) override;
  // The table idle: CheckActive adds only the busy check. A descendant
  // that adds to CheckActive or the scroll steps says so here too.
  void InternalFirst() override;
  void InternalLast() override;
  void GetBookmarkData(const platform::TRecordBuffer& Buffer,
                       platform::TBookmark& Data) const override;
  void SetBookmarkData(platform::TRecordBuffer& Buffer, const platform::TBookmark& Data) override;
  platform::TBookmarkFlag GetBookmarkFlag(const platform::TRecordBuffer& Buffer) const override;
  void SetBookmarkFlag(platform::TRecordBuffer& Buffer, platform::TBookmarkFlag Value) override;
  void InternalGotoBookmark(const platform::TBookmark& Bookmark) override;
  void InternalSetToRecord(platform::TRecordBuffer& Buffer) override;
  // The record number, bookmark and fields come from the active buffer; the
  // handler is put on the record again by number whenever it is used.
  bool RecordIsItsBuffer() const override { return true; }
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  virtual void InternalRecall();
  bool GetCanModify() const override { return !ReadOnly(); }
  int GetRecordCount() override;
  int GetRecNo() override;
  void DoAfterInsert() override;

  std::uint8_t* KeyBuffer() override;

  // The record number in a buffer's record info.
  int32_t buffer_record_number(const platform::TRecordBuffer& Buffer) const;

  // Private state, named as the dataset's properties store it.
  std::string FDatabaseName;
  std::unique_ptr<DBFObject> FDBFHandle;
  bool FBeforeBOF = false;
  bool FAfterEOF = false;
  bool FExclusive = false;
  size_t FRecordSize = 0;
  size_t FBookmarkOfs = 0;
  size_t FRecInfoOfs = 0;
  size_t FRecBufSize = 0;
  platform::TStringList FIndexFiles;
  std::string FIndexName;
  bool FReadOnly = false;
  std::string FTableName;
  bool FUseDeleted = false;
  bool FAutoFlush = false;
  std::string FEncryption;
  bool FUseDBFCache = false;
  TgsLokProtocol FLokProtocol = TgsLokProtocol::Default;
  bool FExactCount = false;
  TgsDBFActivity FActivity = TgsDBFActivity::aNormal;
  int32_t FUserID = 0;
  bool FDoingEdit = false;
  bool FTranslateASCII = true;
  bool FRenaming = false;
  TgsIntFields FLargeIntegerAs = TgsIntFields::asInteger;
  bool FExactDetail = false;
  std::vector<TgsIndexDef> FIndexDefs;
  bool FIndexDefsStale = true;
  std::unique_ptr<platform::TMasterDataLink> FMasterLink;
  bool FUpdatingIndexDesc = false;
  platform::TRecordBuffer FKeyBuffer;
  std::string FTempDir;

  // Runs work with the activity set and controls disabled, then restores
  // both and goes to First, also when work throws.
  void run_busy(TgsDBFActivity activity, const std::function<void()>& work);
  // Index files and order while open (corvane_dataset_indexes.cpp).
  // Closes every index file and opens those of IndexFiles (`reopening`: an
  // entry already open is an error rather than passed over).
  void open_index_files(bool reopening);
  // Selects IndexName from the top of its order, then reads the active
  // record again through it when the handler stands on a record.
  void select_tag_keeping_record();
  // The buffers follow the handler after the order changed.
  void resync_after_order_change();
  // Master/detail (corvane_dataset_master.cpp).
  platform::TMasterDataLink& master_link();
  std::string master_key();
  void master_changed();
  void master_disabled();
  // Switches the handler's filter on with that expression; on failure the
  // filter of the properties is back in force.
  void apply_filter(const std::string& text, platform::TFilterOptions options);
  // The range of the master's current record on the handler only.
  void apply_master_range();
  // Finding (corvane_dataset_search.cpp).
  // The buffers show the record the handler stands on; after-scroll event.
  // in_hand: the handler's own buffer holds that record as it was just read
  // under the reading rules (a find), so it is taken from there instead of
  // being read again.
  void show_handler_record(bool in_hand = false);
  // The buffers show record Value, which the handler has just read under
  // the reading rules; after-scroll event. Raises when they cannot.
  void show_record_read(int Value);
  // The next GetRecord(gmCurrent) copies the record the handler holds rather
  // than reading it again, and clears it. Set only right before that read.
  bool take_handler_record_ = false;
  bool find_built_key(const platform::Variant& values, bool nearest);
  TgsVariant find_key_;  // the key of the last find by values, its room kept
  bool find_key_value(TgsVariant& key, bool nearest);
  bool find_key_buffer(bool nearest);
  // The dataset's state requires the edit, insert or key state.
  void require_put_state() const;

 private:
  // Read scopes begun, and whether the outermost one is on the table open
  // now (closing the table ends it).
  int read_scopes_ = 0;
  bool table_scoped_ = false;
  // How one field definition reads and writes its DBF field.
  struct FieldMap {  // 16 bytes: the lookup of every field read is a shift
    int dbf_no = 0;  // 1-based DBF field number
    int length = 0;
    int offset = 0;
    char letter = ' ';
    bool binary_double = false;  // B of a 0x30 table
    // Whether the table's expressions read the stored name as this field:
    // not where an earlier field or a built-in name of theirs shares it.
    bool read_by_name = false;
  };
  static platform::TFieldType field_type_of(const TgsFieldInfo& info, uint8_t version,
                                            TgsIntFields large);
  void map_fields(const GSO_dBaseFld& table);
  // Asked for every field of every record read: the lookup stays inline.
  const FieldMap& map_of(const platform::TField& field) const {
    const int number = field.FieldNo();
    if (number < 1 || static_cast<size_t>(number) > field_maps_.size()) field_not_mapped(field);
    return field_maps_[static_cast<size_t>(number - 1)];
  }
  [[noreturn]] void field_not_mapped(const platform::TField& field) const;
  // How ReadPlainValues reads a field (platform::TPlainPlace::kind).
  enum PlainKind : uint8_t { kPlainOther, kPlainText, kPlainWhole16, kPlainWhole32, kPlainWhole64, kPlainDecimal };
  // `field`'s place decided under the present layout (field_maps_).
  void plan_plain_read(const platform::TField& field, platform::TPlainPlace& place) const;
  // ReadPlainValues of any count of fields, and of the one field a scan's
  // expression reads a call: calls of their own, so that the one field's
  // read keeps no loop's state and the loop pays no test of the count.
  void read_plain_values(const platform::TField* const* fields, size_t count,
                         platform::TPlainValue* values);
  void read_plain_value(const platform::TField* const* field, platform::TPlainValue* value);
  // Their read of a field whose place is decided; false where the field's
  // own read decides.
  bool read_placed(const platform::TField& field, const char* record,
                   platform::TPlainValue& value) const;
  // The buffer the current state reads and writes fields in; null when none.
  char* field_buffer();
  // GetRecord past its step to a next record taken straight from the read
  // scope's kept blocks: the handler reads into the buffer itself.
  platform::TGetResult get_record_generally(platform::TRecordBuffer& Buffer,
                                            platform::TGetMode GetMode, bool DoCheck);
  // Reads record `recno` into `into` through the handler (a record number,
  // read as it stands, from the file, never the cache); false when there is
  // no such record.
  bool read_record(int32_t recno, char* into);
  // Puts the handler on record `recno` (into its own buffer); false when
  // there is no such record or, with visible_only, when this view hides it
  // (deleted and hidden, or outside the filter).
  bool read_by_number(int32_t recno, bool visible_only);
  // Locks the handler's record `recno`; EDatabaseError "Record is locked by
  // another user" when another holds it.
  void lock_record(int32_t recno);
  void release_edit_lock();
  // Locks the active record, reads it again, marks it deleted or live,
  // writes it and unlocks; ends an edit of it.
  void set_deletion_flag(bool deleted);
  // Writes the pending memos into the active buffer (their block numbers).
  void write_pending_memos();
  void set_record_info(platform::TRecordBuffer& Buffer, int32_t recno);
  // GetFieldData's rarer half: memos, binary fields and what the text forms
  // do not hold, through the table's own reading.
  bool read_through_table(const FieldMap& map, platform::TFieldType type, char* record,
                          void* out);
  void write_data_field(const FieldMap& map, platform::TFieldType type, char* record,
                        const void* in);
  void filter_accepts(bool& accept);

  std::vector<FieldMap> field_maps_;  // by field definition number - 1
  // Names the present field_maps_ for the fields' plain places: a new
  // number, never used before in the process, at each mapping.
  uint64_t plain_layout_ = 0;
  // Memo contents written through streams, by DBF field number, not yet
  // written to the memo file.
  std::map<int, std::string> pending_memos_;
  platform::TRecordBuffer filter_record_;
};

}  // namespace engine
