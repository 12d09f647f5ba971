/*
 * Gives the server item its DBF folder connections: one made at construction for the base class,
 * another new one from every ConnectionClass call.
 */
#include "app/Core/dbf_server_data_item.h"

#include "app/Core/dbf_connect_properties.h"

namespace app {

TDBFServerDataItem::TDBFServerDataItem(IDataItemPtr AParent)
    : TServerDataItem(std::move(AParent), std::make_unique<TDBFConnectProperties>()) {}

std::unique_ptr<TDBConnectProperties> TDBFServerDataItem::ConnectionClass() const {
  return std::make_unique<TDBFConnectProperties>();
}

}  // namespace app
