// The panes on the left of the main window, created by name through the
// class registry so that their classes can be exchanged: "TreeFrame", the
// database tree, and "FilesFrame", the file-system pane below it (in the
// main window of file-based products).
//
// F4 opens the SQL editor wherever it is offered: the main window's action
// miSQLEditor (object name "miSQLEditor") is the only one bound to it in the
// window, since two actions with one shortcut in a window cancel each other
// out; a popup menu that offers the command (the tree's) binds its own item
// to the open menu alone (Qt::WidgetShortcut). Shortcuts of a page are bound to the page
// alone (Qt::WidgetWithChildrenShortcut).
//
// Main thread only.
#pragma once

#include <QWidget>

#include "app/Core/class_manager.h"

namespace app {

class TDBConnectProperties;

inline constexpr const char* kTreePaneName = "TreeFrame";
inline constexpr const char* kFilesPaneName = "FilesFrame";

// The database tree pane.
class TTreePane : public QWidget {
  Q_OBJECT

 public:
  using ClassRef = TClassOf<TTreePane, QWidget*>;
  explicit TTreePane(QWidget* Parent) : QWidget(Parent) {}
  // Asks for the SQL editor page of the focused node's database; nothing
  // when no node is focused.
  virtual void RunSQLEditor() = 0;
  // Asks for the SQL editor page of the database whose own connection is
  // Connection (the payload of "server.connect" and "request.sql.editor");
  // nothing when the tree shows no such database.
  virtual void RunSQLEditorOf(TDBConnectProperties* Connection) = 0;
};

// The file-system pane.
class TFilesPane : public QWidget {
  Q_OBJECT

 public:
  using ClassRef = TClassOf<TFilesPane, QWidget*>;
  explicit TFilesPane(QWidget* Parent) : QWidget(Parent) {}
};

}  // namespace app
