/*
 * Sets the look of the whole application in three layers: the Fusion style, a palette for what the
 * style draws from colour roles, and a style sheet for gradients, borders and padding. Where both
 * the palette and the sheet speak of a widget, the sheet wins, so a colour changed in one may need
 * its match in the other.
 */
#include "app/Core/skin.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace app {

namespace {

QPalette skin_palette() {
  QPalette p;
  const QColor window(0xDB, 0xE7, 0xF5);
  // Used for links alone; ordinary text is black.
  const QColor text(0x15, 0x42, 0x8B);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xF3, 0xF7, 0xFC));
  p.setColor(QPalette::Text, Qt::black);
  // QPushButton gets its face from the style sheet; this colour serves the other controls that the
  // style draws with the Button role.
  p.setColor(QPalette::Button, QColor(0xE4, 0xEE, 0xFA));
  p.setColor(QPalette::ButtonText, Qt::black);
  // Pale amber needs the black HighlightedText set below; white text would hardly show on it.
  p.setColor(QPalette::Highlight, QColor(0xFF, 0xD8, 0x7A));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
  p.setColor(QPalette::ToolTipText, Qt::black);
  p.setColor(QPalette::Link, text);
  p.setColor(QPalette::Mid, QColor(0x9A, 0xB8, 0xDE));
  // setColor without a group writes all groups, so the grey of disabled text must come after the
  // black above, or it would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8D, 0x8D, 0x8D));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8D, 0x8D, 0x8D));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8D, 0x8D, 0x8D));
  return p;
}

// Only what the palette cannot say. The tab bar is left alone: it paints its
// own tabs.
constexpr const char* kStyleSheet = R"(
QMenuBar {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #E3EDFA, stop:1 #C9DBF2);
  border-bottom: 1px solid #9AB8DE;
}
QMenuBar::item { padding: 3px 8px; background: transparent; }
QMenuBar::item:selected {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFF3C9, stop:1 #FFD87A);
  border: 1px solid #DBB55A; border-radius: 2px;
}
QMenu { background: #FAFAFA; border: 1px solid #8DA3C1; }
QMenu::item { padding: 4px 24px 4px 24px; }
QMenu::item:selected {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFF3C9, stop:1 #FFDF94);
  border: 1px solid #DBB55A; color: black;
}
QMenu::separator { height: 1px; background: #C5C5C5; margin: 3px 4px 3px 24px; }
QPushButton {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FBFCFE, stop:0.5 #E6EEF9,
                              stop:0.51 #D6E3F5, stop:1 #E2EDFA);
  border: 1px solid #8DA9D1; border-radius: 3px; padding: 3px 8px; min-height: 17px;
}
QPushButton:default { border: 1px solid #4E79B5; }
QPushButton:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFDF1, stop:0.5 #FFEDB4,
                              stop:0.51 #FFDB7A, stop:1 #FFE9A6);
  border: 1px solid #DBB55A;
}
QPushButton:pressed {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #F9C78F, stop:1 #FDAF55);
  border: 1px solid #C28A30;
}
QHeaderView::section {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FFFFFF, stop:1 #E3ECF8);
  border: none; border-right: 1px solid #C5D5EA; border-bottom: 1px solid #C5D5EA;
  padding: 1px 2px 1px 4px;
}
QSplitter::handle { background: #C9DBF2; }
QStatusBar { background: #D7E5F6; border-top: 1px solid #9AB8DE; }
)";

}  // namespace

// The style goes first, since changing it can reset the palette. If Fusion cannot be created, the
// current style stays and still gets the palette and the sheet. In the sheet, the gradient stops
// at 0.5 and 0.51 lie so close that a button shows a sharp break across its middle.
void ApplySkin(QApplication& Application) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) Application.setStyle(fusion);
  Application.setPalette(skin_palette());
  Application.setStyleSheet(QString::fromLatin1(kStyleSheet));
}

}  // namespace app
