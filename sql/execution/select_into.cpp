// SELECT ... INTO: after the run, every result row becomes a record of the
// target, one of the query's source datasets. A result column goes into the
// target's field of its name (a qualified name by the part after the last
// "."), whatever made the column: a copied field, an alias, an expression or
// a joined table's field; columns without such a field are left out. Values
// come from the result as it was finished (grouped, ordered), blobs from
// their source records.
#include <string>
#include <vector>

#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"
#include "sql/execution/field_kind.h"
#include "sql/execution/source_datasets.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

platform::TField* target_field(platform::TDataSet& target, const std::string& name) {
  if (platform::TField* field = target.FindField(name)) return field;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  return target.FindField(StripBrackets(name.substr(dot + 1)));
}

}  // namespace

void TSqlAnalizer::DoSelectInto() {
  if (extras().FIntoTable.empty() || FCancelled || !FResultSet) return;
  platform::TDataSet* target = FQandor->DataSetByName(extras().FIntoTable);
  if (target == nullptr) throw EQandorError("The INTO table defined does not exists");
  if (!target->Active()) target->Open();
  if (FQandor->RunSources != nullptr) FQandor->RunSources->Take(*target);
  TResultSet& rows = *FResultSet;
  std::vector<std::pair<int, platform::TField*>> pairs;  // result column, target field
  for (int c = 0; c < rows.Fields().Count(); ++c) {
    if (platform::TField* field = target_field(*target, rows.Fields().Items(c)->FieldName())) {
      pairs.emplace_back(c, field);
    }
  }
  if (pairs.empty() && rows.RecordCount() > 0) {
    throw EQandorError("No column of the result is a field of the INTO table " + extras().FIntoTable);
  }
  std::vector<platform::Variant> values(pairs.size());
  for (std::int64_t r = 1; r <= rows.RecordCount(); ++r) {
    rows.SetRecno(r);
    // Read first: the target may be the dataset the rows came from.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      values[i] = row_value(rows, *rows.Fields().Items(pairs[i].first), *pairs[i].second);
    }
    try {
      target->Append();
      for (std::size_t i = 0; i < pairs.size(); ++i) write_kind_value(*pairs[i].second, values[i]);
      target->Post();
    } catch (...) {
      if (target->State() == platform::TDataSetState::dsInsert) target->Cancel();
      throw;
    }
  }
}

}  // namespace sql
