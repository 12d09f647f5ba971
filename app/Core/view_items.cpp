/*
 * Turns lists of data items into the view items a tree displays. A link, found by producer name,
 * holds a chain of class names; Next creates the list class at the following position and Build
 * then fills that list. Each item made by Build carries the list's chain position, from which a
 * later Next goes on.
 */
#include "app/Core/view_items.h"

#include "app/Core/assertion.h"

namespace app {

const TFontProperties* TDefaultViewItem::GetFont() {
  auto* font = dynamic_cast<IFontDataItem*>(FData.get());
  return font != nullptr ? &font->Font() : nullptr;
}

std::string TDescriptionViewItem::Caption() const {
  return FCaption + " (" + std::to_string(FDataList.size()) + ")";
}

std::unique_ptr<TViewList> TDescriptionViewItem::Expand() {
  // This list has no link and keeps chain position 0, which its items take over.
  auto list = std::make_unique<TDefaultViewList>(nullptr, this);
  list->Build(FDataList);
  return list;
}

void TDefaultViewList::Build(const TDataItemList& DataList) {
  for (const IDataItemPtr& data : DataList) {
    FItems.push_back(std::make_unique<TDefaultViewItem>(data));
    FItems.back()->FLinkIndex = FLinkIndex;
  }
}

void TDescriptionViewList::Build(const TDataItemList& DataList) {
  if (DataList.empty()) return;
  FItems.push_back(std::make_unique<TDescriptionViewItem>(FLink ? FLink->Caption() : "", DataList));
  FItems.back()->FLinkIndex = FLinkIndex;
}

TViewLink* TViewLink::Add(const std::string& ViewName) {
  FViews.push_back(ViewName);
  return this;
}

std::unique_ptr<TViewList> TViewLink::Next(TViewItem* View) {
  // In a chain of one name, a null View gives 0 and the first list; an item at position 0 gives 1,
  // which is past the end.
  const int i = View == nullptr ? 0 : View->FLinkIndex + 1;
  if (i < 0 || i >= static_cast<int>(FViews.size())) return nullptr;
  const std::string& name = FViews[static_cast<size_t>(i)];
  const auto& list_class =
      RequireClass<TViewList::ClassRef>(name, "ViewList for class " + name + " not found");
  std::unique_ptr<TViewList> list = list_class.Create(this, View);
  // Must be set before the caller runs Build, which copies it into the items.
  list->FLinkIndex = i;
  return list;
}

TViewLink* TViewManager::AddLink(const std::string& Producer, const std::string& Caption) {
  auto* link = new TViewLink(Producer, Caption);
  FLinks.Update(Producer, link);
  return link;
}

TViewLink* TViewManager::GetLink(std::string_view Producer) const { return FLinks.Get(Producer); }

TViewManager& ViewManager() {
  static TViewManager manager;
  return manager;
}

void RegisterViewLinks() {
  RegisterNamedClass<TDescriptionViewList>("DescriptionView");
  // The "table" link stands for all three: once it exists, none is added again.
  if (ViewManager().GetLink("table") != nullptr) return;
  ViewManager().AddLink("table", "Tables")->Add("DescriptionView");
  ViewManager().AddLink("view", "Views")->Add("DescriptionView");
  ViewManager().AddLink("index", "Indexes")->Add("DescriptionView");
}

}  // namespace app
