/*
 * Gives tree and table views one look: it walks a widget's children, replaces each view's item
 * delegate and watches its header. When a cell is painted, the delegate compares it with the
 * view's current index; cells of other rows go to Qt's stock painting, while the current row gets
 * its own background, frame and text. Header signals keep visible sections that the user can
 * resize at least as wide as their captions. A dynamic property marks a finished view, so that a
 * second pass leaves it alone.
 */
#include "app/Core/tree_skin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QTreeView>

namespace app {

namespace {

constexpr const char* kSkinnedProperty = "tabulonSkinned";
// Space between a cell's edge and its text, as the views themselves keep it.
constexpr int kTextMargin = 3;
// Further inset of left- and right-aligned text in trees that select rows.
constexpr int kRowTextInset = 4;

QHeaderView* header_of(QAbstractItemView* View) {
  if (auto* tree = qobject_cast<QTreeView*>(View)) return tree->header();
  if (auto* table = qobject_cast<QTableView*>(View)) return table->horizontalHeader();
  return nullptr;
}

// A caption measuring 40 pixels gives 60. Without a model the result is 0, which widens nothing.
int caption_width(const QHeaderView* Header, int Logical) {
  const QAbstractItemModel* model = Header->model();
  if (model == nullptr) return 0;
  const QString caption = model->headerData(Logical, Header->orientation()).toString();
  return Header->fontMetrics().horizontalAdvance(caption) + 20;
}

// resizeSection emits sectionResized, which SkinVirtualTree connects back to this function. The
// nested call arrives with the widened size, so its test fails and the recursion ends.
void keep_caption_width(QHeaderView* Header, int Logical, int Size) {
  if (Header->isSectionHidden(Logical) || Header->sectionResizeMode(Logical) != QHeaderView::Interactive)
    return;
  const int least = caption_width(Header, Logical);
  if (Size < least) Header->resizeSection(Logical, least);
}

}  // namespace

// The skin's selection frame: an amber gradient with a darker rim.
void DrawSelectionFrame(QPainter* p, const QRect& r) {
  if (r.width() < 3 || r.height() < 3) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient fill(r.topLeft(), r.bottomLeft());
  fill.setColorAt(0, QColor(0xFF, 0xF6, 0xD9));
  fill.setColorAt(1, QColor(0xFF, 0xDC, 0x8C));
  QPainterPath path;
  // Half a pixel inwards puts the one-pixel pen on pixel centres: the rim stays sharp and inside
  // r.
  path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  p->fillPath(path, fill);
  p->setPen(QColor(0xDB, 0xB5, 0x5A));
  p->drawPath(path);
  p->restore();
}

// The view becomes the delegate's parent, since setItemDelegate takes no ownership; both then go
// together.
TSkinnedItemDelegate::TSkinnedItemDelegate(QAbstractItemView* View)
    : QStyledItemDelegate(View), FView(View) {}

void TSkinnedItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
  const QModelIndex current = FView->currentIndex();
  // Row numbers start again under each parent, so in a tree the row alone would match cells in
  // other branches.
  const bool focused_row =
      current.isValid() && current.row() == Index.row() && current.parent() == Index.parent();
  QStyleOptionViewItem opt = Option;
  initStyleOption(&opt, Index);
  opt.state &= ~QStyle::State_HasFocus;
  if (!focused_row) {
    QStyledItemDelegate::paint(Painter, opt, Index);
    return;
  }

  // The focused row: the skin's colours, whatever the selection says.
  const bool full_row = FView->selectionBehavior() == QAbstractItemView::SelectRows;
  // Left set, this flag would make the style paint its own highlight over the row colour and the
  // frame.
  opt.state &= ~QStyle::State_Selected;
  const QString text = opt.text;
  opt.text.clear();
  if (full_row) Painter->fillRect(opt.rect, QColor::fromRgb(kFocusedRowColor));
  // Check boxes, pictures and the like as the view draws them, without text.
  opt.backgroundBrush = Qt::NoBrush;
  QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
  const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
  // The frame goes over the row colour but under the check box and picture, which the next call
  // draws.
  if (Index.column() == current.column()) DrawSelectionFrame(Painter, full_row ? opt.rect : text_rect);
  style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);

  QRect r = text_rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
  const Qt::Alignment horizontal = opt.displayAlignment & Qt::AlignHorizontal_Mask;
  // With whole-row selection, left-aligned text starts 3 + 4 = 7 pixels inside text_rect and
  // right-aligned text ends 7 pixels before its edge; centred text keeps 3 on both sides.
  if (full_row) {
    if (horizontal & Qt::AlignRight)
      r.setRight(r.right() - kRowTextInset);
    else if (!(horizontal & Qt::AlignHCenter))
      r.setLeft(r.left() + kRowTextInset);
  }
  Painter->save();
  Painter->setFont(opt.font);
  Painter->setPen(Qt::black);
  const QString shown = opt.fontMetrics.elidedText(QString(text).replace('\n', ' '), Qt::ElideRight,
                                                   r.width());
  Painter->drawText(r, int(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                    shown);
  Painter->restore();
}

void FitColumnsToCaptions(QHeaderView* Header) {
  for (int i = 0; i < Header->count(); ++i) keep_caption_width(Header, i, Header->sectionSize(i));
}

bool IsSkinned(const QAbstractItemView* View) { return View->property(kSkinnedProperty).toBool(); }

void SkinVirtualTree(QAbstractItemView* View) {
  if (IsSkinned(View)) return;
  View->setProperty(kSkinnedProperty, true);
  View->setItemDelegate(new TSkinnedItemDelegate(View));
  // A current row change repaints the rows it leaves and enters whole.
  auto repaint = [View] { View->viewport()->update(); };
  // View is also the context object, so the connection ends with it and the captured pointer is
  // not used afterwards.
  if (QItemSelectionModel* selection = View->selectionModel())
    QObject::connect(selection, &QItemSelectionModel::currentChanged, View, repaint);
  if (QHeaderView* header = header_of(View)) {
    // Whenever the columns are fitted (by the view or the user), none is
    // left narrower than its caption.
    QObject::connect(header, &QHeaderView::sectionResized, header,
                     [header](int logical, int, int size) { keep_caption_width(header, logical, size); });
    QObject::connect(header, &QHeaderView::sectionCountChanged, header,
                     [header] { FitColumnsToCaptions(header); });
    // The signals report later changes only; sections that exist already are fitted here.
    FitColumnsToCaptions(header);
  }
}

// Control itself is not skinned, even when it is a view: only its descendants are.
void SkinVirtualTrees(QWidget* Control) {
  if (Control == nullptr) return;
  const QWidget* window = Control->window();
  for (QObject* child : Control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || (widget->isWindow() && widget->window() != window)) continue;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget);
        view != nullptr && (qobject_cast<QTreeView*>(view) || qobject_cast<QTableView*>(view))) {
      SkinVirtualTree(view);
    } else {
      SkinVirtualTrees(widget);
    }
  }
}

}  // namespace app
