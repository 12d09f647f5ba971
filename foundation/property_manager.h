// The table from control class names to the property that holds a
// control's value, used by the wizard to read and fill its pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/custom_properties.h"

namespace foundation {

class TPropertyManager {
 public:
  // Registers the skinned controls: radio group -> ItemIndex, edit and
  // button edit -> Text, check box -> Checked, combo box -> Text.
  TPropertyManager();

  // Adds ClassName=PropName with TypeKind unless that exact line is present.
  void RegisterProperty(std::string_view ClassName, std::string_view PropName,
                        TTypeKind TypeKind = TTypeKind::tkUnknown);
  // The property of the first line for ClassName (ASCII case ignored) whose
  // kind is TypeKind or tkUnknown; failing that, of the first line for
  // ClassName; empty when none.
  std::string GetPropName(std::string_view ClassName,
                          TTypeKind TypeKind = TTypeKind::tkUnknown) const;
  int Count() const { return static_cast<int>(FProps.size()); }

 private:
  struct Line {
    std::string text;  // ClassName=PropName
    TTypeKind kind;
  };
  std::vector<Line> FProps;
};

// The process-wide manager, created on first use.
TPropertyManager& PropertyManager();

}  // namespace foundation
