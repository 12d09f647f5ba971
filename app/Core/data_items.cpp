/*
 * Implements how tree items find and hold their connection. An object item climbs its parents
 * once, when constructed, and keeps the nearest item that offers a connection. A server item holds
 * the original connection; a database item clones it from the server found by that climb and
 * connects on first demand.
 */
#include "app/Core/data_items.h"

#include "foundation/xml_node.h"
#include "platform/exception.h"

namespace app {

// The connection is passed in because ConnectionClass is pure virtual and cannot reach the derived
// class while this base is being constructed.
TServerDataItem::TServerDataItem(IDataItemPtr AParent,
                                 std::unique_ptr<TDBConnectProperties> AConnect)
    : TDataItem(std::move(AParent)), FConnect(std::move(AConnect)) {
  FFont.Style = fsBold;
}

// Defined here because deleting the owned node needs the complete TxmlNode type.
TServerDataItem::~TServerDataItem() = default;

IServerDataItemPtr TServerDataItem::Server() {
  // Needs an item already held by a shared_ptr, so it cannot be called in a constructor.
  return std::static_pointer_cast<TServerDataItem>(shared_from_this());
}

const TFontProperties& TServerDataItem::Font() {
  FFont.Color = FConnect->Connected() ? kConnectedColor : kDisconnectedColor;
  return FFont;
}

void TServerDataItem::KeepNode(std::unique_ptr<foundation::TxmlNode> Node) {
  // The pointer is taken before the move, which leaves Node empty.
  FNode = Node.get();
  FOwnedNode = std::move(Node);
}

TDBObjectDataItem::TDBObjectDataItem(IDataItemPtr AParent) : TDataItem(std::move(AParent)) {
  // Starts at the parent, not at the item itself, and stops at the first match: a table below a
  // database gets the database, not the server. Without a match FServer stays empty.
  for (IDataItemPtr item = FParent; item; item = item->GetParent())
    if (auto server = std::dynamic_pointer_cast<IServerDataItem>(item)) {
      FServer = std::move(server);
      break;
    }
}

std::string ColumnImageName(const TDBColumn& Column) {
  const std::string& type = Column.Datatype;
  // The first match wins, so a key of type "varchar" gets the key picture; otherwise "varchar"
  // gives text and "timestamp" gives date.
  if (Column.IsKey) return "field_key";
  if (type.starts_with("int") || type.starts_with("numeric")) return "field_numeric";
  if (type.find("char") != std::string::npos) return "field_text";
  if (type.find("date") != std::string::npos || type.find("time") != std::string::npos)
    return "field_date";
  return "field_binary";
}

TColumnDataItem::TColumnDataItem(IDataItemPtr AParent, const TDBColumn& Column)
    : TDBObjectDataItem(std::move(AParent)), FImageName(ColumnImageName(Column)) {
  // Field "id", type "int4" and comment "main" give "id: int4 main".
  FText = Column.Field + ": " + Column.Datatype;
  if (!Column.Comment.empty()) FText += " " + Column.Comment;
}

TIndexDataItem::TIndexDataItem(IDataItemPtr AParent, const TDBIndex& Index)
    : TDBObjectDataItem(std::move(AParent)) {
  FText = Index.Name;
  if (Index.IsUnique) FText += " (unique)";
  FColumns.Assign(Index.Columns);
}

namespace {

TServerDataItem& server_item_of(const IServerDataItemPtr& server) {
  // Stricter than IServerDataItem: a database item fails here too, as does an empty reference.
  auto* item = dynamic_cast<TServerDataItem*>(server.get());
  if (item == nullptr) throw platform::Exception("A database item needs a server item above it");
  return *item;
}

}  // namespace

TDatabaseDataItem::TDatabaseDataItem(IDataItemPtr AParent, const std::string& Name)
    : TDBObjectDataItem(std::move(AParent)) {
  FText = Name;
  // FServer is already set, since the base constructor has done the climb.
  TServerDataItem& server = server_item_of(FServer);
  FConnect = server.ConnectionClass();
  FConnect->Assign(*server.GetConnect());
}

TDatabaseDataItem::~TDatabaseDataItem() = default;

TDBConnectProperties* TDatabaseDataItem::GetConnect() {
  if (!FConnect->Connected()) {
    // The name is set before each connect, from FText as it is at that moment.
    FConnect->SetDatabase(FText);
    FConnect->Connect(std::string());
  }
  return FConnect.get();
}

foundation::TxmlNode* TDatabaseDataItem::GetNode() { return FServer->GetNode(); }

TDBConnectProperties* OwnConnection(const IDataItemPtr& Item) {
  // Asks for the concrete classes because GetConnect through the interface would connect a
  // database item. An empty Item fails both casts.
  if (auto* database = dynamic_cast<TDatabaseDataItem*>(Item.get())) return database->Connection();
  if (auto* server = dynamic_cast<TServerDataItem*>(Item.get())) return server->GetConnect();
  return nullptr;
}

}  // namespace app
