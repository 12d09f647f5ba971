// A window's place kept in the settings store: under the key Prefix + "\" +
// the window's object name, "Rect" holds its left, top, width and height
// (written as "[left,top,width,height]") and "Maximize" whether it was
// maximized. A maximized or minimized window keeps the "Rect" of its last
// normal state.
//
// A restored rectangle is clamped to the available area of the screen it
// lies on (the primary screen when it lies on none), so a layout saved on a
// larger or another screen never opens the window out of reach.
//
// Errors of the settings store (ESafecallException) pass to the caller.
// Main thread only.
#pragma once

#include <string_view>

#include "foundation/geometry.h"
#include "foundation/xml_ini.h"

class QRect;
class QWidget;

namespace app {

// The key of Form's place: Prefix with a "\" appended when missing, then the
// form's object name.
std::string FormPlacementKey(const QWidget& Form, std::string_view Prefix);

// Restores Form's place. DefaultRect holds left, top, width and height (in
// the places of Left, Top, Right and Bottom). With the key present: its
// "Rect" (DefaultRect when missing) is taken when it is more than 100 pixels
// wide and high, else the form keeps its bounds; then "Maximize" (default
// DefaultMaximize) maximizes it. Without the key: DefaultRect, and maximized
// when DefaultMaximize.
void LoadFormPlacement(QWidget& Form, const foundation::TRect& DefaultRect, foundation::IXMLIni& Ini,
                       bool DefaultMaximize, std::string_view Prefix);

// Stores Form's place under its key (created when missing): "Maximize" false,
// then for a normal window its "Rect", for a maximized one "Maximize" true;
// a minimized one writes nothing more.
void SaveFormPlacement(const QWidget& Form, foundation::IXMLIni& Ini, std::string_view Prefix);

// Rect moved and shrunk as little as needed to lie within Area.
QRect ClampToArea(const QRect& Rect, const QRect& Area);

}  // namespace app
