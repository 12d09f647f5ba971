// TTreeFrame: the database tree, the left pane of the main window (its class
// is registered as "TreeFrame"). Its top nodes are the databases of
// servers.xml; the levels below come from the definition file's "tree"
// element and are loaded when a node is first expanded, which connects the
// database (TObjectTreeModel). When the list of databases is empty a
// picture stands in the tree's place.
//
// Commands:
// - the popup menu pmServer of a database node (the node the menu was opened
//   on becomes the focused one): "SQL Editor" (F4) publishes
//   "request.sql.editor" with the database's connection; "Disconnect"
//   disconnects it, removes its children (the node keeps its expand arrow,
//   so expanding connects again) and publishes "server.disconnect";
//   "Remove" (Ctrl+Del) takes its element out of servers.xml, saves the list
//   and rebuilds the tree.
// - keys on the tree act on the focused node: Ctrl+Del removes the focused
//   database; F4 is the main window's action, which runs RunSQLEditor.
// - a double-click on a node whose definition node has an "action"
//   publishes "request.frame" for the page "ObjectAction".
//
// Ownership: the tree's nodes hold their items; pages hold the items they
// show, so a connection and a removed database's element live as long as a
// page uses them. Rebuilding keeps the items of the databases that stay (and
// so their connections and their state).
//
// Main thread only.
#pragma once

#include <QPersistentModelIndex>

#include "app/Core/message_bus.h"
#include "app/Core/object_tree_model.h"
#include "app/Core/panes.h"

class QAction;
class QMenu;
class QTreeView;

namespace foundation {
class TxmlNode;
}

namespace app {

class TPictureBox;

class TTreeFrame : public TTreePane, public TBusClient {
  Q_OBJECT

 public:
  // REQUIRES: a project data module exists.
  explicit TTreeFrame(QWidget* Parent);
  ~TTreeFrame() override;

  // Rebuilds the tree from servers.xml and focuses its first node.
  void LoadTree();
  bool IsEmpty() const;

  void RunSQLEditor() override;
  void RunSQLEditorOf(TDBConnectProperties* Connection) override;

  // The commands of pmServer, on the node it was opened on.
  void miSQLEditorClick();
  void miDisconnectClick();
  void miRemoveClick();
  // Opens pmServer on Node (a database node; nothing for others) after
  // focusing it; whether the menu was shown.
  bool PopupFor(const QModelIndex& Node);
  // What a double-click on the focused node does.
  void TreeDblClick();

  // "servers.change": LoadTree.
  void ServersChanged(IMessageBus* Sender, const std::string& Subject, const BusVariant& Data);

  QTreeView* Tree() const { return FTree; }
  TObjectTreeModel* Model() const { return FModel; }
  QMenu* pmServer() const { return FpmServer; }
  // The picture shown while the tree is empty; nullptr otherwise.
  TPictureBox* EmptyImage() const { return FEmptyImage; }
  QAction* miSQLEditor = nullptr;
  QAction* miDisconnect = nullptr;
  QAction* miRemove = nullptr;

 private:
  // The data item of Node's server view item; empty for other nodes.
  IDataItemPtr server_item(const QModelIndex& Node) const;
  void request_sql_editor(const QModelIndex& Node);
  void disconnect_node(const QModelIndex& Node);
  void remove_node(const QModelIndex& Node);
  // The first node from Node upwards whose item an SQL editor belongs to.
  QModelIndex editor_node(QModelIndex Node) const;
  bool is_editor_item(const IDataItemPtr& Item) const;
  void update_empty_image();
  // Shows Error once the current event is done.
  void show_later(std::exception_ptr Error);
  void expand_failed(const QModelIndex& Index, std::exception_ptr Error);

  QTreeView* FTree;
  TObjectTreeModel* FModel;
  QMenu* FpmServer;
  QAction* FRemoveKey;
  foundation::TxmlNode* FStructure = nullptr;
  QPersistentModelIndex FPopupNode;
  TPictureBox* FEmptyImage = nullptr;
};

}  // namespace app
