// The source datasets' state around a run: what the driver saves before it
// scans them and gives back afterwards, on every exit (success, error and
// cancel alike): the position, the state with a pending edit's values, the
// controls and, when the query suspends them, the event handlers. A pending
// edit is set aside by a Cancel and put back (Edit or Insert with its
// values), never lost: the datasets must be browsing while they are read.
// A dataset goes to its first record when a statement of the run binds it
// (Ready), not before: a registered dataset no statement names is neither
// moved nor read, nor put back when it is still where it was.
// Main thread only.
#pragma once

#include <vector>

#include "platform/dataset.h"

namespace sql {

class AnalizerHost;

class TSourceDataSets {
 public:
  // Saves every registered dataset's state and readies it for reading
  // (browsing).
  // When that fails for a dataset, what was saved so far is restored before
  // the error propagates.
  TSourceDataSets(AnalizerHost& host, bool suspend_events);
  TSourceDataSets(const TSourceDataSets&) = delete;
  TSourceDataSets& operator=(const TSourceDataSets&) = delete;
  ~TSourceDataSets();

  // Puts every dataset back as it was, in order; each dataset is restored as
  // far as it can be, and the first failure is thrown after all were tried.
  // Runs once; the destructor runs it (swallowing failures) when the caller
  // did not.
  void Restore();
  // Puts a dataset saved here on its first record, the first time a
  // statement of the run binds it; nothing for any other dataset.
  void Ready(platform::TDataSet& dataset);

 private:
  struct Saved;
  void save(platform::TDataSet& dataset, bool suspend_events);
  void restore(Saved& saved);

  std::vector<Saved> saved_;
  bool restored_ = false;
  // Where a restore reads a dataset's bookmark to tell whether it moved.
  platform::TBookmark now_;
};

}  // namespace sql
