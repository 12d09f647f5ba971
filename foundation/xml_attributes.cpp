/*
 * Searches the attribute list linearly by folded name and keeps a capacity count of its own, which
 * Add raises before it appends and Put reaches only when the name is new.
 */
#include "foundation/xml_attributes.h"

#include "foundation/unicode_text.h"

namespace foundation {

int TStrAttrHash::IndexOf(std::string_view Key) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (equals_fold(FList[i].Name, Key)) return static_cast<int>(i);
  return -1;
}

void TStrAttrHash::grow_when_full() {
  // Only a full table grows: the capacity runs 0, 4, 8, 12, 28, 44, 60, 76, 95.
  if (Count() < FCapacity) return;
  if (FCapacity <= 8) {
    FCapacity += 4;
  } else if (FCapacity <= 64) {
    FCapacity += 16;
  } else {
    FCapacity += FCapacity / 4;
  }
  FList.reserve(FCapacity);
}

void TStrAttrHash::Add(std::string_view Key, std::string_view Value) {
  grow_when_full();
  FList.push_back({std::string(Key), std::string(Value)});
}

void TStrAttrHash::Put(std::string_view Key, std::string_view Value) {
  const int i = IndexOf(Key);
  if (i < 0) {
    Add(Key, Value);
  } else {
    // The entry keeps its position and the spelling of its name.
    FList[i].Value = Value;
  }
}

std::string TStrAttrHash::Get(std::string_view Key) const {
  const int i = IndexOf(Key);
  return i < 0 ? std::string() : FList[i].Value;
}

}  // namespace foundation
