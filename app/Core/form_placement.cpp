/*
 * Moves a window's bounds between the widget and the settings store. Loading picks the stored or
 * default rectangle, clamps it to a screen through place, and only then maximizes; saving writes
 * the maximized flag first and the rectangle only for a normal window. Both build the same key, so
 * the form's object name must be set beforehand and stay the same between runs.
 */
#include "app/Core/form_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <string>

namespace app {

namespace {

// The available area of the screen that holds Rect's centre.
QRect available_area(const QRect& Rect) {
  QScreen* screen = QGuiApplication::screenAt(Rect.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // Without any screen the rectangle is its own area, so clamping leaves it unchanged.
  return screen != nullptr ? screen->availableGeometry() : Rect;
}

void place(QWidget& Form, const foundation::TRect& R) {
  // Right and Bottom carry width and height here, which is the order QRect takes.
  const QRect wanted(R.Left, R.Top, R.Right, R.Bottom);
  Form.setGeometry(ClampToArea(wanted, available_area(wanted)));
}

// Adds the flag to the present state, keeping the others.
void maximize(QWidget& Form) { Form.setWindowState(Form.windowState() | Qt::WindowMaximized); }

}  // namespace

std::string FormPlacementKey(const QWidget& Form, std::string_view Prefix) {
  std::string key(Prefix);
  if (key.empty() || key.back() != '\\') key += '\\';
  return key + Form.objectName().toStdString();
}

QRect ClampToArea(const QRect& Rect, const QRect& Area) {
  const int width = std::min(Rect.width(), Area.width());
  const int height = std::min(Rect.height(), Area.height());
  // The width was cut to the area's first, so the upper bound is not below the lower one, as
  // std::clamp requires. With an area from 0, 1920 wide, a window 400 wide at 1800 moves to 1520.
  const int left = std::clamp(Rect.left(), Area.left(), Area.left() + Area.width() - width);
  const int top = std::clamp(Rect.top(), Area.top(), Area.top() + Area.height() - height);
  return {left, top, width, height};
}

void LoadFormPlacement(QWidget& Form, const foundation::TRect& DefaultRect, foundation::IXMLIni& Ini,
                       bool DefaultMaximize, std::string_view Prefix) {
  const std::string key = FormPlacementKey(Form, Prefix);
  if (Ini.OpenKey(key, false)) {
    const foundation::TRect r = Ini.ReadRect("Rect", DefaultRect);
    if (r.Right > 100 && r.Bottom > 100) place(Form, r);
    if (Ini.ReadBool("Maximize", DefaultMaximize)) maximize(Form);
  } else {
    place(Form, DefaultRect);
    if (DefaultMaximize) maximize(Form);
  }
}

void SaveFormPlacement(const QWidget& Form, foundation::IXMLIni& Ini, std::string_view Prefix) {
  Ini.OpenKey(FormPlacementKey(Form, Prefix), true);
  // Written before the early returns, so a window minimized at closing does not keep an old true.
  Ini.WriteBool("Maximize", false);
  if (Form.isMinimized()) return;
  // The geometry is now the maximized one; storing it would lose the normal bounds.
  if (Form.isMaximized()) {
    Ini.WriteBool("Maximize", true);
    return;
  }
  const QRect r = Form.geometry();
  Ini.WriteRect("Rect", {r.x(), r.y(), r.width(), r.height()});
}

}  // namespace app
