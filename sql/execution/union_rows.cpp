// UNION: the rows of the SELECT after UNION appended to the finished rows of
// the first, duplicates of the whole removed, and the ORDER BY written after
// the second SELECT applied to the whole union.
//
// Both SELECTs must give the same number of columns: copying only the
// columns they share would hand the user rows with columns silently dropped
// or left NULL. A column whose two sides differ in type takes the type that
// holds both (the common type of the expression language: text over
// numbers, float over integer, integer over boolean), so that no value is
// cut on the way in. The appended rows keep no source bookmark: they come
// from another dataset than the result's source.
#include <algorithm>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

void copy_values(TResultSet& to, const TResultSet& from) {
  const int columns = from.Fields().Count();
  for (int c = 0; c < columns; ++c) {
    const TqdField& value = *from.Fields().Items(c);
    if (!value.IsNull()) to.Fields().Items(c)->SetAsVariant(value.AsVariant());
  }
}

// The name a first-SELECT column is ordered by: its alias, or the field
// name without its table.
bool names_column(const TqdField& column, const std::string& name) {
  if (equals_ignore_case(column.FieldName(), name)) return true;
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && equals_ignore_case(column.FieldName(), name.substr(dot + 1));
}

}  // namespace

void TSqlAnalizer::bind_union_order() {
  TSqlAnalizer& second = *FUnionAnalizer;
  const TqdFields& columns = FResultSet->Fields();
  for (int i = 0; i < second.FOrderByList.Count(); ++i) {
    TOrderByItem* item = second.FOrderByList.GetItem(i);
    if (item->ColIndex >= 0) continue;
    const std::string name = UnquoteFieldRef(item->Alias);
    for (int c = 0; c < columns.Count(); ++c) {
      if (names_column(*columns.Items(c), name)) {
        item->ColIndex = c;
        break;
      }
    }
  }
}

void TSqlAnalizer::DoUnion() {
  TSqlAnalizer& second = *FUnionAnalizer;
  const TResultSet& theirs = *second.ResultSet();
  const int columns = FResultSet->Fields().Count();
  if (theirs.Fields().Count() != columns) throw EQandorError("Number of columns in SELECT mismatch in UNION");

  std::vector<TExprType> types(static_cast<std::size_t>(columns));
  bool retype = false;
  for (int c = 0; c < columns; ++c) {
    const TExprType mine = FResultSet->Fields().Items(c)->DataType();
    types[static_cast<std::size_t>(c)] = std::min(mine, theirs.Fields().Items(c)->DataType());
    retype = retype || types[static_cast<std::size_t>(c)] != mine;
  }
  if (retype) {
    std::unique_ptr<TResultSet> first = std::move(FResultSet);
    CreateResultSet();
    FResultSet->SetSourceDataSet(first->SourceDataSet());
    for (int c = 0; c < columns; ++c) {
      const TqdField& was = *first->Fields().Items(c);
      const TExprType type = types[static_cast<std::size_t>(c)];
      const bool same = type == was.DataType();
      FResultSet->AddField(was.FieldName(), was.Alias(), type, std::max(was.DataSize(), 2),
                           same ? was.SourceField() : nullptr, was.ReadOnly(), same ? was.CastType() : 0,
                           same ? was.CastLen() : 0, was.UseDisplayLabel());
    }
    for (std::int64_t r = 1; r <= first->RecordCount(); ++r) {
      first->SetRecno(r);
      FResultSet->Insert();
      FResultSet->SetSourceBookmark(first->GetSourceBookmark());
      copy_values(*FResultSet, *first);
    }
  }

  TResultSet& from = *second.ResultSet();
  for (std::int64_t r = 1; r <= from.RecordCount(); ++r) {
    from.SetRecno(r);
    FResultSet->Insert();
    copy_values(*FResultSet, from);
  }
  FResultSet->SetIsSequenced(false);
  remove_duplicate_rows();
  for (int i = 0; i < second.FOrderByList.Count(); ++i) {
    if (second.FOrderByList.GetItem(i)->ColIndex >= columns) throw EQandorError("Field index incorrect");
  }
  DoOrderBy(second.FOrderByList);
}

}  // namespace sql
