// IDataItem: an item of the object tree (a server, a database, a table, a
// column...), held by counted references: the tree's nodes, the items below
// it and bus messages keep it alive. The further interfaces of the items
// (server, server-bound, font, object and database items) are asked for with
// std::dynamic_pointer_cast.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace foundation {
class TxmlNode;
}

namespace app {

class TDBConnectProperties;
class IDataItem;
using IDataItemPtr = std::shared_ptr<IDataItem>;

class IDataItem {
 public:
  virtual ~IDataItem() = default;
  // The item above this one; empty for a top item.
  virtual IDataItemPtr GetParent() const = 0;
  // The text of the item's node.
  virtual std::string Caption() const = 0;
  // The name of the item's picture in the tree's image list ("table").
  virtual std::string ImageName() const = 0;
};

// An item that stands for a database entry of servers.xml (a server item)
// or a database on it: it has the connection of that database.
class IServerDataItem {
 public:
  virtual ~IServerDataItem() = default;
  // The connection (connected first where the item's kind requires it).
  virtual TDBConnectProperties* GetConnect() = 0;
  // The item's "server" element of servers.xml.
  virtual foundation::TxmlNode* GetNode() = 0;
};
using IServerDataItemPtr = std::shared_ptr<IServerDataItem>;

// An item that belongs to a server: a server item itself or an object on it.
class IServerBoundItem {
 public:
  virtual ~IServerBoundItem() = default;
  virtual IServerDataItemPtr Server() = 0;
};

// Styles of a font, as a set of bits.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// How an item's text is drawn. Color is a colour value with red in its low
// byte (0x000080 is dark red); kNoColor means that the tree keeps its own
// colour.
struct TFontProperties {
  static constexpr uint32_t kNoColor = 0x1FFFFFFF;
  uint32_t Color = kNoColor;
  uint8_t Style = 0;  // TFontStyle bits
};

// An item drawn in a font of its own (server items).
class IFontDataItem {
 public:
  virtual ~IFontDataItem() = default;
  virtual const TFontProperties& Font() = 0;
};

// A marker: the item has an object page (server, table and view items).
class IObjectDataItem {
 public:
  virtual ~IObjectDataItem() = default;
};

// An item that stands for a database on a server.
class IDatabaseDataItem {
 public:
  virtual ~IDatabaseDataItem() = default;
  // The database's name.
  virtual std::string GetDatabase() = 0;
};

// The connection of Item's server (through IServerBoundItem), or nullptr
// when Item is empty or not bound to a server.
TDBConnectProperties* ServerConnection(const IDataItemPtr& Item);

}  // namespace app
