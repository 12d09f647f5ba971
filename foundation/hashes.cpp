/*
 * Builds the text tables on Slots: adding looks the key up first and appends only when it is
 * absent, as append requires.
 */
#include "foundation/hashes.h"

namespace foundation {

void TStringStringHash::Add(std::string_view Key, std::string_view Value) {
  if (FHash.find(Key) < 0) FHash.append(Key, std::string(Value));
}

std::string TStringStringHash::Get(std::string_view Key) const {
  const int i = FHash.find(Key);
  return i < 0 ? std::string() : FHash.value(i);
}

void TStringStringHash::SetValue(std::string_view Key, std::string_view Value) {
  const int i = FHash.find(Key);
  if (i < 0) {
    FHash.append(Key, std::string(Value));
  } else {
    // The key keeps the spelling it was first added with.
    FHash.value(i) = Value;
  }
}

void TWideStringHash::Add(std::string_view Key) {
  if (FHash.find(Key) < 0) FHash.append(Key, 0);
}

void TWideStringHash::LoadFileMask(std::string_view FileMask) {
  if (FileMask.empty()) return;
  for (;;) {
    const size_t semicolon = FileMask.find(';');
    // Without a further semicolon, npos makes substr take the whole rest. An empty part still
    // counts: "dbf;" adds ".dbf" and ".".
    Add("." + std::string(FileMask.substr(0, semicolon)));
    if (semicolon == std::string_view::npos) return;
    FileMask.remove_prefix(semicolon + 1);
  }
}

void TWideStringHash::LoadStrings(std::span<const std::string> SL) {
  for (const std::string& line : SL) Add(line);
}

}  // namespace foundation
