// TCommonFrame: the base of every tab page of the main window (the SQL
// editor, the object pages). A page lives in the sheet of a tab (a
// TPageItem) and owns nothing of its connection. Its caption and picture are
// those of its tab; it is active while its tab is the current one.
//
// Pages are created by name: a page class registers under a name
// (RegisterNamedClass<TMyFrame>("SQLEditor")) and the main window's router
// creates it with the tab's sheet as its owner, then calls Open. A page is
// reused for a later request when it is of exactly the requested class, has
// the request's connection and Accepts the request's item.
//
// Main thread only.
#pragma once

#include <QWidget>
#include <string>

#include "app/Core/class_manager.h"
#include "app/Core/data_item.h"

namespace foundation {
class TxmlNode;
}

namespace app {

class TPageItem;

class TCommonFrame : public QWidget {
  Q_OBJECT

 public:
  // The kind of reference of page classes: created with their owner.
  using ClassRef = TClassOf<TCommonFrame, QWidget*>;

  explicit TCommonFrame(QWidget* Owner);

  // The page's connection (not owned); nullptr before it is set.
  TDBConnectProperties* Properties() const { return FProperties; }
  // Stores the connection.
  virtual void SetProperties(TDBConnectProperties* Value);

  // The caption of the page's tab; empty, and not kept, outside a tab.
  std::string Caption() const;
  void SetCaption(const std::string& Value);
  // The name of the tab's picture in the tree's image list.
  const std::string& ImageName() const { return FImageName; }
  void SetImageName(const std::string& Value);
  // Whether the page's tab is the current one.
  bool Active() const;

  // The tab that holds the page; nullptr outside a tab.
  TPageItem* PageItem() const;

  // Told when the page's tab becomes current (true) or stops being it.
  virtual void SetActive(bool Value);
  // Whether the page serves DataItem with definition node Scheme, so that
  // the router shows it instead of opening another.
  virtual bool Accept(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) = 0;
  // Shows DataItem: takes its picture and its server's connection.
  virtual void Open(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme);

  // The item the page was opened for. The page holds it, and with it the
  // item's server and connection, so that rebuilding the tree or removing
  // the database does not free a connection the page still uses.
  const IDataItemPtr& DataItem() const { return FDataItem; }
  void SetDataItem(IDataItemPtr Value) { FDataItem = std::move(Value); }

 private:
  IDataItemPtr FDataItem;
  TDBConnectProperties* FProperties = nullptr;
  std::string FImageName;
};

}  // namespace app
