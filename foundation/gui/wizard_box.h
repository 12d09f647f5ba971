// The page list drawn at a wizard's left: one line per entry, 32 pixels
// apart from y = 16, indented 24 pixels (sub-entries 16 more). The current
// entry is bold and underlined in navy, entries with sub-entries bold, the
// others black, on a white to button-face gradient framed in dark blue.
// Clicking an entry selects it; an entry with sub-entries selects its first
// sub-entry.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "foundation/wizard_pages.h"

namespace foundation {

class TxWizardBox : public QWidget {
  Q_OBJECT

 public:
  explicit TxWizardBox(QWidget* parent = nullptr);

  void SetPages(std::vector<TWizardPageEntry> Pages);
  const std::vector<TWizardPageEntry>& Pages() const { return FPages; }
  // -1 before a page is chosen.
  int PageIndex() const { return FPageIndex; }
  // Selects the entry at Index (an entry with sub-entries: its first
  // sub-entry), asking OnChanging first; nothing when it refuses, when the
  // index is out of range or already current.
  void SetPageIndex(int Index);
  // The entry drawn at a point of the box; -1 when none.
  int EntryAt(QPoint Point) const;
  // The rectangle of entry Index's line.
  QRect EntryRect(int Index) const;

  // Before a change: the new index; false refuses it.
  std::function<bool(int NewIndex)> OnChanging;
  std::function<void()> OnChange;

  static constexpr QRgb kBackground = 0x004080;  // dark blue
  static constexpr QRgb kActiveFont = 0x000080;  // navy
  static constexpr QRgb kInactiveFont = 0x000000;
  static constexpr int kTop = 16;
  static constexpr int kStep = 32;
  static constexpr int kIndent = 24;
  static constexpr int kSubIndent = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<TWizardPageEntry> FPages;
  int FPageIndex = -1;
};

}  // namespace foundation
