// TFilesFrame: the file-system pane below the database tree (its class is
// registered as "FilesFrame"). It shows the computer's folders and the files
// of the product's extensions (TFileFilterModel over a QFileSystemModel),
// and adds a folder to the database list: "Add database" (or a double-click)
// appends a "server" element to servers.xml, saves it and publishes
// "servers.change", on which the tree reloads. A folder is accepted when it
// directly holds a file of an accepted extension; a file never is, since
// the product's databases are folders.
//
// Toolbar: "Show all" (checkable; its drop-down holds "Show hidden"), "Add
// database" (enabled for an accepted object), "Go..." (asks for a path,
// starting with the clipboard's when it names an existing object, and
// browses to it, switching on "Show all" for a file the filter hides and
// "Show hidden" for a path inside a hidden folder). The switches are not
// kept between runs.
//
// Main thread only.
#pragma once

#include <QString>

#include "app/Core/panes.h"

class QAction;
class QFileSystemModel;
class QModelIndex;
class QToolBar;
class QTreeView;

namespace app {

class TFileFilterModel;

class TFilesFrame : public TFilesPane {
  Q_OBJECT

 public:
  // REQUIRES: a project data module of a file-based product exists.
  explicit TFilesFrame(QWidget* Parent);

  // Whether Path can be added as a database (the rule above).
  bool CanAddDatabase(const QString& Path) const;
  // Adds Path to servers.xml unless a database of the same folder is there
  // already (paths compared after resolving links, letter case counting).
  // Returns whether it was added. Throws EFCreateError when servers.xml
  // cannot be written; the list in memory then stays as the file is.
  bool AddDatabase(const QString& Path);
  // Browses to Path as "Go..." does after its dialog.
  void GoTo(const QString& Path);
  // Expands the folders down to Path (or the deepest of them that exists)
  // and makes it the focused object.
  void BrowseTo(const QString& Path);
  // The focused object's path; empty when none.
  QString FocusedPath() const;

  void miAddDatabaseClick();
  void miGoClick();
  void miShowAllClick(bool Checked);
  void miShowHiddenClick(bool Checked);

  QTreeView* Tree() const { return FTree; }
  TFileFilterModel* Filter() const { return FFilter; }
  QToolBar* Toolbar() const { return FToolbar; }
  QAction* miShowAll = nullptr;
  QAction* miShowHidden = nullptr;
  QAction* miAddDatabase = nullptr;
  QAction* miGo = nullptr;

 private:
  void TreeFocusChanged();
  void TreeDblClick();
  void browse_now();
  void directory_loaded(const QString& Folder);

  QToolBar* FToolbar;
  QTreeView* FTree;
  QFileSystemModel* FFiles;
  TFileFilterModel* FFilter;
  // Where BrowseTo is taking the view while the folders on the way load.
  QString FBrowseTarget;
};

}  // namespace app
