// TCommonTableFrame: the base of the pages inside an object page (the
// table's data, columns, indexes, triggers, foreign keys and definition
// text). A page is created by the name the definition file gives it
// (RegisterNamedClass<TTableDataFrame>("TableData")), put into its tab, then
// Init is called once and DoRefresh right after it and again on demand. Its
// connection and table are those of the object page that holds it.
//
// Main thread only.
#pragma once

#include <QWidget>
#include <string>

#include "app/Core/class_manager.h"

namespace app {

class TActionFrame;
class TDBConnectProperties;

class TCommonTableFrame : public QWidget {
  Q_OBJECT

 public:
  using ClassRef = TClassOf<TCommonTableFrame, QWidget*>;

  explicit TCommonTableFrame(QWidget* Owner);

  // Called once when the page is built.
  virtual void Init() {}
  // Fills the page from the connection.
  virtual void DoRefresh() = 0;

  // The object page's connection and object name. Throw EAssertionFailed
  // "Owner frame is invalid" outside an object page.
  TDBConnectProperties* Properties();
  std::string TableName();

 private:
  TActionFrame* owner_frame();
  TActionFrame* FOwnerFrame = nullptr;
};

}  // namespace app
