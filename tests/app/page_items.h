// Test doubles for the pages: a folder of small DBF tables with its
// connection, and tree items over it (a server item and its tables) as the
// object tree gives them to the pages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Core/data_item.h"
#include "app/Core/dbf_connect_properties.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace page_testing {

// A server item that owns its connection.
class ServerItem : public app::IDataItem,
                   public app::IServerDataItem,
                   public app::IServerBoundItem,
                   public app::IObjectDataItem,
                   public std::enable_shared_from_this<ServerItem> {
 public:
  explicit ServerItem(std::unique_ptr<app::TDBConnectProperties> connection)
      : connection_(std::move(connection)) {}
  app::IDataItemPtr GetParent() const override { return nullptr; }
  std::string Caption() const override { return connection_->Server(); }
  std::string ImageName() const override { return "server"; }
  app::TDBConnectProperties* GetConnect() override { return connection_.get(); }
  foundation::TxmlNode* GetNode() override { return nullptr; }
  app::IServerDataItemPtr Server() override { return shared_from_this(); }

 private:
  std::unique_ptr<app::TDBConnectProperties> connection_;
};

// A table (or, with another picture, a view) below a server item; without
// the marker it stands for an item that has no object page.
class ObjectItem : public app::IDataItem, public app::IServerBoundItem {
 public:
  ObjectItem(app::IDataItemPtr parent, std::string caption, std::string image = "table")
      : parent_(std::move(parent)), caption_(std::move(caption)), image_(std::move(image)) {}
  app::IDataItemPtr GetParent() const override { return parent_; }
  std::string Caption() const override { return caption_; }
  std::string ImageName() const override { return image_; }
  app::IServerDataItemPtr Server() override {
    for (app::IDataItemPtr item = parent_; item; item = item->GetParent())
      if (auto server = std::dynamic_pointer_cast<app::IServerDataItem>(item)) return server;
    return nullptr;
  }

 private:
  app::IDataItemPtr parent_;
  std::string caption_;
  std::string image_;
};

class TableItem : public ObjectItem, public app::IObjectDataItem {
 public:
  using ObjectItem::ObjectItem;
};

// A folder with CUSTOMER (ID N 6, NAME C 20, CITY C 10: `customers` rows,
// the city of every third one blank) and ITEMS (NO N 4: `items` rows),
// connected.
struct Folder {
  explicit Folder(int customers = 25, int items = 3,
                  std::unique_ptr<app::TDBFConnectProperties> connection = nullptr) {
    std::vector<std::string> rows;
    for (int i = 1; i <= customers; ++i) {
      std::string id = std::to_string(i);
      std::string name = "Name " + id;
      std::string city = i % 3 == 0 ? "" : "Town" + id;
      rows.push_back(std::string(6 - id.size(), ' ') + id + name + std::string(20 - name.size(), ' ') + city);
    }
    table_testing::write_table(dir.file("CUSTOMER.dbf"), 0x03, {{"ID", 'N', 6}, {"NAME", 'C', 20}, {"CITY", 'C', 10}},
                               rows);
    rows.clear();
    for (int i = 1; i <= items; ++i) {
      std::string no = std::to_string(i);
      rows.push_back(std::string(4 - no.size(), ' ') + no);
    }
    table_testing::write_table(dir.file("ITEMS.dbf"), 0x03, {{"NO", 'N', 4}}, rows);
    if (!connection) connection = std::make_unique<app::TDBFConnectProperties>();
    connection->SetServer(dir.path().string());
    connection->Connect("");
    server = std::make_shared<ServerItem>(std::move(connection));
  }
  app::TDBConnectProperties& connection() const { return *server->GetConnect(); }
  std::shared_ptr<TableItem> table(const std::string& name) const {
    return std::make_shared<TableItem>(server, name);
  }

  testing_support::TempDir dir;
  std::shared_ptr<ServerItem> server;
};

}  // namespace page_testing
