/*
 * Builds the help menu and answers its entries. The constructor fills in missing environment parts
 * first, because the help file check, the translator's folder and the error display all read them.
 * A chosen entry runs its click method inside RunGuarded, and that method hands a path or address
 * to the environment's opener or shows the about dialog. The translator held here serves the main
 * window as well as the module's own entries.
 */
#include "foundation/gui/dm_help.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>

#include "foundation/app_name.h"
#include "foundation/file_utils.h"
#include "foundation/gui/lang_forms.h"
#include "foundation/gui/uni_about.h"
#include "foundation/maker_links.h"
#include "foundation/version_text.h"

namespace foundation {
namespace {

std::string application_title() { return QGuiApplication::applicationDisplayName().toStdString(); }

// Owner and menu differ on purpose: the action is a child of owner, where translation finds it by
// its object name, while the menu only displays it. A null icon leaves the entry without one.
QAction* entry(QObject* owner, QMenu* menu, const char* name, const char* text, const char* icon) {
  auto* action = new QAction(QString::fromLatin1(text), owner);
  action->setObjectName(QLatin1String(name));
  if (icon != nullptr) action->setIcon(QIcon(QLatin1String(icon)));
  menu->addAction(action);
  return action;
}

}  // namespace

TDataModuleHelp::TDataModuleHelp(QObject* parent) : TDataModuleHelp(Environment{}, parent) {}

TDataModuleHelp::TDataModuleHelp(Environment Env, QObject* parent)
    : QObject(parent), env_(std::move(Env)), pmHelp_(std::make_unique<QMenu>()) {
  if (env_.ExeDir.empty()) env_.ExeDir = GetExeDir();
  if (!env_.Opener) env_.Opener = DesktopOpener();
  if (!env_.ShowError) env_.ShowError = [](const std::string& m) { ShowErrorBox(nullptr, m); };
  setObjectName(QStringLiteral("DataModuleHelp"));
  pmHelp_->setObjectName(QStringLiteral("pmHelp"));

  QMenu* menu = pmHelp_.get();
  miHelp = entry(this, menu, "miHelp", "Help", ":/help/help.svg");
  miHelp->setShortcut(QKeySequence(Qt::Key_F1));
  miLang = entry(this, menu, "miLang", "Language", nullptr);
  // The submenu is a child of pmHelp_, so it is deleted together with that menu.
  miLang->setMenu(new QMenu(menu));
  miLang->setVisible(false);
  menu->addSeparator();
  menu->addSeparator();
  miWriteUs = entry(this, menu, "miWriteUs", "Contact Us", ":/help/mail.svg");
  miWebSite = entry(this, menu, "miWebSite", "Web Site", ":/help/web.svg");
  menu->addSeparator();
  miAbout = entry(this, menu, "miAbout", "About", ":/help/about.svg");

  // The file is looked for once, at construction; a help file that appears later does not bring
  // the entry back.
  const bool has_help = PathExists(HelpFileName());
  miHelp->setVisible(has_help);
  miHelp->setEnabled(has_help);
  Lang = std::make_unique<TLang>(env_.ExeDir + "Lang/");

  connect(miHelp, &QAction::triggered, this, [this] { RunGuarded([this] { miHelpClick(); }, env_.ShowError); });
  connect(miWebSite, &QAction::triggered, this, [this] { RunGuarded([this] { miWebSiteClick(); }, env_.ShowError); });
  connect(miWriteUs, &QAction::triggered, this, [this] { RunGuarded([this] { miWriteUsClick(); }, env_.ShowError); });
  connect(miAbout, &QAction::triggered, this, [this] { RunGuarded([this] { miAboutClick(); }, env_.ShowError); });
}

// Defined here, where QMenu is a complete type, since the unique_ptr to it must be able to delete
// it.
TDataModuleHelp::~TDataModuleHelp() = default;

std::string TDataModuleHelp::HelpFileName() const { return env_.ExeDir + AppName + ".chm"; }

void TDataModuleHelp::miHelpClick() { env_.Opener(HelpFileName()); }

void TDataModuleHelp::miWebSiteClick() {
  env_.Opener(WebSiteAddress(application_title(), AppName));
}

void TDataModuleHelp::miWriteUsClick() {
  env_.Opener(ContactAddress(application_title(), AppName));
}

void TDataModuleHelp::LangClick(QObject* Sender) {
  // The two-letter prefix is cut off, so an item named "miGerman" selects "German". The language
  // has to be set before either translation below, as both read it from Lang.
  Lang->SetLanguage(Sender->objectName().mid(2).toStdString());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(window) != nullptr) {
      foundation::Translate(*Lang, window);
      break;
    }
  }
  Translate();
}

void TDataModuleHelp::Translate() { foundation::Translate(*Lang, this); }

void TDataModuleHelp::ShowAboutDialog(QWidget* Parent) {
  // With no active window either, the parent stays null and the dialog opens as a window of its
  // own.
  if (Parent == nullptr) Parent = QApplication::activeWindow();
  TUniAboutDlg dialog(Parent, VersionText(), env_.Opener, env_.ShowError);
  dialog.exec();
}

std::string TDataModuleHelp::VersionText() { return foundation::VersionText(BuildProductVersion()); }

}  // namespace foundation
