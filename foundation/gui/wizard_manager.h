// The wizard's page frame classes by name: a wizard description names the
// class of each page, and the wizard creates its frame through this table.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace foundation {

class TCommonWizardFrame;

using TWizardFrameFactory = std::function<TCommonWizardFrame*(QWidget* Parent)>;

class TWizardManager {
 public:
  // Registers FrameClass under Name (ASCII case ignored); a later
  // registration of the same name replaces the earlier one.
  void RegisterClass(TWizardFrameFactory FrameClass, std::string_view Name);
  template <class Frame>
  void RegisterClass(std::string_view Name) {
    RegisterClass([](QWidget* parent) -> TCommonWizardFrame* { return new Frame(parent); }, Name);
  }
  bool IsRegistered(std::string_view Name) const;
  // A new frame of the class registered under Name, owned by Parent.
  // Throws platform::Exception "Class <Name> not found" when none is.
  TCommonWizardFrame* CreateFrame(std::string_view Name, QWidget* Parent) const;

 private:
  struct Entry {
    std::string name;
    TWizardFrameFactory factory;
  };
  const Entry* find(std::string_view Name) const;
  std::vector<Entry> classes_;
};

// The process-wide table, created on first use; main thread only.
TWizardManager& WizardManager();

}  // namespace foundation
