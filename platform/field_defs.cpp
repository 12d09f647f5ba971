/*
 * Keeps a dataset's column definitions in order and finds them by name. Update asks the dataset to
 * fill the list unless it is marked current; Clear drops that mark along with the definitions, so
 * the next Update asks again.
 */
#include "platform/field_defs.h"

#include <string>

#include "platform/dataset.h"
#include "platform/text_fold.h"

namespace platform {

TFieldDef& TFieldDefs::Add(std::string name, TFieldType data_type, int size, bool required) {
  TFieldDef def;
  def.Name = std::move(name);
  def.DataType = data_type;
  def.Size = size;
  def.Required = required;
  def.FieldNo = Count() + 1;
  defs_.push_back(std::move(def));
  return defs_.back();
}

void TFieldDefs::Clear() {
  defs_.clear();
  updated_ = false;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i) {
    if (equals_fold(defs_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TFieldDefs::UniqueName(std::string_view name) const {
  std::string candidate(name);
  // With ID and id_1 held, a request for id tries id, then id_1, and returns id_2.
  for (int counter = 1; IndexOf(candidate) >= 0; ++counter)
    candidate = std::string(name) + "_" + std::to_string(counter);
  return candidate;
}

void TFieldDefs::Update() {
  if (!updated_) dataset_->InitFieldDefs();
}

}  // namespace platform
