// The help module: the help menu that the main window offers, the program's
// one translator, and the about dialog.
//
// The menu pmHelp holds, in this order: miHelp "Help" (F1; shown and enabled
// only when the help file <exe folder><AppName>.chm exists), miLang
// "Language" (a submenu, hidden, without items), two separators, miWriteUs
// "Contact Us", miWebSite "Web Site", a separator and miAbout "About". The
// entries are QActions owned by the module (so the module translates as a
// form named "DataModuleHelp"); pmHelp itself is a parentless menu the module
// owns. A window that wants F1 adds pmHelp to its menu bar or miHelp to itself.
//
// Which web site and mail address the entries open depends on the
// application title (QGuiApplication::applicationDisplayName(), see
// foundation/maker_links.h). Opening goes through the environment's opener;
// a failure to open raises from the ...Click methods, and when the entry was
// chosen from the menu its message is shown through ShowError.
//
// Created by the program's start-up after AppName is set and before the
// project data and the main window; lives until the process ends. Main
// thread only.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "foundation/gui/guarded.h"
#include "foundation/gui/url_opener.h"
#include "foundation/lang.h"

class QAction;
class QMenu;
class QWidget;

namespace foundation {

class TDataModuleHelp : public QObject {
  Q_OBJECT

 public:
  // What the module touches outside itself; the defaults are the real ones.
  struct Environment {
    std::string ExeDir;    // with a trailing "/"; empty: GetExeDir()
    TUrlOpener Opener;     // empty: DesktopOpener()
    TShowError ShowError;  // empty: a message box
  };

  explicit TDataModuleHelp(QObject* parent = nullptr);
  explicit TDataModuleHelp(Environment Env, QObject* parent = nullptr);
  ~TDataModuleHelp() override;

  QMenu* pmHelp() const { return pmHelp_.get(); }
  QAction* miHelp = nullptr;
  QAction* miLang = nullptr;
  QAction* miWriteUs = nullptr;
  QAction* miWebSite = nullptr;
  QAction* miAbout = nullptr;

  // The translator, with the language folder <exe folder>Lang/.
  TLang& GetLang() { return *Lang; }
  std::unique_ptr<TLang> Lang;

  // The help file's path.
  std::string HelpFileName() const;
  // Each throws what the opener throws.
  void miHelpClick();
  void miWebSiteClick();
  void miWriteUsClick();
  void miAboutClick() { ShowAboutDialog(); }
  // An item of the language submenu (named with a two-letter prefix and the
  // language): sets that language, translates the main window (the first
  // QMainWindow among the top-level widgets) and then this module.
  void LangClick(QObject* Sender);
  // Translates the module's entries.
  void Translate();

  // Shows the about dialog modally over Parent (the active window when null).
  void ShowAboutDialog(QWidget* Parent = nullptr);
  // "2.5" for a build of version 2.5.x.y; "-" for a build without a version.
  static std::string VersionText();

 private:
  Environment env_;
  std::unique_ptr<QMenu> pmHelp_;
};

}  // namespace foundation
