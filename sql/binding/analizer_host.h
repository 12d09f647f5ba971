// AnalizerHost: what a statement analyzer needs from the query dataset that
// owns it. The query dataset (TCustomQandor) derives from it; tests use an
// in-memory stand-in. It holds:
//   - the statement's text, date format and literal style for the parser,
//     and the referenced field names it collects;
//   - the parameters (TParams) that ReplaceParams reads;
//   - the source datasets, each registered under an alias (DataSets); a
//     temporal item holds a dataset that the engine obtained itself (a file
//     path resolved by OnResolveDataset, a derived table) and owns it;
//   - the settings that steer a run and the host events through which the
//     engine asks for indexes, ranges, filters and progress.
//
// Senders: host events get the host; OnBeforeQuery and OnAfterQuery get the
// analyzer that runs. A handler must not destroy the host or the analyzer.
// The host owns its temporal datasets; every other dataset belongs to the
// caller and must outlive the runs that read it. Main thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_link.h"
#include "platform/dataset.h"
#include "platform/params.h"
#include "platform/string_list.h"
#include "platform/variant.h"
#include "sql/expression/qdexpr.h"
#include "sql/parse/qdbase.h"

namespace sql {

class TSqlAnalizer;
class TResultSet;
class TSourceDataSets;

enum class TOptimizeMethod { omNone, omSetFilter, omSetRange };
enum class TxProgressStatus { psXStart, psXProgress, psXEnd };

class AnalizerHost;

using TIndexNeededForEvent =
    std::function<void(AnalizerHost& Sender, platform::TDataSet* DataSet, const std::string& FieldNames,
                       bool ActivateIndex, bool IsJoining, bool& Accept)>;
using TSetRangeEvent =
    std::function<void(AnalizerHost& Sender, TRelationalOperator RelOperator, platform::TDataSet* DataSet,
                       const std::string& FieldNames, const std::string& StartValues,
                       const std::string& EndValues, bool IsJoining)>;
using TCancelRangeEvent =
    std::function<void(AnalizerHost& Sender, platform::TDataSet* DataSet, bool IsJoining)>;
using TSetFilterEvent =
    std::function<void(AnalizerHost& Sender, platform::TDataSet* DataSet, const std::string& Filter,
                       bool IsJoining, bool& Handled)>;
using TCancelFilterEvent =
    std::function<void(AnalizerHost& Sender, platform::TDataSet* DataSet, bool IsJoining)>;
using TSetUserRangeEvent = std::function<void(
    AnalizerHost& Sender, platform::TDataSet* Dataset, const std::string& UsingIndex,
    const platform::TStringList& ForFields, const platform::TStringList& StartValues,
    const platform::TStringList& EndValues)>;
using TCancelUserRangeEvent = std::function<void(AnalizerHost& Sender, platform::TDataSet* Dataset)>;
using TxProgressEvent = std::function<void(AnalizerHost& Sender, TxProgressStatus Status, int Min,
                                           int Max, int Position)>;
using TCancelQueryEvent = std::function<void(AnalizerHost& Sender, bool& Cancel)>;
using TAnalizerNotifyEvent = std::function<void(TSqlAnalizer& Sender)>;
// A table given as a file path: the handler hands over a dataset (which the
// host then owns) and may rename the table through ATableName.
using TResolveDatasetEvent =
    std::function<void(AnalizerHost& Sender, const std::string& Filename, std::string& ATableName,
                       std::unique_ptr<platform::TDataSet>& Dataset)>;
using TUDFCheckEvent =
    std::function<void(AnalizerHost& Sender, const std::string& Identifier, const TParameterList* Params,
                       TExprType& DataType, int& MaxLen, bool& Accept)>;
using TUDFSolveEvent = std::function<void(AnalizerHost& Sender, const std::string& Identifier,
                                          const TParameterList* Params, platform::Variant& Value)>;

// One registered source dataset. Change DataSet and Alias through the host
// (SetItemDataSet, SetItemAlias), which checks them.
struct TxDataSetItem {
  platform::TDataSet* DataSet = nullptr;  // borrowed, or owned through `owned`
  std::string Alias;
  bool Temporal = false;
  std::unique_ptr<platform::TDataSet> owned;  // set for temporal items only
  // Tells the host when a borrowed dataset is destroyed (the item then goes).
  // Held in the item: each run registers every table of its folder.
  std::optional<platform::TDataSource> watch;
};

// The kind of dataset a host accepts as a source: the name its refusal
// gives and the test (none: every dataset).
struct TDataSetClass {
  std::string Name = "TDataSet";
  std::function<bool(const platform::TDataSet&)> Accepts;
};

class AnalizerHost {
 public:
  virtual ~AnalizerHost();

  // --- What the parser reads ---
  virtual const std::string& SQLText() const = 0;
  // Short date format of date literals; empty for the process's.
  const std::string& DateFormat() const { return FDateFormat; }
  void SetDateFormat(std::string value) { FDateFormat = std::move(value); }
  // TRUE and FALSE are written as "DummyBoolean(True)" / "DummyBoolean(False)".
  bool WithDummies() const { return FWithDummies; }
  void SetWithDummies(bool value) { FWithDummies = value; }
  // The names of the fields the statement references (case-insensitive).
  platform::TStringList& RefFields() { return FRefFields; }
  platform::TParams& Params() { return FParams; }
  TParamsAsFields& ParamsAsFields() { return FParamsAsFields; }

  // --- Source datasets ---
  // Registers `DataSet` under `Alias` (its Name() when empty); nothing for
  // nullptr. Throws EQandorError "Alias already exists", and what
  // SetItemDataSet throws. A registered dataset that is destroyed leaves
  // the list.
  void AddDataSet(platform::TDataSet* DataSet, const std::string& Alias);
  // Appends an item with no dataset and no alias; returns its index.
  int AddItem();
  // Throws platform::Exception "Circular reference not allowed" for the
  // host itself and "DataSet is not of the expected class: %s" for a
  // dataset (nullptr included) that DataSetClass refuses. An item without
  // an alias takes the dataset's Name() (EQandorError "Alias already
  // exists" when another item has it).
  void SetItemDataSet(int index, platform::TDataSet* DataSet);
  // Throws EQandorError "Alias already exists" when any item, this one
  // included, has Alias (ignoring case).
  void SetItemAlias(int index, const std::string& Alias);
  // "name (alias)", or "(not defined)" for an item without a dataset.
  std::string ItemDisplayName(int index) const;
  // Index of the first item whose alias is Alias (ignoring case); -1 if none.
  int IndexOFAlias(const std::string& Alias) const;
  // Replaces the borrowed items by those of Source (aliases and datasets).
  void AssignDataSets(const AnalizerHost& Source);
  TDataSetClass DataSetClass;
  // Registers a dataset the engine obtained; the host owns it until
  // FreeTemporalDataSets. Throws as AddDataSet.
  platform::TDataSet* AddTemporalDataSet(std::unique_ptr<platform::TDataSet> DataSet,
                                         const std::string& Alias);
  // Frees the temporal datasets and removes their items, last first.
  void FreeTemporalDataSets() noexcept;
  void ClearDatasets();
  // The host as a dataset (the query itself; nullptr for a host that is no
  // dataset), which cannot be one of its own sources.
  virtual const platform::TDataSet* SelfDataSet() const { return nullptr; }
  // Room for `count` more items at once, the items' own included (a folder's
  // tables are added one by one, for every statement).
  void ReserveDataSets(int count);
  // The dataset of the first item whose alias equals Name (one pair of
  // enclosing brackets removed), ignoring case; nullptr when none.
  platform::TDataSet* DataSetByName(const std::string& Name) const;
  int DataSetCount() const { return static_cast<int>(FDataSets.size()); }
  // Counts the changes of the list of datasets (an item added, removed or
  // given another dataset through the host, or a dataset destroyed): the
  // same count tells that the list holds the same datasets.
  std::uint64_t DataSetsChanged() const { return FDataSetsChanged; }
  // REQUIRES: 0 <= index < DataSetCount(). Valid until the list changes.
  TxDataSetItem& DataSetItem(int index) const { return *FDataSets[static_cast<std::size_t>(index)]; }

  // Datasets whose fields read as NULL (the outer joins maintain the list).
  std::vector<const platform::TDataSet*>& DisabledDataSets() { return FDisabledDataSets; }
  bool IsDataSetDisabled(const platform::TDataSet* DataSet) const;

  // --- Hooks ---
  // Called with the statement's table list before its tables are bound.
  virtual void PrepareTables(TTableList& /*Tables*/) {}
  // Called with a table name the statement writes to (INSERT INTO) that
  // no dataset answers to, before the generic error: a host that knows
  // why raises its own.
  virtual void ExplainMissingTable(const std::string& /*TableName*/) const {}
  // The scan is about to read DataSet from its first row to its last, with
  // the range, order and filter it was granted in place (Reading true), or
  // has done so (false). A host may read the records in blocks meanwhile.
  // The calls pair up, innermost first, also when the scan fails; the call
  // with false must not throw.
  virtual void ReadingInOrder(platform::TDataSet* /*DataSet*/, bool /*Reading*/) {}
  // The values of a field that a WHERE can pass, from its comparisons of
  // the field with number literals that every row must meet (ANDed): a
  // value v with Low < v (LowOpen) or Low <= v, and v < High (HighOpen) or
  // v <= High. Unbounded sides are infinite.
  struct TWalkBounds {
    double Low = -HUGE_VAL;
    double High = HUGE_VAL;
    bool LowOpen = false;
    bool HighOpen = false;
  };
  // A SELECT keeping its first rows (TOP) in the ascending order of the
  // field Field of DataSet alone asks whether the host can give it the
  // records in that order, equal values in record order, so that it may
  // stop once it has its rows. Bounds: the values its WHERE can pass; the
  // host may leave out records whose values lie outside them (the scan
  // still checks the WHERE on every record given). The answer is how many
  // records the scan may take so before reading them all in the table's
  // own order costs less (0: no walk). The records come from NextInOrder
  // until EndOrderWalk.
  virtual std::int64_t BeginOrderWalk(platform::TDataSet* /*DataSet*/, const platform::TField& /*Field*/,
                                      const TWalkBounds& /*Bounds*/) {
    return 0;
  }
  // The number (SetRecNo) of the next record of the walk; 0 at the end. The
  // scan goes to it through GoToCandidate, which passes over a record the
  // scan would not read (deleted, hidden), so that a record is read once.
  virtual int NextInOrder(platform::TDataSet* /*DataSet*/) { return 0; }
  // The walk ends: the scan stopped on the last record it took or at the
  // end (Completed), or after the records BeginOrderWalk allowed. For a
  // completed walk: whether the records given are the first ones of the
  // order the engine itself gives. False (always when not completed): the
  // scan reads every record again in the table's order.
  virtual bool EndOrderWalk(platform::TDataSet* /*DataSet*/, bool Completed) { return Completed; }
  // A SELECT keeping its first rows (TOP) of an order that begins with the
  // field FieldName of DataSet alone (descending, or with more keys after
  // it; the scan keeps the whole ORDER BY) asks whether the host can give
  // it the records of each value of the field in turn, from the first value
  // in that order: then the scan stops after the value that completes its
  // rows. True: NextValueRecords gives them until EndOrderWalk.
  virtual bool BeginValueWalk(platform::TDataSet* /*DataSet*/, const std::string& /*FieldName*/,
                              bool /*Descending*/) {
    return false;
  }
  // The record numbers (SetRecNo) of the next value's records, ascending
  // (equal values keep their record order in the stable sort): 1. No value
  // left: 0. -1: the host gives up (the records are more than reading the
  // table costs, or keys that are not the values the engine reads), and the
  // scan reads the table instead. The scan goes to each through
  // GoToCandidate.
  virtual int NextValueRecords(platform::TDataSet* /*DataSet*/, std::vector<int>& /*RecNos*/) { return 0; }
  // A SELECT DISTINCT of the field FieldName of DataSet alone, without
  // WHERE, asks for the record numbers (SetRecNo) that hold each value of
  // the field first, in record order: the rows a scan keeps. False: the
  // scan reads every record. `Count` > 0 (a TOP of that many rows ordered
  // by the field alone, `Descending` or not): the records of at least the
  // first Count values in that order suffice.
  virtual bool FirstRecordsOfValues(platform::TDataSet* /*DataSet*/, const std::string& /*FieldName*/,
                                    int /*Count*/, bool /*Descending*/, std::vector<int>& /*RecNos*/) {
    return false;
  }
  // Whether Field has a value in every record of its dataset (IS NULL is
  // false on every row). False when the host cannot tell.
  virtual bool FieldAlwaysHasValue(const platform::TField* /*Field*/) const { return false; }
  // A SELECT of one table whose WHERE can hold only on records where some
  // fields equal literals or lie within literal bounds (comparisons joined
  // by AND and OR) asks for those records: the scan then reads them alone,
  // in record order, and checks the WHERE on each. BeginCandidates gives
  // how many index entries the host may look at for them before reading
  // the whole table costs less (0: no candidates; the scan reads every
  // record); Filtered: the scan would otherwise have OnSetFilter make the
  // filter's set, a look at every record before any is read.
  virtual std::int64_t BeginCandidates(platform::TDataSet* /*DataSet*/, bool /*Filtered*/) { return 0; }
  // The values a field is compared with: a text (UTF-8) it equals, or the
  // numbers from `low` to `high` (infinite where unbounded; a bound the
  // comparison leaves out, as < does, is in: the WHERE decides it).
  struct FieldValue {
    bool is_text = false;
    std::string text;
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    // A bound the value itself is beyond (< and >).
    bool low_open = false;
    bool high_open = false;
  };
  // How many index entries RecordsOfValue would look at for Field and
  // Value (an estimate); -1 when no index serves.
  virtual std::int64_t KeysOfValue(platform::TDataSet* /*DataSet*/, const platform::TField& /*Field*/,
                                   const FieldValue& /*Value*/) {
    return -1;
  }
  // Appends to RecNos the numbers (SetRecNo) of the records whose Field may
  // hold Value: every record where it does, and maybe others. Each index
  // entry looked at is taken off Budget. False when no index serves or the
  // budget is spent (RecNos then holds anything).
  virtual bool RecordsOfValue(platform::TDataSet* /*DataSet*/, const platform::TField& /*Field*/,
                              const FieldValue& /*Value*/, std::int64_t& /*Budget*/, std::vector<int>& /*RecNos*/) {
    return false;
  }
  // The scan is about to read Count candidates (Reading true), one by one
  // through GoToCandidate, in record order over Span record numbers (the
  // first to the last), or has done so (false; must not throw). A host may
  // read records in blocks meanwhile.
  virtual void ReadingCandidates(platform::TDataSet* /*DataSet*/, std::size_t /*Count*/, std::size_t /*Span*/,
                                 bool /*Reading*/) {}
  // Moves DataSet to record RecNo when a scan would read it (it exists, and
  // is neither deleted while deleted records are hidden nor refused by the
  // dataset's own record filter); false, the dataset anywhere, otherwise.
  virtual bool GoToCandidate(platform::TDataSet* DataSet, int RecNo) {
    DataSet->SetRecNo(RecNo);
    return true;
  }
  // ReadingInOrder for the length of a scope.
  class InOrderRead {
   public:
    InOrderRead(AnalizerHost& host, platform::TDataSet* dataset) : host_(host), dataset_(dataset) {
      host_.ReadingInOrder(dataset_, true);
    }
    ~InOrderRead() { host_.ReadingInOrder(dataset_, false); }
    InOrderRead(const InOrderRead&) = delete;
    InOrderRead& operator=(const InOrderRead&) = delete;

   private:
    AnalizerHost& host_;
    platform::TDataSet* dataset_;
  };
  // A derived table: a dataset showing `rows` (taken over) under `Alias`.
  // The query dataset builds one of its own kind. The base throws
  // EQandorError: a host that cannot show a result set as a dataset has no
  // derived tables.
  virtual std::unique_ptr<platform::TDataSet> CreateDerivedDataSet(std::unique_ptr<TResultSet> rows,
                                                                   const std::string& Alias);
  // A derived table's rows read without moving to them, for a statement
  // that copies them as they stand: the number of rows `DataSet` shows when
  // it is a derived table of this host's kind showing every row of its
  // result (no filter), and each of its `Fields` reads a column of the
  // field's own kind (a text, a decimal or a whole number); -1 otherwise.
  virtual std::int64_t DerivedRowCount(const platform::TDataSet* /*DataSet*/,
                                       const platform::TField* const* /*Fields*/, size_t /*Count*/) const {
    return -1;
  }
  // Row `Row` (0-based, below DerivedRowCount) of such a dataset: its
  // `Fields`' values as ReadPlainValues reads them with the dataset on it,
  // and the bookmark GetBookmark gives there.
  virtual void ReadDerivedRow(const platform::TDataSet* /*DataSet*/, std::int64_t /*Row*/,
                              const platform::TField* const* /*Fields*/, size_t /*Count*/,
                              platform::TPlainValue* /*Values*/, platform::TBookmark& /*Bookmark*/) const {}
  // The master dataset of a detail query (its DataSource); nullptr when none.
  virtual platform::TDataSet* MasterDataSet() const { return nullptr; }
  virtual bool HasDataSource() const { return MasterDataSet() != nullptr; }
  // Removes every "DummyDate(" together with the ")" that closes it, outside
  // quoted literals.
  virtual std::string StripDummyDates(const std::string& Text) const;
  // As StripDummyDates, then "DummyBoolean(True)" / "DummyBoolean(False)"
  // become "True" / "False" (ignoring case), outside quoted literals.
  virtual void ConvertDummiesForFilter(std::string& Text) const;

  // The sources' states the run under way saved (sql/execution/execute.cpp),
  // nullptr between runs: a statement readies there each dataset it binds.
  TSourceDataSets* RunSources = nullptr;

  // --- Settings ---
  bool InMemResultSet = true;
  std::int64_t MapFileSize = 2000000;
  TOptimizeMethod WhereOptimizeMethod = TOptimizeMethod::omSetFilter;
  bool ShowWaitCursor = true;
  bool ActiveDataSetEvents = true;
  bool UseDisplayLabel = false;
  int RowsAffected = 0;

  // --- Events ---
  TIndexNeededForEvent OnIndexNeededFor;
  TSetRangeEvent OnSetRange;
  TCancelRangeEvent OnCancelRange;
  TSetFilterEvent OnSetFilter;
  TCancelFilterEvent OnCancelFilter;
  TSetUserRangeEvent OnSetUserRange;
  TCancelUserRangeEvent OnCancelUserRange;
  TxProgressEvent OnProgress;
  TCancelQueryEvent OnCancelQuery;
  TAnalizerNotifyEvent OnBeforeQuery;
  TAnalizerNotifyEvent OnAfterQuery;
  TResolveDatasetEvent OnResolveDataset;
  TUDFCheckEvent OnUDFCheck;
  TUDFSolveEvent OnUDFSolve;

 private:
  // Items made at once (ReserveDataSets) share one block: a folder's tables
  // cost one allocation a statement, not one each. The first few items lie
  // in the host itself, and so does the list of a few: a query is made for
  // each statement, and a small folder's then costs none. An item of a
  // block or of the host's room is destroyed where it lies; the block goes
  // once the list is cleared.
  struct ItemBlock;
  struct DropItem {
    bool in_block = false;
    void operator()(TxDataSetItem* item) const noexcept;
  };
  using ItemPtr = std::unique_ptr<TxDataSetItem, DropItem>;
  struct FreeBlocks {
    void operator()(ItemBlock* block) const noexcept;
  };
  ItemPtr make_item();

  void check_alias(const std::string& Alias) const;
  void check_dataset(const platform::TDataSet* DataSet) const;
  void watch(TxDataSetItem& item);
  void forget(const TxDataSetItem* item) noexcept;

  std::string FDateFormat;
  bool FWithDummies = false;
  platform::TStringList FRefFields;
  platform::TParams FParams;
  TParamsAsFields FParamsAsFields;
  // The newest block, which links the older ones; declared before the
  // items, so that they go first.
  std::unique_ptr<ItemBlock, FreeBlocks> FItemBlocks;
  static constexpr std::size_t kItemsInPlace = 8;
  alignas(TxDataSetItem) std::byte FItemsRoom[kItemsInPlace * sizeof(TxDataSetItem)];
  std::size_t FItemsInRoom = 0;
  alignas(ItemPtr) std::byte FDataSetsRoom[kItemsInPlace * sizeof(ItemPtr)];
  std::pmr::monotonic_buffer_resource FDataSetsResource{FDataSetsRoom, sizeof FDataSetsRoom};
  std::pmr::vector<ItemPtr> FDataSets{&FDataSetsResource};
  std::uint64_t FDataSetsChanged = 0;
  std::vector<const platform::TDataSet*> FDisabledDataSets;
};

}  // namespace sql
