// TObjectTreeModel: the model behind the database tree. Each node carries a
// view item (owned by the node, freed with it) and its definition node of
// the definition file (borrowed; null when none). Children are loaded
// lazily: a node shows an expand arrow before it is loaded when its
// definition node has any child or its view item can expand by itself, and
// loading (fetchMore, or LoadChildren) asks the producers named by the
// definition node's "node" children, or the folder item itself.
//
// Producers connect and publish while they are created; every producer of a
// level is created and has built its list before the rows of that level are
// inserted, so subscribers never run inside an insertion.
//
// Roles: the caption (DisplayRole), the picture of the item's image name in
// the project data module's ilTree (DecorationRole), and the item's font:
// its style (FontRole) and colour (ForegroundRole) unless it sets none.
//
// Main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "app/Core/view_items.h"

namespace foundation {
class TxmlNode;
}

namespace app {

class TObjectTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Told when loading the children of Index failed; the rows added before
  // the error stay, and the node counts as loaded.
  using TExpandError = std::function<void(const QModelIndex& Index, std::exception_ptr Error)>;

  explicit TObjectTreeModel(QObject* Parent = nullptr);
  ~TObjectTreeModel() override;

  // Removes every node (their view items are freed).
  void Clear();
  // Appends a top node.
  QModelIndex AddRoot(std::unique_ptr<TViewItem> Item, foundation::TxmlNode* Scheme);
  // Removes the children of Index; it is unloaded again and keeps its
  // expand arrow when it had one. A view learns of the arrow only when it
  // lays the node out again (QTreeView::doItemsLayout): models announce no
  // change of hasChildren.
  void DeleteChildren(const QModelIndex& Index);
  // Loads the children of Index now (nothing when loaded already). Throws
  // platform::Exception "Can not expand node" for a node that cannot expand
  // by itself and has no definition node, EAssertionFailed "Can not find
  // data producer for class "<name>"" for an unknown producer, and what the
  // producers throw; rows added before the error stay.
  void LoadChildren(const QModelIndex& Index);
  // Makes a loaded node without rows unloaded again, so that expanding it
  // tries again (after a failed load).
  void Unload(const QModelIndex& Index);
  bool IsLoaded(const QModelIndex& Index) const;

  // The node's view item and definition node; nullptr for an invalid index.
  TViewItem* ViewItem(const QModelIndex& Index) const;
  foundation::TxmlNode* Scheme(const QModelIndex& Index) const;

  void SetOnExpandError(TExpandError Handler) { FOnExpandError = std::move(Handler); }

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& Parent = {}) const override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

 private:
  struct Node;
  Node* node_of(const QModelIndex& Index) const;
  QModelIndex index_of(const Node* N) const;
  // Appends Items under N (one insertion), each with Scheme.
  void append(Node* N, std::vector<std::unique_ptr<TViewItem>> Items,
              foundation::TxmlNode* Scheme);
  void load(Node* N);
  void set_unloaded(const QModelIndex& Index);

  std::unique_ptr<Node> FRoot;
  TExpandError FOnExpandError;
};

}  // namespace app
