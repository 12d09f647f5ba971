/*
 * Shows a statement history as a flat list whose rows are drawn by a delegate. The frame owns the
 * history, the model reads it through a pointer without copying, and the delegate paints the
 * model's one-line text beside a numbered disc. The model doesn't notice changes by itself, so
 * each change of the history has to be followed by Changed().
 */
#include "app/Core/sql_history_frame.h"

#include <QListView>
#include <QPainter>
#include <algorithm>

#include "app/Core/tree_skin.h"
#include <QVBoxLayout>

namespace app {

namespace {

// Space left of the disc and between the disc's box and the text.
constexpr int kDiscLeft = 2;
constexpr int kTextGap = 4;

}  // namespace

int THistoryModel::rowCount(const QModelIndex& Parent) const {
  // A valid parent is a row, and rows have no children in a list.
  return Parent.isValid() ? 0 : FHistory->Count();
}

QVariant THistoryModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FHistory->Count()) return {};
  const TSQLHistoryItem& item = FHistory->Item(Index.row());
  if (Role == Qt::DisplayRole) return QString::fromStdString(item.OneLine);
  if (Role == Qt::ToolTipRole || Role == Qt::UserRole) return QString::fromStdString(item.SQL);
  return {};
}

QSize THistoryDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize size = QStyledItemDelegate::sizeHint(Option, Index);
  size.setHeight(std::max(size.height(), Option.fontMetrics.height() + 6));
  return size;
}

void THistoryDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const {
  const QRect r = Option.rect;
  const auto* view = qobject_cast<const QAbstractItemView*>(Option.widget);
  const bool focused = view != nullptr && view->currentIndex() == Index && view->hasFocus();
  if (focused) DrawSelectionFrame(Painter, r);

  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing, true);
  const int diameter = r.height() - 2;
  const QRect disc(r.left() + kDiscLeft, r.top() + 1, diameter, diameter);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(QColor::fromRgb(kDiscColor));
  Painter->drawEllipse(disc);
  QFont small = Option.font;
  // A 10 point font gives 8 points here. A font sized in pixels reports -1 points and so ends at
  // the floor of 6.
  small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
  Painter->setFont(small);
  Painter->setPen(Qt::white);
  Painter->drawText(disc, Qt::AlignCenter, QString::number(Index.row() + 1));

  Painter->setFont(Option.font);
  Painter->setPen(Qt::black);
  // QRect::right() is the last pixel inside, hence the + 1. For a row from 0 to 99 that is 24
  // high, the disc covers 2 to 23 and the text 28 to 99, which is 72 wide.
  const QRect text(disc.right() + 1 + kTextGap, r.top(), r.right() - disc.right() - kTextGap, r.height());
  const QString line = Option.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, text.width());
  Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
  Painter->restore();
}

TSQLHistoryFrame::TSQLHistoryFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("HistoryFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FView = new QListView(this);
  FView->setObjectName(QStringLiteral("View"));
  FView->setFrameShape(QFrame::NoFrame);
  // Lets the view measure one row for all, which holds because every row is a single line in the
  // same font.
  FView->setUniformItemSizes(true);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FModel = new THistoryModel(&FHistory, FView);
  FView->setModel(FModel);
  FView->setItemDelegate(new THistoryDelegate(FView));
  layout->addWidget(FView);
  connect(FView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // The text is passed by reference into the history, and Add reorders the items, so a handler
    // that leads to Add needs its own copy to go on reading it.
    if (FOnSelect && index.isValid()) FOnSelect(this, FHistory.Item(index.row()).SQL);
  });
}

void TSQLHistoryFrame::Add(const std::string& SQL) {
  FHistory.Add(SQL);
  // Add may insert a row or move one, and all the numbers in between shift, so the whole model is
  // reset.
  FModel->Changed();
}

}  // namespace app
