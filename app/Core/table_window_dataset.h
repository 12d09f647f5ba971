// TTableWindowDataSet: a table dataset that shows only a window of the
// table's records in their natural (file) order: the Limit records that come
// after the first Start visible ones. The record pages of the shell read a
// table a page at a time through it.
//
// The window is fixed when the dataset opens, as the record numbers of its
// first and last record; a record appended or recalled inside that span
// later shows too. Opening walks the records before the window once; First
// and Last then go straight to the window's first and last record (walking
// there only when that record has been deleted since).
//
// REQUIRES: no index order (IndexName empty, no master): the window is a
// span of record numbers. Main thread only.
#pragma once

#include <cstdint>

#include "engine/dataset/corvane_dataset.h"

namespace app {

class TTableWindowDataSet : public engine::TCorvaneDataSet {
 public:
  // A negative Start counts as 0; a negative Limit reads to the end.
  TTableWindowDataSet(int Start, int Limit);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  platform::TGetResult GetRecord(platform::TRecordBuffer& Buffer, platform::TGetMode GetMode,
                                 bool DoCheck) override;
  // The number of records in the window.
  int GetRecordCount() override;

 private:
  // Puts the cursor on record RecNo when it is shown; false when not.
  bool enter_at(int32_t RecNo);

  int FStart;
  int FLimit;
  bool FWindowSet = false;
  int FCount = 0;
  int32_t FLow = 0;   // record number of the window's first record
  int32_t FHigh = 0;  // and of its last
};

}  // namespace app
