// The topics of the shell's bus and the payload each carries. A publisher and
// its subscribers use these helpers, so both sides agree on the kinds.
//
// | topic                | payload                                            |
// |----------------------|----------------------------------------------------|
// | "server.connect"     | the connection, TDBConnectProperties*              |
// | "server.disconnect"  | the connection, TDBConnectProperties*              |
// | "servers.change"     | the new "server" element of servers.xml, TxmlNode* |
// | "request.sql.editor" | the connection, TDBConnectProperties*              |
// | "request.frame"      | an array: page name (text), data item (IDataItem   |
// |                      | interface), definition node (TxmlNode*, may be null)|
#pragma once

#include <source_location>
#include <string>

#include "app/Core/bus_variant.h"
#include "app/Core/data_item.h"

namespace foundation {
class TxmlNode;
}

namespace app {

class TDBConnectProperties;

inline const std::string kTopicServerConnect = "server.connect";
inline const std::string kTopicServerDisconnect = "server.disconnect";
inline const std::string kTopicServersChange = "servers.change";
inline const std::string kTopicRequestSqlEditor = "request.sql.editor";
inline const std::string kTopicRequestFrame = "request.frame";

// Payload of "server.connect", "server.disconnect" and "request.sql.editor".
inline BusVariant ConnectionData(TDBConnectProperties* Connection) {
  return ObjectToVariant(Connection);
}
// Throws EBusDataError when Data is not a connection.
inline TDBConnectProperties* DataConnection(const BusVariant& Data) {
  return VariantToObject<TDBConnectProperties>(Data);
}

// Payload of "servers.change".
inline BusVariant ServerNodeData(foundation::TxmlNode* Server) { return ObjectToVariant(Server); }
// Throws EBusDataError when Data is not an XML node.
inline foundation::TxmlNode* DataServerNode(const BusVariant& Data) {
  return VariantToObject<foundation::TxmlNode>(Data);
}

// What "request.frame" asks for: the page registered as Name, opened on Item
// with its definition node Node (null when it has none).
struct TFrameRequest {
  std::string Name;
  IDataItemPtr Item;
  foundation::TxmlNode* Node = nullptr;
};

// Payload of "request.frame".
BusVariant FrameRequestData(const std::string& Name, IDataItemPtr Item, foundation::TxmlNode* Node);
// Reads a "request.frame" payload. Throws EAssertionFailed "Data must be
// array" (with the caller's place) when Data is not an array of three, and
// EBusDataError when an element is of another kind.
TFrameRequest ReadFrameRequest(const BusVariant& Data,
                               const std::source_location& Where = std::source_location::current());

}  // namespace app
