/*
 * Builds the main window, opens pages in tabs on request and keeps the window's layout. The
 * constructor makes the panels, the tree pane, the tab control and the menus before it subscribes
 * to the bus, because the handlers use them. A request then goes to the tree pane or, in
 * RequestFrame, to an existing or new tab. AddFrame and the tab-closed event both end in
 * UpdateEmptyView, which swaps the tab control and the picture. The tree's width is read into
 * FTreeWidth at creation but applied at the first show, and SaveDesktop writes the current one on
 * close.
 */
#include "app/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Core/assertion.h"
#include "app/Core/bus_topics.h"
#include "app/Core/form_placement.h"
#include "app/Core/message_box.h"
#include "app/Core/page_control.h"
#include "app/Core/panes.h"
#include "app/Core/picture_box.h"
#include "app/Core/skin.h"
#include "app/Core/tree_skin.h"
#include "app/project_data.h"
#include "foundation/atomic_file.h"
#include "foundation/gui/dm_help.h"

namespace app {

namespace {

constexpr const char* kPlacementPrefix = "desktop";
constexpr const char* kTreeKey = "desktop\\mainwindow";
constexpr const char* kShowQuestKey = "Desktop";
// The narrowest the view panel is left when the tree's width is restored.
constexpr int kLeastViewWidth = 100;
constexpr int kLeastTreeWidth = 50;

QWidget* panel(const char* name, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return widget;
}

// Looks the pane class up by name and throws the given message when there is none. release() gives
// up the smart pointer's ownership, as the Qt parent deletes the pane.
template <class Pane>
Pane* make_pane(const char* name, QWidget* parent) {
  const auto& pane_class =
      RequireClass<typename Pane::ClassRef>(name, std::string("Pane not found: ") + name);
  return pane_class.Create(parent).release();
}

// Null when there is no project data module, so each caller checks the result before using it.
foundation::IXMLIni* desktop_ini() {
  TProjectData* project = ProjectData();
  return project != nullptr ? project->DesktopIni().get() : nullptr;
}

}  // namespace

TMainForm::TMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent)
    : TMainForm(Help, "MainForm", Parent) {}

// The object name is set first because the window's placement is stored under it. LoadDesktop is
// virtual, but a call from this constructor runs TMainForm's own version, even while a
// TFileMainForm is being built.
TMainForm::TMainForm(foundation::TDataModuleHelp* Help, const char* Name, QWidget* Parent)
    : QMainWindow(Parent), FHelp(Help) {
  setObjectName(QString::fromLatin1(Name));
  setWindowTitle(QApplication::applicationDisplayName());

  FspTree = new QSplitter(Qt::Horizontal, this);
  FspTree->setObjectName(QStringLiteral("spTree"));
  FspTree->setChildrenCollapsible(false);
  FpnTree = panel("pnTree", FspTree);
  FpnView = panel("pnView", FspTree);
  FspTree->addWidget(FpnTree);
  FspTree->addWidget(FpnView);
  // The tree keeps its width when the window is resized.
  FspTree->setStretchFactor(0, 0);
  FspTree->setStretchFactor(1, 1);
  setCentralWidget(FspTree);

  FTreeFrame = make_pane<TTreePane>(kTreePaneName, FpnTree);
  FpnTree->layout()->addWidget(FTreeFrame);

  FpgMain = new TPageControl(FpnView);
  FpnView->layout()->addWidget(FpgMain);
  connect(FpgMain, &TPageControl::TabClosed, this,
          [this] { QCoreApplication::postEvent(this, new QEvent(kTabClosedEvent)); });

  create_menus();

  if (IMessageBus* bus = Bus()) {
    bus->Subscribe({kTopicServerConnect, kTopicRequestSqlEditor},
                   TMessageBusClientEvent::Of(this, &TMainForm::RequestSQLEditor));
    bus->Subscribe(kTopicRequestFrame, TMessageBusClientEvent::Of(this, &TMainForm::RequestFrame));
  }

  if (QFontDatabase::families().contains(QStringLiteral("Calibri"))) setFont(QFont("Calibri", 11));
  SkinVirtualTrees(this);
  LoadDesktop();
}

TMainForm::~TMainForm() = default;

void TMainForm::create_menus() {
  FtbMenu = new QMenuBar(this);
  FtbMenu->setObjectName(QStringLiteral("tbMenu"));
  setMenuBar(FtbMenu);

  QMenu* database = FtbMenu->addMenu(QStringLiteral("&Database"));
  database->setObjectName(QStringLiteral("miDatabase"));
  miConnect = database->addAction(QStringLiteral("Connect"));
  miConnect->setObjectName(QStringLiteral("miConnect"));
  miDisconnect = database->addAction(QStringLiteral("Disconnect"));
  miDisconnect->setObjectName(QStringLiteral("miDisconnect"));
  database->addSeparator();
  miExit = database->addAction(QStringLiteral("Exit"));
  miExit->setObjectName(QStringLiteral("miExit"));
  miExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
  connect(miExit, &QAction::triggered, this, &QWidget::close);

  QMenu* sql = FtbMenu->addMenu(QStringLiteral("SQL"));
  sql->setObjectName(QStringLiteral("miSQL"));
  miSQLEditor = sql->addAction(QStringLiteral("SQL Editor"));
  miSQLEditor->setObjectName(QStringLiteral("miSQLEditor"));
  miSQLEditor->setShortcut(QKeySequence(Qt::Key_F4));
  miSQLEditor->setShortcutContext(Qt::WindowShortcut);
  miNewSQLEditor = sql->addAction(QStringLiteral("New sql editor"));
  miNewSQLEditor->setObjectName(QStringLiteral("miNewSQLEditor"));
  for (QAction* action : {miSQLEditor, miNewSQLEditor})
    connect(action, &QAction::triggered, this, Guarded([this](bool) { FTreeFrame->RunSQLEditor(); }));

  QMenu* view = FtbMenu->addMenu(QStringLiteral("View"));
  view->setObjectName(QStringLiteral("miView"));
  // The group is exclusive, so clicking the checked skin, the only one in it, leaves it checked.
  auto* skins = new QActionGroup(view);
  QAction* skin = view->addAction(QString::fromLatin1(kSkinName));
  skin->setCheckable(true);
  skin->setChecked(true);
  skins->addAction(skin);

  if (FHelp != nullptr && FHelp->pmHelp() != nullptr) {
    QMenu* help = FtbMenu->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("miHelpMenu"));
    help->addActions(FHelp->pmHelp()->actions());
    // F1 works wherever the focus is in the window.
    if (FHelp->miHelp != nullptr) addAction(FHelp->miHelp);
  }
}

void TMainForm::RequestSQLEditor(IMessageBus*, const std::string&, const BusVariant& Data) {
  // The database the message names, which need not be the focused one (a
  // node expanded by its arrow connects without taking the focus).
  FTreeFrame->RunSQLEditorOf(DataConnection(Data));
}

void TMainForm::RequestFrame(IMessageBus*, const std::string&, const BusVariant& Data) {
  const TFrameRequest request = ReadFrameRequest(Data);
  // The class is resolved before the tabs are touched, so an unknown name throws and leaves them
  // as they were.
  const auto& frame_class =
      RequireClass<TCommonFrame::ClassRef>(request.Name, "Frame not found: " + request.Name);
  TDBConnectProperties* connection = ServerConnection(request.Item);
  for (int i = 0; i < FpgMain->ItemCount(); ++i) {
    TCommonFrame* page = FpgMain->Item(i)->Frame();
    // Accept comes last, so a page is asked about the item only once its class and connection
    // match.
    if (page != nullptr && frame_class.IsClassOf(*page) && page->Properties() == connection &&
        page->Accept(request.Item, request.Node)) {
      FpgMain->setCurrentIndex(i);
      return;
    }
  }
  TCommonFrame* page = AddFrame(frame_class, std::string());
  page->SetDataItem(request.Item);
  page->Open(request.Item, request.Node);
}

// The page is created as a child of its tab item, so the item must exist first. If creation
// throws, the item is deleted and the exception passed on, which leaves no empty tab behind. The
// page's trees are skinned here because the constructor's pass ran before the page existed.
TCommonFrame* TMainForm::AddFrame(const TCommonFrame::ClassRef& FrameClass,
                                  const std::string& Caption) {
  auto* item = new TPageItem(FpgMain);
  TCommonFrame* page;
  try {
    page = FrameClass.Create(item).release();
  } catch (...) {
    delete item;
    throw;
  }
  item->SetFrame(page);
  SkinVirtualTrees(page);
  FpgMain->AddSheet(item, QString::fromStdString(Caption));
  UpdateEmptyView();
  return page;
}

// Can be called at any time and repeatedly. FEmptyImage is set to null after the delete, so the
// next call without tabs makes a new picture instead of using a dead one. The hidden widget takes
// no room in the layout, which gives the other the whole panel.
void TMainForm::UpdateEmptyView() {
  if (FpgMain->ItemCount() > 0) {
    FpgMain->show();
    delete FEmptyImage;
    FEmptyImage = nullptr;
    return;
  }
  FpgMain->hide();
  if (FEmptyImage == nullptr) {
    FEmptyImage = new TPictureBox(ImagePath("pictures", "empty"), QMargins(8, 8, 8, 8), FpnView);
    FEmptyImage->setObjectName(QStringLiteral("EmptyImage"));
    FpnView->layout()->addWidget(FEmptyImage);
  }
  FEmptyImage->show();
}

bool TMainForm::event(QEvent* Event) {
  if (Event->type() == kTabClosedEvent) {
    UpdateEmptyView();
    return true;
  }
  return QMainWindow::event(Event);
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // Later shows, such as after hiding the window, must not undo a width the user has since set
  // with the splitter.
  if (FShown) return;
  FShown = true;
  apply_tree_width();
  LoadShowQuest();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // Qt does not support exceptions leaving an event handler, so a failed save is reported here and
  // the base class still gets the event.
  try {
    SaveDesktop();
  } catch (const std::exception& e) {
    ShowException(e);
  }
  QMainWindow::closeEvent(Event);
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
// With a total of 1000 the range is 50 to 900, so a width of 250 stays. With a total of 120 the
// range shrinks to 50 alone, so the tree gets 50 and the view 70.
void TMainForm::apply_tree_width() {
  const int total = FspTree->width() - FspTree->handleWidth();
  const int tree =
      std::clamp(FTreeWidth, kLeastTreeWidth, std::max(kLeastTreeWidth, total - kLeastViewWidth));
  FspTree->setSizes({tree, std::max(0, total - tree)});
}

void TMainForm::LoadDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect s = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
  // Right and Bottom carry the width and height here, as the setGeometry call below shows. The
  // window takes three quarters of the screen, centred, and adding 2 rounds to the nearest pixel:
  // a width of 1366 gives (4098 + 2) / 4 = 1025.
  const foundation::TRect defaults{s.x() + s.width() / 8, s.y() + s.height() / 8,
                                   (s.width() * 3 + 2) / 4, (s.height() * 3 + 2) / 4};
  foundation::IXMLIni* ini = desktop_ini();
  if (ini == nullptr) {
    setGeometry(defaults.Left, defaults.Top, defaults.Right, defaults.Bottom);
    return;
  }
  LoadFormPlacement(*this, defaults, *ini, false, kPlacementPrefix);
  // A missing key or value leaves FTreeWidth as it was. During construction FShown is false, so
  // the width waits for showEvent; a later call applies it at once.
  if (ini->OpenKey(kTreeKey, false)) FTreeWidth = ini->ReadInteger("tree", FTreeWidth);
  if (FShown) apply_tree_width();
}

void TMainForm::LoadShowQuest() {
  // Without a store or the key, bShowQuest keeps its value; with the key but no value it becomes
  // false. The view is updated in either case, which puts up the picture when the window first
  // shows without tabs.
  if (foundation::IXMLIni* ini = desktop_ini(); ini != nullptr && ini->OpenKey(kShowQuestKey, false))
    bShowQuest = ini->ReadBool("ShowQuest", false);
  UpdateEmptyView();
}

void TMainForm::SaveDesktop() {
  foundation::IXMLIni* ini = desktop_ini();
  if (ini == nullptr) return;
  ini->OpenKey(kShowQuestKey, true);
  ini->WriteBool("ShowQuest", bShowQuest);
  SaveFormPlacement(*this, *ini, kPlacementPrefix);
  ini->OpenKey(kTreeKey, true);
  // The panel's real width is saved, not FTreeWidth, which does not follow the user's dragging.
  // The tree's key is opened just before, since the placement is stored under a different one.
  ini->WriteInteger("tree", FpnTree->width());
  if (!ini->Flush())
    throw foundation::EFCreateError("The window layout could not be saved to \"" +
                                    ini->GetFileName() + "\"");
}

// The base constructor has already put the tree pane straight into the left panel. It is taken out
// of that layout and given to the new splitter, which becomes its parent, and the splitter then
// fills the panel. Stretch factors 1 and 0 give extra height to the tree. The files pane needs its
// own skin pass because it did not exist during the base one.
TFileMainForm::TFileMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent)
    : TMainForm(Help, "FileMainForm", Parent) {
  FspFiles = new QSplitter(Qt::Vertical, pnTree());
  FspFiles->setObjectName(QStringLiteral("spFiles"));
  FspFiles->setChildrenCollapsible(false);
  pnTree()->layout()->removeWidget(TreeFrame());
  FspFiles->addWidget(TreeFrame());
  FFilesFrame = make_pane<TFilesPane>(kFilesPaneName, FspFiles);
  FspFiles->addWidget(FFilesFrame);
  FspFiles->setStretchFactor(0, 1);
  FspFiles->setStretchFactor(1, 0);
  FspFiles->setSizes({400, 200});
  pnTree()->layout()->addWidget(FspFiles);
  SkinVirtualTrees(FFilesFrame);
}

}  // namespace app
