// The select columns compiled, scalar subqueries bound as values, and the
// result set's columns made from them.
#include <algorithm>
#include <cassert>

#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/execution/group_aggregates.h"
#include "sql/execution/subquery_values.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

ExprPtr TSqlAnalizer::AggregateValue(int column, int index) {
  const int id = FGroupAggregates ? FGroupAggregates->find(column, index) : -1;
  if (id < 0) return nullptr;
  return std::make_unique<TAggregateValueExpr>(*FGroupAggregates, id);
}

ExprPtr TSqlAnalizer::ScalarSubquery(int column, int index) {
  if (column < 0 || column >= FColumnList.Count()) return nullptr;
  auto& list = FColumnList.GetItem(column)->SubqueryList;
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  TSqlAnalizer& sub = *list[static_cast<std::size_t>(index)];
  if (sub.ResultSet() == nullptr) return nullptr;
  return std::make_unique<TScalarValueExpr>(*sub.ResultSet());
}

void TSqlAnalizer::compile_columns() {
  FColumnResolvers.clear();
  const bool transform = IsTransform();
  const int count = FColumnList.Count();
  // One compilation a column, and one more for each aggregate's hidden
  // column: the hidden column compiles its argument's text, and the
  // argument's compilation is kept for it, after the columns.
  std::size_t compilations = static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) compilations += static_cast<std::size_t>(FColumnList.GetItem(i)->AggregateList->Count());
  FColumnResolvers.resize(compilations);
  std::size_t next_argument = static_cast<std::size_t>(count);
  // One parser compiles every text in turn: each compilation is taken out
  // of it whole, and a parser costs more to make and to free than a text
  // of a column to compile.
  TExprParser parser(this, FBindings->dataset(FDefDataSet));
  for (int i = 0; i < count; ++i) {
    TColumnItem* column = FColumnList.GetItem(i);
    const TAggregateList& aggregates = *column->AggregateList;
    if (aggregates.Count() > 0) {
      // Each aggregate's argument becomes a hidden column that the scan
      // fills; the column itself reads the aggregates' values per group.
      if (!FGroupAggregates) FGroupAggregates = std::make_unique<GroupAggregates>();
      // A column that is its one aggregate alone (COUNT(*), SUM(X)) is
      // that aggregate's value: no text to write and read back.
      const bool value_alone = aggregates.Count() == 1 && column->ColumnExpr == "{Aggregate 0}";
      std::string text = value_alone ? std::string() : column->ColumnExpr;
      for (int k = 0; k < aggregates.Count(); ++k) {
        TAggregateItem* aggregate = aggregates.GetItem(k);
        parser.ParseExpression(aggregate->AggregateStr);
        TColumnItem* hidden = FColumnList.Add();
        hidden->ColumnExpr = aggregate->AggregateStr;
        hidden->AsAlias = aggregate->AggregateStr;
        hidden->IsTemporaryCol = !transform;
        aggregate->ColIndex = FColumnList.Count() - 1;
        FGroupAggregates->add(i, k, aggregate->Aggregate, aggregate->IsDistinctAg, aggregate->ColIndex,
                              parser.Expression()->ExprType());
        FColumnResolvers[next_argument++] = parser.TakeCompiled();
        if (value_alone) continue;
        text = replace_in_code(text, NumberedPlaceholder("Aggregate", k),
                               "__AGGREGATE(" + std::to_string(i) + ", " + std::to_string(k) + ")", true);
      }
      if (value_alone) {
        parser.ParseAggregateValue(i, 0);
      } else {
        parser.ParseExpression(text);
      }
      FColumnResolvers[static_cast<std::size_t>(i)] = parser.TakeCompiled();
      continue;
    }
    if (!column->SubqueryList.empty()) {
      std::string text = column->ColumnExpr;
      for (std::size_t k = 0; k < column->SubqueryList.size(); ++k) {
        column->SubqueryList[k]->ProcessStatement();
        text = replace_in_code(text, NumberedPlaceholder("Subquery", static_cast<int>(k)),
                               "__SCALARSUBQUERY(" + std::to_string(i) + ", " + std::to_string(k) + ")", true);
      }
      parser.ParseExpression(text);
    } else {
      parser.ParseExpression(column->ColumnExpr);
    }
    FColumnResolvers[static_cast<std::size_t>(i)] = parser.TakeCompiled();
  }
  assert(next_argument == compilations && static_cast<int>(FColumnResolvers.size()) == FColumnList.Count());
}

void TSqlAnalizer::create_result_columns() {
  FResultSet->Fields().Reserve(FColumnList.Count());
  for (int i = 0; i < FColumnList.Count(); ++i) {
    const TColumnItem* column = FColumnList.GetItem(i);
    const TExpression* expression = FColumnResolvers[static_cast<std::size_t>(i)].Expression();
    const TExprType type = expression->ExprType();
    platform::TField* source = nullptr;
    bool read_only = true;
    if (column->CastType == 0 && column->SubqueryList.empty()) {
      // The column's source is the first table whose fields it reads. Which
      // tables those are does not depend on the compilation's default
      // dataset: one compilation answers for every table. The column has
      // been compiled already, and so has each aggregate's argument (its
      // hidden column): together they read the tables the column does.
      const TAggregateList& aggregates = *column->AggregateList;
      const CompiledExpr* compiled = &FColumnResolvers[static_cast<std::size_t>(i)];
      const auto reads = [&](ExprDataSet* dataset) {
        const auto in = [dataset](const CompiledExpr& compilation) {
          return compilation.field_datasets.contains(dataset);
        };
        if (in(*compiled)) return true;
        for (int k = 0; k < aggregates.Count(); ++k) {
          if (in(FColumnResolvers[static_cast<std::size_t>(aggregates.GetItem(k)->ColIndex)]))
            return true;
        }
        return false;
      };
      for (int t = 0; t < FTableList.Count(); ++t) {
        platform::TDataSet* dataset = FTableList.GetItem(t)->DataSet;
        if (!reads(FBindings->dataset(dataset))) continue;
        // Its only field is then one of this table.
        if (!compiled->complex && compiled->only_field != nullptr && aggregates.Count() == 0) {
          source = TExprBindings::source_of(compiled->only_field);
          if (source != nullptr && type == TExprType::ttBoolean &&
              source->DataType() != platform::TFieldType::ftBoolean) {
            source = nullptr;
          }
        }
        read_only = dataset != FDefDataSet;
        break;
      }
    }
    const int size = type == TExprType::ttString ? static_cast<int>(expression->MaxLen()) + 2 : 0;
    FResultSet->AddField(column->AsAlias, column->ColumnExpr, type, size, source, read_only, column->CastType,
                         column->CastLen, FQandor->UseDisplayLabel && !column->IsAsExplicit);
  }
}

}  // namespace sql
