#include "app/Core/class_manager.h"

#include <deque>

#include "app/Core/type_names.h"

namespace app {

namespace class_detail {

std::string type_name(const std::type_info& type) {
  const std::string name = DemangledName(type);
  // For "app::TTableProducer" the last "::" is at 3, so the text from 5 on, "TTableProducer", is
  // returned.
  const size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

}  // namespace class_detail

void TClassManager::RegisterClass(std::string_view AName, const TClass* AClass) {
  FClasses.Add(AName, AClass);
}

const TClass* TClassManager::GetClass(std::string_view AName) const { return FClasses.Get(AName); }

TClassManager& ClassManager() {
  // Built during the first call, so it exists before any registration reaches it.
  static TClassManager manager;
  return manager;
}

void RegisterNamedClass(std::string_view AName, const TClass* AClass) {
  ClassManager().RegisterClass(AName, AClass);
}

void RegisterPlaceholderClass(std::string_view AName, std::string_view AClassName) {
  // A name already taken keeps its class, and no unused placeholder is stored.
  if (ClassManager().GetClass(AName)) return;
  // Placeholders live as long as the registry; a deque keeps their addresses.
  static std::deque<class_detail::Placeholder> placeholders;
  placeholders.emplace_back(std::string(AClassName));
  RegisterNamedClass(AName, &placeholders.back());
}

void ThrowClassNotBuilt(std::string_view AName, const TClass& Placeholder) {
  throw EClassNotBuilt("Class " + Placeholder.ClassName() + " (registered as \"" +
                       std::string(AName) + "\") is not built yet");
}

}  // namespace app
