// The data items of the object tree: a server (a database entry of
// servers.xml), a database on it, and the objects of a database (tables,
// views, columns, indexes and index columns). Items are held by counted
// references (IDataItemPtr): the tree's nodes, the items below them, the
// pages that show them and bus messages keep them alive. An item holds its
// parent, and an object item also the server or database item above it, so
// an item keeps everything it needs up to its server.
//
// Ownership: a server item owns its connection and its font; a database
// item owns a copy of its server's connection. A connection therefore lives
// exactly as long as its item, whatever the tree does meanwhile. A server
// item borrows its "server" element of servers.xml, unless the element was
// taken out of the list (a removed database): it then owns it (KeepNode).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/Core/class_manager.h"
#include "app/Core/data_item.h"
#include "app/Core/db_connect_properties.h"

namespace app {

class TDataItem : public IDataItem, public std::enable_shared_from_this<TDataItem> {
 public:
  explicit TDataItem(IDataItemPtr AParent) : FParent(std::move(AParent)) {}
  IDataItemPtr GetParent() const override { return FParent; }

 protected:
  IDataItemPtr FParent;
};

// A database of servers.xml: its connection, drawn bold, dark red while
// connected. Its class is registered by name ("dbf") and given in the
// "class" attribute of the element.
class TServerDataItem : public TDataItem,
                        public IObjectDataItem,
                        public IServerBoundItem,
                        public IFontDataItem,
                        public IServerDataItem {
 public:
  // The kind of reference of server item classes, created with their parent.
  using ClassRef = TClassOf<TServerDataItem, const IDataItemPtr&>;
  // Connection colours of the font: dark red while connected, else black.
  static constexpr uint32_t kConnectedColor = 0x000080;
  static constexpr uint32_t kDisconnectedColor = 0x000000;

  ~TServerDataItem() override;

  // A new, unconnected connection of this item's class.
  virtual std::unique_ptr<TDBConnectProperties> ConnectionClass() const = 0;

  // The folder or server (the connection's Server).
  std::string Caption() const override { return FConnect->Server(); }
  std::string ImageName() const override { return "server"; }
  IServerDataItemPtr Server() override;
  // The connection, as it is (not connected here).
  TDBConnectProperties* GetConnect() override { return FConnect.get(); }
  foundation::TxmlNode* GetNode() override { return FNode; }
  // Bold, in the colour of the connection's state at the call.
  const TFontProperties& Font() override;

  // The item's element of servers.xml (borrowed).
  void SetNode(foundation::TxmlNode* Node) { FNode = Node; }
  // Takes over the element after it was taken out of servers.xml, so that
  // pages still showing the item keep a valid node.
  void KeepNode(std::unique_ptr<foundation::TxmlNode> Node);

 protected:
  // AConnect: a new connection of the item's class (ConnectionClass).
  TServerDataItem(IDataItemPtr AParent, std::unique_ptr<TDBConnectProperties> AConnect);

 private:
  std::unique_ptr<TDBConnectProperties> FConnect;
  TFontProperties FFont;
  foundation::TxmlNode* FNode = nullptr;
  std::unique_ptr<foundation::TxmlNode> FOwnedNode;
};

// An object of a database: it finds the server (or database) item above it.
class TDBObjectDataItem : public TDataItem, public IServerBoundItem {
 public:
  // AParent: the item the object was listed under; the first item from
  // AParent upwards that is a server or database item gives the connection.
  explicit TDBObjectDataItem(IDataItemPtr AParent);
  std::string Caption() const override { return FText; }
  IServerDataItemPtr Server() override { return FServer; }

  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value) { FText = Value; }

 protected:
  IServerDataItemPtr FServer;
  std::string FText;
};

class TTableDataItem : public TDBObjectDataItem, public IObjectDataItem {
 public:
  using TDBObjectDataItem::TDBObjectDataItem;
  std::string ImageName() const override { return "table"; }
};

class TViewDataItem : public TDBObjectDataItem, public IObjectDataItem {
 public:
  using TDBObjectDataItem::TDBObjectDataItem;
  std::string ImageName() const override { return "view"; }
};

// The picture of a column: "field_key" for a key; by the type text
// (letter case counts) "field_numeric" for int... and numeric...,
// "field_text" for ...char..., "field_date" for ...date... or ...time...,
// else "field_binary".
std::string ColumnImageName(const TDBColumn& Column);

class TColumnDataItem : public TDBObjectDataItem {
 public:
  // "<field>: <type>", then " <comment>" when there is one.
  TColumnDataItem(IDataItemPtr AParent, const TDBColumn& Column);
  std::string ImageName() const override { return FImageName; }

 private:
  std::string FImageName;
};

class TIndexDataItem : public TDBObjectDataItem {
 public:
  // "<name>", then " (unique)" for a unique index; the columns are copied.
  TIndexDataItem(IDataItemPtr AParent, const TDBIndex& Index);
  std::string ImageName() const override { return "index"; }
  const TDBIndexColumnList& Columns() const { return FColumns; }

 private:
  TDBIndexColumnList FColumns;
};

class TIndexColumnDataItem : public TDBObjectDataItem {
 public:
  using TDBObjectDataItem::TDBObjectDataItem;
  std::string ImageName() const override { return "index_column"; }
};

// A database on a server: a copy of the server's connection for that
// database. The items below it use this connection, since they find this
// item first when they look upwards; its Server() is still the server item.
class TDatabaseDataItem : public TDBObjectDataItem,
                          public IServerDataItem,
                          public IDatabaseDataItem {
 public:
  // REQUIRES: a server item lies above AParent.
  TDatabaseDataItem(IDataItemPtr AParent, const std::string& Name);
  ~TDatabaseDataItem() override;
  std::string ImageName() const override { return "database"; }
  // Connects first when not connected (to the database FText). Throws what
  // connecting throws.
  TDBConnectProperties* GetConnect() override;
  // The connection as it is, without connecting.
  TDBConnectProperties* Connection() const { return FConnect.get(); }
  foundation::TxmlNode* GetNode() override;
  std::string GetDatabase() override { return FText; }

 private:
  std::unique_ptr<TDBConnectProperties> FConnect;
};

// The connection that the item itself holds (a server or database item),
// without connecting it; nullptr for other items.
TDBConnectProperties* OwnConnection(const IDataItemPtr& Item);

}  // namespace app
