// Stand-ins for the panes that are not built yet: each fills its place with
// a line saying so, and the tree's stand-in has no node to open an editor
// for. They are registered as "TreeFrame" and "FilesFrame" until the real
// panes take those names.
#pragma once

#include "app/Core/panes.h"

namespace app {

class TPlaceholderTreePane : public TTreePane {
  Q_OBJECT

 public:
  explicit TPlaceholderTreePane(QWidget* Parent);
  void RunSQLEditor() override {}
  void RunSQLEditorOf(TDBConnectProperties*) override {}
};

class TPlaceholderFilesPane : public TFilesPane {
  Q_OBJECT

 public:
  explicit TPlaceholderFilesPane(QWidget* Parent);
};

}  // namespace app
