// The database tree pane over real folders of tables: the empty picture,
// rebuilding on "servers.change", the first expansion connecting once,
// Disconnect keeping the arrow, Remove with a page still open, the keys
// acting on the focused node, SQL editors for the database a message names,
// double-clicks and failed expansions.
#include "app/tree_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/common_frame.h"
#include "app/Core/data_items.h"
#include "app/Core/message_box.h"
#include "app/Core/page_control.h"
#include "app/Core/picture_box.h"
#include "app/main_form.h"
#include "platform/string_list.h"
#include "tests/app/object_tree_fixture.h"
#include "tests/app/screenshot.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

// A page as the object pages are: it shows one object of a connection.
class TreeTestPage : public TCommonFrame {
 public:
  using TCommonFrame::TCommonFrame;
  bool Accept(const IDataItemPtr& item, foundation::TxmlNode*) override {
    return item == DataItem();
  }
};

class TreeFrame : public ObjectTreeFixture {
 protected:
  static void SetUpTestSuite() { RegisterNamedClass<TreeTestPage>("TreeTestPage"); }

  TreeFrame() {
    fs_other = (dir.path() / "other").string();
    std::filesystem::create_directories(fs_other);
    for (const std::string& topic : {kTopicServerConnect, kTopicServerDisconnect,
                                     kTopicRequestSqlEditor, kTopicRequestFrame})
      Bus()->Subscribe(topic, TMessageBusClientEvent::Make(
                                  this, [this](IMessageBus*, const std::string& subject,
                                               const BusVariant& data) { heard(subject, data); }));
  }
  ~TreeFrame() override {
    frame.reset();
    Bus()->Unsubscribe(static_cast<const void*>(this));
  }

  void heard(const std::string& subject, const BusVariant& data) {
    if (subject == kTopicRequestFrame) {
      const TFrameRequest request = ReadFrameRequest(data);
      log.push_back(subject + " " + request.Name + " " + request.Item->Caption());
      last_item = request.Item;
      last_node = request.Node;
    } else {
      log.push_back(subject);
      last_connection = DataConnection(data);
    }
  }

  // Two databases in servers.xml, saved, and the pane over them.
  void two_databases() {
    add_server(folder());
    add_server(fs_other);
    project->SaveServers();
    make();
  }
  void make() {
    frame = std::make_unique<TTreeFrame>(nullptr);
    frame->resize(300, 400);
  }
  QModelIndex top(int row) const { return frame->Model()->index(row, 0); }
  static TDBConnectProperties* connection_of(const TTreeFrame& tree, int row) {
    auto* view = dynamic_cast<TServerViewItem*>(tree.Model()->ViewItem(tree.Model()->index(row, 0)));
    return view->Server()->GetConnect();
  }
  TDBConnectProperties* connection(int row) const { return connection_of(*frame, row); }
  QModelIndex child(const QModelIndex& parent, int row) {
    frame->Tree()->expand(parent);
    return frame->Model()->index(row, 0, parent);
  }

  std::string fs_other;
  std::unique_ptr<TTreeFrame> frame;
  std::vector<std::string> log;
  IDataItemPtr last_item;
  foundation::TxmlNode* last_node = nullptr;
  TDBConnectProperties* last_connection = nullptr;
};

TEST_F(TreeFrame, AnEmptyListShowsThePictureUntilADatabaseIsAdded) {
  make();
  EXPECT_TRUE(frame->IsEmpty());
  ASSERT_NE(frame->EmptyImage(), nullptr);
  EXPECT_TRUE(frame->EmptyImage()->HasPicture());
  frame->show();
  EXPECT_FALSE(frame->Tree()->isVisible());
  EXPECT_EQ(frame->EmptyImage()->contentsMargins(), QMargins(32, 16, 32, 16));

  foundation::TxmlNode* added = add_server(folder());
  Bus()->Publish(kTopicServersChange, ServerNodeData(added));
  EXPECT_FALSE(frame->IsEmpty());
  EXPECT_EQ(frame->EmptyImage(), nullptr);
  EXPECT_TRUE(frame->Tree()->isVisible());
  EXPECT_EQ(frame->Tree()->currentIndex(), top(0));
  EXPECT_EQ(frame->Tree()->objectName(), "DBTree");
}

TEST_F(TreeFrame, AListItCannotReadIsShownAndThePaneComesUpAllTheSame) {
  add_server(folder(), "Paradox");
  std::vector<std::string> shown;
  TScopedMessageHandler handler([&](const std::string& text, TMessageKind) { shown.push_back(text); });
  make();
  EXPECT_TRUE(frame->IsEmpty());
  EXPECT_NE(frame->EmptyImage(), nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("The server class Paradox not found"), std::string::npos) << shown[0];
}

TEST_F(TreeFrame, TheFirstExpansionConnectsOnceAndDisconnectKeepsTheArrow) {
  two_databases();
  frame->show();
  frame->Tree()->expand(top(0));
  EXPECT_EQ(log, std::vector<std::string>{"server.connect"});
  EXPECT_EQ(last_connection, connection(0));
  EXPECT_TRUE(connection(0)->Connected());
  EXPECT_FALSE(connection(1)->Connected());
  EXPECT_EQ(frame->Model()->data(child(top(0), 0)).toString(), "Tables (3)");
  frame->Tree()->collapse(top(0));
  frame->Tree()->expand(top(0));
  EXPECT_EQ(log.size(), 1u);

  // The menu is offered on database nodes only.
  EXPECT_FALSE(frame->PopupFor(child(top(0), 0)));
  ASSERT_TRUE(frame->PopupFor(top(0)));
  std::vector<std::string> items;
  for (QAction* a : frame->pmServer()->actions())
    items.push_back(a->isSeparator() ? "-" : (a->text() + " " + a->shortcut().toString()).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"SQL Editor F4", "Disconnect ", "-", "Remove Ctrl+Del"}));
  frame->miDisconnect->trigger();
  EXPECT_EQ(log.back(), "server.disconnect");
  EXPECT_EQ(last_connection, connection(0));
  EXPECT_FALSE(connection(0)->Connected());
  EXPECT_EQ(frame->Model()->rowCount(top(0)), 0);
  EXPECT_TRUE(frame->Model()->hasChildren(top(0)));
  EXPECT_FALSE(frame->Tree()->isExpanded(top(0)));
  QCoreApplication::processEvents();
  EXPECT_FALSE(connection(0)->Connected());  // nothing reloaded it behind the scenes

  frame->Tree()->expand(top(0));
  EXPECT_EQ(log.back(), "server.connect");
  EXPECT_TRUE(connection(0)->Connected());
  EXPECT_EQ(frame->Model()->rowCount(top(0)), 1);

  // A rebuild keeps the databases that stay, connection and all.
  TDBConnectProperties* kept = connection(0);
  Bus()->Publish(kTopicServersChange, ServerNodeData(add_server((dir.path() / "third").string())));
  ASSERT_EQ(frame->Model()->rowCount(), 3);
  EXPECT_EQ(connection(0), kept);
  EXPECT_TRUE(kept->Connected());
  EXPECT_EQ(frame->Model()->data(top(0), Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
}

TEST_F(TreeFrame, RemovingADatabaseWhileItsPageIsOpen) {
  two_databases();
  TFileMainForm form(nullptr);
  auto* tree = dynamic_cast<TTreeFrame*>(form.TreeFrame());
  ASSERT_NE(tree, nullptr);
  form.show();
  tree->Tree()->expand(tree->Model()->index(0, 0));
  const QModelIndex tables = tree->Model()->index(0, 0, tree->Model()->index(0, 0));
  tree->Tree()->expand(tables);
  const QModelIndex customer = tree->Model()->index(0, 0, tables);
  const IDataItemPtr table = dynamic_cast<TDefaultViewItem*>(tree->Model()->ViewItem(customer))->Data();
  Bus()->Publish(kTopicRequestFrame, FrameRequestData("TreeTestPage", table, nullptr));
  // The editor of the database (opened by the expansion) and the page.
  const int pages = form.pgMain()->ItemCount();
  ASSERT_GE(pages, 1);
  TCommonFrame* page = form.pgMain()->Item(pages - 1)->Frame();
  ASSERT_NE(dynamic_cast<TreeTestPage*>(page), nullptr);
  TDBConnectProperties* used = page->Properties();
  ASSERT_NE(used, nullptr);

  ASSERT_TRUE(tree->PopupFor(tree->Model()->index(0, 0)));
  tree->miRemove->trigger();
  // The list on disk and the tree lost the database...
  const std::string saved = testing_support::read_file(servers_file());
  EXPECT_EQ(saved.find(folder() + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find(fs_other), std::string::npos);
  ASSERT_EQ(tree->Model()->rowCount(), 1);
  EXPECT_EQ(tree->Model()->data(tree->Model()->index(0, 0)).toString().toStdString(), fs_other);
  // ...while the page still works on its connection and its element.
  platform::TStringList names;
  used->GetTableNames(names);
  EXPECT_EQ(names.Count(), 3);
  auto server = std::dynamic_pointer_cast<IServerBoundItem>(page->DataItem())->Server();
  EXPECT_EQ(server->GetNode()->GetValues("server"), folder());
  while (form.pgMain()->ItemCount() > 0) form.pgMain()->CloseTab(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TreeFrame, ARemovalThatCannotBeSavedLeavesTheListAsItWas) {
  two_databases();
  std::filesystem::remove(servers_file());
  std::filesystem::create_directory(servers_file());
  std::vector<std::string> shown;
  TScopedMessageHandler handler([&](const std::string& text, TMessageKind) { shown.push_back(text); });
  ASSERT_TRUE(frame->PopupFor(top(0)));
  frame->miRemove->trigger();
  EXPECT_EQ(shown.size(), 1u);
  foundation::TxmlNode* list = project->Servers()->FindNode("servers");
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetChild(0)->GetValues("server"), folder());
  EXPECT_EQ(list->GetChild(1)->GetValues("server"), fs_other);
  EXPECT_EQ(frame->Model()->rowCount(), 2);
  EXPECT_EQ(frame->Model()->data(top(0)).toString().toStdString(), folder());
}

TEST_F(TreeFrame, KeysActOnTheFocusedNodeAndMessagesOnTheDatabaseTheyName) {
  two_databases();
  TFileMainForm form(nullptr);
  auto* tree = dynamic_cast<TTreeFrame*>(form.TreeFrame());
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  // The menu was last opened on the first database; the focus then moved.
  ASSERT_TRUE(tree->PopupFor(tree->Model()->index(0, 0)));
  tree->Tree()->setFocus();
  tree->Tree()->setCurrentIndex(tree->Model()->index(1, 0));
  QTest::keyClick(tree->Tree(), Qt::Key_F4);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "request.frame SQLEditor " + fs_other);

  // A connection message names the first database while the second has the focus.
  tree->Tree()->expand(tree->Model()->index(0, 0));
  EXPECT_EQ(log[log.size() - 2], "server.connect");
  EXPECT_EQ(log.back(), "request.frame SQLEditor " + folder());
  Bus()->Publish(kTopicRequestSqlEditor, ConnectionData(connection_of(*tree, 1)));
  EXPECT_EQ(log.back(), "request.frame SQLEditor " + fs_other);

  // Ctrl+Del removes the focused database, not the one of the last menu.
  QTest::keyClick(tree->Tree(), Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(tree->Model()->rowCount(), 1);
  EXPECT_EQ(tree->Model()->data(tree->Model()->index(0, 0)).toString().toStdString(), folder());
}

TEST_F(TreeFrame, DoubleClicksOpenObjectPagesAndEditorsFollowTheFocus) {
  add_server(folder());
  make();
  frame->show();
  const QModelIndex tables = child(top(0), 0);
  const QModelIndex customer = child(tables, 0);
  const QModelIndex column = child(customer, 0);
  log.clear();

  frame->Tree()->setCurrentIndex(customer);
  frame->TreeDblClick();
  ASSERT_EQ(log, std::vector<std::string>{"request.frame ObjectAction CUSTOMER"});
  EXPECT_EQ(last_node->GetValues("action"), "table");
  EXPECT_NE(std::dynamic_pointer_cast<IObjectDataItem>(last_item), nullptr);
  // Nodes whose definition has no action, and folder nodes, open nothing.
  for (const QModelIndex& index : {column, tables, top(0)}) {
    frame->Tree()->setCurrentIndex(index);
    frame->TreeDblClick();
  }
  EXPECT_EQ(log.size(), 1u);

  // From a column, the SQL editor of the database above it.
  frame->Tree()->setCurrentIndex(column);
  frame->RunSQLEditor();
  EXPECT_EQ(log.back(), "request.frame SQLEditor " + folder());
  EXPECT_EQ(last_node, server_scheme());

  if (qEnvironmentVariableIsSet("TABULON_SCREENSHOT_DIR")) {
    TFileMainForm form(nullptr);
    auto* tree = dynamic_cast<TTreeFrame*>(form.TreeFrame());
    form.resize(900, 600);
    form.show();
    TObjectTreeModel* m = tree->Model();
    tree->Tree()->expand(m->index(0, 0));
    tree->Tree()->expand(m->index(0, 0, m->index(0, 0)));
    const QModelIndex table = m->index(0, 0, m->index(0, 0, m->index(0, 0)));
    tree->Tree()->expand(table);
    tree->Tree()->expand(m->index(3, 0, table));
    tree->Tree()->setFocus();
    tree->Tree()->setCurrentIndex(m->index(1, 0, table));
    QCoreApplication::processEvents();
    testing_support::KeepScreenshot(form.grab().toImage(), "tree_pane.png");
  }
}

TEST_F(TreeFrame, AFailedExpansionIsShownAndTriedAgain) {
  add_server((dir.path() / "gone").string());
  make();
  frame->show();
  std::vector<std::string> shown;
  TScopedMessageHandler handler([&](const std::string& text, TMessageKind) { shown.push_back(text); });
  frame->Tree()->expand(top(0));
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Cannot find folder"), std::string::npos) << shown[0];
  EXPECT_FALSE(frame->Tree()->isExpanded(top(0)));
  EXPECT_TRUE(frame->Model()->canFetchMore(top(0)));

  std::filesystem::create_directories(dir.path() / "gone");
  frame->Tree()->expand(top(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(connection(0)->Connected());
  EXPECT_EQ(frame->Model()->rowCount(top(0)), 0);  // a folder without tables
  EXPECT_FALSE(frame->Model()->hasChildren(top(0)));
}

}  // namespace
}  // namespace app
