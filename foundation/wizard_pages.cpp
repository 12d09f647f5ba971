/*
 * Turns a wizard's XML description into a flat list of page entries, with sub-entries placed
 * directly after their group. The qualifying pages are first collected in document order, each
 * condition being tested against the property object's current values as text. Their captions are
 * then split into groups. The entries point into the XML tree, which must outlive them, and the
 * list is not updated when a property changes later.
 */
#include "foundation/wizard_pages.h"

#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "platform/exception.h"

namespace foundation {
namespace {

void collect_pages(const TxmlNode& parent, TCustomProperties& properties,
                   std::vector<const TxmlNode*>& pages) {
  for (int i = 0; i < parent.Count(); ++i) {
    const TxmlNode* child = parent.GetChild(i);
    if (child->NodeType() != TxmlNodeType::xnText) continue;
    const bool page = child->IsName("page");
    if (!page && !child->IsName("category")) continue;
    // A category that fails here drops everything below it, whatever the conditions of its pages
    // say.
    if (!WizardConditionHolds(properties, child->GetValues("if"))) continue;
    if (page)
      pages.push_back(child);
    else
      collect_pages(*child, properties, pages);
  }
}

}  // namespace

const TxmlNode* FindWizardElement(const TxmlNode* Root) {
  if (Root == nullptr) return nullptr;
  if (Root->IsName("wizard")) return Root;
  return Root->FindNode("wizard");
}

bool PropertyValueText(TCustomProperties& Properties, std::string_view Name, std::string& Text) {
  for (const TPropInfo& prop : Properties.GetPropInfos()) {
    if (!equals_ascii_fold(prop.Name, Name)) continue;
    switch (prop.Kind) {
      case TTypeKind::tkEnumeration: {
        const int64_t ordinal = prop.get_ordinal();
        // An ordinal without a name is given as its number, so the property still counts as
        // published.
        Text = ordinal >= 0 && ordinal < static_cast<int64_t>(prop.EnumNames.size())
                   ? prop.EnumNames[ordinal]
                   : std::to_string(ordinal);
        return true;
      }
      case TTypeKind::tkSet: {
        const auto bits = static_cast<uint64_t>(prop.get_ordinal());
        Text.clear();
        // The value has 64 bits, and shifting by 64 or more would be undefined.
        for (size_t i = 0; i < prop.EnumNames.size() && i < 64; ++i) {
          if ((bits >> i & 1) == 0) continue;
          if (!Text.empty()) Text += ',';
          Text += prop.EnumNames[i];
        }
        return true;
      }
      case TTypeKind::tkInteger:
      case TTypeKind::tkInt64:
        Text = std::to_string(prop.get_ordinal());
        return true;
      default:
        // Other kinds can be read only through their text getter; without one the property is
        // treated as not published.
        if (!prop.get_text) return false;
        Text = prop.get_text();
        return true;
    }
  }
  return false;
}

bool WizardConditionHolds(TCustomProperties& Properties, std::string_view Condition) {
  if (Condition.empty()) return true;
  // The words are split at any of the three characters, so "Layout<>None" gives "Layout" and
  // "None", just as "Layout=None" does; the operator itself is told apart at the end.
  const CharSet operators("<=>");
  const std::string name = GetWordN(Condition, 1, operators);
  const std::string value = GetWordN(Condition, 2, operators);
  std::string actual;
  // This comes before the operator is looked at, so an unknown property fails a "<>" condition
  // too.
  if (!PropertyValueText(Properties, name, actual)) return false;
  const bool equal = equals_ascii_fold(actual, value);
  return Condition.find("<>") != std::string_view::npos ? !equal : equal;
}

std::vector<TWizardPageEntry> BuildWizardPageList(const TxmlNode& Wizard,
                                                  TCustomProperties& Properties) {
  std::vector<const TxmlNode*> pages;
  collect_pages(Wizard, Properties, pages);
  if (pages.empty()) throw platform::Exception("Pages not defined");

  std::vector<TWizardPageEntry> entries;
  for (const TxmlNode* page : pages) {
    const std::string caption = page->GetValues("caption");
    // Only the first "\" splits: "A\B\C" becomes sub-entry "B\C" of group "A".
    const size_t slash = caption.find('\\');
    if (slash == std::string::npos) {
      entries.push_back({caption, false, false, page});
      continue;
    }
    const std::string group = caption.substr(0, slash);
    // Sub-entries gather under the last entry of their group, so a group
    // split by other pages is shown where its first part stands.
    size_t parent = entries.size();
    // The loop runs to the end, so the last match wins. A plain page with the group's caption
    // serves as the parent too and keeps its own page.
    for (size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].SubEntry && entries[i].Caption == group) parent = i;
    // A group seen for the first time gets a heading without a page.
    if (parent == entries.size()) entries.push_back({group, false, false, nullptr});
    // Skips the sub-entries already there, which keeps them in document order. With
    // "Options\General", "Source", "Options\Layout" the last is inserted at index 2, giving
    // Options, General, Layout, Source.
    size_t at = parent + 1;
    while (at < entries.size() && entries[at].SubEntry) ++at;
    entries[parent].HasSubEntries = true;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at),
                   {caption.substr(slash + 1), true, false, page});
  }
  return entries;
}

std::string WizardCaption(const TxmlNode& Wizard, const TCustomProperties& Properties) {
  return ReplaceEvery(Wizard.GetValues("caption"), "[converter]", Properties.DefaultExt);
}

}  // namespace foundation
