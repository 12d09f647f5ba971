// The tab control of the main window (pgMain) and its tabs.
//
// Each tab is a TPageItem: the sheet that holds the tab's page (owned by the
// sheet) and the two colours of the tab's face, picked when the item is made
// (tab_colors.h). The tabs fit their text, have close buttons and can be
// reordered by dragging.
//
// The tab bar paints its tabs itself: a vertical gradient from the top
// colour to the bottom colour with a light blue edge on the left, top and
// right (RGB 166,202,240). The current tab is drawn a shade deeper, one pixel
// taller and wider, with an amber line three pixels high across its top (RGB
// 228,175,15) and a bold black caption; a tab under the mouse is a shade
// deeper too; the other captions are dark grey (RGB 50,50,50).
//
// Closing a tab (its close button or CloseTab) removes it, frees the sheet
// with its page as soon as the event loop is back, and emits TabClosed. When the current tab changes, the page that
// loses it is told SetActive(false) and the new one SetActive(true).
//
// Main thread only.
#pragma once

#include <QPointer>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>

#include "app/Core/tab_colors.h"

namespace app {

class TCommonFrame;
class TPageControl;

class TPageItem : public QWidget {
  Q_OBJECT

 public:
  // A sheet for Control, coloured after the control's last tab; not yet a
  // tab of it (TPageControl::AddSheet makes it one).
  explicit TPageItem(TPageControl* Control);

  TPageControl* Control() const { return FControl; }
  // The page in the sheet; nullptr before SetFrame.
  TCommonFrame* Frame() const { return FFrame; }
  // Makes Value (a child of this sheet) the page, filling the sheet.
  void SetFrame(TCommonFrame* Value);

  foundation::TColor FColorTop = 0;
  foundation::TColor FColorBottom = 0;

 private:
  TPageControl* FControl;
  TCommonFrame* FFrame = nullptr;
};

// The tab bar of a TPageControl.
class TPageTabBar : public QTabBar {
  Q_OBJECT

 public:
  explicit TPageTabBar(TPageControl* Control);

 protected:
  QSize tabSizeHint(int Index) const override;
};

class TPageControl : public QTabWidget {
  Q_OBJECT

 public:
  explicit TPageControl(QWidget* Parent = nullptr);
  ~TPageControl() override;

  // Where the hues of new tabs come from (SystemRandom() by default).
  void SetRandom(TRandomSource Random) { FRandom = std::move(Random); }
  const TRandomSource& Random() const { return FRandom; }

  int ItemCount() const { return count(); }
  // The tab at Index, in the order shown; nullptr outside 0..ItemCount()-1.
  TPageItem* Item(int Index) const;
  TPageItem* ActiveItem() const { return Item(currentIndex()); }
  // Appends Sheet (made for this control) as the last tab with Caption and
  // makes it the current tab.
  void AddSheet(TPageItem* Sheet, const QString& Caption);
  // Closes the tab at Index: removes it, frees its sheet and page once the
  // event loop is back, and emits TabClosed.
  void CloseTab(int Index);

 signals:
  void TabClosed();

 private:
  void current_changed(int Index);

  TRandomSource FRandom;
  QPointer<TPageItem> FActive;
  QProxyStyle* FTabStyle;
};

}  // namespace app
