// The main window. On the left the panel pnTree holds the database tree
// (TreeFrame) and, in TFileMainForm, below a splitter spFiles, the
// file-system pane (FilesFrame); the panes are made by name (Core/panes.h).
// On the right the panel pnView holds the tab control pgMain with the pages,
// or, when no tab is open, a picture in its place.
//
// Pages open on the bus: "request.frame" names a registered page class, a
// data item and its definition node; the first tab whose page is of exactly
// that class, has the item's connection and accepts the item becomes
// current, else a new tab opens with a new page of the class. So one SQL
// editor serves each connection and one object page each object.
// "server.connect" and "request.sql.editor" ask the tree for the SQL editor
// of the database whose connection they carry.
//
// The menu bar tbMenu: "&Database" (Connect, Disconnect, both idle; Exit,
// Alt+X), "SQL" (SQL Editor, F4; New sql editor), "View" (the skin) and
// "Help" (the help module's menu). The one F4 action of the program is
// miSQLEditor: panes that offer it add that action.
//
// Layout in desktop.xml, through the project data module's store: the
// window's place under "desktop\<object name>" (Core/form_placement.h), the
// tree's width as "tree" under "desktop\mainwindow", and "ShowQuest" under
// "Desktop". It is restored at creation and saved at close; a failure to
// save is shown and the window closes anyway.
//
// Main thread only; create it after the help module and the project data
// module, which outlive it. Without a project data module (tests of the
// bare window) it neither listens to a bus nor keeps a layout.
#pragma once

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <string>

#include "app/Core/bus_variant.h"
#include "app/Core/common_frame.h"
#include "app/Core/message_bus.h"

class QAction;
class QMenu;
class QMenuBar;
class QSplitter;
class QWidget;

namespace foundation {
class TDataModuleHelp;
}

namespace app {

class TPageControl;
class TPictureBox;
class TTreePane;
class TFilesPane;

class TMainForm : public QMainWindow, public TBusClient {
  Q_OBJECT

 public:
  // The event posted when a tab has closed; handling it updates the empty
  // view once the tab control is done removing the tab.
  static constexpr QEvent::Type kTabClosedEvent = static_cast<QEvent::Type>(QEvent::User + 1);
  // The tree panel's width when desktop.xml has none.
  static constexpr int kDefaultTreeWidth = 250;

  // Help: the help module whose menu the window offers (may be null).
  explicit TMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent = nullptr);
  ~TMainForm() override;

  foundation::TDataModuleHelp* HelpModule() const { return FHelp; }

  // The left panel; its layout is a QVBoxLayout without margins.
  QWidget* pnTree() const { return FpnTree; }
  // The splitter between the panels.
  QSplitter* spTree() const { return FspTree; }
  // The right panel; its layout is a QVBoxLayout without margins.
  QWidget* pnView() const { return FpnView; }
  TPageControl* pgMain() const { return FpgMain; }
  TTreePane* TreeFrame() const { return FTreeFrame; }
  QMenuBar* tbMenu() const { return FtbMenu; }
  // The picture shown while no tab is open; nullptr while tabs are open.
  TPictureBox* EmptyImage() const { return FEmptyImage; }

  QAction* miConnect = nullptr;
  QAction* miDisconnect = nullptr;
  QAction* miExit = nullptr;
  QAction* miSQLEditor = nullptr;
  QAction* miNewSQLEditor = nullptr;

  // Bus handlers.
  // "server.connect", "request.sql.editor": the SQL editor of the database
  // whose connection Data is. Throws EBusDataError when Data is no connection.
  void RequestSQLEditor(IMessageBus* Sender, const std::string& Subject, const BusVariant& Data);
  // Throws EAssertionFailed "Data must be array" for a payload that is not a
  // request, "Frame not found: <name>" for a name that is not a page class,
  // and EClassNotBuilt for a page not built yet.
  void RequestFrame(IMessageBus* Sender, const std::string& Subject, const BusVariant& Data);

  // Adds a tab with a new page of FrameClass and makes it current.
  TCommonFrame* AddFrame(const TCommonFrame::ClassRef& FrameClass, const std::string& Caption);
  // Shows the tab control when it has tabs, else the picture.
  void UpdateEmptyView();

  // Layout (see above).
  virtual void LoadDesktop();
  virtual void LoadShowQuest();
  // Throws when the store fails or desktop.xml cannot be written.
  virtual void SaveDesktop();
  bool bShowQuest = false;

 protected:
  // Name: the window's object name, which names its place in desktop.xml.
  TMainForm(foundation::TDataModuleHelp* Help, const char* Name, QWidget* Parent);
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void create_menus();
  void apply_tree_width();

  foundation::TDataModuleHelp* FHelp;
  QWidget* FpnTree;
  QSplitter* FspTree;
  QWidget* FpnView;
  TPageControl* FpgMain;
  TTreePane* FTreeFrame;
  QMenuBar* FtbMenu;
  TPictureBox* FEmptyImage = nullptr;
  // The tree panel's width to apply when the window is laid out.
  int FTreeWidth = kDefaultTreeWidth;
  bool FShown = false;
};

class TFileMainForm : public TMainForm {
  Q_OBJECT

 public:
  explicit TFileMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent = nullptr);

  QSplitter* spFiles() const { return FspFiles; }
  TFilesPane* FilesFrame() const { return FFilesFrame; }

 private:
  QSplitter* FspFiles;
  TFilesPane* FFilesFrame;
};

}  // namespace app
