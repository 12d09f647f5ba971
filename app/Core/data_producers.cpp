/*
 * Turns one item of the object tree into the list of its children. A producer that works on a
 * database climbs from its parent item to the nearest server item and opens that item's connection
 * in the constructor. Build then asks the connection for names or metadata records and wraps each
 * one in a new item below the expanded one. Two lists have another source: the servers come from
 * the project's XML, and the columns of an index from the index item itself.
 */
#include "app/Core/data_producers.h"

#include <memory>

#include "app/Core/bus_topics.h"
#include "app/Core/data_items.h"
#include "app/project_data.h"
#include "foundation/xml_node.h"
#include "platform/exception.h"
#include "platform/string_list.h"

namespace app {

namespace {

// The platform's error for a cast to a class the object is not of.
[[noreturn]] void invalid_cast() { throw platform::Exception("Invalid class typecast"); }

template <class Item, class... Args>
IDataItemPtr make_item(Args&&... args) {
  return std::make_shared<Item>(std::forward<Args>(args)...);
}

// One item of class Item per name of Names, with FText the name.
template <class Item>
TDataItemList items_named(const IDataItemPtr& parent, const platform::TStringList& names) {
  TDataItemList items;
  items.reserve(static_cast<size_t>(names.Count()));
  for (int i = 0; i < names.Count(); ++i) {
    auto item = std::make_shared<Item>(parent);
    item->SetText(names[i]);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

TDataItemList TServerProducer::Build() {
  TDataItemList items;
  const TProjectData* project = ProjectData();
  foundation::TxmlNode* servers =
      project != nullptr && project->Servers() ? project->Servers()->FindNode("servers") : nullptr;
  // No project, no server list and no "servers" node all give an empty list, not an error.
  if (servers == nullptr) return items;
  for (int i = 0; i < servers->Count(); ++i) {
    foundation::TxmlNode* element = servers->GetChild(i);
    // Other children are passed over before their class is looked up, so they cannot raise the
    // class error below.
    if (element->NodeType() != foundation::TxmlNodeType::xnText || !element->IsName("server"))
      continue;
    const std::string name = element->GetValues("class");
    const auto& item_class = RequireClass<TServerDataItem::ClassRef>(
        name, "The server class " + name + " not found");
    std::shared_ptr<TServerDataItem> item = item_class.Create(nullptr);
    // Loading may throw, and the exception leaves Build: one server with unreadable settings costs
    // the whole list, not just its own item.
    item->GetConnect()->Load(*element);
    item->SetNode(element);
    items.push_back(std::move(item));
  }
  return items;
}

TDBObjectProducer::TDBObjectProducer(IDataItemPtr AParent) : TDataProducer(std::move(AParent)) {
  // The climb starts at the parent itself and stops at the first match, so the nearest connection
  // wins over one further up.
  for (IDataItemPtr item = FParent; item; item = item->GetParent())
    if (auto server = std::dynamic_pointer_cast<IServerDataItem>(item)) {
      FServer = std::move(server);
      break;
    }
  if (!FServer) throw platform::Exception("No database lies above the item to list");
  TDBConnectProperties* connection = FServer->GetConnect();
  // A connection that is already open is neither reopened nor announced again. When Connect
  // throws, nothing is published and no producer comes into being.
  if (!connection->Connected()) {
    connection->Connect(std::string());
    if (IMessageBus* bus = Bus()) bus->Publish(kTopicServerConnect, ConnectionData(connection));
  }
}

TDataItemList TDatabaseProducer::Build() {
  // Only a server connection can list databases; a file or folder connection fails the cast.
  auto* server = dynamic_cast<TDBServerConnectProperties*>(FServer->GetConnect());
  if (server == nullptr) invalid_cast();
  platform::TStringList names;
  server->GetDatabaseNames(names);
  TDataItemList items;
  for (int i = 0; i < names.Count(); ++i)
    items.push_back(make_item<TDatabaseDataItem>(FParent, names[i]));
  return items;
}

TDataItemList TTableProducer::Build() {
  platform::TStringList names;
  FServer->GetConnect()->GetTableNames(names);
  return items_named<TTableDataItem>(FParent, names);
}

TDataItemList TViewProducer::Build() {
  platform::TStringList names;
  FServer->GetConnect()->GetViewNames(names);
  return items_named<TViewDataItem>(FParent, names);
}

TDataItemList TColumnProducer::Build() {
  // The parent's caption is passed on as the table name, so it has to stay the name the connection
  // knows, without decoration for display.
  const std::unique_ptr<TDBColumnList> columns =
      FServer->GetConnect()->GetColumns(FParent->Caption());
  TDataItemList items;
  for (int i = 0; i < columns->Count(); ++i)
    items.push_back(make_item<TColumnDataItem>(FParent, *columns->Items(i)));
  return items;
}

TDataItemList TIndexProducer::Build() {
  const std::unique_ptr<TDBIndexList> indexes =
      FServer->GetConnect()->GetIndexes(FParent->Caption());
  TDataItemList items;
  for (int i = 0; i < indexes->Count(); ++i)
    items.push_back(make_item<TIndexDataItem>(FParent, *indexes->Items(i)));
  return items;
}

// The records are already held by the index item, so Build sends no request. The inherited
// constructor still needs a server item above and connects it.
TDataItemList TIndexColumnProducer::Build() {
  const auto* index = dynamic_cast<const TIndexDataItem*>(FParent.get());
  if (index == nullptr) invalid_cast();
  TDataItemList items;
  for (int i = 0; i < index->Columns().Count(); ++i) {
    auto item = std::make_shared<TIndexColumnDataItem>(FParent);
    item->SetText(index->Columns().Items(i)->Field);
    items.push_back(std::move(item));
  }
  return items;
}

void RegisterDataProducers() {
  RegisterNamedClass<TDatabaseProducer>("database");
  RegisterNamedClass<TTableProducer>("table");
  RegisterNamedClass<TViewProducer>("view");
  RegisterNamedClass<TColumnProducer>("column");
  RegisterNamedClass<TIndexProducer>("index");
  RegisterNamedClass<TIndexColumnProducer>("index_column");
}

}  // namespace app
