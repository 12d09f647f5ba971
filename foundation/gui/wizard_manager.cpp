/*
 * Keeps the frame factories in a flat list and finds them by name for registering, testing and
 * creating. A class must be registered before a wizard asks for its frame.
 */
#include "foundation/gui/wizard_manager.h"

#include "foundation/unicode_text.h"
#include "platform/exception.h"

namespace foundation {

// The result points into classes_, so use it before the next registration, which may move the
// entries.
const TWizardManager::Entry* TWizardManager::find(std::string_view Name) const {
  for (const Entry& entry : classes_)
    if (equals_ascii_fold(entry.name, Name)) return &entry;
  return nullptr;
}

void TWizardManager::RegisterClass(TWizardFrameFactory FrameClass, std::string_view Name) {
  for (Entry& entry : classes_) {
    if (equals_ascii_fold(entry.name, Name)) {
      // Replacing in place keeps names unique; the spelling registered first stays.
      entry.factory = std::move(FrameClass);
      return;
    }
  }
  classes_.push_back({std::string(Name), std::move(FrameClass)});
}

bool TWizardManager::IsRegistered(std::string_view Name) const { return find(Name) != nullptr; }

TCommonWizardFrame* TWizardManager::CreateFrame(std::string_view Name, QWidget* Parent) const {
  const Entry* entry = find(Name);
  if (entry == nullptr) throw platform::Exception("Class " + std::string(Name) + " not found");
  return entry->factory(Parent);
}

TWizardManager& WizardManager() {
  static TWizardManager manager;
  return manager;
}

}  // namespace foundation
