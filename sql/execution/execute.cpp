// The driver of a run: OnBeforeQuery, the process-wide format settings and
// the source datasets' state around ProcessStatement, given back on every
// exit; OnAfterQuery.
#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"
#include "sql/execution/source_datasets.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdsortlist.h"

namespace sql {

void TSqlAnalizer::doSelect() {
  if (FStatement != TSQLStatement::ssSelect && FStatement != TSQLStatement::ssUnion) {
    throw EQandorError("You must use UPDATE, DELETE, INSERT or CREATE TABLE only with ExecSQL method !");
  }
  Execute();
}

void TSqlAnalizer::Execute() {
  if (FQandor == nullptr) throw EQandorError("Qandor component not defined !");
  if (FQandor->OnBeforeQuery) FQandor->OnBeforeQuery(*this);
  TSaveFormatSettings settings;
  SaveFormatSettings(settings);
  try {
    TSourceDataSets sources(*FQandor, !FQandor->ActiveDataSetEvents);
    ProcessStatement();
    DoSelectInto();
    sources.Restore();
  } catch (...) {
    RestoreFormatSettings(settings);
    if (FQandor->OnAfterQuery) FQandor->OnAfterQuery(*this);
    throw;
  }
  RestoreFormatSettings(settings);
  if (FQandor->OnAfterQuery) FQandor->OnAfterQuery(*this);
  // The rows read before a cancel are no result.
  if (FCancelled) {
    if (FResultSet) FResultSet->ClearRows();
    throw EQandorCancelled();
  }
}

std::unique_ptr<TqdSortList> TSqlAnalizer::CreateSortList(bool UsingBookmark) const {
  if (FQandor->InMemResultSet) return std::make_unique<TMemSortList>(UsingBookmark);
  return std::make_unique<TFileSortList>(UsingBookmark, FQandor->MapFileSize);
}

void TSqlAnalizer::CreateResultSet() {
  FResultSet.reset();
  if (FQandor->InMemResultSet) {
    FResultSet = std::make_unique<TMemResultSet>();
  } else {
    FResultSet = std::make_unique<TFileResultSet>(FQandor->MapFileSize);
  }
}

}  // namespace sql
