/*
 * Turns the definition file's "action" element for the opened node into nested rows of tabs and
 * creates the page classes those elements name. Open first stores the connection and the object's
 * caption, then finds the element and passes it to Build, which recurses through build_row. That
 * order matters: pages read the connection and object name back from this frame, possibly as early
 * as their Init and DoRefresh.
 */
#include "app/Core/action_frame.h"

#include <QVBoxLayout>

#include "app/Core/assertion.h"
#include "app/Core/common_table_frame.h"
#include "app/Core/tree_skin.h"
#include "app/project_data.h"
#include "foundation/xml_node.h"

namespace app {

namespace {

// Folds only A to Z, so "Table" equals "TABLE", while the bytes of non-ASCII letters must match
// exactly.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The constructor installs the layout on w. build_row relies on this when it calls
// Parent->layout() on the frame or on a tab.
QVBoxLayout* fill_layout(QWidget* w) {
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

IDataItemPtr ObjectItemOf(const IDataItemPtr& DataItem) {
  for (IDataItemPtr item = DataItem; item; item = item->GetParent())
    if (std::dynamic_pointer_cast<IObjectDataItem>(item)) return item;
  return nullptr;
}

TActionFrame::TPageItem::TPageItem(QWidget* Parent) : QWidget(Parent) { fill_layout(this); }

TActionFrame::TActionFrame(QWidget* Owner) : TCommonFrame(Owner) {
  setObjectName(QStringLiteral("ActionFrame"));
  fill_layout(this);
}

bool TActionFrame::Accept(const IDataItemPtr& DataItem, foundation::TxmlNode*) {
  const IDataItemPtr object = ObjectItemOf(DataItem);
  // An item without an object is refused before the captions are compared, even while FObjectName
  // is empty.
  return object && object->Caption() == FObjectName;
}

void TActionFrame::Open(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) {
  TCommonFrame::Open(DataItem, Scheme);
  const IDataItemPtr object = ObjectItemOf(DataItem);
  FObjectName = object ? object->Caption() : std::string();
  SetCaption(FObjectName);

  const std::string action = Scheme != nullptr ? Scheme->GetValues("action") : std::string();
  foundation::TxmlNode* found = nullptr;
  const TProjectData* project = ProjectData();
  if (foundation::TxmlNode* actions = project != nullptr ? project->XML()->FindNode("actions") : nullptr) {
    // The first matching element wins; later duplicates are not reached.
    for (int i = 0; i < actions->Count() && found == nullptr; ++i) {
      foundation::TxmlNode* child = actions->GetChild(i);
      if (child->IsName("action") && equals_ignoring_case(child->GetValues("name"), action)) found = child;
    }
  }
  ShellAssert(found != nullptr, "Action " + action + " not defined");
  Build(found);
}

void TActionFrame::Build(foundation::TxmlNode* Node) {
  setUpdatesEnabled(false);
  try {
    build_row(this, Node, true);
  } catch (...) {
    // Without this, an exception from a page would leave the frame with painting switched off.
    setUpdatesEnabled(true);
    throw;
  }
  setUpdatesEnabled(true);
}

QTabWidget* TActionFrame::build_row(QWidget* Parent, foundation::TxmlNode* Node, bool OnTop) {
  auto* tabs = new QTabWidget(Parent);
  tabs->setObjectName(OnTop ? QStringLiteral("pgTop") : QStringLiteral("pgBottom"));
  tabs->setTabPosition(OnTop ? QTabWidget::North : QTabWidget::South);
  tabs->setDocumentMode(true);
  Parent->layout()->addWidget(tabs);
  // Only the outermost call has the frame as Parent, so nested rows leave FTabs alone.
  if (Parent == this) FTabs = tabs;
  for (int i = 0; i < Node->Count(); ++i) {
    foundation::TxmlNode* element = Node->GetChild(i);
    if (!element->IsName("page")) continue;
    auto* item = new TPageItem(tabs);
    item->Node = element;
    const std::string name = element->GetValues("name");
    tabs->addTab(item, QString::fromStdString(element->GetValues("caption")));
    // An "@" name looks up no class, so Frame stays nullptr.
    if (!name.starts_with("@")) {
      const auto& page_class = RequireClass<TCommonTableFrame::ClassRef>(name, "Frame for page " + name + " not found");
      // release() hands the page to Qt: item is its parent and deletes it.
      TCommonTableFrame* page = page_class.Create(item).release();
      page->setObjectName(QString::fromStdString(name));
      item->Frame = page;
      item->layout()->addWidget(page);
      SkinVirtualTrees(page);
      // The page must already sit under item, because Properties() and TableName() find this frame
      // by climbing the parents.
      page->Init();
      page->DoRefresh();
    }
    // Each level flips the side: top row North, its inner rows South, the next North again. A tab
    // can hold both a page and, below it, a row.
    if (element->FindNode("page") != nullptr) build_row(item, element, !OnTop);
  }
  return tabs;
}

}  // namespace app
