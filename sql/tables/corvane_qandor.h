// TCorvaneQandor: SQL over the tables of one folder. A query dataset whose
// sources are the datasets of a table list (TDataList), registered under
// their aliases, and which answers the engine's requests with table-engine
// operations: it lends a tag to the scan and limits it to a key range, hands
// the WHERE to the table as a dBASE filter, creates and drops tables and
// indexes for the definition statements, and puts the sources' deleted
// records under the query's control for the length of a run. SaveToDBF
// writes the result into a new table. A WHERE handed to a table as a filter
// has its dates written as STOD("yyyymmdd"), which no date format misreads.
//
// Ranges and orders: only a plain tag (ascending, without FOR condition,
// not unique) whose key is exactly the wanted fields serves, over character
// and numeric fields; the range bounds are the WHERE's values themselves,
// inclusive, and the engine checks the WHERE on every row the range gives.
// The order a source had before the run is restored after it, as are its
// deleted-record visibility and the handlers this query replaced. A run
// of a statement that writes no table holds a read scope on each open
// source for its length (TCorvaneDataSet::BeginReadScope), ended on every
// exit: what other users change meanwhile is seen by the next statement.
//
// Ownership: the table list and its datasets are borrowed; the list must
// outlive the query (or be taken from it with SetDataList(nullptr)). The
// connection creates one query per statement. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

#include "engine/handler/gso_dbhandler.h"
#include "engine/table/gso_dbfbuild.h"
#include "sql/query/qandor.h"

namespace engine {
class GSobjIndexTag;
class TCorvaneDataSet;
}

namespace sql {

class TDataList;

class TCorvaneQandor : public TCustomQandor {
 public:
  TCorvaneQandor();
  ~TCorvaneQandor() override;

  // Table kind of CREATE TABLE and index file kind (".NTX", ".NDX", ".MDX",
  // ".CDX") of PRIMARY KEY, CREATE INDEX and DROP INDEX.
  engine::gsDBFTypes DBFType = engine::gsDBFTypes::Clipper;
  // Replace an existing table file without asking.
  bool AutoOverwrite = false;
  // Deleted records visible in the source tables during a run.
  bool UseDeleted = false;
  // Asked before CREATE TABLE or SaveToDBF replaces an existing file (unless
  // AutoOverwrite): true replaces it. Without a handler, or on false, the
  // statement is cancelled: platform::EAbort is raised and nothing changes.
  std::function<bool(const std::string& FileName)> OnConfirmOverwrite;

  TDataList* DataList() const { return FDataList; }
  // Registers every entry's dataset under its alias, in list order, after
  // clearing the sources; UseDeleted takes the list's. nullptr only clears.
  // Entries whose aliases differ only in case (a folder may hold people.dbf
  // and PEOPLE.DBF) are registered under neither: SQL names tables without
  // regard to case, so a statement naming one is refused as ambiguous
  // rather than given either table's rows.
  void SetDataList(TDataList* Value);
  // Answers every request of the engine from now on (the creator calls it
  // once the properties are set).
  void Loaded();

  // Writes the result into a new FoxPro table: one field per column (names
  // without blanks, cut to 10 characters and made unique), one record per
  // row. Asks as CREATE TABLE does before replacing a file. Keeps the
  // current row. Throws what creating and writing the table throw.
  void SaveToDBF(const std::string& FileName);

  // Opens the closed entry datasets the statement names (every closed one
  // when it names no table in FROM, as INSERT does), so that the list can
  // keep its tables closed until a query reads them.
  void PrepareTables(TTableList& Tables) override;
  void ExplainMissingTable(const std::string& TableName) const override;
  // A table read in its physical order (no tag, no filter) has its record
  // cache on for the length of the scan: records come from a window read at
  // once, read anew whenever the scan leaves it. A cache already on (a
  // table in natural order has it) loses its window first, so that every
  // run sees what other users changed before it.
  void ReadingInOrder(platform::TDataSet* DataSet, bool Reading) override;
  // TOP n of one numeric field (stored as text, in a table read in its
  // physical order) walks a compound tag of exactly that field, ascending,
  // without FOR condition or unique keys: its keys are the numbers the
  // engine reads, and equal keys lie in the order of their records, the
  // order the stable sort of a scan leaves them in. A key that is no whole
  // number in a field read as whole numbers (text another program wrote)
  // would order otherwise: EndOrderWalk then checks every key walked and
  // the first one past the last record given. The WHERE's bounds on the
  // field keep the walk to the keys that can read as a value within them:
  // it starts at the first and ends at the first key past the last. Records
  // are read one at a time, a scan reads them in blocks: the walk serves
  // tables of kTopAlongTagFrom records and more, for a sixteenth of their
  // records.
  static constexpr std::int32_t kTopAlongTagFrom = 64;
  // Tables of up to this many bytes of records are walked with their
  // record cache on (two of its windows).
  static constexpr std::int64_t kWalkInWindowsUpTo = 65536;
  std::int64_t BeginOrderWalk(platform::TDataSet* DataSet, const platform::TField& Field,
                              const TWalkBounds& Bounds) override;
  int NextInOrder(platform::TDataSet* DataSet) override;
  bool EndOrderWalk(platform::TDataSet* DataSet, bool Completed) override;
  // The records of each value of the same kind of tag, from its last key
  // backward for a descending order, each value's records whole (records
  // of values that read alike: -0 and 0 are one value) and put in record
  // order. A field read as whole numbers gives up at a key with a fraction
  // (another program's text), which reads as a value it may share with its
  // neighbours. Tables of kTopAlongTagFrom records and more, for up to a
  // kValueWalkShare-th of their records.
  static constexpr std::int32_t kValueWalkShare = 2;
  bool BeginValueWalk(platform::TDataSet* DataSet, const std::string& FieldName, bool Descending) override;
  int NextValueRecords(platform::TDataSet* DataSet, std::vector<int>& RecNos) override;

  // The first record of each key of a tag of exactly the field (as for
  // TOP, or in byte order over a text field, whose keys are its bytes):
  // equal keys are equal values, and the first visible record of a key is
  // the one a scan would keep. Tables of kValuesFromTagFrom records and
  // more, for up to a 32nd of their records in keys. The first Count
  // values are read from the end of the order (backward for a descending
  // one) where their keys and the next one past them are plain: a text
  // without bytes below the blank (another program's NUL padding, control
  // characters: the engine orders and compares those texts otherwise than
  // their padded keys), a whole number where the field reads whole numbers.
  static constexpr std::int32_t kValuesFromTagFrom = 256;
  bool FirstRecordsOfValues(platform::TDataSet* DataSet, const std::string& FieldName, int Count,
                            bool Descending, std::vector<int>& RecNos) override;
  // Numbers stored as text and logical fields of the tables are never NULL.
  bool FieldAlwaysHasValue(const platform::TField* Field) const override;
  // Candidates of a WHERE (equalities of fields with literals, bounds of
  // numbers) from tags of exactly the field, as for TOP and DISTINCT: a
  // number's keys are the numbers read (a whole-number field's records are
  // taken for every key that rounds or cuts to a value within the bounds),
  // a text's keys are its bytes
  // in byte order, walked as a prefix (another program's NUL padding
  // reads as the blanks do). A text must be written in the table's code
  // page and read back as itself. Tables of kCandidatesFrom records and
  // more, in their physical order and unfiltered, for up to
  // kCandidatesShare of their records in keys looked at: a key walked and
  // its record read cost about what a record scanned costs, and the scan
  // checks the WHERE on every record. Where the scan would make a filter's
  // set (a look at every record, then the records of the set read), keys
  // of up to every record cost less.
  static constexpr std::int32_t kCandidatesFrom = 64;
  static constexpr double kCandidatesShare = 0.75;
  std::int64_t BeginCandidates(platform::TDataSet* DataSet, bool Filtered) override;
  std::int64_t KeysOfValue(platform::TDataSet* DataSet, const platform::TField& Field,
                           const FieldValue& Value) override;
  bool RecordsOfValue(platform::TDataSet* DataSet, const platform::TField& Field, const FieldValue& Value,
                      std::int64_t& Budget, std::vector<int>& RecNos) override;
  // The candidates are read in windows of the record cache where the table
  // is small or they lie close (four to a window of their span on
  // average), else singly.
  void ReadingCandidates(platform::TDataSet* DataSet, std::size_t Count, std::size_t Span, bool Reading) override;
  bool GoToCandidate(platform::TDataSet* DataSet, int RecNo) override;

  // The extension of index files of `type`, with its dot, upper case.
  static std::string IndexExtension(engine::gsDBFTypes type);

 private:
  // Engine requests (corvane_qandor.cpp).
  void index_needed(platform::TDataSet* DataSet, const std::string& FieldNames, bool ActivateIndex,
                    bool IsJoining, bool& Accept);
  void set_range(TRelationalOperator RelOperator, platform::TDataSet* DataSet, const std::string& FieldNames,
                 std::string StartValues, std::string EndValues, bool IsJoining);
  void cancel_range(platform::TDataSet* DataSet);
  void set_filter(platform::TDataSet* DataSet, const std::string& Filter, bool& Handled);
  void cancel_filter(platform::TDataSet* DataSet);
  void before_query(const TSqlAnalizer& analizer);
  void after_query();
  void answer_where_requests();
  // Whether the five requests of a WHERE go to this query's own answers
  // (answer_where_requests), not a caller's handlers.
  bool answers_where_requests() const;
  // The answers, of types of their own: a run tells them from a caller's
  // handlers, which it puts aside for its length and gives back after.
  struct IndexNeededAnswer {
    TCorvaneQandor* q;
    void operator()(AnalizerHost&, platform::TDataSet* DataSet, const std::string& FieldNames, bool ActivateIndex,
                    bool IsJoining, bool& Accept) const {
      q->index_needed(DataSet, FieldNames, ActivateIndex, IsJoining, Accept);
    }
  };
  struct SetRangeAnswer {
    TCorvaneQandor* q;
    void operator()(AnalizerHost&, TRelationalOperator RelOperator, platform::TDataSet* DataSet,
                    const std::string& FieldNames, const std::string& StartValues, const std::string& EndValues,
                    bool IsJoining) const {
      q->set_range(RelOperator, DataSet, FieldNames, StartValues, EndValues, IsJoining);
    }
  };
  struct CancelRangeAnswer {
    TCorvaneQandor* q;
    void operator()(AnalizerHost&, platform::TDataSet* DataSet, bool) const { q->cancel_range(DataSet); }
  };
  struct SetFilterAnswer {
    TCorvaneQandor* q;
    void operator()(AnalizerHost&, platform::TDataSet* DataSet, const std::string& Filter, bool,
                    bool& Handled) const {
      q->set_filter(DataSet, Filter, Handled);
    }
  };
  struct CancelFilterAnswer {
    TCorvaneQandor* q;
    void operator()(AnalizerHost&, platform::TDataSet* DataSet, bool) const { q->cancel_filter(DataSet); }
  };

  // Definition statements (corvane_qandor_ddl.cpp).
  void create_table(TCreateTableItem* CreateTable);
  void create_index(bool Unique, bool Descending, const std::string& TableName,
                    const std::string& IndexName, const platform::TStringList& ColumnExprList);
  void drop_table(const std::string& TableName);
  void drop_index(const std::string& TableName, const std::string& IndexName);
  // The file of a table of CREATE TABLE: ".dbf" added to a name without
  // extension, the list's folder to a name without folder.
  std::string table_file(const std::string& TableName) const;
  // The list entry whose file or alias is TableName: a file named exactly
  // first, then one named but for case, then an alias. Raises EQandorError
  // when there is none, and when two entries answer the first way that
  // finds any (their names differ only in case).
  int entry_of(const std::string& TableName) const;
  // Raises the error of a table name that two entries answer to.
  [[noreturn]] void ambiguous_table(const std::string& TableName, int first, int second) const;
  // The statement names an alias two entries share but for case
  // (SetDataList registered neither): ambiguous_table.
  void refuse_shared_aliases(const TTableList& Tables) const;
  void refuse_shared_alias(const std::string& TableName) const;
  // Asks before FileName is replaced; raises platform::EAbort on no.
  void confirm_overwrite(const std::string& FileName) const;
  void save_list() const;

  TDataList* FDataList = nullptr;
  // Two entries of FDataList have aliases that differ only in case.
  bool FAliasesClash = false;

  // What a run changed on its sources, given back after it.
  struct SavedHandlers {
    TIndexNeededForEvent index_needed;
    TSetRangeEvent set_range;
    TCancelRangeEvent cancel_range;
    TSetFilterEvent set_filter;
    TCancelFilterEvent cancel_filter;
  };
  SavedHandlers FSavedHandlers;
  bool FHandlersSaved = false;
  // Subqueries run inside their query: only the outermost run saves and
  // gives back.
  int FRunDepth = 0;
  // The registered datasets as the outermost run found them: each one's
  // table (nullptr for another kind) and its UseDeleted before the run.
  // Trusted while the host's list holds the same datasets (FRunTablesAt).
  // For an open table, its count of record-cache windows read when the run
  // began (noted, until the run ends).
  struct RunTable {
    platform::TDataSet* registered;
    engine::TCorvaneDataSet* table;
    bool use_deleted;
    bool fills_noted = false;
    std::uint64_t cache_fills = 0;
    // A read scope begun on it for the run (a statement that writes no
    // table), ended once the run's give-backs are done.
    bool read_scope = false;
  };
  // A folder of a few tables has its run tables in the query itself (a
  // query is made for each statement: an allocation less); more go to the
  // heap, given back with the query.
  static constexpr std::size_t kRunTablesInPlace = 8;
  alignas(RunTable) std::byte FRunTablesRoom[kRunTablesInPlace * sizeof(RunTable)];
  std::pmr::monotonic_buffer_resource FRunTablesResource{FRunTablesRoom, sizeof FRunTablesRoom};
  std::pmr::vector<RunTable> FRunTables{&FRunTablesResource};
  std::uint64_t FRunTablesAt = 0;
  // The table of the i-th registered dataset; nullptr for another kind.
  engine::TCorvaneDataSet* run_table(int i) const;
  // The table `DataSet` is; nullptr for another kind. Found among the run's
  // tables or the data list's before a cross-cast (~90 instructions, and the
  // engine asks about a dataset for every record of a walk).
  engine::TCorvaneDataSet* table_of(platform::TDataSet* DataSet) const;
  struct SavedOrder {
    engine::TCorvaneDataSet* dataset;
    std::string index_name;
  };
  std::vector<SavedOrder> FSavedOrders;
  // The walks of TOP under way: the tag, whether the field reads as whole
  // numbers and every key walked was whole, the last key walked, and
  // whether the table's record cache was on (a walk of a table larger than
  // kWalkInWindowsUpTo starts with it off).
  struct OrderWalk {
    engine::TCorvaneDataSet* dataset = nullptr;
    engine::GSobjIndexTag* tag = nullptr;
    bool whole_numbers = false;
    bool cache_was_on = false;
    bool started = false;
    bool keys_whole = true;
    double last_key = 0;
    // The last key walked equals the one before it.
    bool last_repeated = false;
    // The keys whose records the WHERE can pass lie from `start` to `stop`
    // (BeginOrderWalk's bounds); the walk ended at a key past `stop`.
    double start = -HUGE_VAL;
    double stop = HUGE_VAL;
    bool past_stop = false;
    // A larger table's walk reads in windows while its records come a few
    // places apart in record order, else singly.
    bool adapts_windows = false;
    engine::WalkWindows windows;
    // A walk of values (BeginValueWalk): its direction and the records it
    // may still give.
    bool by_values = false;
    bool descending = false;
    std::int64_t records_left = 0;
  };
  // The walks, candidate reads and scans of a run (a few at most, one for
  // each table read) lie in the query's own room: a query is made for each
  // statement. A run ends by clearing them, which keeps their room.
  static constexpr std::size_t kRunStepsInPlace = 2;
  alignas(OrderWalk) std::byte FRunStepsRoom[2 * kRunStepsInPlace * sizeof(OrderWalk) + 64];
  std::pmr::monotonic_buffer_resource FRunStepsResource{FRunStepsRoom, sizeof FRunStepsRoom};
  std::pmr::vector<OrderWalk> FOrderWalks{&FRunStepsResource};
  // The candidate reads under way (dataset and cache state only).
  std::pmr::vector<OrderWalk> FCandidateReads{&FRunStepsResource};
  // The keys of Field's tag that can hold Value (corvane_qandor_candidates.cpp);
  // false when no tag serves.
  struct ValueKeys;
  bool value_keys(platform::TDataSet* DataSet, const platform::TField& Field, const FieldValue& Value,
                  ValueKeys& keys);
  // record_ordered_tag's tag of a field, found once a scan.
  std::vector<std::pair<const platform::TField*, engine::GSobjIndexTag*>> FCandidateTags;
  engine::GSobjIndexTag* tag_of(engine::TCorvaneDataSet& dataset, const platform::TField& field, char key_type);
  // The keys KeysOfValue found since the scan's BeginCandidates, for
  // RecordsOfValue to walk.
  std::vector<std::pair<const platform::TField*, std::shared_ptr<ValueKeys>>> FValueKeys;
  const ValueKeys* keys_of(platform::TDataSet* DataSet, const platform::TField& Field, const FieldValue& Value);
  OrderWalk* walk_of(const platform::TDataSet* dataset);
  // Ends a walk: the record cache back as it was.
  void end_walk(OrderWalk& walk);
  // Drops the record cache's window of a table unless this run read it.
  // REQUIRES: the table's cache on.
  void fresh_window(engine::TCorvaneDataSet& dataset);
  // Whether the n-th tag of a dataset keeps its keys in the order of their
  // bytes, the order in which the SQL engine compares texts (a tag in a
  // language's collation puts "smith" before "SMITH").
  static bool tag_in_byte_order(engine::TCorvaneDataSet& dataset, int n);
  // Whether the keys of a tag on `field` are the numbers the engine reads
  // from it: numbers stored as text (N, F), which the table reads for its
  // keys as the dataset reads them (text_to_double). `whole` tells a field
  // read as whole numbers, which rounds a text with a fraction that the key
  // keeps; a whole number of up to 15 digits is a double exactly.
  static bool keys_are_numbers_read(engine::TCorvaneDataSet& dataset, const platform::TField& field, bool& whole);
  // The number of a tag whose key is exactly `field`, of key_type ('C', 'N'),
  // holding every record once in key order and equal keys in record order:
  // ascending, no FOR condition, not unique, in a file that orders equal
  // keys by record (a compound index), no range; 0 when there is none.
  static int record_ordered_tag(engine::TCorvaneDataSet& dataset, const platform::TField& field, char key_type);
  // FirstRecordsOfValues for a table and field that qualify: false when no
  // tag serves or the keys pass the budget (RecNos then holds part of them).
  bool first_records_of_keys(engine::TCorvaneDataSet& dataset, const platform::TField& field, char key_type,
                             std::vector<int>& RecNos);
  // The first records of the first `count` values, from the first key or
  // the last; false where a key met is not plain (FirstRecordsOfValues).
  bool first_records_of_first_keys(engine::GSobjIndexTag& tag, engine::GSO_dBHandler& table, char key_type,
                                   bool whole, int count, bool descending, std::vector<int>& RecNos);
  // Keeps the order a dataset had before the run, once.
  void remember_order(engine::TCorvaneDataSet* dataset);
  // The scans under way, innermost last, each with what it changed of its
  // table's record cache, given back at its end.
  struct CachedScan {
    engine::TCorvaneDataSet* dataset = nullptr;  // none: nothing to give back
    bool along_tag = false;     // a pass along the tag, in windows where they serve
    bool cache_was_on = false;  // (along a tag) the record cache, before it
  };
  std::pmr::vector<CachedScan> FCachedScans{&FRunStepsResource};
};

}  // namespace sql
