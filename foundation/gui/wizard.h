// A step-by-step dialog that edits a property object page by page, the pages
// declared by a "wizard" element (see foundation/wizard_pages.h for its form)
// and shown by frames created by class name (foundation/gui/wizard_manager.h).
//
// Next saves the current page into the properties, remembers it and shows
// the following page; Back returns to the page remembered last; choosing an
// entry in the page list saves the current page and shows the chosen one,
// with the pages above it as the way back; Start saves the current page and
// closes the dialog. Cancel closes it as it stands (pages left by Next or by
// the list have been saved already). Next is enabled unless the last page is
// shown, Back when there is a way back, Start when the properties' CanStart
// allows it.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/guarded.h"
#include "foundation/wizard_pages.h"

class QPushButton;
class QTabWidget;
class QWidget;

namespace foundation {

class TCommonWizardFrame;
class TLang;
class TxWizardBox;

// A page shown once: its entry in the page list and its frame.
struct TWizardTabItem {
  const TxmlNode* Page = nullptr;
  TCommonWizardFrame* Frame = nullptr;  // owned by the tab control
};

// The pages to go back to, last on top.
using TPageHistory = std::vector<int>;

class TCustomWizard : public QDialog {
  Q_OBJECT

 public:
  // Lang: the translator for the dialog and its frames (nullptr: none).
  explicit TCustomWizard(QWidget* parent = nullptr, TLang* Lang = nullptr);
  ~TCustomWizard() override;

  // Takes the description: Root itself when it is a "wizard" element, else
  // its first child "wizard". The tree must outlive the dialog.
  void Build(const TxmlNode* Root);
  // Without a wizard element, false. Without a main window (a QMainWindow
  // among the top-level widgets) there is nobody to ask: true at once.
  // Otherwise prepares the dialog (Prepare) and runs it modally; true when
  // it was closed with Start. Throws what Prepare throws.
  bool Execute(TCustomProperties& Properties);
  // Sets the caption ("[converter]" made the properties' DefaultExt) and the
  // client height, builds the page list and shows the first page. Throws
  // platform::Exception "Pages not defined" when no page qualifies, and what
  // creating or loading the first frame throws.
  void Prepare(TCustomProperties& Properties);

  // The buttons' work; each shows the message of what it raises.
  void BackClick();
  void NextClick();
  void FinishClick();

  // The page list index of the page shown; -1 before.
  int CurrentEntry() const;
  TCommonWizardFrame* CurrentFrame() const;
  const TPageHistory& PageHistory() const { return FPageHistory; }
  const std::vector<TWizardTabItem>& Tabs() const { return tabs_; }

  QPushButton* bnBack = nullptr;
  QPushButton* bnNext = nullptr;
  QPushButton* bnCancel = nullptr;
  QPushButton* bnFinish = nullptr;
  QWidget* pnLeft = nullptr;
  TxWizardBox* FPageBox = nullptr;
  QTabWidget* pg = nullptr;

  // How failures inside the dialog are shown (default: a message box).
  TShowError ShowError;

 private:
  // Shows the page of list entry Index, creating its frame on first view.
  void show_entry(int Index);
  // The next entry after Index that has a page; -1 when none.
  int next_page_entry(int Index) const;
  void update_buttons();
  bool box_changing(int NewIndex);
  void guarded(const std::function<void()>& work) { RunGuarded(work, ShowError); }

  TCustomProperties* FProperties = nullptr;
  bool FExecuting = false;
  TPageHistory FPageHistory;
  const TxmlNode* FWizardRoot = nullptr;
  QString FOriginalCaption;
  TLang* lang_ = nullptr;
  std::vector<TWizardTabItem> tabs_;
  bool finished_ = false;
  bool showing_ = false;
};

}  // namespace foundation
