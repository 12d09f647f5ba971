// INSERT, each item of a series in turn. VALUES: the values are computed
// before the record is begun, then written into the listed fields (or into
// the dataset's fields in order, as far as the values go); the keyword NULL
// leaves a field at the dataset's default. INSERT ... SELECT: every row of
// the item's own subquery becomes a record, result column i going into
// listed field i (or into field i), blobs copied from their source records.
// A record whose values fail is cancelled; records inserted before it stay.
#include <string>
#include <vector>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/execution/field_kind.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

using platform::TDataSet;
using platform::TField;
using platform::Variant;

// A value to write, or none for a field left at its default.
struct PendingValue {
  TField* field;
  bool given;
  Variant value;
};

// The fields an item writes: the listed ones, or the dataset's first
// `count`. Throws EQandorError when the values and the fields do not pair.
std::vector<TField*> target_fields(const TInsertItem& item, int count) {
  TDataSet& dataset = *item.DataSet;
  const int listed = item.FieldNames.Count();
  const int available = listed > 0 ? listed : dataset.Fields().Count();
  if (listed > 0 ? count != listed : count > available) {
    throw EQandorError("INSERT: " + std::to_string(count) + " values for " + std::to_string(available) +
                       " fields of " + item.TableName);
  }
  std::vector<TField*> fields;
  for (int i = 0; i < count; ++i) {
    fields.push_back(listed > 0 ? &dataset.FieldByName(StripBrackets(item.FieldNames[i])) : &dataset.Fields()[i]);
  }
  return fields;
}

void insert_record(TDataSet& dataset, const std::vector<PendingValue>& values) {
  try {
    dataset.Append();
    for (const PendingValue& v : values) {
      if (v.given) write_kind_value(*v.field, v.value);
    }
    dataset.Post();
  } catch (...) {
    if (dataset.State() == platform::TDataSetState::dsInsert) dataset.Cancel();
    throw;
  }
}

}  // namespace

void TSqlAnalizer::compile_insert_values() {
  FInsertResolvers.clear();
  for (int k = 0; k < FInsertList.Count(); ++k) {
    const TInsertItem* item = FInsertList.GetItem(k);
    std::vector<std::unique_ptr<TExprParser>> resolvers;
    for (int i = 0; i < item->ExprList.Count(); ++i) {
      const std::string& text = item->ExprList[i];
      std::unique_ptr<TExprParser> resolver;
      if (!equals_ignore_case(text, "NULL")) {
        resolver = std::make_unique<TExprParser>(this, FBindings->dataset(item->DataSet));
        resolver->ParseExpression(text);
      }
      resolvers.push_back(std::move(resolver));
    }
    FInsertResolvers.push_back(std::move(resolvers));
  }
}

void TSqlAnalizer::DoInsert() {
  for (int k = 0; k < FInsertList.Count(); ++k) {
    const TInsertItem& item = *FInsertList.GetItem(k);
    TDataSet& dataset = *item.DataSet;
    if (item.NumSubquery < 0) {
      const auto& resolvers = FInsertResolvers[static_cast<std::size_t>(k)];
      const std::vector<TField*> fields = target_fields(item, static_cast<int>(resolvers.size()));
      std::vector<PendingValue> values;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const TExprParser* resolver = resolvers[i].get();
        if (resolver == nullptr) {
          values.push_back({fields[i], false, {}});
        } else {
          values.push_back({fields[i], true, kind_value(*resolver->Expression(), *fields[i])});
        }
      }
      insert_record(dataset, values);
      ++FQandor->RowsAffected;
      continue;
    }
    TSqlAnalizer* sub = FSubQueryList[static_cast<std::size_t>(item.NumSubquery)].get();
    if (sub == nullptr || sub->ResultSet() == nullptr) throw EQandorError("INSERT: the subquery gave no result");
    TResultSet& rows = *sub->ResultSet();
    const std::vector<TField*> fields = target_fields(item, rows.Fields().Count());
    std::vector<PendingValue> values(fields.size());
    for (std::int64_t r = 1; r <= rows.RecordCount(); ++r) {
      rows.SetRecno(r);
      // Read first: the source may be the dataset the records go into.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        values[i] = {fields[i], true, row_value(rows, *rows.Fields().Items(static_cast<int>(i)), *fields[i])};
      }
      insert_record(dataset, values);
      ++FQandor->RowsAffected;
    }
  }
}

}  // namespace sql
