// The about dialog: the logo, the product version, the maker's web host and
// the authors' mail address as links, and a Close button.
//
// Both links open through the opener handed in; a failure to open shows its
// message through ShowError. The dialog's title is the application title
// (QGuiApplication::applicationDisplayName()) once shown.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "foundation/gui/guarded.h"
#include "foundation/gui/url_opener.h"

class QLabel;
class QPushButton;

namespace foundation {

class TLinkLabel;

class TUniAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // VersionText: the text after "Version  " ("2.5", or "-").
  TUniAboutDlg(QWidget* parent, std::string VersionText, TUrlOpener Opener,
               TShowError ShowError);

  QLabel* img1 = nullptr;
  QLabel* lblVerCaption = nullptr;
  QLabel* lbVersion = nullptr;
  QLabel* lblHome = nullptr;
  TLinkLabel* lbSite = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  TLinkLabel* lbWrite = nullptr;
  QPushButton* bnClose = nullptr;

  // Opens "http://" + the web host, and "mailto:" + the authors' address.
  void lbSiteClick();
  void lbWriteClick();

  // Escape closes the dialog as Close does, with the OK result.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TUrlOpener opener_;
  TShowError show_error_;
};

}  // namespace foundation
