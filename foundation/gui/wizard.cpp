/*
 * Runs a wizard dialog whose pages are described by XML nodes and whose answers go into a
 * properties object. Prepare resets the state, fills the page box and shows the first page;
 * show_entry then creates a page's frame on first use and keeps it in tabs_ for later visits. The
 * user moves with the buttons or by choosing in the page box, and both routes save the current
 * frame before going forward. FPageHistory holds the entries that Back returns to, and showing_
 * tells the wizard's own changes of the box from the user's.
 */
#include "foundation/gui/wizard.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/custom_properties.h"
#include "foundation/gui/lang_forms.h"
#include "foundation/gui/wizard_box.h"
#include "foundation/gui/wizard_frame.h"
#include "foundation/gui/wizard_manager.h"

namespace foundation {
namespace {

QPushButton* button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QLatin1String(name));
  // In a dialog an auto-default button becomes the default when it gets the focus; turning this
  // off lets Enter stay with Next.
  b->setAutoDefault(false);
  return b;
}

bool has_main_window() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(window) != nullptr) return true;
  return false;
}

}  // namespace

TCustomWizard::TCustomWizard(QWidget* parent, TLang* Lang) : QDialog(parent), lang_(Lang) {
  setObjectName(QStringLiteral("CustomWizard"));
  setWindowTitle(QStringLiteral("CustomWizard"));
  ShowError = [this](const std::string& message) { ShowErrorBox(this, message); };

  pnLeft = new QWidget(this);
  pnLeft->setObjectName(QStringLiteral("pnLeft"));
  FPageBox = new TxWizardBox(pnLeft);
  auto* left = new QVBoxLayout(pnLeft);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(FPageBox);
  pnLeft->setFixedWidth(170);

  pg = new QTabWidget(this);
  pg->setObjectName(QStringLiteral("pg"));
  // With the tabs hidden, pages change only through show_entry, which keeps the box, the history
  // and the buttons in step.
  pg->tabBar()->hide();
  pg->setDocumentMode(true);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("pnBottom"));
  bnBack = button(bottom, "bnBack", "<< &Back");
  bnNext = button(bottom, "bnNext", "&Next >>");
  bnFinish = button(bottom, "bnFinish", "&Start!");
  bnCancel = button(bottom, "bnCancel", "&Cancel");
  bnNext->setDefault(true);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  for (QPushButton* b : {bnBack, bnNext, bnFinish, bnCancel}) buttons->addWidget(b);

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  auto* middle = new QHBoxLayout;
  middle->addWidget(pnLeft);
  middle->addWidget(pg, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(middle, 1);
  layout->addWidget(rule);
  layout->addWidget(bottom);
  resize(600, 400);

  connect(bnBack, &QPushButton::clicked, this, &TCustomWizard::BackClick);
  connect(bnNext, &QPushButton::clicked, this, &TCustomWizard::NextClick);
  connect(bnFinish, &QPushButton::clicked, this, &TCustomWizard::FinishClick);
  connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The box asks box_changing before it moves and reports through OnChange afterwards. Both must
  // ignore moves made by show_entry itself, or it would save and show again from within.
  FPageBox->OnChanging = [this](int NewIndex) { return box_changing(NewIndex); };
  FPageBox->OnChange = [this] {
    if (!showing_) guarded([this] { show_entry(FPageBox->PageIndex()); });
  };
}

TCustomWizard::~TCustomWizard() = default;

void TCustomWizard::Build(const TxmlNode* Root) { FWizardRoot = FindWizardElement(Root); }

// Without a wizard element the result is false; without a main window it is true and no dialog
// appears. Otherwise it tells whether Finish was completed, not what exec returned.
bool TCustomWizard::Execute(TCustomProperties& Properties) {
  if (FWizardRoot == nullptr) return false;
  if (!has_main_window()) return true;
  Prepare(Properties);
  FExecuting = true;
  exec();
  FExecuting = false;
  return finished_;
}

// Needs a wizard element found by Build, and keeps a pointer to Properties, which must outlive the
// use of the dialog. Frames of an earlier run are deleted, so each run loads its pages afresh.
void TCustomWizard::Prepare(TCustomProperties& Properties) {
  FProperties = &Properties;
  finished_ = false;
  FPageHistory.clear();
  for (const TWizardTabItem& tab : tabs_) delete tab.Frame;
  tabs_.clear();
  if (FWizardRoot->ValueExists("height"))
    resize(width(), FWizardRoot->GetValueInt("height") + (height() - contentsRect().height()));
  FOriginalCaption = QString::fromStdString(WizardCaption(*FWizardRoot, Properties));
  setWindowTitle(FOriginalCaption);
  FPageBox->SetPages(BuildWizardPageList(*FWizardRoot, Properties));
  // Comes before the first page is shown, because show_entry translates each frame itself when it
  // creates it.
  if (lang_ != nullptr) Translate(*lang_, this);
  show_entry(next_page_entry(-1));
}

// Entries without a page are passed over. If only entries 1 and 3 have pages, -1 gives 1, 1 gives
// 3, and 3 gives -1 for no further page.
int TCustomWizard::next_page_entry(int Index) const {
  const std::vector<TWizardPageEntry>& pages = FPageBox->Pages();
  for (int i = Index + 1; i < static_cast<int>(pages.size()); ++i)
    if (pages[i].Page != nullptr) return i;
  return -1;
}

int TCustomWizard::CurrentEntry() const { return FPageBox->PageIndex(); }

TCommonWizardFrame* TCustomWizard::CurrentFrame() const {
  return qobject_cast<TCommonWizardFrame*>(pg->currentWidget());
}

void TCustomWizard::show_entry(int Index) {
  if (Index < 0) return;
  const TWizardPageEntry& entry = FPageBox->Pages()[Index];
  if (entry.Page == nullptr) return;
  TCommonWizardFrame* frame = nullptr;
  // Frames are matched by page node rather than by index, so entries that share a node share one
  // frame.
  for (const TWizardTabItem& tab : tabs_)
    if (tab.Page == entry.Page) frame = tab.Frame;
  if (frame == nullptr) {
    // The unique_ptr owns the frame until it is loaded and translated. If either step throws, the
    // frame is deleted and neither the tabs nor tabs_ has changed; after release, addTab makes the
    // tab widget its owner.
    std::unique_ptr<TCommonWizardFrame> created(
        WizardManager().CreateFrame(entry.Page->GetValues("class"), nullptr));
    created->SetWizardNode(entry.Page);
    created->SetLang(lang_);
    created->Load(*FProperties);
    if (lang_ != nullptr) Translate(*lang_, created.get());
    frame = created.release();
    pg->addTab(frame, QString::fromStdString(entry.Caption));
    tabs_.push_back({entry.Page, frame});
  }
  pg->setCurrentWidget(frame);
  // While this is set, box_changing agrees at once and OnChange does nothing.
  showing_ = true;
  FPageBox->SetPageIndex(Index);
  showing_ = false;
  update_buttons();
}

void TCustomWizard::update_buttons() {
  bnNext->setEnabled(next_page_entry(CurrentEntry()) >= 0);
  bnBack->setEnabled(!FPageHistory.empty());
  bnFinish->setEnabled(FProperties != nullptr && FProperties->CanStart());
}

bool TCustomWizard::box_changing(int NewIndex) {
  if (showing_) return true;
  // Becomes true only after Save has returned, so a page that cannot be saved makes the box stay
  // where it is.
  bool saved = false;
  guarded([&] {
    if (TCommonWizardFrame* frame = CurrentFrame()) frame->Save(*FProperties);
    saved = true;
  });
  if (!saved) return false;
  // After a jump, Back goes through the pages in list order, whatever path was taken before.
  // Jumping to entry 3 when 0 and 2 have pages gives the history 0, 2, so Back leads to 2 first.
  FPageHistory.clear();
  for (int i = 0; i < NewIndex; ++i)
    if (FPageBox->Pages()[i].Page != nullptr) FPageHistory.push_back(i);
  return true;
}

void TCustomWizard::NextClick() {
  guarded([this] {
    const int next = next_page_entry(CurrentEntry());
    if (next < 0) return;
    if (TCommonWizardFrame* frame = CurrentFrame()) frame->Save(*FProperties);
    // Pushed before the page is shown because update_buttons, called at the end of show_entry,
    // enables Back from the history. If showing fails, the entry is taken off again, as the wizard
    // is still on the old page.
    FPageHistory.push_back(CurrentEntry());
    try {
      show_entry(next);
    } catch (...) {
      FPageHistory.pop_back();
      throw;
    }
  });
}

// Does not save the page being left; its frame stays in tabs_ with its contents. The entry is
// popped first so that Back is disabled on reaching the first page.
void TCustomWizard::BackClick() {
  guarded([this] {
    if (FPageHistory.empty()) return;
    const int previous = FPageHistory.back();
    FPageHistory.pop_back();
    show_entry(previous);
  });
}

void TCustomWizard::FinishClick() {
  guarded([this] {
    // A Save that throws skips both lines below, so the dialog stays open and Execute cannot
    // report success.
    if (TCommonWizardFrame* frame = CurrentFrame()) frame->Save(*FProperties);
    finished_ = true;
    accept();
  });
}

}  // namespace foundation
