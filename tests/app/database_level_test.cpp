// A server of several databases, as products whose connections reach a
// server have: the "database" level lists them, each database item connects
// a copy of the server's connection to itself, the items below use that
// copy, and SQL editors belong to databases (the tree pane's rule when the
// definition file has a database level). The server here is a folder whose
// sub-folders are databases of DBF tables.
#include <gtest/gtest.h>

#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/data_items.h"
#include "app/Core/dbf_connect_properties.h"
#include "app/tree_frame.h"
#include "platform/dataset.h"
#include "platform/string_list.h"
#include "tests/app/object_tree_fixture.h"
#include "tests/support/error_of.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Server = a folder; its sub-folders are the databases; with a Database set,
// a DBF folder connection to that sub-folder does the work.
class FolderServerConnect : public TDBServerConnectProperties {
 public:
  void Connect(const std::string&) override {
    if (!fs::is_directory(Server())) throw platform::Exception("no server " + Server());
    if (!FDatabase.empty()) {
      folder_.SetServer(Server() + "/" + FDatabase);
      folder_.Connect("");
    }
    connected_ = true;
  }
  void Disconnect() override {
    folder_.Disconnect();
    connected_ = false;
  }
  bool GetConnected() const override { return connected_; }
  std::unique_ptr<platform::TStringList> GetServerList() override { return nullptr; }
  void GetDatabaseNames(platform::TStringList& Items) override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Server()))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) Items.Add(name);
  }
  std::unique_ptr<platform::TDataSet> OpenSQL(const std::string& SQL) override { return folder_.OpenSQL(SQL); }
  void ExecSQL(const std::string& SQL) override { folder_.ExecSQL(SQL); }
  std::unique_ptr<platform::TDataSet> OpenTable(const std::string& T, int S, int L) override {
    return folder_.OpenTable(T, S, L);
  }
  void GetTableNames(platform::TStringList& Items) override { folder_.GetTableNames(Items); }
  void GetViewNames(platform::TStringList&) override {}
  std::unique_ptr<TDBIndexList> GetIndexes(const std::string& T) override { return folder_.GetIndexes(T); }
  std::unique_ptr<TDBColumnList> GetColumns(const std::string& T) override { return folder_.GetColumns(T); }
  std::unique_ptr<TDBTriggerList> GetTriggers(const std::string& T) override { return folder_.GetTriggers(T); }
  std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const std::string& T) override {
    return folder_.GetForeignKeys(T);
  }
  std::unique_ptr<platform::TDataSet> GetTable(const std::string& T) override { return folder_.GetTable(T); }
  std::string GetMetaSQL(TDBMetadata M, const std::string& N) override { return folder_.GetMetaSQL(M, N); }

 private:
  TDBFConnectProperties folder_;
  bool connected_ = false;
};

class FolderServerItem : public TServerDataItem {
 public:
  explicit FolderServerItem(IDataItemPtr parent)
      : TServerDataItem(std::move(parent), std::make_unique<FolderServerConnect>()) {}
  std::unique_ptr<TDBConnectProperties> ConnectionClass() const override {
    return std::make_unique<FolderServerConnect>();
  }
};

class DatabaseLevel : public ObjectTreeFixture {
 protected:
  static void SetUpTestSuite() { RegisterNamedClass<FolderServerItem>("test.folderserver"); }
  DatabaseLevel() {
    fs::create_directories(dir.path() / "server/alpha");
    fs::rename(folder(), dir.path() / "server/beta");
    add_server((dir.path() / "server").string(), "test.folderserver");
    // server > database > table > column
    foundation::TxmlNode* tree = project->XML()->FindNode("tree");
    tree->Clear();
    foundation::TxmlNode* server = tree->Add("node");
    server->SetValues("class", "server");
    foundation::TxmlNode* database = server->Add("node");
    database->SetValues("class", "database");
    foundation::TxmlNode* table = database->Add("node");
    table->SetValues("class", "table");
    table->Add("node")->SetValues("class", "column");
    Bus()->Subscribe(kTopicRequestFrame,
                     TMessageBusClientEvent::Make(this, [this](IMessageBus*, const std::string&,
                                                               const BusVariant& data) {
                       const TFrameRequest request = ReadFrameRequest(data);
                       requests.push_back(request.Name + " " + request.Item->Caption());
                     }));
    Bus()->Subscribe(kTopicServerConnect,
                     TMessageBusClientEvent::Make(this, [this](IMessageBus*, const std::string&,
                                                               const BusVariant& data) {
                       connects.push_back(DataConnection(data));
                     }));
  }
  ~DatabaseLevel() override { Bus()->Unsubscribe(static_cast<const void*>(this)); }

  std::vector<std::string> requests;
  std::vector<TDBConnectProperties*> connects;
};

TEST_F(DatabaseLevel, DatabasesConnectCopiesAndOwnTheirEditors) {
  TTreeFrame frame(nullptr);
  frame.show();
  TObjectTreeModel* model = frame.Model();
  const QModelIndex server = model->index(0, 0);
  frame.Tree()->expand(server);
  ASSERT_EQ(model->rowCount(server), 2);
  EXPECT_EQ(model->data(model->index(0, 0, server)).toString(), "alpha");
  const QModelIndex beta = model->index(1, 0, server);
  EXPECT_EQ(model->ViewItem(beta)->ImageName(), "database");
  // The server connected to list its databases: no editor for a server here.
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_TRUE(requests.empty());

  // A database connects its own copy without announcing it (it is not the
  // server's connection) and the tables below use that copy.
  frame.Tree()->expand(beta);
  EXPECT_EQ(connects.size(), 1u);
  auto beta_item = dynamic_cast<TDefaultViewItem*>(model->ViewItem(beta))->Data();
  auto* database = dynamic_cast<TDatabaseDataItem*>(beta_item.get());
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->Connection()->Connected());
  EXPECT_NE(database->Connection(), connects[0]);
  EXPECT_EQ(database->Connection()->Server(), (dir.path() / "server").string());
  EXPECT_EQ(database->GetDatabase(), "beta");
  EXPECT_EQ(database->GetNode(), project->Servers()->FindNode("servers")->GetChild(0));
  EXPECT_EQ(model->data(model->index(0, 0, beta)).toString(), "Tables (3)");
  const QModelIndex tables = model->index(0, 0, beta);
  frame.Tree()->expand(tables);
  const QModelIndex customer = model->index(0, 0, tables);
  auto table = dynamic_cast<TDefaultViewItem*>(model->ViewItem(customer))->Data();
  EXPECT_EQ(ServerConnection(table), database->Connection());
  EXPECT_EQ(ServerConnection(beta_item), connects[0]);  // the database's Server() is the server
  frame.Tree()->expand(customer);
  EXPECT_EQ(model->data(model->index(0, 0, customer)).toString(), "ID: numeric(10,0)");

  // Editors belong to databases: from a column, the database above it...
  frame.Tree()->setCurrentIndex(model->index(0, 0, customer));
  frame.RunSQLEditor();
  ASSERT_EQ(requests, std::vector<std::string>{"SQLEditor beta"});
  // ...nothing from the server itself, and a message names a database by
  // the database's own connection.
  frame.Tree()->setCurrentIndex(server);
  frame.RunSQLEditor();
  frame.RunSQLEditorOf(connects[0]);
  EXPECT_EQ(requests.size(), 1u);
  frame.RunSQLEditorOf(database->Connection());
  EXPECT_EQ(requests.back(), "SQLEditor beta");
}

TEST_F(DatabaseLevel, AServerOfAnotherKindCannotListDatabases) {
  add_server((dir.path() / "server/beta").string());
  TTreeFrame frame(nullptr);
  ASSERT_EQ(frame.Model()->rowCount(), 2);
  EXPECT_EQ(testing_support::error_of([&] { frame.Model()->LoadChildren(frame.Model()->index(1, 0)); }),
            "Invalid class typecast");
}

}  // namespace
}  // namespace app
