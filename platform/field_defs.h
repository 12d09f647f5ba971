// TFieldDefs: the column definitions of a dataset (name, type, size,
// required), from which its default fields are made. The dataset fills them
// in InternalInitFieldDefs. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db_types.h"
#include "platform/spare_blocks.h"

namespace platform {

class TDataSet;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;  // characters for the string kinds, else 0
  bool Required = false;
  int FieldNo = 0;  // 1-based position
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet& dataset) : dataset_(&dataset) {}

  int Count() const { return static_cast<int>(defs_.size()); }
  // REQUIRES: 0 <= index < Count().
  const TFieldDef& operator[](int index) const { return defs_[static_cast<size_t>(index)]; }
  // Appends a definition numbered Count() + 1 and returns it.
  TFieldDef& Add(std::string name, TFieldType data_type, int size = 0, bool required = false);
  void Clear();
  // Room for `count` definitions in all, made at once.
  void Reserve(int count) { defs_.reserve(static_cast<size_t>(count)); }
  // Index of the first definition of that name, letter case ignored; -1 when none.
  int IndexOf(std::string_view name) const;
  // `name` when no definition holds it yet, else the first of name_1,
  // name_2, ... that is free (letter case ignored): every field keeps a name
  // of its own when a source repeats one.
  std::string UniqueName(std::string_view name) const;

  // Whether the definitions reflect the dataset; Update fills them through
  // the dataset (TDataSet::InitFieldDefs) when they do not.
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  void Update();

 private:
  TDataSet* dataset_;
  // A query defines its fields at every open.
  std::vector<TFieldDef, SpareAllocator<TFieldDef>> defs_;
  bool updated_ = false;
};

}  // namespace platform
