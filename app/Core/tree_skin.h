// Tree skinning: every tree and grid of a window gets the same look. The
// focused row of a tree that selects whole rows is filled light yellow
// (RGB 251,255,223) with an amber selection frame around its focused cell; in
// a tree that selects single cells the frame surrounds the text of the
// focused cell. The text of the focused row is drawn again in black on one
// line, vertically centred, with an ellipsis where it is cut. No column is
// narrower than its caption plus 20 pixels; header captions are inset by the
// skin's style sheet.
//
// Main thread only.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QHeaderView;
class QWidget;

namespace app {

// The background of the focused row, RGB 251,255,223.
inline constexpr QRgb kFocusedRowColor = 0xFFFBFFDF;

// Skins every tree view and table view inside Control, at any depth (popups
// of other windows excepted). Skinning a view twice changes nothing.
void SkinVirtualTrees(QWidget* Control);
// Skins one view. The view should have its model: a selection model set
// later does not repaint the whole focused row when the focus moves.
void SkinVirtualTree(QAbstractItemView* View);
// Whether View is skinned.
bool IsSkinned(const QAbstractItemView* View);

// Draws the skin's selection frame (amber, rounded) filling R.
void DrawSelectionFrame(QPainter* Painter, const QRect& R);

// Widens every section of Header to at least its caption's width + 20.
void FitColumnsToCaptions(QHeaderView* Header);

// The delegate that draws the focused row of a skinned view.
class TSkinnedItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TSkinnedItemDelegate(QAbstractItemView* View);
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;

 private:
  QAbstractItemView* FView;
};

}  // namespace app
