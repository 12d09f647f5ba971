// TDataGrid: the grid of the object pages' lists (columns, indexes,
// triggers, foreign keys): a first column "NN" numbering the rows on light
// blue, then columns of text, of right-aligned numbers or of check boxes
// (a cell's text "1" checks it), their texts asked of a function per cell.
//
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

#include "app/Core/grid_view.h"
#include "app/Core/tree_skin.h"

namespace app {

enum TColumnType { ctString, ctBoolean, ctInteger };

struct TDataColumn {
  std::string Caption;
  TColumnType ColumnType = ctString;
};

// The text of the cell at Row and Column (from 1: column 0 is "NN").
using TGetCellText = std::function<std::string(int Row, int Column)>;

class TDataGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  void AddColumn(TDataColumn Column);
  const TDataColumn& Column(int Index) const { return FColumns[static_cast<size_t>(Index)]; }
  void SetCellText(TGetCellText Value) { FCellText = std::move(Value); }
  // Shows Rows rows (asking their texts anew).
  void SetRowCount(int Rows);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

 private:
  std::vector<TDataColumn> FColumns;
  TGetCellText FCellText;
  int FRows = 0;
};

// Draws a check-box column: a 16 x 16 check box centred in the cell.
class TCheckBoxDelegate : public TSkinnedItemDelegate {
  Q_OBJECT

 public:
  using TSkinnedItemDelegate::TSkinnedItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};

class TDataGrid : public TGridView {
  Q_OBJECT

 public:
  explicit TDataGrid(QWidget* Parent = nullptr);
  TDataGridModel* Model() const { return FModel; }
  // Adds a column; check-box columns draw their cells as check boxes.
  void AddColumn(TColumnType Type, const std::string& Caption);

 private:
  TDataGridModel* FModel;
};

}  // namespace app
