// TSqlAnalizer::CheckIntegrity, first part: the tables and their datasets,
// the select columns, SET and INSERT items, the star expansion and the
// subqueries. The WHERE and the orderings follow in bind_where.cpp and
// bind_order.cpp.
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/marker_memo.h"
#include "sql/execution/source_datasets.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

[[noreturn]] void no_dataset(const std::string& name) {
  throw EQandorError("DataSet " + name + " doesn't exists");
}

// Opens an inactive dataset; any failure becomes "not opened".
void open_dataset(platform::TDataSet* dataset, const std::string& name) {
  if (dataset->Active()) return;
  try {
    dataset->Open();
  } catch (const std::exception&) {
    throw EQandorError("DataSet " + name + " is not opened !");
  }
  // Open can return without an exception and still leave the dataset inactive, so the state is
  // tested again after the call.
  if (!dataset->Active()) throw EQandorError("DataSet " + name + " is not opened !");
}

// A table given as a file path, through the host's OnResolveDataset.
platform::TDataSet* resolve_path(AnalizerHost& host, const std::string& path, std::string& name,
                                 const std::string& alias) {
  if (!host.OnResolveDataset) no_dataset(path);
  std::unique_ptr<platform::TDataSet> dataset;
  // The handler gets a copy of the name, so an empty answer leaves the caller's name as it was.
  // The handler hands the dataset over by unique_ptr. It then moves on to the host, and the caller
  // gets only a borrowed pointer.
  std::string table_name = name;
  host.OnResolveDataset(host, path, table_name, dataset);
  if (!table_name.empty()) name = table_name;
  if (!dataset) no_dataset(path);
  return host.AddTemporalDataSet(std::move(dataset), alias);
}

// Appends one column per field in already qualified form, since bind_columns calls this after its
// loop that qualifies the written columns. A field Id of table Orders gets the bracketed
// expression [Orders].[Id] and the plain alias Orders.Id.
void add_star_columns(TColumnList& columns, const TTableItem& table) {
  const platform::TFields& fields = table.DataSet->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    TColumnItem* column = columns.Add();
    column->ColumnExpr = BracketName(table.TableName) + "." + BracketName(fields[i].FieldName());
    column->AsAlias = table.TableName + "." + fields[i].FieldName();
    column->IsAsExplicit = false;
  }
}

}  // namespace

// Turns each FROM subquery's result set into a temporary dataset registered under the table's
// alias. This has to come before bind_tables, which looks the datasets up by name, and before
// check_subqueries, which passes over the slots emptied here.
void TSqlAnalizer::bind_derived_tables() {
  for (int i = FTableList.Count() - 1; i >= 0; --i) {
    TTableItem* table = FTableList.GetItem(i);
    if (table->NumSubquery < 0) continue;
    std::unique_ptr<TSqlAnalizer>& sub = FSubQueryList[static_cast<std::size_t>(table->NumSubquery)];
    if (!sub) continue;
    std::unique_ptr<platform::TDataSet> dataset =
        FQandor->CreateDerivedDataSet(sub->TakeResultSet(), table->Alias);
    dataset->SetName(table->Alias);
    // The dataset is moved away here, so only the returned pointer can be used to open it.
    platform::TDataSet* registered = FQandor->AddTemporalDataSet(std::move(dataset), table->Alias);
    // The slot stays, emptied: "(Subquery n)" of the others keeps its n.
    sub.reset();
    open_dataset(registered, table->TableName);
  }
}

// Gives each FROM table its open dataset, then does the same for the targets of an INSERT. Column,
// WHERE and ordering binding all look fields up through these pointers, so nothing that resolves a
// field may run earlier.
void TSqlAnalizer::bind_tables() {
  for (int i = 0; i < FTableList.Count(); ++i) {
    TTableItem* table = FTableList.GetItem(i);
    platform::TDataSet* dataset;
    if (table->IsFullPath) {
      // resolve_path takes the path by const reference and may overwrite TableName. Without this
      // copy, the path would change under it and its later error would name the wrong text.
      const std::string path = table->TableName;
      dataset = resolve_path(*FQandor, path, table->TableName, table->Alias);
    } else {
      dataset = FQandor->DataSetByName(StripBrackets(table->TableName));
      if (dataset == nullptr) no_dataset(table->TableName);
    }
    // Both names would read through the one dataset's cursor, so every row
    // would meet only itself: an error rather than wrong rows.
    for (int k = 0; k < i; ++k) {
      // Compares datasets, not names, so two different aliases of one table are caught as well.
      // Only entries before i are compared, because those already have their DataSet set.
      if (FTableList.GetItem(k)->DataSet == dataset) {
        throw EQandorError("Table " + table->TableName +
                           " is named twice in FROM clause: joining a table with itself is not supported");
      }
    }
    table->DataSet = dataset;
    open_dataset(dataset, table->TableName);
    if (FQandor->RunSources != nullptr) FQandor->RunSources->Ready(*dataset);
  }
  if (FStatement != TSQLStatement::ssInsert) return;
  for (int i = 0; i < FInsertList.Count(); ++i) {
    TInsertItem* item = FInsertList.GetItem(i);
    if (item->IsFullPath) {
      const std::string path = item->TableName;
      // Name and alias are the same string here, so a table name supplied by the host is also the
      // alias the dataset is registered under. The lookup below then uses that name, which is why
      // the returned pointer isn't kept.
      resolve_path(*FQandor, path, item->TableName, item->TableName);
    }
    item->DataSet = FQandor->DataSetByName(item->TableName);
    if (item->DataSet == nullptr) {
      FQandor->ExplainMissingTable(item->TableName);
      no_dataset(item->TableName);
    }
    open_dataset(item->DataSet, item->TableName);
    if (FQandor->RunSources != nullptr) FQandor->RunSources->Take(*item->DataSet);
  }
}

// Rewrites select, SET and INSERT expressions into their bound text, resolves the SET fields and
// checks the INSERT field names, then expands the stars. Later steps rely on this text:
// find_order_column compares GROUP BY and ORDER BY names with the rewritten ColumnExpr.
void TSqlAnalizer::bind_columns() {
  for (int i = 0; i < FColumnList.Count(); ++i) {
    TColumnItem* column = FColumnList.GetItem(i);
    // Must precede the rewriting below, so that a column without an alias is called what the
    // statement wrote and not the qualified text.
    if (column->AsAlias.empty()) column->AsAlias = column->ColumnExpr;
    std::string text = FQandor->StripDummyDates(QualifiedField(column->ColumnExpr, true));
    FQandor->ConvertDummiesForFilter(text);
    column->ColumnExpr = std::move(text);
    const TAggregateList& aggregates = *column->AggregateList;
    for (int k = 0; k < aggregates.Count(); ++k) {
      TAggregateItem* aggregate = aggregates.GetItem(k);
      aggregate->AggregateStr = QualifiedField(aggregate->AggregateStr, true);
    }
  }
  for (int i = 0; i < FUpdateColumnList.Count(); ++i) {
    TUpdateItem* item = FUpdateColumnList.GetItem(i);
    if (!item->ColExpr.empty()) {
      std::string text = FQandor->StripDummyDates(QualifiedField(item->ColExpr, true));
      FQandor->ConvertDummiesForFilter(text);
      item->ColExpr = std::move(text);
    }
    item->Field = FindFieldByName(item->ColName);
    if (item->Field == nullptr) throw EQandorError("Field Name " + item->ColName + " not found");
  }
  for (int i = 0; i < FInsertList.Count(); ++i) {
    TInsertItem* item = FInsertList.GetItem(i);
    // Every value, also of INSERT INTO t (*) VALUES (...), which lists no
    // field names.
    for (int k = 0; k < item->ExprList.Count(); ++k) {
      std::string text = FQandor->StripDummyDates(item->ExprList[k]);
      FQandor->ConvertDummiesForFilter(text);
      item->ExprList.SetStrings(k, text);
    }
    for (int k = 0; k < item->FieldNames.Count(); ++k) {
      if (item->DataSet->FindField(StripBrackets(item->FieldNames[k])) == nullptr) {
        throw EQandorError("INSERT: Field: " + item->FieldNames[k] + " does not exist in the dataset");
      }
    }
  }
  // Star columns go behind the written ones and after the loop above, as their text needs no
  // further qualifying.
  if (FDoSelectAll) {
    for (int i = 0; i < FTableList.Count(); ++i) add_star_columns(FColumnList, *FTableList.GetItem(i));
  }
  for (int e = 0; e < FTableAllFields.Count(); ++e) {
    for (int i = 0; i < FTableList.Count(); ++i) {
      const TTableItem* table = FTableList.GetItem(i);
      if (equals_ignore_case(table->TableName, FTableAllFields[e]) ||
          equals_ignore_case(table->Alias, FTableAllFields[e])) {
        add_star_columns(FColumnList, *table);
        // The first table matching by name or alias takes the entry, so one "T.*" is never
        // expanded for two tables.
        break;
      }
    }
  }
}

// Slots emptied by bind_derived_tables are skipped, so a derived table in FROM may have several
// tables and columns. The limits apply to the subqueries that remain.
void TSqlAnalizer::check_subqueries() const {
  for (const auto& sub : FSubQueryList) {
    if (!sub) continue;
    if (sub->FTableList.Count() != 1) throw EQandorError("More than one table in FROM clause in subquery");
    // INSERT ... SELECT and UPDATE ... = (SELECT ...) take a column per field.
    const bool gives_rows = FStatement == TSQLStatement::ssInsert ||
                            (FStatement == TSQLStatement::ssUpdate && FUpdateColumnList.SyntaxUsed == 1);
    if (!gives_rows && sub->FColumnList.Count() != 1) {
      throw EQandorError("Subquery with more than one column");
    }
  }
  // Comparing each kind with the first is enough to find a mixture: ANY, ANY, ALL fails at index
  // 2. With no kinds or just one, the loop doesn't run.
  for (std::size_t i = 1; i < FSubQueryKindList.size(); ++i) {
    if (FSubQueryKindList[i] != FSubQueryKindList[0]) {
      throw EQandorError("In this version all subqueries must be ANY or ALL, but not both");
    }
  }
}

// Binds the parsed statement in a fixed order, as each step uses what the former ones left:
// datasets, then column texts, then WHERE and joins, then orderings. It returns true or throws;
// false is never returned.
bool TSqlAnalizer::CheckIntegrity() {
  if (FQandor == nullptr) throw EQandorError("Qandor component not defined !");
  FQandor->PrepareTables(FTableList);
  bind_derived_tables();
  // An INSERT is let through without FROM tables, since INSERT ... VALUES reads from none.
  if (FStatement != TSQLStatement::ssInsert && FTableList.Count() == 0) {
    throw EQandorError("No tables defined in FROM clause!");
  }
  bind_tables();
  // The tables are bound: from here on a marker's name finds what it found
  // the first time.
  MarkerMemo memo;
  // The memo is a local, so the member pointing to it must be cleared however this method ends,
  // also by an exception. The guard is declared after the memo and is therefore destroyed before
  // it.
  struct Installed {
    MarkerMemo*& slot;
    ~Installed() { slot = nullptr; }
  } installed{FMarkerMemo = &memo};
  bind_columns();
  check_subqueries();
  // The two lists are parallel: entry i on the left equals entry i on the right. They are
  // converted before bind_where because its call of bind_joins may compile them as join keys.
  for (int i = 0; i < FLJoinCandidateList.Count(); ++i) {
    std::string left = FLJoinCandidateList[i], right = FRJoinCandidateList[i];
    FQandor->ConvertDummiesForFilter(left);
    FQandor->ConvertDummiesForFilter(right);
    FLJoinCandidateList.SetStrings(i, left);
    FRJoinCandidateList.SetStrings(i, right);
  }
  bind_where();
  // Comes last because items are matched against the finished column list, star columns included.
  // For TRANSFORM it also appends the pivot and aggregate columns, which must not be there while
  // the items are matched.
  bind_orderings();
  return true;
}

}  // namespace sql
