// Reading a whole dataset the way a grid or an export does, shared by the
// benchmark programs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/dataset.h"
#include "platform/field.h"

namespace bench_support {

// Reads every field of every record of the open dataset, from the first on,
// in the fields' native form; returns the number of records read.
inline int64_t read_every_field(platform::TDataSet& ds) {
  std::vector<platform::TField*> fields;
  size_t widest = 0;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    fields.push_back(&ds.Fields()[i]);
    widest = std::max(widest, ds.Fields()[i].DataSize());
  }
  std::vector<char> value(widest);
  int64_t records = 0, present = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    for (platform::TField* f : fields) present += f->GetData(value.data());
    ++records;
  }
  volatile int64_t sink = present;  // the values must be read
  (void)sink;
  return records;
}

}  // namespace bench_support
