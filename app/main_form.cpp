#include "app/main_form.h"

#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace app {

namespace {

QWidget* panel(const char* name, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return widget;
}

}  // namespace

TMainForm::TMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent)
    : QMainWindow(Parent), FHelp(Help) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QApplication::applicationDisplayName());

  FspTree = new QSplitter(Qt::Horizontal, this);
  FspTree->setObjectName(QStringLiteral("spTree"));
  FspTree->setChildrenCollapsible(false);
  FpnTree = panel("pnTree", FspTree);
  FpnView = panel("pnView", FspTree);
  FspTree->addWidget(FpnTree);
  FspTree->addWidget(FpnView);
  FspTree->setStretchFactor(1, 1);
  setCentralWidget(FspTree);

  // Until a layout is kept: an eighth of the screen from its top-left corner,
  // three quarters of its width and height, the tree a quarter of the window.
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    setGeometry(area.x() + area.width() / 8, area.y() + area.height() / 8, area.width() * 3 / 4,
                area.height() * 3 / 4);
  }
  FspTree->setSizes({width() / 4, width() - width() / 4});
}

TFileMainForm::TFileMainForm(foundation::TDataModuleHelp* Help, QWidget* Parent)
    : TMainForm(Help, Parent) {
  setObjectName(QStringLiteral("FileMainForm"));
}

}  // namespace app
