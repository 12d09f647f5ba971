// Points a table's current record at a dataset's record buffer for the
// length of one call, and back at the table's own buffer afterwards (also
// when the call throws), so that records are read into and written from
// the dataset's buffers without a copy.
#pragma once

#include "engine/table/gso_dbasedbf.h"

namespace engine {

class CurrentRecordAt {
 public:
  CurrentRecordAt(GSO_dBaseDBF& table, void* record) : table_(table) {
    table_.CurRecord = static_cast<char*>(record);
  }
  ~CurrentRecordAt() { table_.CurRecord = table_.CurRecHold.data(); }
  CurrentRecordAt(const CurrentRecordAt&) = delete;
  CurrentRecordAt& operator=(const CurrentRecordAt&) = delete;

 private:
  GSO_dBaseDBF& table_;
};

}  // namespace engine
