// The main window. TMainForm lays out the two areas of the window: the panel
// on the left (pnTree: the database tree, with the file-system pane below it
// in TFileMainForm) and the panel on the right (pnView: the tab control with
// the pages), split by spTree. The program creates a TFileMainForm, whose
// object name "FileMainForm" names its place in desktop.xml.
//
// Main thread only; create it after the help module and the project data
// module, which outlive it.
#pragma once

#include <QMainWindow>

class QSplitter;
class QWidget;

namespace foundation {
class TDataModuleHelp;
}

namespace app {

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // Help: the help module whose menu the window offers (may be null).
  explicit TMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent = nullptr);

  foundation::TDataModuleHelp* HelpModule() const { return FHelp; }

  // The left panel; its layout is a QVBoxLayout without margins.
  QWidget* pnTree() const { return FpnTree; }
  // The splitter between the panels.
  QSplitter* spTree() const { return FspTree; }
  // The right panel; its layout is a QVBoxLayout without margins.
  QWidget* pnView() const { return FpnView; }

 private:
  foundation::TDataModuleHelp* FHelp;
  QWidget* FpnTree;
  QSplitter* FspTree;
  QWidget* FpnView;
};

class TFileMainForm : public TMainForm {
  Q_OBJECT

 public:
  explicit TFileMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent = nullptr);
};

}  // namespace app
