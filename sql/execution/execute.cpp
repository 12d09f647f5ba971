// The driver of a run: OnBeforeQuery, the process-wide format settings and
// the source datasets' state around ProcessStatement, given back on every
// exit; OnAfterQuery.
#include <optional>
#include <utility>

#include "sql/base/qd_errors.h"
#include "sql/base/qdmiscel.h"
#include "sql/execution/source_datasets.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdsortlist.h"

namespace sql {

void TSqlAnalizer::doSelect(const TRunFormatSettings* run) {
  if (FStatement != TSQLStatement::ssSelect && FStatement != TSQLStatement::ssUnion) {
    throw EQandorError("You must use UPDATE, DELETE, INSERT or CREATE TABLE only with ExecSQL method !");
  }
  Execute(run);
}

void TSqlAnalizer::Execute(const TRunFormatSettings* run) {
  if (FQandor == nullptr) throw EQandorError("Qandor component not defined !");
  if (FQandor->OnBeforeQuery) FQandor->OnBeforeQuery(*this);
  // The caller's copy serves when it has one: no second copy of every text
  // of the settings per run.
  std::optional<TSaveFormatSettings> own;
  if (run == nullptr) own.emplace(TSaveFormatSettings{platform::FormatSettings(), platform::SysLocale()});
  const auto give_back = [&] {
    if (run != nullptr) {
      run->Reset();
    } else {
      RestoreFormatSettings(*own);
    }
  };
  try {
    TSourceDataSets sources(*FQandor, !FQandor->ActiveDataSetEvents);
    struct RunSources {
      AnalizerHost& host;
      TSourceDataSets* outer;
      ~RunSources() { host.RunSources = outer; }
    } run_sources{*FQandor, std::exchange(FQandor->RunSources, &sources)};
    ProcessStatement();
    DoSelectInto();
    sources.Restore();
  } catch (...) {
    give_back();
    if (FQandor->OnAfterQuery) FQandor->OnAfterQuery(*this);
    throw;
  }
  give_back();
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
