/*
 * Links a page to the tab that holds it and to its server's connection. Caption, picture and
 * active state go through PageItem(), which looks up the sheet on each call, so they follow the
 * page if it is moved to another tab. Outside a tab they do nothing or return empty values.
 */
#include "app/Core/common_frame.h"

#include "app/Core/page_control.h"
#include "app/project_data.h"

namespace app {

TDBConnectProperties* ServerConnection(const IDataItemPtr& Item) {
  auto bound = std::dynamic_pointer_cast<IServerBoundItem>(Item);
  // An empty Item ends here too, since casting an empty pointer gives an empty one.
  if (!bound) return nullptr;
  IServerDataItemPtr server = bound->Server();
  return server ? server->GetConnect() : nullptr;
}

TCommonFrame::TCommonFrame(QWidget* Owner) : QWidget(Owner) {}

TPageItem* TCommonFrame::PageItem() const {
  // The search starts at the parent, and the nearest enclosing sheet wins.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* item = qobject_cast<TPageItem*>(w)) return item;
  return nullptr;
}

std::string TCommonFrame::Caption() const {
  const TPageItem* item = PageItem();
  if (item == nullptr) return {};
  const int index = item->Control()->indexOf(const_cast<TPageItem*>(item));
  // indexOf gives -1 when the control does not hold the sheet; the caption is then empty.
  return index < 0 ? std::string() : item->Control()->tabText(index).toStdString();
}

void TCommonFrame::SetCaption(const std::string& Value) {
  TPageItem* item = PageItem();
  if (item == nullptr) return;
  const int index = item->Control()->indexOf(item);
  if (index >= 0) item->Control()->setTabText(index, QString::fromStdString(Value));
}

void TCommonFrame::SetImageName(const std::string& Value) {
  // Stored before the checks, so ImageName() is right even when there is no tab or project to show
  // the picture.
  FImageName = Value;
  TPageItem* item = PageItem();
  const TProjectData* project = ProjectData();
  if (item == nullptr || project == nullptr) return;
  const int index = item->Control()->indexOf(item);
  if (index >= 0)
    item->Control()->setTabIcon(index, project->ilTree().Icon(project->ImageIndexOf(Value)));
}

bool TCommonFrame::Active() const {
  const TPageItem* item = PageItem();
  return item != nullptr && item->Control()->currentWidget() == item;
}

void TCommonFrame::SetActive(bool Value) { (void)Value; }

void TCommonFrame::SetProperties(TDBConnectProperties* Value) { FProperties = Value; }

void TCommonFrame::Open(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) {
  (void)Scheme;
  // An empty DataItem clears the picture name and, through ServerConnection, sets the connection
  // to nullptr.
  SetImageName(DataItem ? DataItem->ImageName() : std::string());
  SetProperties(ServerConnection(DataItem));
}

}  // namespace app
