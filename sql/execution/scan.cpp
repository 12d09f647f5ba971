// The scan: the host's filter, ranges and index order asked for, the default
// dataset read row by row with the WHERE checked, progress reported and the
// host's cancel honoured; every request the host granted is withdrawn again
// on every exit.
#include <cmath>
#include <cstdint>
#include <optional>
#include <typeinfo>
#include <vector>
#include <utility>

#include "sql/base/qd_errors.h"
#include "sql/binding/expr_adapters.h"
#include "sql/binding/expr_text.h"
#include "sql/execution/bookmark_list.h"
#include "sql/execution/join_steps.h"
#include "sql/execution/row_filler.h"
#include "sql/execution/rows_while_reading.h"
#include "sql/execution/subquery_values.h"
#include "sql/execution/where_candidates.h"
#include "sql/expression/qexpr_nodes.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

// Out of line: the scan's loops keep their registers.
[[gnu::noinline]] void plan_rows_while_reading(TSqlAnalizer& query) {
  query.FRowsWhileReading = rows_while_reading(query, *query.ResultSet());
}

// MulDiv with rounding; a zero divisor gives -1.
int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  const long long n = static_cast<long long>(a) * b;
  const long long q = (2 * n + (n >= 0 ? c : -c)) / (2LL * c);
  return static_cast<int>(q);
}

// The host's requests that were granted, withdrawn on every exit.
struct GrantedRequests {
  AnalizerHost& host;
  platform::TDataSet* range_dataset = nullptr;
  platform::TDataSet* filter_dataset = nullptr;
  platform::TDataSet* user_range_dataset = nullptr;

  void withdraw() {
    if (range_dataset != nullptr && host.OnCancelRange) {
      platform::TDataSet* d = std::exchange(range_dataset, nullptr);
      host.OnCancelRange(host, d, false);
    }
    range_dataset = nullptr;
    if (filter_dataset != nullptr && host.OnCancelFilter) {
      platform::TDataSet* d = std::exchange(filter_dataset, nullptr);
      host.OnCancelFilter(host, d, false);
    }
    filter_dataset = nullptr;
    if (user_range_dataset != nullptr && host.OnCancelUserRange) {
      platform::TDataSet* d = std::exchange(user_range_dataset, nullptr);
      host.OnCancelUserRange(host, d);
    }
    user_range_dataset = nullptr;
  }
  ~GrantedRequests() {
    try {
      withdraw();
    } catch (...) {
    }
  }
};

// ReadingCandidates for the length of a scope.
class CandidateRead {
 public:
  CandidateRead(AnalizerHost& host, platform::TDataSet* dataset, const std::vector<int>& records)
      : host_(host), dataset_(dataset) {
    const std::size_t span =
        records.empty() ? 0 : static_cast<std::size_t>(records.back()) - static_cast<std::size_t>(records.front()) + 1;
    host_.ReadingCandidates(dataset_, records.size(), span, true);
  }
  ~CandidateRead() { host_.ReadingCandidates(dataset_, 0, 0, false); }
  CandidateRead(const CandidateRead&) = delete;
  CandidateRead& operator=(const CandidateRead&) = delete;

 private:
  AnalizerHost& host_;
  platform::TDataSet* dataset_;
};

// `node` as exactly a T (its own class, not one derived from it), told by
// the type's record: a cast that fails costs as much as reading a field, and
// the nodes asked are mostly of other classes. The record is compared, not
// the name: another copy of it can only miss, leaving the row to be read.
template <class T>
const T* exactly(const TExpression* node) {
  return node != nullptr && &typeid(*node) == &typeid(T) ? static_cast<const T*>(node) : nullptr;
}

// The value a condition has on every row of `dataset` without reading one:
// IS [NOT] NULL of its fields that always have a value, IN, NOT IN, ANY and
// ALL over a subquery that gave no rows, joined by AND and OR. Nothing else
// is decided: any other node reads the row, and may raise.
std::optional<bool> value_on_every_row(const TExpression* node, const AnalizerHost& host,
                                       const platform::TDataSet* dataset) {
  if (const auto* op = node_as<TBinaryOp>(node)) {
    if (op->Op() != TOperator::opAnd && op->Op() != TOperator::opOr) return std::nullopt;
    const std::optional<bool> left = value_on_every_row(op->Left(), host, dataset);
    if (!left) return std::nullopt;
    // A left side that decides alone: the right one is never read then.
    if (*left == (op->Op() == TOperator::opOr)) return left;
    const std::optional<bool> right = value_on_every_row(op->Right(), host, dataset);
    if (!right) return std::nullopt;
    return op->Op() == TOperator::opAnd ? *left && *right : *left || *right;
  }
  // The classes cast to below have no kind of their own: a node with one
  // (a comparison, a field, a literal) is none of them.
  if (node == nullptr || node->NodeKind() != TExpression::TNodeKind::kOther) return std::nullopt;
  if (IsQuantified(*node)) return static_cast<const TQuantifiedCompare*>(node)->ValueWithoutRows();
  if (const auto* test = exactly<TISNULLExpr>(node)) {
    if (test->ParameterCount() != 2) return std::nullopt;
    const auto* field = node_as<TFieldExpr>(&test->Param(0));
    const auto* is_null = exactly<TBooleanLiteral>(&test->Param(1));
    if (field == nullptr || is_null == nullptr) return std::nullopt;
    const platform::TField* source = TExprBindings::source_of(field->Field());
    if (source == nullptr || &source->DataSet() != dataset || !host.FieldAlwaysHasValue(source)) return std::nullopt;
    return !is_null->AsBoolean();
  }
  return std::nullopt;
}

// The field node of `dataset` a condition reads and nothing else, when it
// reads a number field plainly: comparisons of the field with literals
// joined by AND and OR, perhaps under NOT, and IN, NOT IN or a comparison
// with a subquery's values (found before the scan). No other node runs
// while it is decided, so the row stays where the field was read.
const TFieldExpr* field_read_alone(const TExpression* node, const platform::TDataSet* dataset) {
  const TExpression* field = nullptr;
  if (const auto* terms = node_as<TBinaryOp>(node)) {
    field = terms->OneField();
  } else if (const auto* comparison = node_as<TRelationalOp>(node)) {
    if (comparison->ComparesFieldWithLiteral()) field = comparison->Left();
  } else if (node != nullptr && IsQuantified(*node)) {
    field = static_cast<const TQuantifiedCompare*>(node)->Left();
  } else if (const auto* op = node_as<TUnaryOp>(node); op != nullptr && op->Op() == TOperator::opNot) {
    return field_read_alone(op->Inner(), dataset);
  }
  const auto* read = node_as<TFieldExpr>(field);
  if (read == nullptr || read->PlainField() == nullptr || &read->PlainField()->DataSet() != dataset) return nullptr;
  return read;
}

// The part of a condition that decides it on every row: an AND with a
// side true on every row, or an OR with a side false on every row, is its
// other side (the side left out reads nothing and raises nothing).
const TExpression* deciding_part(const TExpression* node, const AnalizerHost& host,
                                 const platform::TDataSet* dataset) {
  const auto* op = node_as<TBinaryOp>(node);
  if (op == nullptr || (op->Op() != TOperator::opAnd && op->Op() != TOperator::opOr)) return node;
  const bool neutral = op->Op() == TOperator::opAnd;
  if (value_on_every_row(op->Left(), host, dataset) == neutral) return deciding_part(op->Right(), host, dataset);
  if (value_on_every_row(op->Right(), host, dataset) == neutral) return deciding_part(op->Left(), host, dataset);
  return node;
}

}  // namespace

bool TSqlAnalizer::where_passes() {
  const TExpression* where = FMainWhereResolver.get();
  return where == nullptr || where->AsBoolean();
}

void TSqlAnalizer::check_cancel() {
  if (!FQandor->OnCancelQuery) return;
  bool cancel = false;
  FQandor->OnCancelQuery(*FQandor, cancel);
  if (cancel) FCancelled = true;
}

platform::TField* TSqlAnalizer::top_order_field() const {
  if (FStatement != TSQLStatement::ssSelect || FJoinList.Count() > 0 || FIsDistinct ||
      IsTransform() || groups_rows(*this) || top_row_count(*this) <= 0 ||
      FUserDefinedRange.StartValues.Count() > 0) {
    return nullptr;
  }
  const int column = FOrderByList.GetItem(0)->ColIndex;
  if (column < 0 || column >= FResultSet->Fields().Count()) return nullptr;
  // A column that is the field itself (no expression, no cast).
  platform::TField* field = FResultSet->Fields()[column]->SourceField();
  return field != nullptr && &field->DataSet() == FDefDataSet ? field : nullptr;
}

platform::TField* TSqlAnalizer::distinct_field() const {
  // A SELECT of a UNION keeps the first of equal rows as DISTINCT does,
  // and only the values of an IN's subquery count (unless its own TOP
  // counts the rows first).
  const bool distinct = FIsDistinct || ((FUnionAnalizer != nullptr || FUnionSecond || FValuesOnly) &&
                                        top_row_count(*this) <= 0);
  if (FStatement != TSQLStatement::ssSelect || !distinct || FJoinList.Count() > 0 || !FWhereStr.empty() ||
      IsTransform() || groups_rows(*this) || HasAggregates() || FUserDefinedRange.StartValues.Count() > 0 ||
      FColumnList.Count() != FResultSet->Fields().Count()) {
    return nullptr;
  }
  platform::TField* field = nullptr;
  for (int i = 0; i < FColumnList.Count(); ++i) {
    platform::TField* source = FResultSet->Fields()[i]->SourceField();
    if (FColumnList.GetItem(i)->IsTemporaryCol || source == nullptr || (field != nullptr && source != field)) {
      return nullptr;
    }
    field = source;
  }
  return field != nullptr && &field->DataSet() == FDefDataSet ? field : nullptr;
}

void TSqlAnalizer::scan() {
  AnalizerHost& host = *FQandor;
  GrantedRequests granted{host};

  ExprDataSet* const where_default = FBindings->dataset(FDefDataSet);
  std::unique_ptr<TExprParser> checked = std::move(FWhereCheck);
  // Binding compiled this WHERE to check it only where it found no
  // subquery in its code: looked for again only without that compile.
  const bool where_subqueries = !FWhereStr.empty() && checked == nullptr &&
                                find_in_code(FWhereStr, "(subquery", true) != std::string::npos;
  if (!FWhereStr.empty()) {
    std::string named;
    if (where_subqueries) named = with_subquery_names(FWhereStr);
    const std::string& text = where_subqueries ? named : FWhereStr;
    // Binding compiled the same text against the same default dataset: its
    // tree, never evaluated, serves.
    if (checked && checked->DefaultDataSet() == where_default && FWhereCheckText == text) {
      FMainWhereResolver = checked->TakeExpression();
    } else {
      TExprParser parser(this, where_default);
      parser.ParseExpression(text);
      FMainWhereResolver = parser.TakeExpression();
    }
    if (FMainWhereResolver->ExprType() != TExprType::ttBoolean) {
      throw EQandorError("Expresion is not of boolean type !");
    }
  } else {
    FMainWhereResolver.reset();
  }
  // A WHERE false on every row whatever the row holds reads no row, and
  // asks the host for no filter, range or order; one true on every row is
  // not checked, nor handed to the host.
  const std::optional<bool> where_value =
      FJoinList.Count() == 0 && FMainWhereResolver != nullptr && !host.IsDataSetDisabled(FDefDataSet)
          ? value_on_every_row(FMainWhereResolver.get(), host, FDefDataSet)
          : std::nullopt;
  const bool no_row_passes = where_value == false;
  if (where_value == true) FMainWhereResolver.reset();

  // TOP n of one ascending field: a host that gives the records in that
  // order, equal values in record order, lets the scan stop at its n-th
  // row (the rows_while_reading of a TOP without an order). Ties of the
  // stable sort keep their record order, so the rows are those of the sort.
  // Past `walk_rows` records taken so, reading the table in its own order
  // costs less: the scan starts again that way. Asked before the host's
  // filter (the walk gives its records itself) or, where ranges serve, when
  // no range does; not where a subquery of the WHERE could read the table's
  // tags meanwhile.
  // An order that begins with such a field but goes on with other keys,
  // or goes down, is kept: the host gives the records of each value of the
  // field in turn, from the first value in the order, and the scan stops
  // after the value that completes its rows (the rows of later values order
  // after all of them). Asked after the candidates of a WHERE, which read
  // only records the WHERE can pass, where the values walked might hold
  // few of them.
  std::optional<TOrderByItem> lent_order;
  std::int64_t walk_rows = 0;
  bool value_walk = false;
  const auto walk_field = [&]() -> platform::TField* {
    if (no_row_passes || FOrderByList.Count() == 0 || where_subqueries) {
      return nullptr;
    }
    return top_order_field();
  };
  const auto begin_walk = [&] {
    if (FOrderByList.Count() != 1 || FOrderByList.GetItem(0)->Desc) return;
    if (platform::TField* field = walk_field()) {
      walk_rows = host.BeginOrderWalk(FDefDataSet, *field, walk_bounds(FMainWhereResolver.get(), field));
      if (walk_rows > 0) {
        lent_order = *FOrderByList.GetItem(0);
        FOrderByList.Clear();
      }
    }
  };
  std::optional<std::vector<int>> candidates;
  const auto begin_value_walk = [&] {
    if (candidates || lent_order || (FOrderByList.Count() == 1 && !FOrderByList.GetItem(0)->Desc)) return;
    if (platform::TField* field = walk_field()) {
      value_walk = host.BeginValueWalk(FDefDataSet, field->FieldName(), FOrderByList.GetItem(0)->Desc);
    }
  };
  if (host.WhereOptimizeMethod != TOptimizeMethod::omSetRange) begin_walk();

  // A WHERE that holds only where fields equal literals or lie within
  // bounds: the host's indexes give the records that can hold them, read
  // alone in record order with the WHERE checked on each (for a SELECT, an
  // UPDATE or a DELETE). Asked before a filter, which would read the
  // whole table to build its set, and where ranges serve, when no range or
  // order along an index does.
  const bool stops_early = FStatement == TSQLStatement::ssSelect && !IsTransform() && !groups_rows(*this) &&
                           top_row_count(*this) > 0 && FOrderByList.Count() == 0;
  const auto find_candidates = [&] {
    const bool reads_rows = FStatement == TSQLStatement::ssSelect || FStatement == TSQLStatement::ssUpdate ||
                            FStatement == TSQLStatement::ssDelete;
    if (no_row_passes || where_value || lent_order || value_walk || !reads_rows ||
        FJoinList.Count() > 0 || !FJoinSteps.empty() || FUserDefinedRange.StartValues.Count() > 0 ||
        FMainWhereResolver == nullptr || host.IsDataSetDisabled(FDefDataSet)) {
      return;
    }
    // A filter's set looks at every record of the table first: against
    // it, keys of every record still cost less.
    const bool filtered = host.WhereOptimizeMethod == TOptimizeMethod::omSetFilter && !stops_early &&
                          FWhereFilterable && host.OnSetFilter;
    candidates = where_candidates(*FMainWhereResolver, host, FDefDataSet, filtered);
  };
  if (host.WhereOptimizeMethod == TOptimizeMethod::omSetFilter) {
    find_candidates();
    begin_value_walk();
  }

  // The host's filter narrows the rows read; the engine still checks the
  // WHERE on every row, since the host's filter language compares
  // differently. A walk gives its records itself. A TOP without an order
  // stops at its n-th row (stops_early), where a filter would first look at
  // every record of the table.
  if (!where_value && !lent_order && !value_walk && !stops_early && !candidates &&
      host.WhereOptimizeMethod == TOptimizeMethod::omSetFilter &&
      FWhereFilterable && host.OnSetFilter) {
    bool handled = false;
    host.OnSetFilter(host, FDefDataSet, where_filter_text(), false, handled);
    if (handled) {
      granted.filter_dataset = FDefDataSet;
      FWhereOptimizeList.Clear();
    }
  }

  plan_join_where(where_subqueries);
  FResultSet->SetIsSequenced(FStatement == TSQLStatement::ssSelect);
  // The columns' trees are this run's.
  FRowFiller.reset();

  if (FStatement != TSQLStatement::ssInsert && FUserDefinedRange.StartValues.Count() > 0 &&
      host.OnSetUserRange) {
    host.OnSetUserRange(host, FDefDataSet, FUserDefinedRange.UsingIndex, FUserDefinedRange.ForFields,
                        FUserDefinedRange.StartValues, FUserDefinedRange.EndValues);
    granted.user_range_dataset = FDefDataSet;
  }

  // Index requests: a single range-able condition, or the ORDER BY.
  const bool rangeable = !no_row_passes && host.WhereOptimizeMethod == TOptimizeMethod::omSetRange &&
                         (FStatement == TSQLStatement::ssSelect || FStatement == TSQLStatement::ssUpdate) &&
                         FJoinList.Count() == 0;
  TWhereOptimizeItem* range = nullptr;
  if (rangeable && FWhereOptimizeList.Count() > 0 && host.OnIndexNeededFor && host.OnSetRange) {
    // Only a single condition is ever offered.
    if (FWhereOptimizeList.Count() > 1) FWhereOptimizeList.Clear();
    if (FWhereOptimizeList.Count() == 1) {
      TWhereOptimizeItem* item = FWhereOptimizeList.GetItem(0);
      if (item->CanOptimize && item->RangeStart.find("(Subquery") == std::string::npos &&
          item->RangeEnd.find("(Subquery") == std::string::npos) {
        bool accept = true;
        host.OnIndexNeededFor(host, item->DataSet, item->FieldNames, false, false, accept);
        item->CanOptimize = accept;
        if (accept) range = item;
      }
    }
  } else if (rangeable && FOrderByList.Count() > 0 && host.OnIndexNeededFor) {
    bool ascending = true;
    std::string names;
    for (int i = 0; i < FOrderByList.Count(); ++i) {
      const TOrderByItem* item = FOrderByList.GetItem(i);
      ascending = ascending && !item->Desc;
      if (!names.empty()) names += ";";
      names += FColumnList.GetItem(item->ColIndex)->AsAlias;
    }
    if (ascending) {
      bool accept = false;
      host.OnIndexNeededFor(host, FDefDataSet, names, true, false, accept);
      if (accept) {
        FWhereOptimizeList.Clear();
        FOrderByList.Clear();
      }
    }
  }

  if (host.WhereOptimizeMethod == TOptimizeMethod::omSetRange && range == nullptr) {
    begin_walk();
    // An order an index lends (ORDER BY along a tag) reads the table in
    // it: the host then has no candidates to give.
    find_candidates();
    begin_value_walk();
  }

  // SELECT DISTINCT of one field alone: the first record of each of its
  // values is all the scan keeps of the table.
  std::vector<int> value_records;
  bool by_values = false;
  if (!no_row_passes && range == nullptr && !lent_order && !value_walk) {
    if (platform::TField* field = distinct_field()) {
      // TOP n ordered by the field alone keeps the first n values.
      const int top = FOrderByList.Count() == 1 ? top_row_count(*this) : 0;
      by_values = host.FirstRecordsOfValues(FDefDataSet, field->FieldName(), top,
                                            top > 0 && FOrderByList.GetItem(0)->Desc, value_records);
    }
  }

  const int total = host.OnProgress ? FDefDataSet->RecordCount() : 0;
  if (host.OnProgress) host.OnProgress(host, TxProgressStatus::psXStart, 1, total, 1);
  int last = 1, row = 1;
  try {
    if (range != nullptr) {
      bool accept = true;
      host.OnIndexNeededFor(host, range->DataSet, range->FieldNames, true, false, accept);
      range->CanOptimize = accept;
      if (accept) {
        host.OnSetRange(host, range->RelOperator, range->DataSet, range->FieldNames, range->RangeStart,
                        range->RangeEnd, false);
        granted.range_dataset = range->DataSet;
      }
    }
    platform::TDataSet& dataset = *FDefDataSet;
    // A row the WHERE passes, of a table read alone.
    // Inline: a plain scan calls it on every row it keeps.
    const auto take_row = [&]() __attribute__((always_inline)) {
      switch (FStatement) {
        case TSQLStatement::ssSelect: AddThisRecord(&dataset); break;
        // The rows are changed once the scan has ended (dml_update.cpp).
        case TSQLStatement::ssUpdate: DoUpdateRecord(); break;
        case TSQLStatement::ssDelete: FChangedRows->add(dataset.GetBookmark()); break;
        default: break;
      }
    };
    // A SELECT whose WHERE reads one number field alone: a row it passes
    // keeps that read for its columns instead of reading the field again.
    const TExpression* deciding = FStatement == TSQLStatement::ssSelect && FJoinSteps.empty()
                                      ? FMainWhereResolver.get()
                                      : nullptr;
    const TFieldExpr* read_alone = field_read_alone(deciding, FDefDataSet);
    // A side true or false on every row is a subquery's that gave no rows
    // (or an IS NULL of a field that always has a value, left to the WHERE).
    if (read_alone == nullptr && deciding != nullptr && !FSubqueryValues.empty()) {
      deciding = deciding_part(deciding, host, FDefDataSet);
      read_alone = field_read_alone(deciding, FDefDataSet);
    }
    const auto take_with_read = [&] {
      const std::uint64_t reads = read_alone->PlainReads();
      if (!deciding->AsBoolean()) return false;
      // The filler the first row makes takes no read.
      if (read_alone->PlainReads() != reads && FRowFiller && FRowFiller->fills(*FResultSet)) {
        FRowFiller->take_read(*read_alone->PlainField(), read_alone->LastPlainRead());
      }
      AddThisRecord(&dataset);
      return true;
    };
    // A walk's record (a SELECT's): whether the WHERE passed it.
    const auto select_if_passes = [&] {
      if (read_alone != nullptr) return take_with_read();
      if (!where_passes()) return false;
      AddThisRecord(&dataset);
      return true;
    };
    // A SELECT of a derived table's fields alone, with nothing to decide
    // on a row: its rows are copied as the host reads them, without moving
    // the derived dataset over them. False where the statement is no such.
    const auto copy_derived_rows = [&]() -> bool {
      if (FStatement != TSQLStatement::ssSelect || !FJoinSteps.empty() || may_reduce_rows(*this) ||
          host.OnProgress || FMainWhereResolver != nullptr) {
        return false;
      }
      // A table not derived by this statement is first asked, with no
      // field, whether it is a derived one at all: a table's own scan makes
      // its filler with its first row, and one that has no row (a subquery
      // over an empty table) makes none.
      if (FTableList.GetItem(0)->NumSubquery < 0 && host.DerivedRowCount(FDefDataSet, nullptr, 0) < 0) {
        return false;
      }
      TResultSet& rows = *FResultSet;
      if (!FRowFiller || !FRowFiller->fills(rows)) FRowFiller = std::make_unique<RowFiller>(*this, rows);
      RowFiller& filler = *FRowFiller;
      const std::vector<const platform::TField*>* fields = filler.plain_fields_only(FDefDataSet);
      if (fields == nullptr) return false;
      const std::int64_t count = host.DerivedRowCount(FDefDataSet, fields->data(), fields->size());
      if (count < 0) return false;
      for (std::int64_t r = 0; r < count; ++r) {
        filler.begin_row();
        host.ReadDerivedRow(FDefDataSet, r, fields->data(), fields->size(), filler.plain_values_of_row(),
                            FRowBookmark);
        rows.Insert();
        std::string* image = rows.RowToFill();
        if (image != nullptr) TResultSet::PutSourceBookmark(*image, FRowBookmark);
        filler.fill_row(image);
        check_cancel();
        if (FCancelled) break;
      }
      return true;
    };
    for (;;) {
      bool abandoned = false;
      // Chosen once the host's index order is known (an order it lends is no
      // ORDER BY to keep rows for), and only where a record may come: a
      // table with no record, or no candidate, plans none.
      FRowsWhileReading.reset();
      const auto plan_reduction = [this] { plan_rows_while_reading(*this); };
      if (lent_order) {
        plan_reduction();
        for (int record = host.NextInOrder(FDefDataSet); record != 0; record = host.NextInOrder(FDefDataSet)) {
          if (!host.GoToCandidate(FDefDataSet, record)) continue;
          select_if_passes();
          if (FRowsWhileReading && FRowsWhileReading->complete()) break;
          if (row++ > walk_rows) {
            abandoned = true;
            break;
          }
          check_cancel();
          if (FCancelled) break;
        }
      } else if (value_walk) {
        const int top = top_row_count(*this);
        int taken = 0;
        std::vector<int> records;
        plan_reduction();
        for (;;) {
          const int given = host.NextValueRecords(FDefDataSet, records);
          if (given <= 0) {
            abandoned = given < 0;
            break;
          }
          const CandidateRead reading(host, FDefDataSet, records);
          for (const int record : records) {
            if (!host.GoToCandidate(FDefDataSet, record)) continue;
            if (select_if_passes()) ++taken;
            check_cancel();
            if (FCancelled) break;
          }
          if (FCancelled || taken >= top) break;
        }
      } else if (candidates) {
        if (!candidates->empty()) plan_reduction();
        const CandidateRead reading(host, FDefDataSet, *candidates);
        for (const int record : *candidates) {
          if (!host.GoToCandidate(FDefDataSet, record)) continue;
          if (read_alone != nullptr) {
            take_with_read();
          } else if (where_passes()) {
            take_row();
          }
          if (FRowsWhileReading && FRowsWhileReading->complete()) break;
          check_cancel();
          if (FCancelled) break;
        }
      } else if (by_values) {
        if (!value_records.empty()) plan_reduction();
        for (const int record : value_records) {
          dataset.SetRecNo(record);
          AddThisRecord(&dataset);
          if (FRowsWhileReading && FRowsWhileReading->complete()) break;
          check_cancel();
          if (FCancelled) break;
        }
      } else if (!no_row_passes && copy_derived_rows()) {
        // Copied.
      } else if (!no_row_passes) {
        const AnalizerHost::InOrderRead in_order(host, FDefDataSet);
        dataset.First();
        if (!dataset.Eof()) {
          plan_reduction();
          // A SELECT of one table read alone with no progress to tell: a
          // row asks only the WHERE, the reduction and the cancel.
          if (FJoinSteps.empty() && read_alone == nullptr &&
              FStatement == TSQLStatement::ssSelect && !host.OnProgress) {
            do {
              if (where_passes()) AddThisRecord(&dataset);
              if (FRowsWhileReading && FRowsWhileReading->complete()) break;
              dataset.NextRecord();
              check_cancel();
              if (FCancelled) break;
            } while (!dataset.Eof());
          } else {
            do {
              if (!FJoinSteps.empty()) {
                DoJOINOn();
              } else if (read_alone != nullptr) {
                take_with_read();
              } else if (where_passes()) {
                take_row();
              }
              if (FRowsWhileReading && FRowsWhileReading->complete()) break;
              dataset.NextRecord();
              ++row;
              if (host.OnProgress &&
                  mul_div(last, 100, total - 1) + 5 < mul_div(row, 100, total - 1)) {
                host.OnProgress(host, TxProgressStatus::psXProgress, row, 0, 0);
                last = row;
              }
              check_cancel();
              if (FCancelled) break;
            } while (!dataset.Eof());
          }
        }
      }
      // The host found the order it lent unlike the engine's, or reading
      // along it costs more than reading the table: the rows are read again
      // in the table's own order and sorted.
      if (!lent_order && !value_walk) break;
      if (host.EndOrderWalk(FDefDataSet, !abandoned && !FCancelled) || FCancelled) break;
      FResultSet->ClearRows();
      if (lent_order) {
        TOrderByItem* item = FOrderByList.Add();
        item->ColIndex = lent_order->ColIndex;
        item->Alias = lent_order->Alias;
        item->Desc = lent_order->Desc;
      }
      lent_order.reset();
      value_walk = false;
      row = last = 1;
    }
    // Rows of a RIGHT join's table would come after the first TOP rows.
    if (!FJoinSteps.empty() && !FCancelled && !(FRowsWhileReading && FRowsWhileReading->complete())) {
      // The first rows may be these (no record of the first table).
      if (!FRowsWhileReading && FResultSet->RecordCount() == 0) plan_rows_while_reading(*this);
      add_unmatched_right_rows();
    }
    if (FRowsWhileReading) FRowsWhileReading->finish(*FResultSet);
    granted.withdraw();
  } catch (...) {
    if (host.OnProgress) {
      try {
        host.OnProgress(host, TxProgressStatus::psXEnd, 0, 0, 0);
      } catch (...) {
      }
    }
    throw;
  }
  if (host.OnProgress) host.OnProgress(host, TxProgressStatus::psXEnd, 0, 0, 0);
}

}  // namespace sql
