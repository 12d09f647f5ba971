// The source datasets' state around a run: what the driver saves before it
// scans them and gives back afterwards, on every exit (success, error and
// cancel alike): the position, the state with a pending edit's values, the
// controls and, when the query suspends them, the event handlers. A pending
// edit is set aside by a Cancel and put back (Edit or Insert with its
// values), never lost: the datasets must be browsing while they are read.
// An open dataset is saved when a statement of the run first binds it
// (Ready) or writes into it (Take), and goes to its first record when first
// bound, not before: a folder registers every table with each query, and a
// registered dataset no statement names is neither saved nor moved, read or
// put back. When the query suspends the event handlers, every registered
// dataset is saved at the start (an unopened one too, whose opening by the
// run must send no event). A dataset the run moved goes back to the record
// it stood on as the caller saw it, kept when it was saved, unless the run
// wrote through it: then that record is read again by its bookmark.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

#include "platform/dataset.h"

namespace sql {

class AnalizerHost;

class TSourceDataSets {
 public:
  // Notes the host's registered datasets that are open (every registered
  // dataset when `suspend_events`: those are saved at once). When a save
  // fails, what was saved so far is restored before the error propagates.
  TSourceDataSets(AnalizerHost& host, bool suspend_events);
  TSourceDataSets(const TSourceDataSets&) = delete;
  TSourceDataSets& operator=(const TSourceDataSets&) = delete;
  ~TSourceDataSets();

  // Puts every saved dataset back as it was, in the order of registration;
  // each dataset is restored as far as it can be, and the first failure is
  // thrown after all were tried. Runs once; the destructor runs it
  // (swallowing failures) when the caller did not.
  void Restore();
  // A statement of the run binds `dataset`: one noted here is saved (readied
  // for reading) unless it was, and put on its first record the first time;
  // nothing for any other dataset. Throws what saving throws (what was
  // saved is still restored).
  void Ready(platform::TDataSet& dataset);
  // A statement of the run writes records into `dataset` (INSERT, SELECT
  // INTO) without reading it: one noted here is saved unless it was, and
  // not moved.
  void Take(platform::TDataSet& dataset);

 private:
  // The state of a registered dataset noted at the start, in the order of
  // registration; `taken` once saved.
  struct Saved;
  Saved* saved_of(platform::TDataSet& dataset);
  // Saves the noted dataset's state and readies it for reading (browsing).
  void save(Saved& saved, bool suspend_events);
  void restore(Saved& saved);

  // Room for the states of a few datasets and the records they stood on in
  // the object itself, which a run keeps on the stack (an allocation less a
  // run); more go to the heap.
  alignas(std::max_align_t) std::byte room_[1024];
  std::pmr::monotonic_buffer_resource resource_{room_, sizeof room_};
  std::pmr::vector<Saved> saved_;  // on resource_
  bool restored_ = false;
  // Where a restore reads a dataset's bookmark to tell whether it moved.
  platform::TBookmark now_;
};

}  // namespace sql
