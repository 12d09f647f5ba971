// Producers: each lists the child items of one item of the object tree by
// asking the item's connection. They are found by name in the class registry
// ("database", "table", "view", "column", "index", "index_column") from the
// definition file, created for one expansion of a node and freed after it.
//
// Creating an object producer connects the database it works on when it is
// not connected and then publishes "server.connect" with the connection:
// this is where the tree connects on demand. Build does no connecting and
// publishes nothing, so a caller can create the producer, build the list and
// only then change its model.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/Core/class_manager.h"
#include "app/Core/data_item.h"

namespace app {

using TDataItemList = std::vector<IDataItemPtr>;

class TDataProducer {
 public:
  // The kind of reference of producer classes, created with their parent.
  using ClassRef = TClassOf<TDataProducer, const IDataItemPtr&>;

  explicit TDataProducer(IDataItemPtr AParent) : FParent(std::move(AParent)) {}
  virtual ~TDataProducer() = default;
  TDataProducer(const TDataProducer&) = delete;
  TDataProducer& operator=(const TDataProducer&) = delete;

  // The items, in the order of their source; new items have Parent() as
  // their parent.
  virtual TDataItemList Build() = 0;
  const IDataItemPtr& Parent() const { return FParent; }

 protected:
  IDataItemPtr FParent;
};

// The server items of servers.xml (of the project data module), in document
// order, each with its connection loaded from its element.
class TServerProducer : public TDataProducer {
 public:
  using TDataProducer::TDataProducer;
  // Throws EAssertionFailed "The server class <name> not found" for an
  // element whose class is not a registered server item class, and what
  // loading a connection's settings throws.
  TDataItemList Build() override;
};

// A producer of the objects of a database.
class TDBObjectProducer : public TDataProducer {
 public:
  // Finds the server or database item from AParent upwards; connects its
  // connection when it is not connected and publishes "server.connect".
  // Throws what connecting throws, and platform::Exception when no server
  // item lies above AParent.
  explicit TDBObjectProducer(IDataItemPtr AParent);
  const IServerDataItemPtr& Server() const { return FServer; }

 protected:
  IServerDataItemPtr FServer;
};

// The databases of a server; its connection must be a server connection
// (platform::Exception "Invalid class typecast" otherwise).
class TDatabaseProducer : public TDBObjectProducer {
 public:
  using TDBObjectProducer::TDBObjectProducer;
  TDataItemList Build() override;
};

class TTableProducer : public TDBObjectProducer {
 public:
  using TDBObjectProducer::TDBObjectProducer;
  TDataItemList Build() override;
};

class TViewProducer : public TDBObjectProducer {
 public:
  using TDBObjectProducer::TDBObjectProducer;
  TDataItemList Build() override;
};

// The columns of the table (or view) Parent() names.
class TColumnProducer : public TDBObjectProducer {
 public:
  using TDBObjectProducer::TDBObjectProducer;
  TDataItemList Build() override;
};

// The indexes of the table Parent() names.
class TIndexProducer : public TDBObjectProducer {
 public:
  using TDBObjectProducer::TDBObjectProducer;
  TDataItemList Build() override;
};

// The columns of the index that Parent() is (platform::Exception "Invalid
// class typecast" for any other item).
class TIndexColumnProducer : public TDBObjectProducer {
 public:
  using TDBObjectProducer::TDBObjectProducer;
  TDataItemList Build() override;
};

// Registers the producers under their names.
void RegisterDataProducers();

}  // namespace app
