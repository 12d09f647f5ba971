/*
 * Builds a file browser pane: a toolbar above a tree that shows the disk through a filter, with
 * commands to jump to a path and to add a database to the project's server list. The file system
 * model feeds the filter and the filter feeds the tree, so a disk index has to be mapped before
 * the tree can use it. Folders load in the background, so a jump records its target and is
 * repeated as folders arrive, until the target's parent folder has loaded or the user moves
 * elsewhere.
 */
#include "app/files_frame.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/Core/bus_topics.h"
#include "app/Core/file_filter_model.h"
#include "app/Core/image_list.h"
#include "app/Core/message_box.h"
#include "app/go_dialog.h"
#include "app/project_data.h"
#include "foundation/xml_node.h"

namespace app {

namespace {

// Null both without a project and for a project of another kind; callers have to allow for it.
const TFileProjectData* file_project() {
  return dynamic_cast<const TFileProjectData*>(ProjectData());
}

QIcon shell_icon(const char* name) {
  return QIcon(RenderPicture(ImagePath("shell", name), QSize(24, 24)));
}

// The path a database is known by: links resolved where the object exists.
QString canonical(const QString& path) {
  const QFileInfo info(path);
  const QString resolved = info.canonicalFilePath();
  // canonicalFilePath is empty for a path that does not exist, such as a listed database whose
  // folder was deleted; the cleaned absolute path is used then.
  return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
}

}  // namespace

TFilesFrame::TFilesFrame(QWidget* Parent) : TFilesPane(Parent) {
  setObjectName(QStringLiteral("FilesFrame"));
  InitShellResources();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FToolbar = new QToolBar(this);
  FToolbar->setObjectName(QStringLiteral("Toolbar"));
  FToolbar->setIconSize(QSize(24, 24));
  FToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  miShowAll = new QAction(shell_icon("Any_file"), QStringLiteral("Show all"), this);
  miShowAll->setObjectName(QStringLiteral("miShowAll"));
  miShowAll->setCheckable(true);
  auto* hidden_menu = new QMenu(this);
  miShowHidden = hidden_menu->addAction(QStringLiteral("Show hidden"));
  miShowHidden->setObjectName(QStringLiteral("miShowHidden"));
  miShowHidden->setCheckable(true);
  miShowAll->setMenu(hidden_menu);
  miAddDatabase = new QAction(shell_icon("data_add"), QStringLiteral("Add database"), this);
  miAddDatabase->setObjectName(QStringLiteral("miAddDatabase"));
  // Stays off until a focus change lands on a path that can be added.
  miAddDatabase->setEnabled(false);
  miGo = new QAction(shell_icon("go"), QStringLiteral("Go..."), this);
  miGo->setObjectName(QStringLiteral("miGo"));
  FToolbar->addAction(miShowAll);
  // Splits the button: its face toggles "Show all" and its arrow opens the menu with "Show
  // hidden".
  if (auto* button = qobject_cast<QToolButton*>(FToolbar->widgetForAction(miShowAll)))
    button->setPopupMode(QToolButton::MenuButtonPopup);
  FToolbar->addAction(miAddDatabase);
  FToolbar->addAction(miGo);
  layout->addWidget(FToolbar);

  FFiles = new QFileSystemModel(this);
  // Every object comes to the filter, which decides what is shown.
  FFiles->setFilter(QDir::AllDirs | QDir::Files | QDir::Hidden | QDir::System |
                    QDir::NoDotAndDotDot);
  FFiles->setRootPath(QDir::rootPath());
  FFilter = new TFileFilterModel(this);
  if (const TFileProjectData* project = file_project()) FFilter->SetFileFilter(project->FileFilter());
  FFilter->setSourceModel(FFiles);
  FFilter->sort(0);

  FTree = new QTreeView(this);
  FTree->setObjectName(QStringLiteral("Tree"));
  FTree->setFrameShape(QFrame::NoFrame);
  FTree->setHeaderHidden(true);
  FTree->setUniformRowHeights(true);
  FTree->setModel(FFilter);
  for (int column = 1; column < FFilter->columnCount(); ++column) FTree->hideColumn(column);
  layout->addWidget(FTree);

  connect(miShowAll, &QAction::toggled, this, Guarded([this](bool on) { miShowAllClick(on); }));
  connect(miShowHidden, &QAction::toggled, this,
          Guarded([this](bool on) { miShowHiddenClick(on); }));
  connect(miAddDatabase, &QAction::triggered, this, Guarded([this](bool) { miAddDatabaseClick(); }));
  connect(miGo, &QAction::triggered, this, Guarded([this](bool) { miGoClick(); }));
  // Has to follow setModel, which gives the tree a new selection model; a connection made earlier
  // would watch the old one.
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          Guarded([this](const QModelIndex&, const QModelIndex&) { TreeFocusChanged(); }));
  connect(FTree, &QAbstractItemView::doubleClicked, this,
          Guarded([this](const QModelIndex&) { TreeDblClick(); }));

  connect(FFiles, &QFileSystemModel::directoryLoaded, this,
          Guarded([this](const QString& folder) { directory_loaded(folder); }));
  // Comes after the connections, so that the first focus change sets the button and
  // directoryLoaded can complete the jump.
  BrowseTo(QDir::homePath());
}

QString TFilesFrame::FocusedPath() const { return FFilter->FilePath(FTree->currentIndex()); }

// Whether a database is a file or a folder is up to the project; without a file project it is a
// folder. A folder qualifies when it directly holds at least one file, hidden ones included, whose
// extension the filter accepts; subfolders are not searched.
bool TFilesFrame::CanAddDatabase(const QString& Path) const {
  if (Path.isEmpty()) return false;
  const QFileInfo info(Path);
  if (!info.exists()) return false;
  const TFileProjectData* project = file_project();
  const bool folders = project == nullptr || project->ServerIsFolder();
  if (!folders) return !info.isDir();
  if (!info.isDir()) return false;
  QDirIterator files(Path, QDir::Files | QDir::Hidden | QDir::System);
  while (files.hasNext()) {
    const QString name = QFileInfo(files.next()).fileName();
    // The extension runs from the last dot and includes it: "a.b.dat" gives ".dat". A name without
    // a dot does not count.
    const int dot = name.lastIndexOf('.');
    if (dot >= 0 && FFilter->Accepts(name.mid(dot))) return true;
  }
  return false;
}

// Also runs when browse_now moves the focus. The path then equals the browse target, which
// therefore stays set for folders still to come.
void TFilesFrame::TreeFocusChanged() {
  const QString path = FocusedPath();
  // The user went elsewhere: folders read later do not take the view back.
  if (path != FBrowseTarget) FBrowseTarget.clear();
  miAddDatabase->setEnabled(CanAddDatabase(path));
}

void TFilesFrame::TreeDblClick() {
  // The button's state holds the result of the last focus check, so other double clicks add
  // nothing.
  if (miAddDatabase->isEnabled()) miAddDatabaseClick();
}

void TFilesFrame::miAddDatabaseClick() { AddDatabase(FocusedPath()); }

// Returns false for a path that does not qualify or is already listed, and true once the new entry
// is saved. A failed save throws.
bool TFilesFrame::AddDatabase(const QString& Path) {
  if (!CanAddDatabase(Path)) return false;
  TProjectData* project = ProjectData();
  // Both sides are compared with links resolved, so a link and the folder it points to count as
  // one database.
  const QString wanted = canonical(Path);
  foundation::TxmlNode* list = project->Servers()->FindNode("servers");
  for (int i = 0; list != nullptr && i < list->Count(); ++i) {
    const foundation::TxmlNode* server = list->GetChild(i);
    if (server->IsName("server") &&
        canonical(QString::fromStdString(server->GetValues("server"))) == wanted)
      return false;
  }
  list = project->Servers()->OpenNode("servers");
  foundation::TxmlNode* server = list->Add("server");
  server->SetValues("class", project->DefaultServerClass());
  // Stores the path as the user reached it, with links unresolved, unlike the comparison above.
  server->SetValues("server", QDir::cleanPath(QFileInfo(Path).absoluteFilePath()).toStdString());
  try {
    project->SaveServers();
  } catch (...) {
    // Takes the unsaved entry out again, so that the list in memory does not keep a database the
    // save failed to record.
    server->Remove();
    throw;
  }
  // Reached only after a successful save, so subscribers are not told of an entry that was taken
  // back.
  if (IMessageBus* bus = Bus()) bus->Publish(kTopicServersChange, ServerNodeData(server));
  return true;
}

void TFilesFrame::miShowAllClick(bool Checked) { FFilter->SetShowAll(Checked); }

void TFilesFrame::miShowHiddenClick(bool Checked) { FFilter->SetShowHidden(Checked); }

void TFilesFrame::miGoClick() {
  std::string path;
  if (!ShowGoDialog(path)) return;
  GoTo(QString::fromStdString(path));
}

// The filter is adjusted before browsing, because a path it hides has no index in the tree to go
// to.
void TFilesFrame::GoTo(const QString& Path) {
  const QString target = QDir::cleanPath(Path);
  const QFileInfo info(target);
  // A file the filter hides is shown by its own name, and "Show all" goes on
  // for a file of another kind; a path that does not exist counts as a folder.
  FFilter->SetGoLocation(info.exists() && !info.isDir() ? info.absoluteFilePath() : QString());
  if (!miShowAll->isChecked() && info.exists() && !info.isDir()) {
    const QString name = info.fileName();
    const int dot = name.lastIndexOf('.');
    const bool accepted = dot >= 0 && FFilter->Accepts(name.mid(dot));
    // This can only switch "Show all" on, as it is off here. A name without a dot counts as not
    // accepted. The change reaches the filter through the toggled signal and miShowAllClick.
    miShowAll->setChecked(!accepted);
  }
  if (!miShowHidden->isChecked() && IsHiddenPath(info.absoluteFilePath()))
    miShowHidden->setChecked(true);
  BrowseTo(target);
}

// Missing levels are dropped one at a time: for "/data/old/x" with only "/data" on disk, the
// target becomes "/data".
void TFilesFrame::BrowseTo(const QString& Path) {
  QString path = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
  // As far down as the disk has it.
  while (!QFileInfo::exists(path) && path != QDir::rootPath()) path = QFileInfo(path).path();
  FBrowseTarget = path;
  browse_now();
}

void TFilesFrame::browse_now() {
  const QModelIndex index = FFilter->mapFromSource(FFiles->index(FBrowseTarget));
  // The filter hides the target or the model does not have it yet; the target stays set, so a
  // later directory_loaded can try again.
  if (!index.isValid()) return;
  // Opens the folders above the target but not the target itself.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) FTree->expand(up);
  FTree->setCurrentIndex(index);
  FTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFilesFrame::directory_loaded(const QString& Folder) {
  // The folders on the way are read in the background; the target is
  // brought into view again as each arrives, until its own folder has.
  if (FBrowseTarget.isEmpty()) return;
  const QString parent = QFileInfo(FBrowseTarget).path();
  // For the target "/home/a/db" the folders "/", "/home" and "/home/a" pass. The added slash keeps
  // "/home/a" from matching a parent such as "/home/ab"; the root already ends in one.
  if (Folder != parent && !parent.startsWith(Folder == "/" ? Folder : Folder + '/')) return;
  browse_now();
  // The parent's listing contains the target, so this jump was the last one needed.
  if (Folder == parent) FBrowseTarget.clear();
}

}  // namespace app
