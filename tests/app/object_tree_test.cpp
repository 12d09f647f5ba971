// The object tree model over a real folder of DBF tables: server items from
// servers.xml, the levels of the definition file loaded lazily (connecting
// and publishing on the first expansion), folder nodes with counts, captions,
// pictures and fonts, Qt's model checks, and the errors of expansion.
#include "app/Core/object_tree_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/data_items.h"
#include "app/Core/dbf_server_data_item.h"
#include "app/project_data.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "foundation/xml_node.h"
#include "tests/app/object_tree_fixture.h"
#include "tests/support/error_of.h"

namespace app {
namespace {

using testing_support::error_of;

// Adds one server to the base fixture's data: the folder of three tables, listed in memory before
// any model is filled. Tests call load() to get the top rows and then expand them; each connection
// announced on the bus lands in connects.
class ObjectTree : public ObjectTreeFixture {
 protected:
  ObjectTree() {
    add_server(folder());
    // The subscription is owned by this pointer, the same one the destructor hands to Unsubscribe.
    Bus()->Subscribe(kTopicServerConnect,
                     TMessageBusClientEvent::Make(this, [this](IMessageBus*, const std::string&,
                                                               const BusVariant& data) {
                       connects.push_back(DataConnection(data));
                     }));
  }
  // Runs before connects and the base's project are destroyed, so the bus still exists here and
  // the handler cannot write to a vector that is gone.
  ~ObjectTree() override { Bus()->Unsubscribe(static_cast<const void*>(this)); }

  // A model with the top nodes of servers.xml, as the tree pane fills it.
  void load() {
    TServerProducer producer(nullptr);
    // Each top node gets the same definition node, the one of class "server"; the levels below it
    // decide what an expansion lists.
    for (const IDataItemPtr& item : producer.Build())
      model.AddRoot(std::make_unique<TServerViewItem>(item), server_scheme());
  }
  // Finds a direct child by its exact display text. The rows are loaded first, because an
  // unexpanded node has none to search. A miss is recorded as a test failure and gives an invalid
  // index, which in Qt's models stands for the root.
  QModelIndex child(const QModelIndex& parent, const std::string& caption) {
    model.LoadChildren(parent);
    for (int i = 0; i < model.rowCount(parent); ++i) {
      const QModelIndex index = model.index(i, 0, parent);
      if (model.data(index).toString().toStdString() == caption) return index;
    }
    ADD_FAILURE() << "no child " << caption << " under " << model.data(parent).toString().toStdString();
    return {};
  }
  std::vector<std::string> captions(const QModelIndex& parent) {
    model.LoadChildren(parent);
    std::vector<std::string> out;
    for (int i = 0; i < model.rowCount(parent); ++i)
      out.push_back(model.data(model.index(i, 0, parent)).toString().toStdString());
    return out;
  }
  std::string image(const QModelIndex& index) {
    return model.ViewItem(index)->ImageName();
  }
  TServerDataItem& server(int row = 0) {
    auto* item = dynamic_cast<TServerViewItem*>(model.ViewItem(model.index(row, 0)));
    // The cast to a reference throws std::bad_cast when the row holds something other than a
    // server item.
    return dynamic_cast<TServerDataItem&>(*item->Data());
  }

  TObjectTreeModel model;
  // Borrowed pointers in the order of the announcements; the size tells how often a server has
  // connected.
  std::vector<TDBConnectProperties*> connects;
};

TEST_F(ObjectTree, ServerItemsComeFromTheDatabaseListByTheirClass) {
  // The spelling "Dbf" differs from the registered "DBF" and is still expected to give a row. The
  // folder need not exist, since loading the list opens no connection.
  add_server("/no/such/folder", "Dbf");
  load();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(), folder());
  EXPECT_EQ(image(model.index(0, 0)), "server");
  EXPECT_NE(dynamic_cast<TDBFServerDataItem*>(&server(0)), nullptr);
  // Rows follow the order of the elements: the fixture's constructor added child 0, this test
  // child 1.
  EXPECT_EQ(server(1).GetNode(), project->Servers()->FindNode("servers")->GetChild(1));
  // A server item is its own server. The cast brings both sides to the same interface type, so
  // that the addresses can be compared.
  EXPECT_EQ(server(1).Server().get(), static_cast<IServerDataItem*>(&server(1)));
  // Bold and black until connected; nothing is connected by loading.
  const QFont font = model.data(model.index(0, 0), Qt::FontRole).value<QFont>();
  EXPECT_TRUE(font.bold());
  EXPECT_EQ(model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
  EXPECT_TRUE(connects.empty());
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isNull());

  // A class that is not registered stops the list with the name.
  add_server("/x", "Paradox");
  TServerProducer producer(nullptr);
  // Build is called directly here, so its exception can be caught and the rows already in the
  // model stay out of it.
  EXPECT_NE(error_of([&] { producer.Build(); }).find("The server class Paradox not found"),
            std::string::npos);
}

TEST_F(ObjectTree, TheFirstExpansionConnectsOncePublishesAndListsTheLevels) {
  load();
  const QModelIndex top = model.index(0, 0);
  // The node shows an arrow although it has no rows yet; that is what lets a view ask for them.
  EXPECT_TRUE(model.hasChildren(top));
  EXPECT_TRUE(model.canFetchMore(top));
  EXPECT_EQ(model.rowCount(top), 0);

  // Nobody hears of the connection while rows are being inserted.
  bool inserting = false, heard_inside = false;
  // The flag is true just between Qt's two insertion signals. A subscriber called in that gap
  // could read a model whose rows are half changed.
  QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, [&] { inserting = true; });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { inserting = false; });
  // Owned by the address of a local, so this subscription can be dropped without touching the
  // fixture's own.
  Bus()->Subscribe(kTopicServerConnect,
                   TMessageBusClientEvent::Make(&inserting, [&](IMessageBus*, const std::string&,
                                                                const BusVariant&) {
                     heard_inside = heard_inside || inserting;
                   }));
  model.fetchMore(top);
  // Must go before the test ends: the handler refers to locals, while the bus lives on with the
  // project.
  Bus()->Unsubscribe(static_cast<const void*>(&inserting));
  EXPECT_FALSE(heard_inside);
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0], server().GetConnect());
  EXPECT_TRUE(server().GetConnect()->Connected());
  // The caption turns from black to dark red once the server is connected.
  EXPECT_EQ(model.data(top, Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
  EXPECT_FALSE(model.canFetchMore(top));
  EXPECT_EQ(captions(top), std::vector<std::string>{"Tables (3)"});
  const QModelIndex tables = model.index(0, 0, top);
  EXPECT_EQ(image(tables), "folder");
  EXPECT_EQ(captions(tables), (std::vector<std::string>{"CUSTOMER", "empty", "orders"}));

  // A table's columns, then its indexes in a folder of their own.
  const QModelIndex customer = child(tables, "CUSTOMER");
  EXPECT_EQ(image(customer), "table");
  // A caption is the field name and its type text; numeric shows width and decimals, char the
  // width alone, date neither.
  EXPECT_EQ(captions(customer), (std::vector<std::string>{"ID: numeric(10,0)", "NAME: char(30)",
                                                          "BORN: date", "Indexes (2)"}));
  EXPECT_EQ(image(child(customer, "ID: numeric(10,0)")), "field_numeric");
  EXPECT_EQ(image(child(customer, "NAME: char(30)")), "field_text");
  EXPECT_EQ(image(child(customer, "BORN: date")), "field_date");
  const QModelIndex indexes = child(customer, "Indexes (2)");
  // The order is not that of creation: the fixture made NAME first and IDD second.
  EXPECT_EQ(captions(indexes), (std::vector<std::string>{"IDD (unique)", "NAME"}));
  const QModelIndex unique = child(indexes, "IDD (unique)");
  EXPECT_EQ(image(unique), "index");
  // Below an index stands its key, the field ID, not the tag name IDD.
  EXPECT_EQ(captions(unique), std::vector<std::string>{"ID"});
  EXPECT_EQ(image(child(unique, "ID")), "index_column");
  EXPECT_FALSE(model.hasChildren(child(unique, "ID")));

  // A table without indexes has no folder for them at all.
  EXPECT_EQ(captions(child(tables, "orders")),
            (std::vector<std::string>{"NO: numeric(6,0)", "CUST: numeric(10,0)"}));
  // Nothing further connects: the items below use the server's connection.
  EXPECT_EQ(connects.size(), 1u);
  auto* table = dynamic_cast<TDefaultViewItem*>(model.ViewItem(customer));
  EXPECT_EQ(ServerConnection(table->Data()), server().GetConnect());
}

TEST_F(ObjectTree, DeletedChildrenKeepTheArrowAndTheNextExpansionReconnects) {
  load();
  const QModelIndex top = model.index(0, 0);
  model.fetchMore(top);
  // Closing the connection first is what makes the later expansion connect, and so publish, a
  // second time.
  server().GetConnect()->Disconnect();
  model.DeleteChildren(top);
  EXPECT_EQ(model.rowCount(top), 0);
  EXPECT_TRUE(model.hasChildren(top));
  EXPECT_TRUE(model.canFetchMore(top));
  EXPECT_EQ(model.data(top, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
  model.fetchMore(top);
  EXPECT_EQ(connects.size(), 2u);
  EXPECT_EQ(model.rowCount(top), 1);
}

TEST_F(ObjectTree, PassesQtsModelChecksWhileLoadingEveryLevel) {
  // A second server over the same folder, so that one subtree can be deleted while the other
  // stays.
  add_server(folder());
  load();
  // In Fatal mode a broken model rule ends the run at once. The tester stays attached until the
  // end of the test and so also watches the deletion and the clearing.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The tester walks and fetches the whole tree; so do the checks here.
  std::vector<QModelIndex> todo{QModelIndex()};
  int nodes = 0;
  while (!todo.empty()) {
    const QModelIndex parent = todo.back();
    todo.pop_back();
    // Rows must be fetched before they are counted; a node the tester has already loaded is
    // skipped.
    if (model.canFetchMore(parent)) model.fetchMore(parent);
    for (int i = 0; i < model.rowCount(parent); ++i) {
      const QModelIndex index = model.index(i, 0, parent);
      EXPECT_EQ(model.parent(index), parent);
      todo.push_back(index);
      ++nodes;
    }
  }
  // One server gives 16 nodes: itself, the tables folder, 3 tables, 8 below CUSTOMER (3 columns,
  // the index folder, 2 indexes, 2 key columns), 1 below empty and 2 below orders. Two servers
  // give 32, so passing 20 takes both.
  EXPECT_GT(nodes, 20);
  model.DeleteChildren(model.index(1, 0));
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ObjectTree, ExpansionErrors) {
  add_server((dir.path() / "gone").string());
  load();
  // A connection that fails leaves the node without rows and reports once.
  std::vector<std::string> errors;
  // With this handler set, fetchMore hands the failure over instead of throwing it; rethrowing is
  // the way to read the text from an exception_ptr.
  model.SetOnExpandError([&](const QModelIndex&, std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  });
  const QModelIndex gone = model.index(1, 0);
  model.fetchMore(gone);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Cannot find folder"), std::string::npos);
  EXPECT_EQ(model.rowCount(gone), 0);
  // A failed node is not offered for fetching again, so a view does not repeat the attempt and its
  // message. Unload lifts that.
  EXPECT_FALSE(model.canFetchMore(gone));
  model.Unload(gone);
  EXPECT_TRUE(model.canFetchMore(gone));

  // A node without definition node, and a producer nobody registered.
  const IDataItemPtr data = dynamic_cast<TDefaultViewItem*>(model.ViewItem(model.index(0, 0)))->Data();
  // Roots are appended: row 0 is the fixture's server, row 1 the absent folder, row 2 this one and
  // row 3 the one with the local scheme. LoadChildren throws to its caller, unlike the fetchMore
  // above.
  model.AddRoot(std::make_unique<TServerViewItem>(data), nullptr);
  EXPECT_EQ(error_of([&] { model.LoadChildren(model.index(2, 0)); }), "Can not expand node");
  foundation::TxmlNode scheme;
  scheme.Add("node")->SetValues("class", "trigger");
  model.AddRoot(std::make_unique<TServerViewItem>(data), &scheme);
  EXPECT_NE(error_of([&] { model.LoadChildren(model.index(3, 0)); })
                .find("Can not find data producer for class \"trigger\""),
            std::string::npos);
}

// The key flag wins over the type: char(30) gives field_text, or field_key when it is set. Types
// without a picture of their own, such as float and memo, fall back to field_binary, and so does
// NUMERIC(3), because the comparison minds case.
TEST(ColumnImages, ByKeyThenByTypeText) {
  const struct {
    const char* type;
    bool key;
    const char* image;
  } cases[] = {
      {"numeric(10,2)", false, "field_numeric"}, {"integer", false, "field_numeric"},
      {"float(10,2)", false, "field_binary"},    {"char(30)", false, "field_text"},
      {"varchar(5)", false, "field_text"},       {"datetime", false, "field_date"},
      {"date", false, "field_date"},             {"memo", false, "field_binary"},
      {"currency", false, "field_binary"},       {"char(30)", true, "field_key"},
      {"NUMERIC(3)", false, "field_binary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    TDBColumn column;
    column.Datatype = c.type;
    column.IsKey = c.key;
    EXPECT_EQ(ColumnImageName(column), c.image);
  }
  TDBColumn commented;
  commented.Field = "ID";
  commented.Datatype = "integer";
  commented.Comment = "key of the row";
  // The comment follows the type after a space. The caption needs no parent item, hence the null.
  EXPECT_EQ(TColumnDataItem(nullptr, commented).Caption(), "ID: integer key of the row");
}

}  // namespace
}  // namespace app
