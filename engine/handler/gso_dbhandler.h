// GSO_dBHandler: one open table with its index files, the order they give,
// a record cache for front-to-back reading, a filter expression with its
// record set, key ranges and the three ways of finding records (by index
// key, by field values, by a text search over fields).
//
// Index files sit in slots 1..63 (IndexStack[0] is never used). Their tags
// are numbered from 1 across the files in slot order. At most one tag
// controls the order (IndexMaster, borrowed from its file); without one the
// table is in natural (record-number) order. Every record write goes
// through gsDBFEvent, which updates every open index file and the filter
// set, so all of them stay true while records change.
//
// The handler is the index files' link to the table (GSindexTableLink):
// key and FOR expressions are compiled once against the table's own
// expression link and evaluated on the current record, or on the image of
// the record before the write being recorded.
//
// Invariants:
//  1. IndexMaster is null or a tag of a file in IndexStack.
//  2. CacheRead == (CacheSize > 0), and then CachePtr holds at least
//     CacheSize bytes (its memory stays when the cache goes off, for the next
//     time it goes on); the cache holds file bytes [CacheFirst, CacheLast)
//     when CacheFirst >= 0.
//  3. FFilterOn implies FFilterLive, a compiled filter and a filter set.
//  4. Operations that change the order, the cache or the table state put
//     them back on failure as well.
//
// Failures are ECorvaneError with the engine's message templates; the
// fixed limits (63 index files, 16-character tag names, 259-character index
// lists) are refused with an ECorvaneError before anything changes.
// Ownership: the handler owns its index files, filter handler, filter set
// and cache; tags handed out (gsIndexPointer, IndexMaster) live until their
// file is closed. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/expression/gs_expression.h"
#include "engine/base/gs_hugeset.h"
#include "engine/index/gs_index_link.h"
#include "engine/base/gs_types.h"
#include "engine/table/gso_dbasefld.h"
#include "engine/index/gsobj_index.h"
#include "platform/variant.h"

namespace engine {

class GSsearchText;

// Whether an order value sorts ascending: Ascending, SortUp, SortDictUp and
// AscendingGeneral; every other value (NoSort too) is descending.
bool gs_sort_is_ascending(GSsetSortStatus order);
// Whether an order value asks for the dictionary (GENERAL) collation.
bool gs_sort_is_general(GSsetSortStatus order);

class GSO_dBHandler;

// How a walk in the order of a tag reads its records: singly while they lie
// anywhere (a window read around each would read a large table many times
// over), through the record cache once they come a few places apart in
// record order time after time (a tag of the order the records were written
// in: an ID), singly again once a window serves only a few of them. The
// cache is switched on with an empty window: what it serves is read from
// then on. The walk's owner puts the cache back as it was at its end.
class WalkWindows {
 public:
  // Before the walk reads `record`.
  void before_read(GSO_dBHandler& table, int32_t record);
  // A new walk.
  void reset() { *this = WalkWindows(); }

 private:
  static constexpr int32_t kNear = 8, kStreak = 4, kServedAtLeast = 4;
  int32_t last_ = 0;
  int streak_ = 0;       // records in a row near the one before
  uint64_t fills_ = 0;   // the table's windows read when the last one was
  int served_ = -1;      // records the last window served (-1: none read yet)
};

class GSO_dBHandler : public GSO_dBaseFld, public GSindexTableLink {
 public:
  static constexpr int kMaxIndexFiles = 63;
  static constexpr size_t kMaxTagNameLength = 16;
  static constexpr size_t kMaxIndexListLength = 259;
  static constexpr int32_t kCacheBytes = 32768;

  // Opens the table as GSO_dBaseFld does; no index file open, natural
  // order, cache off (allowed), no filter, SearchMode 1.
  GSO_dBHandler(const std::string& FName, const std::string& APassword, bool ReadWrite,
                bool Shared);
  // Frees the filter, every index file and the cache; no I/O that can fail.
  ~GSO_dBHandler() override;

  // Closes every index file (writing what they still hold), then the table.
  bool gsCloseDiskFile() override;

  // ---- index files and order (gso_dbhandler_indexes.cpp) ----
  // Closes all index files, opens each file of the comma- or
  // semicolon-separated list INames and selects Tag keeping the record. 1
  // when INames is empty, 0 on success, -1 when a name is empty or already
  // open (the tag is then not selected). Throws what gsIndexRoute throws and
  // ECorvaneError for a list longer than 259 characters.
  int gsIndex(const std::string& INames, const std::string& Tag);
  // Opens one index file by its extension (none: ".ndx"; no folder: the
  // table's) into the first free slot. 0 opened; -1 when the name is empty or
  // already open. Throws ECorvaneError "Index file %s is corrupted", "File %s
  // could not be found" (no such file, or an unknown extension) and a
  // refusal when all 63 slots are used.
  int gsIndexRoute(const std::string& IName);
  // The name with the table's folder when it has none and ".ndx" when it has
  // no extension; an existing file is found without regard to case.
  std::string gsIndexFileExtend(const std::string& IName) const;
  // The slot of the open index file of that name; 0 when none.
  int gsIndexFileIsOpen(const std::string& IName) const;
  // Closes that index file (natural order first when it holds the
  // controlling tag). 0 when it was open, 1 otherwise.
  int gsIndexFileRemove(const std::string& IName);
  // Closes that index file when open and deletes it. 0 deleted; 1 when no
  // such file exists. Throws ECorvaneError "Error deleting file %s" when the
  // system refuses: the file is then left as it was.
  int gsIndexFileKill(const std::string& IName);
  // Frees every open index file; natural order; empty PrimaryTagName.
  void gsIndexClear();
  // Stores ix in the first free slot and returns it; -1 (ix untouched) when
  // every slot is used.
  int gsIndexInsert(std::unique_ptr<GSobjIndexFile>& ix);
  // Builds tag in a new or existing index file (".cdx" and ".mdx" keep
  // their other tags; ".ndx" and ".ntx" are made anew, named after the
  // file). The index files open before stay open and the order is selected
  // again, keeping the record; a file that held the new tag already open
  // shows it at once. Returns 0. A single-tag file (".ndx", ".ntx") names its
  // tag after itself, so its base name is held to the tag-name limit.
  // Throws ECorvaneError "Cannot find index tag
  // %s" (empty tag for a compound file), "Index file %s is corrupted", "File
  // %s could not be found", "No index key has been created" (the format
  // refused the key), a refusal of a tag name over 16 characters, and what
  // the format refuses.
  int gsIndexTo(const std::string& IName, const std::string& tag, const std::string& keyexpr,
                const std::string& forexpr, GSsetIndexUnique uniq, GSsetSortStatus ascnd);
  // Builds an index held in memory, named after tag, and makes it the
  // order (at its first record); an open index file of that name is closed
  // first. True. Throws ECorvaneError "Tag field is empty", "No index key
  // has been created" (empty key, or the key refused), a refusal of a tag
  // name over 16 characters or of a 64th index file.
  bool gsMemoryIndexAdd(const std::string& tag, const std::string& keyexpr,
                        const std::string& forexpr, GSsetIndexUnique uniq, GSsetSortStatus ascnd);
  // Selects the tag TName (case ignored; empty: natural order). SameRec:
  // stay on the current record when the new order reaches it, else move to
  // the first record. Returns the slot of the tag's file, 0 for natural
  // order. Throws "Cannot find index tag %s" and a refusal of a name over 16
  // characters (the previous order stays in both cases).
  int gsSetTagTo(const std::string& TName, bool SameRec);
  // Selects the Value-th tag (natural order when none), keeping the record.
  void gsIndexOrder(int Value);
  // The Value-th tag (from 1) across the open files; null when none.
  GSobjIndexTag* gsIndexPointer(int Value) const;
  // The first tag (controlling tag first) whose key expression is Value;
  // Partial: Value may be a beginning of it; conditional tags only with
  // UseConditional. Null when none.
  GSobjIndexTag* gsIndexExpressionFind(const std::string& Value, bool Partial,
                                       bool UseConditional) const;
  // The Value-th tag's key on the current record; false when no such tag.
  bool gsIndexKeyValue(int Value, TgsVariant& ExpVar);
  // Deletes the tag from the open file that has it (IName is not used). 0
  // deleted, -1 refused, 1 when Tag is empty or not found. A file left
  // without tags is closed.
  int gsIndexTagRemove(const std::string& IName, const std::string& Tag);
  // Rebuilds every open index file, then selects the kept order at its top.
  // Pack, zap and reindex first throw "Index tag %s holds keys that do not
  // match its expression; ..." for such an open tag (nothing changes).
  void gsReIndex();
  bool gsWithIndex() override;
  // Moves the controlling tag by the code RecNum; the record it gives and
  // its key bytes. 0 and '' without a controlling tag.
  int32_t gsGetKey(int32_t RecNum, std::string& keyst);
  // The record the tag st holds for the key ky (exact); -1 when no open file
  // has the tag.
  virtual int32_t gsHuntDuplicate(const std::string& st, const std::string& ky);
  // Lock every open index file in slot order; a refusal releases the locks
  // taken and is raised again. Always true otherwise.
  virtual bool gsLockIndexes();
  bool gsUnLockIndexes();
  bool gsLockActiveIndex();
  bool gsUnLockActiveIndex();

  // ---- writes that keep the indexes current (gso_dbhandler.cpp) ----
  void gsAppend() override;
  void gsPutRec(int32_t RecNum) override;
  bool gsDBFEvent(dbFileEvent Event, int32_t Action) override;
  // Renames table, memo and every open index file named like the table.
  bool gsRename(const std::string& NewName) override;
  void gsSetLockProtocol(GSsetLokProtocol LokProtocol) override;
  // The table's read scope (GSO_dBaseDBF::begin_read_scope) holds its
  // index files too: while it is held, a file whose changes are counted is
  // asked whether another user changed it once, at its first read, outside
  // a change of ours (GSobjIndexFile::changed_for_read), and its kept pages
  // serve every walk.
  bool read_scope_open() const override { return read_scope_held(); }

 protected:
  void read_scope_opening() override;

 public:

  // ---- record cache (gso_dbhandler.cpp) ----
  // Whole records at or after HeadLen come from the cache when it is on; a
  // record cut short by the end of the file yields only the bytes present.
  int32_t gsRead(uint64_t blk, void* dat, uint32_t len) override;
  void gsWrite(uint64_t blk, const void* dat, uint32_t len) override;
  void gsSetDBFCache(bool tf);
  void gsSetDBFCacheAllowed(bool tf);
  // (ReadFromFile, in GSO_dBaseDBF, holds for the cache too.)

  // ---- navigation, ranges, filter (gso_dbhandler_navigation.cpp) ----
  // Reads a visible record in the current order: a movement code skips
  // deleted records (when hidden) and records outside the filter; a record
  // number is read as it is (beyond the table: blank buffer, end flag).
  // recSame re-reads the current record by number when the controlling tag
  // could not be put on it (ResyncIndex), so it never turns into another
  // record that happens to be under the tag.
  void gsGetRec(int32_t RecNum) override;
  // The current record shows in this view: not a hidden deleted record,
  // and inside the filter.
  bool gsRecordVisible() { return (UseDeletedRec || !gsDelFlag()) && gsTestFilter(); }
  // Moves RecCnt visible records; 0 re-reads the current record.
  virtual void gsSkip(int32_t RecCnt);
  void gsRefresh() { gsGetRec(recSame); }
  // The filter-set bit of the current record when the set is consulted.
  virtual bool gsTestFilter();
  // Whether gsTestFilter asks no more than the handler's own filter: then a
  // record shows by that filter alone. False for a class that overrides
  // gsTestFilter without overriding this too (known by its type).
  virtual bool gsOwnFilterOnly() { return typeid(*this) == typeid(GSO_dBHandler); }
  // Whether a read's events and its visibility test are the handler's own
  // alone: then the next-record reads take their steps in place (the read
  // events' only effect while browsing: the record read is unmodified)
  // instead of asking gsDBFEvent and gsTestFilter record by record. False
  // for a class that overrides either without overriding this too (known by
  // its type).
  virtual bool gsOwnReadSteps() { return typeid(*this) == typeid(GSO_dBHandler); }
  // gsGetRec(recNext)'s read of the next record in record order, for a
  // caller that knows what gsOwnReadSteps would say (`own_steps`): a scan's
  // dataset reads once a record this way, without asking. Along a filter
  // set as next_in_filter. False where that read does not serve (a
  // controlling tag, read locks, no browse state, no next record counted
  // or in the set): gsGetRec(recNext) reads then.
  bool gsGetNextInTurn(bool own_steps);
  // gsGetNextInTurn inline, where gso_dbhandler_in_turn.h is included: a
  // scan's dataset reads its next record so.
  inline bool next_in_turn_inline(bool own_steps);
  // next_in_turn_inline(true)'s step where its next record lies in a read
  // scope's stretch of kept blocks as it shows (a table not enciphered; a
  // live record, or any while deleted ones show): that step taken, all but
  // the copy of the record's bytes into the record in hand, which is left
  // to the caller (RecLen of them, from what this gives). Null, nothing
  // done, where next_in_turn_inline must take the step. A dataset's scan
  // moves so once a record: one copy into its own buffer, none of the
  // steps the record read in turn takes for the rarer cases.
  inline const char* next_stored_in_turn();
  // next_stored_in_turn's step onto record n (counted) instead of the next
  // one: gsGetRec(n)'s read untold, all but the copy, where the record lies
  // in the stretch of kept blocks as it shows. Null, nothing done,
  // otherwise. For a caller whose table's read steps are its own
  // (gsOwnReadSteps): a plan reading candidate records of an unfiltered
  // dataset by number moves so once a record.
  inline const char* stored_in_turn(int32_t n);
  // NumRecs, or with Exact the visible records counted by a walk.
  int32_t gsRecordCount(bool Exact);
  // Limits the controlling tag to a key range (empty bound: open side) and
  // moves to its first record; false without a controlling tag.
  bool gsSetRange(const std::string& RLo, const std::string& RHi, bool LoIn, bool HiIn,
                  bool Partial);
  void gsResetRange();
  // Sets the filter, a dBASE expression that must give a logical. The
  // expression is compiled with the case and wildcard switches and tried on
  // the current record; then one pass over every record (deleted ones
  // included, in the controlling tag's range when one is set, else in record
  // order with the record cache on) sets a bit per record where it gives
  // true. Navigation consults only that set: a record shows when its bit is
  // set (and, unless deleted records are shown, it is not deleted). Every
  // record write re-decides the written record's bit. The set is rebuilt when
  // the expression or a switch changes or with Refresh, else kept; a blank
  // expression removes the filter. The filter acts only while
  // gsSetFilterActive(true) is in force, which survives a change of
  // expression. The record stays where it was (the first record when it
  // was none). gsFilterTime is the build's milliseconds. Throws
  // ECorvaneError "Filter expression must return boolean result" and the
  // expression's errors; the filter is then removed.
  void gsSetFilterExpr(const std::string& FiltExpr, bool Insensitive, bool Wildcards, bool Refresh);
  // Switches the filter on or off; on takes effect once an expression is set.
  void gsSetFilterActive(bool Value);
  // Rebuilds the record set of an active filter (records changed by others).
  void gsRefreshFilter();

  // ---- finding (gso_dbhandler_search.cpp) ----
  // Positions on the controlling tag's key st; true when found.
  virtual bool gsFind(const std::string& st);
  // The first visible record after RecNum (0: from the top) whose fields
  // KeyFields (";"-separated) hold KeyValues; true when found (the record
  // is then current). Not found: the table returns to its record.
  bool gsLocateRecord(const std::string& KeyFields, const platform::Variant& KeyValues,
                      bool IsInsensitive, bool IsPartial, int32_t RecNum);
  // The expression compiled against the table, kept for the table's life
  // (the one that index keys are evaluated with). Throws its parse errors.
  TgsExpHandler& compiled_expression(const std::string& expr) { return compiled(expr); }
  // The key that handler's key expression gives for leading field values.
  void gsBuildKey(const std::vector<platform::Variant>& values, int count, TgsVariant& key,
                  TgsExpHandler& handler);
  // The same for the key expression `expr` (compiled_expression), `count`
  // values, a text among them put into its field as `encode` leaves it: the
  // expression and its fields are looked up once for the finds that follow.
  void build_key(const std::string& expr, const platform::Variant* values, size_t count,
                 const std::function<void(std::string&)>& encode, TgsVariant& key);
  // Searches field FNum (0: all) of records fromrec..torec for s by the
  // switches of SearchMode (kSearchNoCase ... kSearchAtStart, field_search.h);
  // 0 when not found, else the match's position (fromrec and FNum then name
  // the record and field). Not found: the table returns to its record. The
  // order, cache and table state are put back, also on failure.
  int32_t gsSearchDBF(const std::string& s, uint16_t& FNum, int32_t& fromrec, int32_t torec);
  double gsGetIndexPercent(int32_t RecN, bool exact);
  void gsSetIndexPercent(double apct, bool exact);

  // ---- copy, pack, sort, zap, password (gso_dbhandler_maint.cpp) ----
  // Progress goes to gsStatusUpdate: (-1, code, total), (code, n, 0),
  // (0, 0, 0); codes 5 (sort keys read), 6 (records copied). A target that
  // is this table or its memo file (same file, whatever the spelling) is
  // refused before anything is written.
  //
  // Writes filname (created or emptied) with this table's structure and no
  // record, and an empty memo file when the table has one. Throws the disk
  // files' errors.
  void gsCopyStructure(const std::string& filname);
  // Copies the visible records, in the current order (filter, range and
  // deleted-record visibility applied), with their memos into the new table
  // filname enciphered with apassword (plain when empty). The table returns
  // to its record. Throws "%s requires full access to file %s" ("CopyFile")
  // when the table cannot be locked or the target is the table itself.
  void gsCopyFile(const std::string& filname, const std::string& apassword);
  // Appends the current record and its memos to filobj (same structure).
  void gsCopyRecord(GSO_dBHandler& filobj);
  // Copies the current record's memos into df's memo file and points df's
  // current record at them.
  void gsCopyMemoRecord(GSO_dBHandler& df);
  // Removes the deleted records through a copy swapped in with its memo
  // file as one unit, then rebuilds every open index and the filter set and
  // moves to the first record; order, filter switch and deleted-record
  // visibility are kept. Throws "%s requires full access to file %s"
  // ("Pack") for a shared table; on failure the table is as before.
  void gsPack();
  // The same pack: records are never moved in place, where a failure
  // half-way would leave records counted twice or lost.
  void gsPackMemo();
  // Writes the visible records into the new table filname (".dbf" added
  // when it has no extension) in the order of the key expression zfld,
  // ascending as gs_sort_is_ascending(isascend) says; equal keys keep the
  // order they were read in. Throws "Sort key length must be 1-%d bytes, is
  // %d" (240), the expression's errors (before any file is written), and
  // "%s requires full access to file %s" ("SortFile") when the target is
  // held open or is this table.
  void gsSortFile(const std::string& filname, const std::string& apassword, const std::string& zfld,
                  GSsetSortStatus isascend);
  // Removes every record, empties the memo file and every open index.
  // Throws the refusal ("Zap") for a shared table.
  void gsZap();
  // Enciphers the table with APassword, re-enciphers it, or deciphers it
  // (empty), memos and open index files included; nothing when it already
  // has that password. Throws the refusal ("SetPassword") for a shared
  // table; a failure leaves the table in its old cipher.
  virtual void gsSetPassword(const std::string& APassword);

  // ---- GSindexTableLink ----
  std::string table_file_name() const override { return dfFileName; }
  int32_t record_count() override { return NumRecs; }
  bool table_read_only() const override { return !dfReadWrite; }
  void load_record(int32_t n) override;
  int32_t current_record() override { return RecNumber; }
  bool expression_valid(const std::string& expr) override;
  bool evaluate(const std::string& expr, bool old_image, TgsVariant& out) override;
  char binary_number_field(const std::string& expr) override {
    return GSO_dBaseFld::binary_number_field(expr);
  }
  bool evaluate_record(const std::string& expr, int32_t recno, TgsVariant& out) override;
  GSsetLokProtocol lock_protocol() const override { return dfLockStyle; }
  bool has_old_image() override;
  bool record_modified() override;
  bool exact_match() const override { return gsvExactMatch; }
  std::string input_password() const override { return gsvPasswordIn; }
  std::string output_password() const override { return gsvPasswordOut; }
  void status(int32_t a, int32_t b, int32_t c) override { gsStatusUpdate(a, b, c); }
  bool index_flag() const override { return IndexFlag != 0; }
  void set_index_flag() override;
  void index_changing() override { write_deferred(); }

  // Our own helpers.
  // The open index file in slot n (1..63); null when empty.
  GSobjIndexFile* index_file(int n) const;
  // No slot past this one holds a file.
  int index_slots_used() const { return IndexSlotsUsed; }
  // Throws when an open tag holds keys this system cannot write: rebuilding
  // it (pack, zap, reindex) would put them in another form.
  void refuse_foreign_keys() const;
  // The filter set (null when none).
  const TgsHugeSet* filter_set() const { return FFilterSet.get(); }

  GSobjIndexTag* IndexMaster = nullptr;
  std::string PrimaryTagName;
  std::array<std::unique_ptr<GSobjIndexFile>, kMaxIndexFiles + 1> IndexStack;
  // No slot past this one holds a file: files come in through
  // gsIndexInsert only. Every look over the open files stops here: a table
  // has a file or two, and a statement asks about them several times.
  int IndexSlotsUsed = 0;
  // File offsets: a table's records reach past 2 GiB.
  int64_t CacheFirst = -1;
  int64_t CacheLast = 0;
  std::vector<char> CachePtr;
  int32_t CacheRecs = 0;
  int32_t CacheSize = 0;
  // Windows read from the file so far: tells a caller whether the window
  // it finds was read since a moment it noted the count at.
  uint64_t CacheFills = 0;
  bool CacheRead = false;
  // Set by a reader for one pass along the tag (a query's scan): its
  // records are read as tag_walk_windows says, not singly throughout; the
  // reader puts the record cache back as it was once the pass ends.
  bool WalkInWindows = false;
  WalkWindows TagWalkWindows;
  // The tag a pass along it (WalkInWindows) has read with the file asked
  // since the pass began (the reader clears it as it sets the pass): later
  // steps of the pass ask again only as they enter another leaf
  // (GSobjIndexTag::KeyReadInRun).
  GSobjIndexTag* PassTagAsked = nullptr;
  bool CacheAllowed = true;
  bool gsvFound = false;
  bool gsvFindNear = false;
  bool gsvRecRead = false;
  bool DoingSort = false;
  bool ResyncIndex = false;
  bool ActiveIndexChg = false;
  std::unique_ptr<TgsHugeSet> FFilterSet;
  std::unique_ptr<TgsExpHandler> FFilterHndlr;
  std::string FFilterExpr;
  bool FFilterLive = false;
  bool FFilterOn = false;
  bool FOptimizeFilter = false;
  int32_t gsFilterTime = 0;
  uint16_t SearchMode = 1;  // kSearchNoCase

 protected:
  // The table's own read of a record or code, without order, filter or
  // deleted-record rules.
  void read_plain(int32_t RecNum) { GSO_dBaseFld::gsGetRec(RecNum); }
  // Evaluates the filter on the current record.
  bool filter_passes();
  // Finds a key given as a value in the controlling tag (gsFind's rules).
  bool find_key(const TgsVariant& key);
  // Builds the filter set anew by a scan.
  void build_filter_set();
  // The scan of build_filter_set in record order, each record looked at
  // where it lies in a run read whole (not copied into the record buffer
  // and its old image one by one). False, having read nothing, where a read
  // must do more than the run gives (index read locks, a state other than
  // browsing, an empty table).
  bool scan_filter_in_place();
  // The next record number of the filter set from `from` in the direction
  // code; 0 when none.
  int32_t filter_walk(int32_t code);
  // Syncs the controlling tag and the filter to the record just read.
  void resync_to_current();
  // gsGetRec(recNext) in natural order (or along the filter set) without read locks,
  // browsing: the steps of the table's own read of the next record (memos
  // replaced in the record in hand dropped, dbPreRead, the record's bytes,
  // dbPostRead, the original image, the fields' change marks), taken
  // straight from the record cache's window where it holds the record, and
  // the visibility test, record after record until one shows. False where
  // the general read must go on from the current record: any other state,
  // or no next record counted (the table's own read reads the header
  // again: another user may have appended). A scan moves this way once a
  // record.
  bool next_in_turn();
  // next_in_turn's walk in record order, the read events told through
  // gsDBFEvent where `told`.
  inline bool next_in_order(bool told);
  // next_in_turn along the filter set in record order: the set's next
  // record read by its number as the general walk reads it (records far
  // apart alone), until one shows; false where the set has none left (the
  // general read decides the end). The read events told as next_in_order's.
  bool next_in_filter(bool told);
  // gsGetRec(n) of a record counted, browsing without read locks: the
  // general read's steps for it (those of read_in_turn, then the tag and
  // filter synced to it), its bytes from the window where gsRead would
  // serve them. False, nothing done, where the general read must do it. A
  // plan reading candidate records by number moves this way once a record.
  bool number_in_turn(int32_t n);
  // The table's own steps of reading record n (the read event told
  // `action`, through gsDBFEvent where `told`, else the handler's own
  // steps in place: see gsOwnReadSteps), its bytes from the record cache's
  // window where gsRead would serve them.
  inline void read_in_turn(int32_t n, int32_t action, bool told);
  // Where the stored reads in turn may serve: browsing, in record order,
  // no read locks, no filter set.
  bool plain_in_turn() const {
    return dState == dbBrowse && IndexMaster == nullptr && !UseReadLockIndex && !FFilterOn;
  }
  // The stored reads' step onto record n (counted, plain_in_turn): its
  // bytes where they serve as they are, the read's steps taken; else null,
  // nothing done.
  inline const char* take_stored_in_turn(int32_t n);
  // gsGetRec's general read: any state, order, filter or lock (the reads
  // in turn above serve a browsing scan's next record and records by
  // number).
  void read_in_general(int32_t RecNum);
  // The handler's own filter test (gsTestFilter's), inline where a scan
  // reads its records in turn.
  bool in_own_filter() const { return !FFilterOn || (FFilterSet && FFilterSet->BitValue(RecNumber)); }
  // gsRecordVisible, its test the handler's own filter alone unless `told`.
  bool visible_in_turn(bool told) {
    return (UseDeletedRec || !gsDelFlag()) && (told ? gsTestFilter() : in_own_filter());
  }

 private:
  class SavedView;
  // The parts of gsLocateRecord: the tag whose key lists exactly the
  // fields (null when none), a find through it, a scan; each gives the
  // record found or 0.
  GSobjIndexTag* locate_tag(const std::vector<std::string>& names) const;
  int32_t locate_by_key(SavedView& view, GSobjIndexTag& tag, std::vector<char>& values,
                        bool IsPartial);
  int32_t locate_by_scan(SavedView& view, const std::vector<std::string>& names,
                         std::vector<char>& values, bool IsInsensitive, bool IsPartial,
                         int32_t RecNum);
  // Field n of the current record matched against the search text; a
  // logical field only when it is searched alone.
  int32_t search_field(const GSsearchText& query, int n, bool every_field);
  TgsExpHandler& compiled(const std::string& expr);
  void restore_cache(bool was_on) { gsSetDBFCache(was_on); }
  std::map<std::string, std::unique_ptr<TgsExpHandler>> expressions_;
  // The record gsBuildKey fills, kept for the next key, and the fields of
  // the last key expression it filled (its field list as the expression
  // gives it; each name with its number, 0 when the table has none).
  std::vector<char> key_record_;
  std::string key_fields_text_;
  std::vector<std::pair<std::string, int>> key_fields_;
  // The expression build_key last used and its handler (the fields above
  // are that handler's while it is set; gsBuildKey clears it).
  std::string key_expr_;
  TgsExpHandler* key_handler_ = nullptr;
  TgsVariant find_text_;  // gsFind's key
  // Fills key_fields_ for `handler`'s expression.
  void learn_key_fields(TgsExpHandler& handler);
  // The key of `handler` with text_of(i) put into the key's i-th field,
  // for the first `count` of them.
  template <typename TextOf>
  void fill_key(TgsExpHandler& handler, size_t count, TextOf&& text_of, TgsVariant& key);
  bool renaming_ = false;
};

}  // namespace engine
