// The table view of the shell's grids (the record grid, the metadata grids
// of the object pages): whole rows selected, one focused cell, vertical grid
// lines only, no row header, a header of movable and resizable columns (the
// first, the row numbers, stays first), and columns fitted to their contents
// within a bound.
//
// Main thread only.
#pragma once

#include <QTableView>

namespace app {

class TGridView : public QTableView {
  Q_OBJECT

 public:
  // The widest a column is made when fitted to its contents.
  static constexpr int kMaxFittedWidth = 400;
  // Added to a fitted column's width for the focused row's inset text.
  static constexpr int kFocusedTextRoom = 8;

  explicit TGridView(QWidget* Parent = nullptr);
  // Fits every column to its caption and contents, up to kMaxFittedWidth.
  void FitColumns();

 signals:
  // The copy keys (Ctrl+Ins, Ctrl+C) were pressed. The view itself would
  // copy the texts it shows, which may be cut; the grid copies its values.
  void CopyRequested();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
};

}  // namespace app
