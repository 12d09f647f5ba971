/*
 * Keeps a list of "class=property" lines, filled with defaults by the constructor and extended
 * through RegisterProperty. GetPropName splits the lines again at the first "=" and searches them
 * in order of registration, so earlier lines win.
 */
#include "foundation/property_manager.h"

#include "foundation/unicode_text.h"

namespace foundation {
namespace {

std::string_view name_of(const std::string& line) {
  return std::string_view(line).substr(0, line.find('='));
}

std::string value_of(const std::string& line) {
  const size_t equals = line.find('=');
  return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

}  // namespace

TPropertyManager::TPropertyManager() {
  RegisterProperty("TSpTBXRadioGroup", "ItemIndex");
  RegisterProperty("TSpTBXEdit", "Text");
  RegisterProperty("TSpTBXButtonEdit", "Text");
  // This line is already present, so RegisterProperty drops it and the defaults come to five
  // lines.
  RegisterProperty("TSpTBXEdit", "Text");
  RegisterProperty("TSpTBXCheckBox", "Checked");
  RegisterProperty("TSpTBXComboBox", "Text");
}

void TPropertyManager::RegisterProperty(std::string_view ClassName, std::string_view PropName,
                                        TTypeKind TypeKind) {
  std::string line = std::string(ClassName) + "=" + std::string(PropName);
  // The comparison is exact in letter case and leaves out the kind: registering a known line with
  // another kind keeps the first kind.
  for (const Line& existing : FProps)
    if (existing.text == line) return;
  FProps.push_back({std::move(line), TypeKind});
}

std::string TPropertyManager::GetPropName(std::string_view ClassName, TTypeKind TypeKind) const {
  for (const Line& line : FProps)
    if (equals_ascii_fold(name_of(line.text), ClassName) &&
        (line.kind == TypeKind || line.kind == TTypeKind::tkUnknown))
      return value_of(line.text);
  // No line had a fitting kind, so the class name alone decides now.
  for (const Line& line : FProps)
    if (equals_ascii_fold(name_of(line.text), ClassName)) return value_of(line.text);
  return {};
}

TPropertyManager& PropertyManager() {
  static TPropertyManager manager;
  return manager;
}

}  // namespace foundation
