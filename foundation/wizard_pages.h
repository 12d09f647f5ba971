// The page list of a wizard, from its XML description and a property object:
//
//   <wizard caption="Convert to [converter]" height="360">
//     <page caption="Source" class="TSourcePage"/>
//     <category if="Mode=Full">
//       <page caption="Options\General" class="TGeneralPage"/>
//       <page caption="Options\Layout" class="TLayoutPage" if="Layout<>None"/>
//     </category>
//   </wizard>
//
// A page or category is taken when its "if" holds (empty: always; otherwise
// "Property=Value", or "Property<>Value" for a difference, comparing the
// property's value as text ignoring ASCII case; a property the object does
// not publish makes it false). A "\" in a caption makes the part after it a
// sub-entry of the part before it. Nothing here needs a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/custom_properties.h"
#include "foundation/xml_node.h"

namespace foundation {

// One line of the page list. Entries with sub-entries have no page of their
// own unless a page bears exactly their caption.
struct TWizardPageEntry {
  std::string Caption;
  bool SubEntry = false;
  bool HasSubEntries = false;
  const TxmlNode* Page = nullptr;  // borrowed from the description
};

// Root itself when it is named "wizard", else its first child "wizard";
// nullptr when neither.
const TxmlNode* FindWizardElement(const TxmlNode* Root);

// The value of a published property as text: enumerations by name, sets as
// their names joined by ",", Booleans "False"/"True", numbers in decimals.
// False when Properties publishes no such property.
bool PropertyValueText(TCustomProperties& Properties, std::string_view Name, std::string& Text);

// Whether the condition of an "if" attribute holds.
bool WizardConditionHolds(TCustomProperties& Properties, std::string_view Condition);

// The entries of the pages that qualify, in the order of the description.
// Throws platform::Exception "Pages not defined" when no page qualifies.
std::vector<TWizardPageEntry> BuildWizardPageList(const TxmlNode& Wizard,
                                                  TCustomProperties& Properties);

// The "caption" attribute with "[converter]" replaced by the properties'
// DefaultExt.
std::string WizardCaption(const TxmlNode& Wizard, const TCustomProperties& Properties);

}  // namespace foundation
