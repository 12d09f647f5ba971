/*
 * Keeps a tree of nodes under a hidden root and presents it to Qt views as one column. A valid
 * index carries a pointer to its node, and an invalid index stands for the root. Top rows come
 * from AddRoot; deeper ones appear when a view calls fetchMore or a caller uses LoadChildren,
 * which both end in load and append. The loaded flag decides whether a node answers from its real
 * rows or from the expectation recorded when it was added.
 */
#include "app/Core/object_tree_model.h"

#include <QColor>

#include "app/Core/assertion.h"
#include "app/project_data.h"
#include "foundation/xml_node.h"
#include "platform/exception.h"

namespace app {

// Indexes hold raw pointers to nodes, so each node is allocated on its own: its address stays the
// same when the parent's vector grows.
struct TObjectTreeModel::Node {
  std::unique_ptr<TViewItem> Item;
  foundation::TxmlNode* Scheme = nullptr;
  Node* Parent = nullptr;
  std::vector<std::unique_ptr<Node>> Children;
  // Shows an expand arrow while its children are not loaded.
  bool HasChildren = false;
  bool Loaded = false;
  // Position among the parent's children: rows are only ever appended or
  // removed all together, so it never changes.
  int Row = 0;
};

namespace {

bool is_element(const foundation::TxmlNode& node) {
  return node.NodeType() == foundation::TxmlNodeType::xnText;
}

}  // namespace

TObjectTreeModel::TObjectTreeModel(QObject* Parent)
    : QAbstractItemModel(Parent), FRoot(std::make_unique<Node>()) {
  // The root has nothing to fetch; marked as loaded, it makes hasChildren answer from the actual
  // top rows.
  FRoot->Loaded = true;
}

TObjectTreeModel::~TObjectTreeModel() = default;

TObjectTreeModel::Node* TObjectTreeModel::node_of(const QModelIndex& Index) const {
  return Index.isValid() ? static_cast<Node*>(Index.internalPointer()) : FRoot.get();
}

// The root becomes an invalid index, which is how Qt expects the parent of a top row to be given.
QModelIndex TObjectTreeModel::index_of(const Node* N) const {
  if (N == nullptr || N == FRoot.get()) return {};
  return createIndex(N->Row, 0, const_cast<Node*>(N));
}

void TObjectTreeModel::Clear() {
  beginResetModel();
  FRoot->Children.clear();
  endResetModel();
}

QModelIndex TObjectTreeModel::AddRoot(std::unique_ptr<TViewItem> Item,
                                      foundation::TxmlNode* Scheme) {
  std::vector<std::unique_ptr<TViewItem>> items;
  items.push_back(std::move(Item));
  append(FRoot.get(), std::move(items), Scheme);
  return index(rowCount() - 1, 0);
}

// Qt takes an inclusive last row: with 3 children present and 2 items to add, first is 3 and last
// is 4. No items would put last before first, hence the early return.
void TObjectTreeModel::append(Node* N, std::vector<std::unique_ptr<TViewItem>> Items,
                              foundation::TxmlNode* Scheme) {
  if (Items.empty()) return;
  const int first = static_cast<int>(N->Children.size());
  beginInsertRows(index_of(N), first, first + static_cast<int>(Items.size()) - 1);
  for (auto& item : Items) {
    auto child = std::make_unique<Node>();
    // Must run before the move below, which leaves item null.
    child->HasChildren = (Scheme != nullptr && Scheme->Count() > 0) || item->CanExpand();
    child->Item = std::move(item);
    child->Scheme = Scheme;
    child->Parent = N;
    child->Row = static_cast<int>(N->Children.size());
    N->Children.push_back(std::move(child));
  }
  endInsertRows();
}

// An invalid index changes nothing here; the top rows are removed by Clear.
void TObjectTreeModel::DeleteChildren(const QModelIndex& Index) {
  Node* n = node_of(Index);
  if (!Index.isValid()) return;
  if (!n->Children.empty()) {
    beginRemoveRows(Index, 0, static_cast<int>(n->Children.size()) - 1);
    n->Children.clear();
    endRemoveRows();
  }
  set_unloaded(Index);
}

// A node that has rows stays loaded, because loading it again would append a second set after
// them.
void TObjectTreeModel::Unload(const QModelIndex& Index) {
  if (Index.isValid() && node_of(Index)->Children.empty()) set_unloaded(Index);
}

void TObjectTreeModel::set_unloaded(const QModelIndex& Index) { node_of(Index)->Loaded = false; }

bool TObjectTreeModel::IsLoaded(const QModelIndex& Index) const { return node_of(Index)->Loaded; }

TViewItem* TObjectTreeModel::ViewItem(const QModelIndex& Index) const {
  return Index.isValid() ? node_of(Index)->Item.get() : nullptr;
}

foundation::TxmlNode* TObjectTreeModel::Scheme(const QModelIndex& Index) const {
  return Index.isValid() ? node_of(Index)->Scheme : nullptr;
}

// The flag stays set when load throws, so a view does not keep retrying a failing node; Unload or
// DeleteChildren permits another attempt.
void TObjectTreeModel::LoadChildren(const QModelIndex& Index) {
  Node* n = node_of(Index);
  if (!Index.isValid() || n->Loaded) return;
  // Marked first: a subscriber told of a connection may look at the tree.
  n->Loaded = true;
  load(n);
}

// An item that can expand by itself takes precedence over the definition, and its children inherit
// this node's Scheme. A null list simply adds no rows.
void TObjectTreeModel::load(Node* N) {
  if (N->Item->CanExpand()) {
    std::unique_ptr<TViewList> list = N->Item->Expand();
    if (list) append(N, list->TakeItems(), N->Scheme);
    return;
  }
  auto* item = dynamic_cast<TDefaultViewItem*>(N->Item.get());
  if (N->Scheme == nullptr || item == nullptr) throw platform::Exception("Can not expand node");
  for (int i = 0; i < N->Scheme->Count(); ++i) {
    // Each level is built and inserted before the next one starts, so if the second producer
    // throws, the rows of the first are already in the tree.
    foundation::TxmlNode* level = N->Scheme->GetChild(i);
    if (!is_element(*level) || !level->IsName("node")) continue;
    const std::string name = level->GetValues("class");
    const auto& producer_class = RequireClass<TDataProducer::ClassRef>(
        name, "Can not find data producer for class \"" + name + "\"");
    // Connecting and publishing happen here, before any row changes.
    std::unique_ptr<TDataProducer> producer = producer_class.Create(item->Data());
    const TDataItemList data = producer->Build();
    std::unique_ptr<TViewList> list;
    // A link registered under the producer's class name may supply the list; without a link, or
    // when it returns null, the default list is used.
    if (TViewLink* link = ViewManager().GetLink(name)) list = link->Next(nullptr);
    if (!list) list = std::make_unique<TDefaultViewList>(nullptr, item);
    list->Build(data);
    // The new rows carry level as their Scheme, so expanding one of them later walks the children
    // of level.
    append(N, list->TakeItems(), level);
  }
}

QModelIndex TObjectTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column != 0 || Row < 0) return {};
  if (Parent.isValid() && Parent.column() != 0) return {};
  const Node* n = node_of(Parent);
  if (Row >= static_cast<int>(n->Children.size())) return {};
  return createIndex(Row, 0, n->Children[static_cast<size_t>(Row)].get());
}

QModelIndex TObjectTreeModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid()) return {};
  return index_of(node_of(Child)->Parent);
}

int TObjectTreeModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid() && Parent.column() != 0) return 0;
  return static_cast<int>(node_of(Parent)->Children.size());
}

int TObjectTreeModel::columnCount(const QModelIndex&) const { return 1; }

// Before loading this is only an expectation, so the arrow can disappear once loading has brought
// no rows.
bool TObjectTreeModel::hasChildren(const QModelIndex& Parent) const {
  if (Parent.isValid() && Parent.column() != 0) return false;
  const Node* n = node_of(Parent);
  return n->Loaded ? !n->Children.empty() : n->HasChildren;
}

bool TObjectTreeModel::canFetchMore(const QModelIndex& Parent) const {
  if (!Parent.isValid() || Parent.column() != 0) return false;
  const Node* n = node_of(Parent);
  return !n->Loaded && n->HasChildren;
}

// Views call this from inside Qt, which exceptions must not cross, so the error goes to the
// handler; with none set, it ends here.
void TObjectTreeModel::fetchMore(const QModelIndex& Parent) {
  if (!canFetchMore(Parent)) return;
  try {
    LoadChildren(Parent);
  } catch (...) {
    if (FOnExpandError) FOnExpandError(Parent, std::current_exception());
  }
}

Qt::ItemFlags TObjectTreeModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TObjectTreeModel::data(const QModelIndex& Index, int Role) const {
  TViewItem* item = ViewItem(Index);
  if (item == nullptr) return {};
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString::fromStdString(item->Caption());
    case Qt::DecorationRole: {
      const TProjectData* project = ProjectData();
      if (project == nullptr) return {};
      // A negative index means there is no such image, and the row is then drawn without an icon.
      const int image = project->ImageIndexOf(item->ImageName());
      if (image < 0) return {};
      return project->ilTree().Icon(image);
    }
    case Qt::FontRole: {
      const TFontProperties* font = item->GetFont();
      if (font == nullptr) return {};
      QFont f;
      f.setBold(font->Style & fsBold);
      f.setItalic(font->Style & fsItalic);
      f.setUnderline(font->Style & fsUnderline);
      f.setStrikeOut(font->Style & fsStrikeOut);
      return f;
    }
    case Qt::ForegroundRole: {
      const TFontProperties* font = item->GetFont();
      if (font == nullptr || font->Color == TFontProperties::kNoColor) return {};
      // Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
      return QColor(int(font->Color & 0xFF), int((font->Color >> 8) & 0xFF),
                    int((font->Color >> 16) & 0xFF));
    }
    default:
      return {};
  }
}

}  // namespace app
