/*
 * Draws a wizard's page entries and turns a left click into a change of the current entry. A click
 * goes from the mouse release through EntryAt to SetPageIndex, which asks OnChanging, stores the
 * index, schedules a repaint and then calls OnChange. Painting and hit testing both take their
 * geometry from EntryRect, so a line is hit where it is drawn.
 */
#include "foundation/gui/wizard_box.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace foundation {

TxWizardBox::TxWizardBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("xWizardBox"));
  setMinimumWidth(150);
}

void TxWizardBox::SetPages(std::vector<TWizardPageEntry> Pages) {
  FPages = std::move(Pages);
  // The old index may not fit the new list. Neither callback runs here, so no entry is current
  // until SetPageIndex is called.
  FPageIndex = -1;
  update();
}

void TxWizardBox::SetPageIndex(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FPages.size())) return;
  // Done before the comparison: with entry 2 a heading and 3 its first sub-entry, clicking 2 while
  // 3 is current changes nothing.
  if (FPages[Index].HasSubEntries && Index + 1 < static_cast<int>(FPages.size())) ++Index;
  if (Index == FPageIndex) return;
  if (OnChanging && !OnChanging(Index)) return;
  FPageIndex = Index;
  update();
  // Called after the index is stored, so the handler already reads the new one from PageIndex().
  if (OnChange) OnChange();
}

QRect TxWizardBox::EntryRect(int Index) const {
  const int indent = kIndent + (FPages[Index].SubEntry ? kSubIndent : 0);
  const int height = fontMetrics().height();
  return QRect(indent, kTop + Index * kStep, width() - indent - 8, height);
}

int TxWizardBox::EntryAt(QPoint Point) const {
  for (int i = 0; i < static_cast<int>(FPages.size()); ++i) {
    // The whole band of the line counts, not only its text.
    const QRect band(0, EntryRect(i).top() - (kStep - fontMetrics().height()) / 2, width(), kStep);
    // With a font height of 16, entry 0's band runs from 16 - 8 = 8 up to 40, where entry 1's
    // begins, so there are no gaps.
    if (band.contains(Point)) return i;
  }
  return -1;
}

void TxWizardBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(kBackground));
  const QRect face = rect().adjusted(3, 3, -3, -3);
  QLinearGradient gradient(face.topLeft(), face.bottomLeft());
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, palette().color(QPalette::Button));
  painter.fillRect(face, gradient);
  painter.setPen(Qt::white);
  painter.drawRect(face.adjusted(0, 0, -1, -1));

  for (int i = 0; i < static_cast<int>(FPages.size()); ++i) {
    const TWizardPageEntry& entry = FPages[i];
    QFont font = this->font();
    const bool current = i == FPageIndex;
    font.setBold(current || entry.HasSubEntries);
    font.setUnderline(current);
    painter.setFont(font);
    painter.setPen(QColor(current ? kActiveFont : kInactiveFont));
    painter.drawText(EntryRect(i), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdString(entry.Caption));
  }
}

void TxWizardBox::mouseReleaseEvent(QMouseEvent* event) {
  // A click beside the entries gives -1, which SetPageIndex ignores.
  if (event->button() == Qt::LeftButton) SetPageIndex(EntryAt(event->position().toPoint()));
  QWidget::mouseReleaseEvent(event);
}

}  // namespace foundation
