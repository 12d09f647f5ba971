/*
 * Builds a list grid from a column table and a text callback, holding no cell contents of its own.
 * TDataGrid creates the model and adds the number column first, which the model relies on when it
 * treats column 0 specially. Views then ask the model per cell and role, and the model passes the
 * question to the callback. Boolean columns give a check state in place of text, which
 * TCheckBoxDelegate paints. SetRowCount is what makes views read everything again.
 */
#include "app/Core/data_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>

#include "app/Core/data_frame.h"

namespace app {

void TDataGridModel::AddColumn(TDataColumn Column) {
  // The new column goes last, so its index is the count before the insertion; views must be told
  // before the vector grows.
  const int at = columnCount();
  beginInsertColumns(QModelIndex(), at, at);
  FColumns.push_back(std::move(Column));
  endInsertColumns();
}

void TDataGridModel::SetRowCount(int Rows) {
  // A full reset even for an unchanged count, so changed texts show as well.
  beginResetModel();
  FRows = Rows;
  endResetModel();
}

int TDataGridModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FRows; }

int TDataGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TDataGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const TDataColumn& column = Column(Index.column());
  const bool number_column = Index.column() == 0;
  // A lambda, so the callback runs just for the roles that need text. Column 0 is answered here
  // without it, and with no callback set the other cells are empty.
  auto text = [&] {
    if (number_column) return std::to_string(Index.row() + 1);
    return FCellText ? FCellText(Index.row(), Index.column()) : std::string();
  };
  switch (Role) {
    case Qt::DisplayRole:
      // Without this the raw "1" would be offered as the cell's text.
      if (column.ColumnType == ctBoolean) return {};
      return QString::fromStdString(text());
    case Qt::CheckStateRole:
      if (column.ColumnType != ctBoolean) return {};
      // Exact comparison: an empty text or "true" leaves the box unchecked.
      return text() == "1" ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
      if (column.ColumnType == ctInteger) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::BackgroundRole:
      if (number_column) return QColor::fromRgb(TRecordModel::kNumberColor);
      return {};
    default:
      return {};
  }
}

QVariant TDataGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount()) return {};
  if (Role == Qt::DisplayRole) return QString::fromStdString(Column(Section).Caption);
  return {};
}

void TCheckBoxDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const {
  // The cell as any other (the focused row's colours included), without
  // the check box the style would put at its left...
  QStyleOptionViewItem plain = Option;
  // Must run before the flag is removed, because it sets HasCheckIndicator itself when the model
  // returns a check state.
  initStyleOption(&plain, Index);
  plain.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  QStyle* style = Option.widget != nullptr ? Option.widget->style() : QApplication::style();
  // The cast requires the delegate's widget to be an item view; without a widget no row counts as
  // focused.
  const QModelIndex current = Option.widget != nullptr
                                  ? static_cast<const QAbstractItemView*>(Option.widget)->currentIndex()
                                  : QModelIndex();
  // Compared by row, so the cell is coloured wherever the focus lies in that row; the frame marks
  // the focused cell alone.
  if (current.isValid() && current.row() == Index.row()) {
    Painter->fillRect(Option.rect, QColor::fromRgb(kFocusedRowColor));
    if (current.column() == Index.column()) DrawSelectionFrame(Painter, Option.rect);
  } else
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &plain, Painter, Option.widget);
  // ...then the check box, 16 x 16, in its middle.
  QStyleOptionButton box;
  // In a cell 100 pixels wide from x = 0 the centre is 49, so the box covers 42 to 57 with 42
  // pixels free on both sides.
  box.rect = QRect(Option.rect.center().x() - 7, Option.rect.center().y() - 7, 16, 16);
  box.state = QStyle::State_Enabled |
              (Index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
  if (Option.state & QStyle::State_MouseOver) box.state |= QStyle::State_MouseOver;
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, Painter, Option.widget);
}

TDataGrid::TDataGrid(QWidget* Parent) : TGridView(Parent) {
  setObjectName(QStringLiteral("View"));
  FModel = new TDataGridModel(this);
  setModel(FModel);
  setMouseTracking(true);
  // Has to follow the creation of the model and precede other columns, so that "NN" gets index 0.
  AddColumn(ctInteger, "NN");
}

void TDataGrid::AddColumn(TColumnType Type, const std::string& Caption) {
  FModel->AddColumn({Caption, Type});
  // The model has already grown, so count - 1 is the new column. The view does not own its
  // delegates; the grid as parent frees this one.
  if (Type == ctBoolean) setItemDelegateForColumn(FModel->columnCount() - 1, new TCheckBoxDelegate(this));
}

}  // namespace app
