/*
 * Draws the tabs and tells pages when they gain or lose the current tab. Each sheet picks its two
 * face colours from those of the last tab when it is made, and TabStyle looks the sheet up by tab
 * index at every paint. Changes of the current tab, by click, AddSheet or CloseTab, arrive through
 * currentChanged in current_changed, which keeps the sheet in FActive. SetFrame must come before
 * AddSheet: a sheet that becomes current without a page is already noted, so a page set later gets
 * no SetActive(true).
 */
#include "app/Core/page_control.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionTab>
#include <QVBoxLayout>

#include "app/Core/common_frame.h"

namespace app {

namespace {

constexpr foundation::TColor kEdgeColor = 15780518;     // RGB 166,202,240
constexpr foundation::TColor kActiveLineColor = 1028068;  // RGB 228,175,15
const QColor kInactiveCaption(50, 50, 50);

// TColor holds red in its lowest byte: 15780518 is 0xF0CAA6, so red is 0xA6 = 166, green 0xCA =
// 202 and blue 0xF0 = 240.
QColor qcolor(foundation::TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Paints the faces and captions of a TPageControl's tabs; everything else
// as the base style does.
class TabStyle : public QProxyStyle {
 public:
  explicit TabStyle(const TPageControl* Control)
      : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), FControl(Control) {}

  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget) const override {
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(Option);
    // Null for an option that is not a tab's, or a tab whose widget is not a TPageItem; the base
    // style then draws it.
    const TPageItem* item = tab != nullptr ? FControl->Item(tab->tabIndex) : nullptr;
    if (item == nullptr) {
      QProxyStyle::drawControl(Element, Option, Painter, Widget);
      return;
    }
    const bool checked = tab->state & State_Selected;
    if (Element == CE_TabBarTabShape) {
      draw_face(*item, tab->rect, checked, tab->state & State_MouseOver, Painter);
      return;
    }
    if (Element == CE_TabBarTabLabel) {
      // The option is const, so the caption colour goes into a copy. The bar's font is bold for
      // measuring; the weight to draw with is set per tab.
      QStyleOptionTab label = *tab;
      label.palette.setColor(QPalette::WindowText, checked ? QColor(Qt::black) : kInactiveCaption);
      QFont font = Painter->font();
      font.setBold(checked);
      Painter->save();
      Painter->setFont(font);
      QProxyStyle::drawControl(Element, &label, Painter, Widget);
      Painter->restore();
      return;
    }
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
  }

 private:
  static void draw_face(const TPageItem& Item, QRect Rect, bool Checked, bool Hot, QPainter* P) {
    foundation::TColor top = Item.FColorTop;
    foundation::TColor bottom = Item.FColorBottom;
    if (Checked) {
      top = foundation::LightenColor(top, 0.9);
      bottom = foundation::LightenColor(bottom, 0.9);
    }
    if (Hot) {
      top = foundation::LightenColor(top, 0.9);
      bottom = foundation::LightenColor(bottom, 0.9);
    }
    // Plain tabs give up a pixel on the left, top and right; a tab under the mouse keeps the full
    // rectangle, as the current one does.
    if (!Checked && !Hot) Rect.adjust(1, 1, -1, 0);
    // TRect ends one past the last pixel, QRect on it: a tab 100 wide from 0 has right() 99 and
    // Right 100. The bands are turned back by the same 1.
    const foundation::TRect r{Rect.left(), Rect.top(), Rect.right() + 1, Rect.bottom() + 1};
    for (const foundation::GradientBand& band : foundation::GradientFillRect(r, top, 255, 0, bottom)) {
      P->fillRect(QRect(QPoint(band.Rect.Left, band.Rect.Top),
                        QPoint(band.Rect.Right - 1, band.Rect.Bottom - 1)),
                  qcolor(band.Color));
    }
    P->save();
    P->setRenderHint(QPainter::Antialiasing, false);
    P->setPen(QPen(qcolor(kEdgeColor), 1));
    const QPoint corners[] = {Rect.bottomLeft(), Rect.topLeft(), Rect.topRight(), Rect.bottomRight()};
    P->drawPolyline(corners, 4);
    if (Checked)
      P->fillRect(QRect(Rect.left(), Rect.top(), Rect.width(), 3), qcolor(kActiveLineColor));
    P->restore();
  }

  const TPageControl* FControl;
};

}  // namespace

TPageItem::TPageItem(TPageControl* Control) : QWidget(Control), FControl(Control) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The new sheet is not a tab yet, so this is the one before it. In an empty control the index is
  // -1 and Item gives null, so the colours are picked without a neighbour.
  const TPageItem* last = Control->Item(Control->ItemCount() - 1);
  const TTabColors colors = PickTabColors(last != nullptr ? &last->FColorTop : nullptr, Control->Random());
  FColorTop = colors.Top;
  FColorBottom = colors.Bottom;
}

void TPageItem::SetFrame(TCommonFrame* Value) {
  FFrame = Value;
  if (Value != nullptr) layout()->addWidget(Value);
}

TPageTabBar::TPageTabBar(TPageControl* Control) : QTabBar(Control) {
  setAttribute(Qt::WA_Hover);
  setDrawBase(false);
  setExpanding(false);
  setElideMode(Qt::ElideNone);
  setTabsClosable(true);
  setMovable(true);
  // Sizes are reckoned with the bold font of the current tab, so that a tab
  // does not change its width when it becomes current.
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
}

QSize TPageTabBar::tabSizeHint(int Index) const {
  QSize size = QTabBar::tabSizeHint(Index);
  size.setHeight(std::max(size.height(), fontMetrics().height() + 12));
  size.setWidth(size.width() + 8);
  return size;
}

TPageControl::TPageControl(QWidget* Parent) : QTabWidget(Parent), FRandom(SystemRandom()) {
  setObjectName(QStringLiteral("pgMain"));
  auto* bar = new TPageTabBar(this);
  setTabBar(bar);
  setDocumentMode(true);
  setUsesScrollButtons(true);
  FTabStyle = new TabStyle(this);
  // setStyle does not take ownership, so the control becomes the style's parent and frees it.
  FTabStyle->setParent(this);
  bar->setStyle(FTabStyle);
  connect(this, &QTabWidget::tabCloseRequested, this, &TPageControl::CloseTab);
  connect(this, &QTabWidget::currentChanged, this, &TPageControl::current_changed);
}

TPageControl::~TPageControl() {
  // The tab bar must not paint with the style while both go away.
  tabBar()->setStyle(nullptr);
}

TPageItem* TPageControl::Item(int Index) const {
  if (Index < 0 || Index >= count()) return nullptr;
  return qobject_cast<TPageItem*>(widget(Index));
}

void TPageControl::AddSheet(TPageItem* Sheet, const QString& Caption) {
  const int index = addTab(Sheet, Caption);
  setCurrentIndex(index);
}

void TPageControl::CloseTab(int Index) {
  TPageItem* item = Item(Index);
  if (item == nullptr) return;
  // Cleared before removeTab, which can emit currentChanged at once: current_changed would
  // otherwise call SetActive(false) on the page being closed.
  if (FActive == item) FActive = nullptr;
  removeTab(Index);
  // Freed once the event that closes it is over: the close may come from
  // inside the page itself.
  item->hide();
  item->deleteLater();
  emit TabClosed();
}

void TPageControl::current_changed(int Index) {
  TPageItem* now = Item(Index);
  // Sheets are compared, not indexes, so a current tab whose index merely shifts gets no second
  // SetActive(true).
  if (FActive == now) return;
  if (FActive != nullptr && FActive->Frame() != nullptr) FActive->Frame()->SetActive(false);
  FActive = now;
  if (now != nullptr && now->Frame() != nullptr) now->Frame()->SetActive(true);
}

}  // namespace app
