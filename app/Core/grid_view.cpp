#include "app/Core/grid_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <algorithm>

namespace app {

TGridView::TGridView(QWidget* Parent) : QTableView(Parent) {
  setFrameShape(QFrame::NoFrame);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The number column stays first: a column dropped before it goes back.
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
    QHeaderView* header = horizontalHeader();
    if (header->count() > 0 && header->visualIndex(0) != 0) header->moveSection(header->visualIndex(0), 0);
  });
}

void TGridView::FitColumns() {
  resizeColumnsToContents();
  QHeaderView* header = horizontalHeader();
  // The focused row's text sits further in (tree_skin.h): room for it, so
  // the widest value is not cut when its row has the focus.
  for (int i = 0; i < header->count(); ++i)
    header->resizeSection(i, std::min(header->sectionSize(i) + kFocusedTextRoom, kMaxFittedWidth));
}

void TGridView::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Copy) ||
      Event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Insert)) {
    Event->accept();
    emit CopyRequested();
    return;
  }
  QTableView::keyPressEvent(Event);
}

void TGridView::paintEvent(QPaintEvent* Event) {
  QTableView::paintEvent(Event);
  // Vertical lines only, at the right edge of every column shown.
  QPainter painter(viewport());
  painter.setPen(QColor(0xD5, 0xDF, 0xE5));
  const QHeaderView* header = horizontalHeader();
  const int bottom = viewport()->height();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (header->isSectionHidden(logical)) continue;
    const int x = header->sectionViewportPosition(logical) + header->sectionSize(logical) - 1;
    if (x >= 0 && x < viewport()->width()) painter.drawLine(x, 0, x, bottom);
  }
}

}  // namespace app
