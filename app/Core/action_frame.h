// TActionFrame: the object page (registered as "ObjectAction"), one per
// object and database, opened by a double-click on a table in the tree. Its
// pages are not fixed in code: the definition file's "actions" element
// holds, for the action the tree's node names, the "page" elements to show as
// rows of tabs, each page a class registered under its "name":
//
//   <actions>
//     <action name="table">
//       <page name="TableData" caption="Data"/>
//       <page name="@more" caption="More">        a tab without a page...
//         <page name="TableDDL" caption="DDL"/>   ...holding a row of its own
//       </page>
//     </action>
//   </actions>
//
// A row inside a tab has its tabs on the other side (bottom below top).
// Every page is built and filled when the object page opens.
//
// Main thread only.
#pragma once

#include <QTabWidget>
#include <string>

#include "app/Core/common_frame.h"

namespace app {

class TCommonTableFrame;

class TActionFrame : public TCommonFrame {
  Q_OBJECT

 public:
  // A tab of the object page: its page (nullptr for an "@" tab) and its
  // "page" element.
  class TPageItem : public QWidget {
   public:
    explicit TPageItem(QWidget* Parent);
    TCommonTableFrame* Frame = nullptr;
    foundation::TxmlNode* Node = nullptr;
  };

  explicit TActionFrame(QWidget* Owner);

  const std::string& ObjectName() const { return FObjectName; }

  // Whether DataItem's object is this page's object (same caption, letter
  // case counting).
  bool Accept(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) override;
  // Takes the item's connection and object, then builds the tabs of the
  // action named by Scheme's "action". Throws EAssertionFailed "Action <name>
  // not defined" and "Frame for page <name> not found"; errors of the pages
  // pass on, leaving the pages built so far.
  void Open(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) override;
  // Builds the rows of tabs of an "action" element.
  void Build(foundation::TxmlNode* Node);

  // The top row of tabs; nullptr before Build.
  QTabWidget* Tabs() const { return FTabs; }

 private:
  QTabWidget* build_row(QWidget* Parent, foundation::TxmlNode* Node, bool OnTop);

  std::string FObjectName;
  QTabWidget* FTabs = nullptr;
};

// The item of the object page that DataItem stands for: DataItem itself or
// the nearest item above it that is an object item; empty when none is.
IDataItemPtr ObjectItemOf(const IDataItemPtr& DataItem);

}  // namespace app
