// IDataItem: an item of the object tree (a server, a database, a table, a
// column...), held by counted references: the tree's nodes, the items below
// it and bus messages keep it alive. The further interfaces of the items
// (server, server-bound, font, object and database items) are asked for with
// std::dynamic_pointer_cast.
#pragma once

#include <memory>
#include <string>

namespace app {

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

}  // namespace app
