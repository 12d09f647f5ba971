/*
 * Shows the databases as a tree and turns mouse, key and menu commands into changes of the
 * database list or messages on the bus. LoadTree fills the top level, and the commands then go
 * from a model index to its view item and on to the data item or its connection. Menu commands act
 * on FPopupNode and keys on the current node, but both end in the same node functions. Errors
 * raised during an expansion are queued and shown later, because the view is still busy at that
 * moment.
 */
#include "app/tree_frame.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QTreeView>
#include <QVBoxLayout>
#include <map>
#include <typeinfo>

#include "app/Core/bus_topics.h"
#include "app/Core/data_items.h"
#include "app/Core/message_box.h"
#include "app/Core/picture_box.h"
#include "app/project_data.h"
#include "foundation/xml_node.h"

namespace app {

namespace {

// The definition node of the server level, or null when there is no tree or no such level;
// LoadTree passes that null on with the top nodes.
foundation::TxmlNode* server_scheme(foundation::TxmlNode* structure) {
  return structure != nullptr ? structure->FindNodeByAttr("node", "class", "server") : nullptr;
}

TServerDataItem* server_of(const IDataItemPtr& item) {
  return dynamic_cast<TServerDataItem*>(item.get());
}

// Gives an empty pointer for a null item or one of another class, so callers need to test only the
// result.
IDataItemPtr data_of(TViewItem* item) {
  auto* view = dynamic_cast<TDefaultViewItem*>(item);
  return view != nullptr ? view->Data() : nullptr;
}

}  // namespace

TTreeFrame::TTreeFrame(QWidget* Parent) : TTreePane(Parent) {
  setObjectName(QStringLiteral("TreeFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FModel = new TObjectTreeModel(this);
  FModel->SetOnExpandError(
      [this](const QModelIndex& index, std::exception_ptr error) { expand_failed(index, error); });
  FTree = new QTreeView(this);
  FTree->setObjectName(QStringLiteral("DBTree"));
  FTree->setFrameShape(QFrame::NoFrame);
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(true);
  FTree->setUniformRowHeights(true);
  FTree->setIconSize(QSize(16, 16));
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  FTree->setModel(FModel);
  layout->addWidget(FTree);

  // Points into the definition owned by the data module, so the frame must not outlive that
  // module. It stays null when there is no module or no "tree" element.
  if (const TProjectData* project = ProjectData()) FStructure = project->XML()->FindNode("tree");

  FpmServer = new QMenu(this);
  FpmServer->setObjectName(QStringLiteral("pmServer"));
  miSQLEditor = FpmServer->addAction(QStringLiteral("SQL Editor"));
  miSQLEditor->setObjectName(QStringLiteral("miSQLEditor"));
  // Bound to the open menu only: F4 elsewhere is the main window's action,
  // which acts on the focused node.
  miSQLEditor->setShortcut(QKeySequence(Qt::Key_F4));
  miSQLEditor->setShortcutContext(Qt::WidgetShortcut);
  miDisconnect = FpmServer->addAction(QStringLiteral("Disconnect"));
  miDisconnect->setObjectName(QStringLiteral("miDisconnect"));
  FpmServer->addSeparator()->setObjectName(QStringLiteral("si1"));
  miRemove = FpmServer->addAction(QStringLiteral("Remove"));
  miRemove->setObjectName(QStringLiteral("miRemove"));
  miRemove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  miRemove->setShortcutContext(Qt::WidgetShortcut);
  connect(miSQLEditor, &QAction::triggered, this, Guarded([this](bool) { miSQLEditorClick(); }));
  connect(miDisconnect, &QAction::triggered, this, Guarded([this](bool) { miDisconnectClick(); }));
  connect(miRemove, &QAction::triggered, this, Guarded([this](bool) { miRemoveClick(); }));

  // Ctrl+Del on the tree removes the focused database.
  FRemoveKey = new QAction(FTree);
  FRemoveKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  // Works only while the tree itself has the focus, so Ctrl+Del in another pane does not remove a
  // database.
  FRemoveKey->setShortcutContext(Qt::WidgetShortcut);
  FTree->addAction(FRemoveKey);
  connect(FRemoveKey, &QAction::triggered, this,
          Guarded([this](bool) { remove_node(FTree->currentIndex()); }));

  connect(FTree, &QWidget::customContextMenuRequested, this,
          Guarded([this](const QPoint& pos) {
            // For a scroll area Qt reports the position in viewport coordinates, so the mapping to
            // the screen has to start from the viewport and not from the tree widget.
            if (PopupFor(FTree->indexAt(pos))) FpmServer->popup(FTree->viewport()->mapToGlobal(pos));
          }));
  connect(FTree, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { TreeDblClick(); }));

  // A database list the tree cannot read is shown once the window runs; the
  // window comes up all the same, with the databases it could list.
  try {
    LoadTree();
  } catch (...) {
    show_later(std::current_exception());
  }
  // Subscribed even when the first load failed, so a later "servers.change" can still fill the
  // tree.
  if (IMessageBus* bus = Bus())
    bus->Subscribe(kTopicServersChange, TMessageBusClientEvent::Of(this, &TTreeFrame::ServersChanged));
}

TTreeFrame::~TTreeFrame() = default;

void TTreeFrame::LoadTree() {
  // The items of databases that stay keep their connections and state.
  std::map<const foundation::TxmlNode*, IDataItemPtr> kept;
  for (int i = 0; i < FModel->rowCount(); ++i) {
    IDataItemPtr item = data_of(FModel->ViewItem(FModel->index(i, 0)));
    // Gathered before Clear, which drops the nodes and their hold on the items. The key is the
    // element's address: if A and B were listed and B has been removed, both items are kept here,
    // only A's is reused, and B's is released with the map unless a page still holds it.
    if (TServerDataItem* server = server_of(item)) kept[server->GetNode()] = item;
  }
  // Emptied before the nodes it could refer to are cleared, so a menu command chosen later cannot
  // act on an old row.
  FPopupNode = QPersistentModelIndex();
  FTree->setUpdatesEnabled(false);
  try {
    FModel->Clear();
    foundation::TxmlNode* scheme = server_scheme(FStructure);
    TServerProducer producer(nullptr);
    for (IDataItemPtr item : producer.Build()) {
      TServerDataItem* server = server_of(item);
      auto old = server != nullptr ? kept.find(server->GetNode()) : kept.end();
      // The old item is reused only when its class is the same; an entry that now produces another
      // class of item gets the new one.
      if (old != kept.end() && typeid(*old->second) == typeid(*item)) item = old->second;
      FModel->AddRoot(std::make_unique<TServerViewItem>(item), scheme);
    }
    if (FModel->rowCount() > 0) FTree->setCurrentIndex(FModel->index(0, 0));
  } catch (...) {
    // Without this the tree would stay frozen after a failure. Nodes added before the error
    // remain, and the picture appears only if there are none.
    FTree->setUpdatesEnabled(true);
    update_empty_image();
    throw;
  }
  FTree->setUpdatesEnabled(true);
  update_empty_image();
}

bool TTreeFrame::IsEmpty() const { return FModel->rowCount() == 0; }

void TTreeFrame::update_empty_image() {
  if (!IsEmpty()) {
    FTree->show();
    // The picture exists only while the tree is empty, so EmptyImage() can serve as the test for
    // it. Deleting a null pointer does nothing, and Qt takes a deleted widget out of its layout.
    delete FEmptyImage;
    FEmptyImage = nullptr;
    return;
  }
  FTree->hide();
  if (FEmptyImage == nullptr) {
    FEmptyImage =
        new TPictureBox(ImagePath("pictures", "dbtree"), QMargins(32, 16, 32, 16), this);
    FEmptyImage->setObjectName(QStringLiteral("EmptyImage"));
    layout()->addWidget(FEmptyImage);
  }
  FEmptyImage->show();
}

// The captured exception_ptr keeps the exception alive until it is shown. The frame is the context
// object, so Qt drops the call if the frame is destroyed first.
void TTreeFrame::show_later(std::exception_ptr Error) {
  QMetaObject::invokeMethod(
      this,
      [Error] {
        try {
          std::rethrow_exception(Error);
        } catch (const std::exception& e) {
          ShowException(e);
        } catch (...) {
          ShowUnknownException();
        }
      },
      Qt::QueuedConnection);
}

void TTreeFrame::expand_failed(const QModelIndex& Index, std::exception_ptr Error) {
  // Shown once the view is done expanding; a node left without children is
  // folded and tried again when next expanded.
  QPersistentModelIndex node(Index);
  QMetaObject::invokeMethod(
      this,
      [this, node] {
        // The tree may have been rebuilt before this runs; the persistent index is then invalid
        // and nothing is done. A node that did get children stays expanded.
        if (node.isValid() && FModel->rowCount(node) == 0) {
          FTree->collapse(node);
          FModel->Unload(node);
          FTree->doItemsLayout();  // the arrow again
        }
      },
      Qt::QueuedConnection);
  // Queued after the folding above and delivered in that order, so the node is already folded when
  // the message appears.
  show_later(Error);
}

IDataItemPtr TTreeFrame::server_item(const QModelIndex& Node) const {
  auto* view = dynamic_cast<TServerViewItem*>(FModel->ViewItem(Node));
  return view != nullptr ? view->Data() : nullptr;
}

bool TTreeFrame::PopupFor(const QModelIndex& Node) {
  if (!server_item(Node)) return false;
  FTree->setCurrentIndex(Node);
  FPopupNode = Node;
  return true;
}

void TTreeFrame::miSQLEditorClick() { request_sql_editor(FPopupNode); }
void TTreeFrame::miDisconnectClick() { disconnect_node(FPopupNode); }
void TTreeFrame::miRemoveClick() { remove_node(FPopupNode); }

void TTreeFrame::request_sql_editor(const QModelIndex& Node) {
  auto server = std::dynamic_pointer_cast<IServerDataItem>(server_item(Node));
  if (!server) return;
  if (IMessageBus* bus = Bus()) bus->Publish(kTopicRequestSqlEditor, ConnectionData(server->GetConnect()));
}

void TTreeFrame::disconnect_node(const QModelIndex& Node) {
  // This shared pointer keeps the item alive to the end of the function, while its children are
  // deleted and its connection is announced.
  auto server = std::dynamic_pointer_cast<IServerDataItem>(server_item(Node));
  if (!server) return;
  TDBConnectProperties* connection = server->GetConnect();
  // Folded first: an expanded node without children would load them again.
  FTree->collapse(Node);
  connection->Disconnect();
  FModel->DeleteChildren(Node);
  FTree->doItemsLayout();  // the arrow again
  // Published last, so subscribers find the connection already closed and the node without
  // children.
  if (IMessageBus* bus = Bus()) bus->Publish(kTopicServerDisconnect, ConnectionData(connection));
}

void TTreeFrame::remove_node(const QModelIndex& Node) {
  TServerDataItem* server = server_of(server_item(Node));
  if (server == nullptr) return;
  foundation::TxmlNode* element = server->GetNode();
  foundation::TxmlNode* list = element != nullptr ? element->Parent() : nullptr;
  if (list == nullptr) return;
  // Read while the element is still in the list, because the position is needed to undo the
  // removal.
  const int position = element->Index();
  element->SetParent(nullptr);
  // A detached element has no parent to own it, so it is held here until it goes back into the
  // list or to the item.
  std::unique_ptr<foundation::TxmlNode> removed(element);
  try {
    // Saved before the tree is touched: if writing fails, the exception skips LoadTree and the
    // node stays where it was.
    ProjectData()->SaveServers();
  } catch (...) {
    // The list in memory stays as the file is.
    removed.release()->SetParent(list);
    // SetParent puts the element back at the end, so it is moved from there to its old place: in a
    // list of three with position 0 this is Move(2, 0).
    list->Move(list->Count() - 1, position);
    throw;
  }
  // Pages may still show the database: its item keeps the element.
  server->KeepNode(std::move(removed));
  // The rebuild may free the item when no page holds it, so neither server nor element may be used
  // after this call.
  LoadTree();
}

// The definition decides which level an editor belongs to: with a "database" node found under the
// server node it is the databases, otherwise the servers themselves.
bool TTreeFrame::is_editor_item(const IDataItemPtr& Item) const {
  foundation::TxmlNode* scheme = server_scheme(FStructure);
  const bool per_database =
      scheme != nullptr && scheme->FindNodeByAttr("node", "class", "database") != nullptr;
  if (per_database) return dynamic_cast<IDatabaseDataItem*>(Item.get()) != nullptr;
  return dynamic_cast<IServerDataItem*>(Item.get()) != nullptr;
}

// Starts with Node itself, so a database is its own result, while a table below it leads up to
// that database. Reaching the top without a match gives an invalid index, which RunSQLEditor
// treats as nothing to do.
QModelIndex TTreeFrame::editor_node(QModelIndex Node) const {
  for (; Node.isValid(); Node = Node.parent())
    if (is_editor_item(data_of(FModel->ViewItem(Node)))) return Node;
  return {};
}

void TTreeFrame::RunSQLEditor() {
  const QModelIndex target = editor_node(FTree->currentIndex());
  if (!target.isValid()) return;
  if (IMessageBus* bus = Bus())
    bus->Publish(kTopicRequestFrame, FrameRequestData("SQLEditor", data_of(FModel->ViewItem(target)),
                                                      FModel->Scheme(target)));
}

void TTreeFrame::RunSQLEditorOf(TDBConnectProperties* Connection) {
  if (Connection == nullptr) return;
  // The loaded nodes, top down: databases lie at the top or just below.
  std::vector<QModelIndex> todo{QModelIndex()};
  while (!todo.empty()) {
    const QModelIndex parent = todo.front();
    // Taken from the front while children are added at the back, so a whole level is searched
    // before the next one.
    todo.erase(todo.begin());
    for (int i = 0; i < FModel->rowCount(parent); ++i) {
      const QModelIndex node = FModel->index(i, 0, parent);
      const IDataItemPtr item = data_of(FModel->ViewItem(node));
      if (item && is_editor_item(item) && OwnConnection(item) == Connection) {
        // Runs inside a connection's announcement, often in the middle of
        // an expansion: a page that fails to open is shown afterwards and
        // does not undo the connection or the expansion.
        try {
          if (IMessageBus* bus = Bus())
            bus->Publish(kTopicRequestFrame,
                         FrameRequestData("SQLEditor", item, FModel->Scheme(node)));
        } catch (...) {
          show_later(std::current_exception());
        }
        // Ends at the first match, even when the page failed to open, so one call requests at most
        // one editor.
        return;
      }
      todo.push_back(node);
    }
  }
}

void TTreeFrame::TreeDblClick() {
  const QModelIndex node = FTree->currentIndex();
  foundation::TxmlNode* scheme = FModel->Scheme(node);
  const IDataItemPtr item = data_of(FModel->ViewItem(node));
  // A node without an action requests no page, which leaves only the view's own reaction to the
  // double-click.
  if (scheme == nullptr || !item || scheme->GetValues("action").empty()) return;
  if (IMessageBus* bus = Bus())
    bus->Publish(kTopicRequestFrame, FrameRequestData("ObjectAction", item, scheme));
}

// The message's content is not looked at: any change rebuilds the whole top level, and databases
// that stay keep their items.
void TTreeFrame::ServersChanged(IMessageBus*, const std::string&, const BusVariant&) { LoadTree(); }

}  // namespace app
