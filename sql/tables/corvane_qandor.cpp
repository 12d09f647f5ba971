// TCorvaneQandor: the list of sources and the answers to the engine's index,
// range, filter and run requests.
#include "sql/tables/corvane_qandor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/index_keys.h"
#include "platform/data_link.h"
#include "platform/datetime.h"
#include "platform/text_fold.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/parse/qdanalizer.h"
#include "sql/tables/data_list.h"
#include "sql/tables/filter_shape.h"

namespace sql {

namespace {

// Whether every field the tag's key names is one whose text bounds the
// table engine converts to keys exactly as the SQL engine compares them.
// Several fields must all be texts: a key expression "A+B" of two number
// fields is their sum, which neither orders nor bounds the pairs.
bool fields_take_text_bounds(engine::TCorvaneDataSet& dataset, const std::string& field_names) {
  const bool several = field_names.find(';') != std::string::npos;
  std::size_t start = 0;
  while (start <= field_names.size()) {
    std::size_t end = field_names.find(';', start);
    if (end == std::string::npos) end = field_names.size();
    platform::TField* field = dataset.FindField(field_names.substr(start, end - start));
    if (field == nullptr) return false;
    const platform::TFieldType type = field->DataType();
    if (type != platform::TFieldType::ftString && (several || !platform::IsNumberFieldType(type)))
      return false;
    start = end + 1;
  }
  return true;
}

bool reads_whole_numbers(platform::TFieldType type) {
  return type == platform::TFieldType::ftSmallint || type == platform::TFieldType::ftInteger ||
         type == platform::TFieldType::ftLargeint;
}

// A whole-number field reads a key holding a fraction (another program's
// "1.4") cut or rounded to a whole number, while the key keeps the
// fraction: a bound at the compared value would leave such a key out. The
// bound moves to a whole number past every key that can read as the value,
// the WHERE deciding the rows. A bound that is no plain number, or too
// large to be written whole, is dropped (the range is open on that side).
std::string bound_past_fractions(const std::string& bound, bool lower) {
  if (bound.empty()) return bound;
  double value = 0;
  const char* end = bound.data() + bound.size();
  const auto [stop, error] = std::from_chars(bound.data(), end, value);
  if (error != std::errc() || stop != end || !std::isfinite(value)) return "";
  const double moved = lower ? std::floor(value) - 1 : std::ceil(value) + 1;
  if (std::fabs(moved) >= 1e15) return "";
  char text[24];
  std::snprintf(text, sizeof text, "%.0f", moved);
  return text;
}


// Whether a WHERE may narrow a table as a dBASE filter: only when it keeps
// every row the SQL engine would keep. The dBASE language compares texts in
// the user's collation and counts dates in other days than SQL's literals,
// so a WHERE that reads a text, date or other non-numeric field, or holds a
// quoted literal, stays with the SQL engine.
bool filter_keeps_every_row(engine::TCorvaneDataSet& dataset, const std::string& filter) {
  const auto is_name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t i = 0; i < filter.size();) {
    const char c = filter[i];
    if (c == '\'' || c == '"' || c == '[' || c == '#') return false;
    if (!is_name_char(c)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < filter.size() && is_name_char(filter[end])) ++end;
    const std::string name = filter.substr(i, end - i);
    if (platform::TField* field = dataset.FindField(name)) {
      const platform::TFieldType type = field->DataType();
      if (!platform::IsNumberFieldType(type) && type != platform::TFieldType::ftBoolean) return false;
      // The table reads a name as its first field of that name: a name the
      // dataset made unique ("K_1" of a second K) may be another field's.
      if (!dataset.NameReadsStoredField(name, *field)) return false;
    }
    i = end;
  }
  return true;
}

// The dBASE form of the engine's placeholders: a date as STOD("yyyymmdd"),
// which no date format can misread, and logical values as .T. and .F.
std::string to_dbase_filter(std::string text) {
  static constexpr std::string_view kDate = "DummyDate(";
  for (std::size_t at = find_in_code(text, kDate, true); at != std::string::npos;
       at = find_in_code(text, kDate, true, at)) {
    const std::size_t close = text.find(')', at + kDate.size());
    if (close == std::string::npos) break;
    const std::string number = text.substr(at + kDate.size(), close - at - kDate.size());
    char* end = nullptr;
    const double day = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) break;
    std::uint16_t y = 0, m = 0, d = 0;
    platform::DecodeDate(day, y, m, d);
    char literal[32];
    std::snprintf(literal, sizeof literal, "STOD(\"%04u%02u%02u\")", unsigned{y}, unsigned{m}, unsigned{d});
    text = text.substr(0, at) + literal + text.substr(close + 1);
  }
  text = replace_in_code(text, "DummyBoolean(True)", ".T.", true);
  return replace_in_code(text, "DummyBoolean(False)", ".F.", true);
}

}  // namespace

TCorvaneQandor::TCorvaneQandor() {
  FOrderWalks.reserve(kRunStepsInPlace);
  FCandidateReads.reserve(kRunStepsInPlace);
  FCachedScans.reserve(kRunStepsInPlace);
  answer_where_requests();
  // The binding carries out no user range: a statement asking for one is
  // refused rather than run over every record.
  OnSetUserRange = [](AnalizerHost&, platform::TDataSet*, const std::string&, const platform::TStringList&,
                      const platform::TStringList&, const platform::TStringList&) {
    throw EQandorError("SET RANGE is not supported");
  };
}

TCorvaneQandor::~TCorvaneQandor() = default;

std::string TCorvaneQandor::IndexExtension(engine::gsDBFTypes type) {
  switch (type) {
    case engine::gsDBFTypes::Clipper: return ".NTX";
    case engine::gsDBFTypes::DBaseIII: return ".NDX";
    case engine::gsDBFTypes::DBaseIV: return ".MDX";
    case engine::gsDBFTypes::FoxPro2: return ".CDX";
  }
  return ".NTX";
}

bool TCorvaneQandor::tag_in_byte_order(engine::TCorvaneDataSet& dataset, int n) {
  const engine::GSobjIndexTag* tag = dataset.DBFHandle()->gsIndexPointer(n);
  if (tag == nullptr || (tag->Owner != nullptr && tag->Owner->Dictionary)) return false;
  const auto* cdx = dynamic_cast<const engine::GSobjCDXTag*>(tag);
  return cdx == nullptr || cdx->CollateType != engine::GSsetCDXCollateType::General;
}

void TCorvaneQandor::answer_where_requests() {
  OnIndexNeededFor = IndexNeededAnswer{this};
  OnSetRange = SetRangeAnswer{this};
  OnCancelRange = CancelRangeAnswer{this};
  OnSetFilter = SetFilterAnswer{this};
  OnCancelFilter = CancelFilterAnswer{this};
}

namespace {

// Whether `event` holds an answer of type Answer of the query `q` (another
// query's answer of the same type is another's handler).
template <class Answer, class Event>
bool holds_answer_of(const Event& event, const TCorvaneQandor* q) {
  const Answer* answer = event.template target<Answer>();
  return answer != nullptr && answer->q == q;
}

}  // namespace

bool TCorvaneQandor::answers_where_requests() const {
  return holds_answer_of<IndexNeededAnswer>(OnIndexNeededFor, this) &&
         holds_answer_of<SetRangeAnswer>(OnSetRange, this) &&
         holds_answer_of<CancelRangeAnswer>(OnCancelRange, this) &&
         holds_answer_of<SetFilterAnswer>(OnSetFilter, this) &&
         holds_answer_of<CancelFilterAnswer>(OnCancelFilter, this);
}

void TCorvaneQandor::Loaded() {
  answer_where_requests();
  OnCreateTable = [this](TCustomQandor&, TCreateTableItem* item) { create_table(item); };
  OnCreateIndex = [this](TCustomQandor&, bool Unique, bool Descending, const std::string& TableName,
                         const std::string& IndexName, const platform::TStringList& Columns) {
    create_index(Unique, Descending, TableName, IndexName, Columns);
  };
  OnDropTable = [this](TCustomQandor&, const std::string& TableName) { drop_table(TableName); };
  OnDropIndex = [this](TCustomQandor&, const std::string& TableName, const std::string& IndexName) {
    drop_index(TableName, IndexName);
  };
  OnBeforeQuery = [this](TSqlAnalizer& analizer) { before_query(analizer); };
  OnAfterQuery = [this](TSqlAnalizer&) { after_query(); };
}

void TCorvaneQandor::SetDataList(TDataList* Value) {
  ClearDatasets();
  FAliasesClash = false;
  FDataList = Value;
  if (Value == nullptr) return;
  ReserveDataSets(Value->Count());
  try {
    for (int i = 0; i < Value->Count(); ++i) AddDataSet(&Value->Items(i).DataSet(), Value->Items(i).Alias);
  } catch (const EQandorError&) {
    // Two aliases differ only in case (the registration refuses them): the
    // list's other tables stay usable, those two answer to no name.
    ClearDatasets();
    FAliasesClash = true;
    for (int i = 0; i < Value->Count(); ++i) {
      const std::string& alias = Value->Items(i).Alias;
      const int first = Value->IndexOfAlias(alias);
      const bool shared = first != i || Value->IndexOfAlias(alias, i + 1) >= 0;
      if (!shared) AddDataSet(&Value->Items(i).DataSet(), alias);
    }
  }
  UseDeleted = Value->UseDeleted;
}

void TCorvaneQandor::ambiguous_table(const std::string& TableName, int first, int second) const {
  const auto file = [this](int i) { return std::filesystem::path(FDataList->Items(i).FileName).filename().string(); };
  throw EQandorError("Table " + TableName + " is ambiguous: the files " + file(first) + " and " + file(second) +
                     " differ only in case");
}

void TCorvaneQandor::refuse_shared_alias(const std::string& TableName) const {
  for (const std::string_view form :
       {std::string_view(TableName), StripQuotesView(TableName), StripBracketsView(TableName)}) {
    const int first = FDataList->IndexOfAlias(std::string(form));
    if (first < 0) continue;
    const int second = FDataList->IndexOfAlias(std::string(form), first + 1);
    if (second >= 0) ambiguous_table(TableName, first, second);
  }
}

void TCorvaneQandor::refuse_shared_aliases(const TTableList& Tables) const {
  for (int t = 0; t < Tables.Count(); ++t) refuse_shared_alias(Tables.GetItem(t)->TableName);
}

void TCorvaneQandor::ExplainMissingTable(const std::string& TableName) const {
  if (FDataList != nullptr && FAliasesClash) refuse_shared_alias(TableName);
}

void TCorvaneQandor::PrepareTables(TTableList& Tables) {
  if (FDataList == nullptr) return;
  if (FAliasesClash) refuse_shared_aliases(Tables);
  for (int i = 0; i < FDataList->Count(); ++i) {
    TDataItem& item = FDataList->Items(i);
    if (item.DataSet().Active()) continue;
    bool named = Tables.Count() == 0;
    for (int t = 0; t < Tables.Count() && !named; ++t) {
      const std::string& name = Tables.GetItem(t)->TableName;
      const std::string_view bare = StripQuotesView(name);
      named = platform::equals_fold(name, item.Alias) ||
              (bare.size() != name.size() && platform::equals_fold(bare, item.Alias));
    }
    if (named) item.Open();
  }
}

void TCorvaneQandor::fresh_window(engine::TCorvaneDataSet& dataset) {
  engine::DBFObject& table = *dataset.DBFHandle();
  // A window an earlier run read may hold records another user has
  // changed since: every run reads its own. One this run read (its first
  // look at the table, when the sources' places were saved) serves.
  const auto noted = std::find_if(FRunTables.begin(), FRunTables.end(),
                                  [&](const RunTable& n) { return n.table == &dataset && n.fills_noted; });
  if (noted == FRunTables.end() || noted->cache_fills == table.CacheFills) {
    table.gsSetDBFCache(false);
    table.gsSetDBFCache(true);
  }
}

void TCorvaneQandor::ReadingInOrder(platform::TDataSet* DataSet, bool Reading) {
  if (!Reading) {
    if (FCachedScans.empty()) return;
    const CachedScan scan = FCachedScans.back();
    FCachedScans.pop_back();
    if (scan.dataset == nullptr || !scan.dataset->Active()) return;
    engine::DBFObject& table = *scan.dataset->DBFHandle();
    if (scan.along_tag) {
      table.WalkInWindows = false;
      table.PassTagAsked = nullptr;
      // A window left by the walk was read by this run.
      if (table.CacheRead != scan.cache_was_on) table.gsSetDBFCache(scan.cache_was_on);
    } else {
      table.gsSetDBFCache(false);
    }
    return;
  }
  auto* dataset = table_of(DataSet);
  engine::DBFObject* table = dataset != nullptr && dataset->Active() ? dataset->DBFHandle() : nullptr;
  CachedScan scan;
  const bool plain = table != nullptr && !table->FFilterOn && !dataset->Filtered();
  if (plain && table->IndexMaster != nullptr && !table->WalkInWindows) {
    // Along a tag (a range): records singly where they lie anywhere, in
    // windows of this run's own where they come in record order.
    scan = {dataset, true, table->CacheRead};
    if (table->CacheRead) table->gsSetDBFCache(false);
    table->TagWalkWindows.reset();
    table->PassTagAsked = nullptr;
    table->WalkInWindows = true;
  } else if (table != nullptr && table->CacheRead) {
    fresh_window(*dataset);
  } else if (plain && table->IndexMaster == nullptr) {
    // A walk along a filter's records reads records singly.
    table->gsSetDBFCache(true);
    if (table->CacheRead) scan.dataset = dataset;
  }
  FCachedScans.push_back(scan);
}

void TCorvaneQandor::index_needed(platform::TDataSet* DataSet, const std::string& FieldNames,
                                  bool ActivateIndex, bool IsJoining, bool& Accept) {
  if (IsJoining) return;
  Accept = false;
  if (WhereOptimizeMethod != TOptimizeMethod::omSetRange) return;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || !dataset->Active()) return;
  if (!fields_take_text_bounds(*dataset, FieldNames)) return;
  // The fields by their place among the table's: a dataset's name may be
  // made unique ("K_1" of a second K) and be another field's stored name.
  std::vector<const platform::TField*> fields;
  for (const std::string& name : platform::SplitFieldNames(FieldNames)) fields.push_back(dataset->FindField(name));
  const auto keys_the_fields = [&](const std::string& expression) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::size_t end = i + 1 < fields.size() ? expression.find('+', start) : expression.size();
      if (end == std::string::npos || fields[i] == nullptr ||
          !dataset->NameReadsStoredField(std::string_view(expression).substr(start, end - start), *fields[i]))
        return false;
      start = end + 1;
    }
    return true;
  };
  for (int n = 1; n <= dataset->IndexCount(); ++n) {
    // A tag with a FOR condition or unique keys lacks records, a descending
    // one gives them the other way round: none of them can stand for the
    // table in a range or an order.
    if (!keys_the_fields(dataset->IndexExpression(n))) continue;
    if (!dataset->IndexAscending(n) || dataset->IndexUnique(n) || !dataset->IndexFilter(n).empty()) continue;
    if (!tag_in_byte_order(*dataset, n)) continue;
    Accept = true;
    if (ActivateIndex) {
      remember_order(dataset);
      dataset->SetTagTo(dataset->IndexTagName(n));
    }
    return;
  }
}

void TCorvaneQandor::remember_order(engine::TCorvaneDataSet* dataset) {
  for (const SavedOrder& order : FSavedOrders) {
    if (order.dataset == dataset) return;
  }
  FSavedOrders.push_back({dataset, dataset->IndexName()});
}

void TCorvaneQandor::set_range(TRelationalOperator RelOperator, platform::TDataSet* DataSet,
                               const std::string& FieldNames, std::string StartValues, std::string EndValues,
                               bool) {
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr) return;
  const platform::TField* field = dataset->FindField(FieldNames);
  if (field != nullptr && reads_whole_numbers(field->DataType())) {
    StartValues = bound_past_fractions(StartValues, true);
    EndValues = bound_past_fractions(EndValues, false);
  }
  // The bounds are the compared values themselves, taken in: a bound moved
  // past its value ("SMITH" raised to "SMITI") would lose the keys that
  // extend it (SMITHSON). The engine checks the WHERE on every row.
  // Partial keys let a text bound stand for the keys it begins.
  switch (RelOperator) {
    case TRelationalOperator::ropBETWEEN: dataset->SetRangeEx(StartValues, EndValues, true, true, true); break;
    case TRelationalOperator::ropGT:
    case TRelationalOperator::ropGE: dataset->SetRangeEx(StartValues, "", true, true, true); break;
    case TRelationalOperator::ropLT:
    case TRelationalOperator::ropLE: dataset->SetRangeEx("", EndValues, true, true, true); break;
    case TRelationalOperator::ropNEQ: break;
  }
}

void TCorvaneQandor::cancel_range(platform::TDataSet* DataSet) {
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr) return;
  dataset->SetRange("", "");
  dataset->SetFiltered(false);
}

void TCorvaneQandor::set_filter(platform::TDataSet* DataSet, const std::string& Filter, bool& Handled) {
  Handled = false;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || filter_drops_only_single_values(Filter) || !filter_keeps_every_row(*dataset, Filter))
    return;
  try {
    DataSet->SetFiltered(false);
    // The table keeps a filter's set of records while its text stays the
    // same; another user may have changed the records since it was made, so
    // each run has the records looked at anew.
    if (engine::DBFObject* table = dataset->DBFHandle()) table->gsSetFilterExpr("", false, false, false);
    DataSet->SetFilterText(to_dbase_filter(Filter));
    DataSet->SetFiltered(true);
    Handled = true;
  } catch (const std::exception&) {
    // A WHERE the table engine cannot read is checked by the SQL engine.
    try {
      DataSet->SetFiltered(false);
    } catch (const std::exception&) {
    }
  }
}

void TCorvaneQandor::cancel_filter(platform::TDataSet* DataSet) {
  // The run gives every source its saved record back once it ends: going to
  // the first record here would only read a block of the table for nothing.
  if (auto* dataset = table_of(DataSet)) {
    dataset->CancelFilterInPlace();
    // Nothing keeps the run's set up to date once it ends (a write would
    // still test each record it writes against the filter).
    if (engine::DBFObject* table = dataset->DBFHandle()) table->gsSetFilterExpr("", false, false, false);
  } else {
    DataSet->SetFiltered(false);
  }
  DataSet->SetFilterText("");
}

engine::TCorvaneDataSet* TCorvaneQandor::run_table(int i) const {
  platform::TDataSet* dataset = DataSetItem(i).DataSet;
  // A cross-cast is dear: each run looks at every registered dataset
  // several times.
  if (FRunTablesAt == DataSetsChanged() && i < static_cast<int>(FRunTables.size()) &&
      FRunTables[static_cast<std::size_t>(i)].registered == dataset) {
    return FRunTables[static_cast<std::size_t>(i)].table;
  }
  return dynamic_cast<engine::TCorvaneDataSet*>(dataset);
}

engine::TCorvaneDataSet* TCorvaneQandor::table_of(platform::TDataSet* DataSet) const {
  if (FRunTablesAt == DataSetsChanged()) {
    for (const RunTable& known : FRunTables) {
      if (known.registered == DataSet) return known.table;
    }
  }
  // A list entry's dataset at the same address is that very object.
  if (FDataList != nullptr) {
    for (int i = 0; i < FDataList->Count(); ++i) {
      engine::TCorvaneDataSet& table = FDataList->Items(i).DataSet();
      if (static_cast<platform::TDataSet*>(&table) == DataSet) return &table;
    }
  }
  return dynamic_cast<engine::TCorvaneDataSet*>(DataSet);
}

void TCorvaneQandor::before_query(const TSqlAnalizer& analizer) {
  if (FRunDepth > 0) {
    ++FRunDepth;
    return;
  }
  FRunTables.clear();
  FRunTables.reserve(static_cast<std::size_t>(DataSetCount()));
  for (int i = 0; i < DataSetCount(); ++i) {
    const TxDataSetItem& item = DataSetItem(i);
    auto* table = table_of(item.DataSet);
    if (!item.Temporal && table == nullptr) {
      FRunTables.clear();
      throw EQandorError("Invalid class typecast");
    }
    FRunTables.push_back({item.DataSet, table, false});
  }
  FRunTablesAt = DataSetsChanged();
  FRunDepth = 1;
  // The handlers are most often this query's own: nothing to put aside.
  FHandlersSaved = !answers_where_requests();
  if (FHandlersSaved) {
    FSavedHandlers = {OnIndexNeededFor, OnSetRange, OnCancelRange, OnSetFilter, OnCancelFilter};
    answer_where_requests();
  }
  FSavedOrders.clear();
  for (int i = 0; i < DataSetCount(); ++i) {
    engine::TCorvaneDataSet* dataset = run_table(i);
    if (dataset == nullptr) continue;
    RunTable& run = FRunTables[static_cast<std::size_t>(i)];
    run.use_deleted = dataset->UseDeleted();
    if (dataset->UseDeleted() != UseDeleted) dataset->SetUseDeleted(UseDeleted);
    if (!dataset->Active()) continue;
    engine::DBFObject& table = *dataset->DBFHandle();
    run.fills_noted = true;
    run.cache_fills = table.CacheFills;
    // A table nobody else has open takes the run's rewrites in runs of
    // records, written by the end of the run (after_query).
    table.begin_deferred_writes();
  }
  // A statement that writes no table reads every shared one as it was when
  // the run began: its header once, its index files asked once, its
  // records from blocks kept for the run. Statements that write (SELECT
  // INTO too) lock and read afresh as their changes need.
  const bool reads_only =
      (analizer.FStatement == TSQLStatement::ssSelect || analizer.FStatement == TSQLStatement::ssUnion) &&
      analizer.extras().FIntoTable.empty();
  if (!reads_only) return;
  for (RunTable& run : FRunTables) {
    if (run.table == nullptr || !run.table->Active()) continue;
    run.table->BeginReadScope();
    run.read_scope = true;
  }
}

void TCorvaneQandor::after_query() {
  if (FRunDepth == 0 || --FRunDepth > 0) return;
  for (RunTable& run : FRunTables) run.fills_noted = false;
  if (FHandlersSaved) {
    OnIndexNeededFor = std::move(FSavedHandlers.index_needed);
    OnSetRange = std::move(FSavedHandlers.set_range);
    OnCancelRange = std::move(FSavedHandlers.cancel_range);
    OnSetFilter = std::move(FSavedHandlers.set_filter);
    OnCancelFilter = std::move(FSavedHandlers.cancel_filter);
    FHandlersSaved = false;
  } else if (!answers_where_requests()) {
    // A handler the run replaced: the query's own answers were there before.
    answer_where_requests();
  }
  // Every source is given back, even when one of them refuses.
  std::exception_ptr failure;
  for (int i = 0; i < DataSetCount(); ++i) {
    engine::TCorvaneDataSet* dataset = run_table(i);
    try {
      if (dataset != nullptr && dataset->Active()) dataset->DBFHandle()->end_deferred_writes();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  for (OrderWalk& read : FCandidateReads) {
    try {
      if (read.dataset != nullptr) end_walk(read);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  FCandidateReads.clear();
  for (OrderWalk& walk : FOrderWalks) {
    try {
      end_walk(walk);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  FOrderWalks.clear();
  for (const SavedOrder& order : std::exchange(FSavedOrders, {})) {
    try {
      if (order.dataset->Active() && order.dataset->IndexName() != order.index_name)
        order.dataset->give_back_index_name(order.index_name);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  for (int i = 0; i < DataSetCount() && i < static_cast<int>(FRunTables.size()); ++i) {
    engine::TCorvaneDataSet* dataset = run_table(i);
    const bool saved = FRunTables[static_cast<std::size_t>(i)].use_deleted;
    try {
      if (dataset != nullptr && dataset->UseDeleted() != saved) dataset->SetUseDeleted(saved);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Last: what the give-backs above read is read in the scope too.
  for (RunTable& run : FRunTables)
    if (std::exchange(run.read_scope, false)) run.table->EndReadScope();
  FRunTables.clear();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sql
