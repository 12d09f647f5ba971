// GSobjSortDB: the sorter of the table sort. Keys of up to 240 bytes, never
// unique (every record is kept; equal keys by record number, in the
// direction of the sort), no collate table. The table sort feeds it and
// drives the output loop; KeyCnt counts the records written so far.
#pragma once

#include "engine/index/gs_sort.h"

namespace engine {

class GSobjSortDB : public TgsSort {
 public:
  explicit GSobjSortDB(bool Ascnd) : TgsSort(kMaxKeyLength, false, Ascnd, nullptr) {}
  int32_t KeyCnt = 0;
};

}  // namespace engine
