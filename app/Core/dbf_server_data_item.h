// TDBFServerDataItem: a folder of DBF tables in the database list, the
// server item registered as "dbf" (the class "DBF" of servers.xml finds it,
// names being compared without regard to case). Its connection is a
// TDBFConnectProperties.
#pragma once

#include "app/Core/data_items.h"

namespace app {

class TDBFServerDataItem : public TServerDataItem {
 public:
  explicit TDBFServerDataItem(IDataItemPtr AParent);
  std::unique_ptr<TDBConnectProperties> ConnectionClass() const override;
};

}  // namespace app
