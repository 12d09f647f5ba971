// The view layer of the object tree: view items wrap data items for display,
// and a view list turns a producer's list into the items the tree shows,
// either one item per data item (TDefaultViewList) or one folder item with a
// count ("Tables (3)", TDescriptionViewList) whose children are the data
// items. Which view list shows a producer's items is decided by the view
// links: producer name -> chain of view-list class names, kept by the one
// TViewManager (ViewManager()). Without a link the default list is used.
//
// Ownership: a view list owns its items until the caller takes them
// (TakeItems); the tree then owns each item with its node. A view item holds
// a counted reference to its data item.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Core/class_manager.h"
#include "app/Core/data_item.h"
#include "app/Core/data_producers.h"
#include "foundation/hashes.h"

namespace app {

class TViewList;
class TViewLink;

class TViewItem {
 public:
  virtual ~TViewItem() = default;
  // The font of the item's text; nullptr: the tree's own.
  virtual const TFontProperties* GetFont() { return nullptr; }
  // Whether the item lists children by itself (a folder item).
  virtual bool CanExpand() const = 0;
  virtual std::string Caption() const = 0;
  virtual std::string ImageName() const = 0;
  // The children of an item that CanExpand; nullptr for other items.
  virtual std::unique_ptr<TViewList> Expand() { return nullptr; }

  // The position in its link's chain of the view list that made the item
  // (TViewLink::Next goes on from it).
  int FLinkIndex = 0;
};

// One data item.
class TDefaultViewItem : public TViewItem {
 public:
  explicit TDefaultViewItem(IDataItemPtr AData) : FData(std::move(AData)) {}
  // The data item's font when it has one.
  const TFontProperties* GetFont() override;
  bool CanExpand() const override { return false; }
  std::string Caption() const override { return FData->Caption(); }
  std::string ImageName() const override { return FData->ImageName(); }
  const IDataItemPtr& Data() const { return FData; }

 private:
  IDataItemPtr FData;
};

// The item of a database in servers.xml: the tree's top nodes.
class TServerViewItem : public TDefaultViewItem {
 public:
  using TDefaultViewItem::TDefaultViewItem;
  IServerDataItemPtr Server() const { return std::dynamic_pointer_cast<IServerDataItem>(Data()); }
};

// A folder of items: "<caption> (<count>)".
class TDescriptionViewItem : public TViewItem {
 public:
  TDescriptionViewItem(std::string ACaption, TDataItemList ADataList)
      : FCaption(std::move(ACaption)), FDataList(std::move(ADataList)) {}
  bool CanExpand() const override { return true; }
  std::string Caption() const override;
  std::string ImageName() const override { return "folder"; }
  // A default view list of the items, with this item as its parent.
  std::unique_ptr<TViewList> Expand() override;
  const TDataItemList& DataList() const { return FDataList; }

 private:
  std::string FCaption;
  TDataItemList FDataList;
};

class TViewList {
 public:
  // The kind of reference of view-list classes: created with their link and
  // the view item they belong to (either may be null).
  using ClassRef = TClassOf<TViewList, TViewLink*, TViewItem*>;

  TViewList(TViewLink* ALink, TViewItem* AParent) : FParent(AParent), FLink(ALink) {}
  virtual ~TViewList() = default;
  TViewList(const TViewList&) = delete;
  TViewList& operator=(const TViewList&) = delete;

  // Makes the view items of DataList.
  virtual void Build(const TDataItemList& DataList) = 0;

  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= Index < Count() and the items not taken.
  TViewItem* Items(int Index) const { return FItems[static_cast<size_t>(Index)].get(); }
  // Hands the items over to the caller; the list is then empty.
  std::vector<std::unique_ptr<TViewItem>> TakeItems() { return std::move(FItems); }
  TViewItem* Parent() const { return FParent; }
  TViewLink* Link() const { return FLink; }

  int FLinkIndex = 0;

 protected:
  TViewItem* FParent;
  TViewLink* FLink;
  std::vector<std::unique_ptr<TViewItem>> FItems;
};

// One view item per data item, in order.
class TDefaultViewList : public TViewList {
 public:
  using TViewList::TViewList;
  void Build(const TDataItemList& DataList) override;
};

// One folder item captioned by the link, holding every data item; no item at
// all for an empty list. Registered as "DescriptionView".
class TDescriptionViewList : public TViewList {
 public:
  using TViewList::TViewList;
  void Build(const TDataItemList& DataList) override;
};

class TViewLink {
 public:
  TViewLink(std::string AProducer, std::string ACaption)
      : FProducer(std::move(AProducer)), FCaption(std::move(ACaption)) {}
  // Appends a view-list class name; returns the link, so that additions chain.
  TViewLink* Add(const std::string& ViewName);
  // The view list after View's in the chain (the first when View is null),
  // created with this link and View; nullptr past the end. Throws
  // EAssertionFailed "ViewList for class <name> not found" for a name that
  // is not a registered view list.
  std::unique_ptr<TViewList> Next(TViewItem* View);
  const std::string& Producer() const { return FProducer; }
  const std::string& Caption() const { return FCaption; }

 private:
  std::vector<std::string> FViews;
  std::string FProducer;
  std::string FCaption;
};

class TViewManager {
 public:
  // Creates a link and enters it under Producer (any letter case).
  TViewLink* AddLink(const std::string& Producer, const std::string& Caption);
  // The link of Producer, or nullptr.
  TViewLink* GetLink(std::string_view Producer) const;

 private:
  foundation::TStringObjectHash<TViewLink> FLinks{true};
};

// The one view-link registry of the process.
TViewManager& ViewManager();

// Registers "DescriptionView" and adds the links "table" -> "Tables",
// "view" -> "Views" and "index" -> "Indexes" (once).
void RegisterViewLinks();

}  // namespace app
