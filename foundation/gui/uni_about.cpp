/*
 * Lays out a fixed-size dialog by pixel coordinates and opens its two links. The constructor
 * creates the widgets from top to bottom, taking the host and mail address from the maker links
 * that match the application title. A click on a link builds an address from the label's own text
 * and passes it to the opener inside RunGuarded, so a failure is shown while the dialog stays
 * open. Closing by button or by Escape ends in accept.
 */
#include "foundation/gui/uni_about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "foundation/gui/link_label.h"
#include "foundation/maker_links.h"
#include "platform/exception.h"

namespace foundation {
namespace {

// The coordinates below are worked out for this size with a margin of 16 on each side, which
// leaves 395 - 32 = 363 pixels for full-width widgets.
constexpr int kClientWidth = 395;
constexpr int kClientHeight = 245;

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry,
              bool bold = false) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(geometry);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

void line(QWidget* parent, int y) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(16, y, kClientWidth - 32, 2);
}

}  // namespace

// CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back only the
// title, so the Close button and Escape are the intended ways out.
TUniAboutDlg::TUniAboutDlg(QWidget* parent, std::string VersionText, TUrlOpener Opener,
                           TShowError ShowError)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      opener_(std::move(Opener)),
      show_error_(std::move(ShowError)) {
  setObjectName(QStringLiteral("UniAboutDlg"));
  setWindowTitle(QStringLiteral("About"));
  // Set before the labels are created: the bold ones copy the font they inherit, and adjustSize
  // measures with it.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  setFixedSize(kClientWidth, kClientHeight);

  img1 = new QLabel(this);
  img1->setObjectName(QStringLiteral("img1"));
  img1->setPixmap(QPixmap(QStringLiteral(":/help/logo.svg")));
  img1->setGeometry(16, 14, kClientWidth - 32, 56);

  const TMakerLinks& links = MakerLinks(QGuiApplication::applicationDisplayName().toStdString());
  lblVerCaption = label(this, "lblVerCaption", QStringLiteral("Version:"), {16, 82, 64, 16});
  lbVersion = label(this, "lbVersion", QString::fromStdString("Version  " + VersionText),
                    {84, 82, 295, 16}, true);
  lblHome = label(this, "lblHome", QStringLiteral("Home:"), {16, 100, 64, 16});
  lbSite = new TLinkLabel(this);
  lbSite->setObjectName(QStringLiteral("lbSite"));
  // Built from pointer and length, so the text need not end in a null character.
  lbSite->setText(QString::fromUtf8(links.WebHost.data(), links.WebHost.size()));
  lbSite->setGeometry(84, 100, 295, 16);
  // Shrinks the label to its text; otherwise the empty space to the right, up to the 295 pixels
  // set above, would also react to clicks.
  lbSite->adjustSize();
  line(this, 124);

  Label1 = label(this, "Label1", QStringLiteral("Do you have an  excellent idea for the product?"),
                 {16, 134, 363, 16});
  Label2 = label(this, "Label2", QStringLiteral("Want any feature to be added?"), {16, 150, 363, 16});
  Label3 = label(this, "Label3", QStringLiteral("Need a friendly advice?"), {16, 166, 363, 16});
  Label4 = label(this, "Label4", QStringLiteral("Contact us any time"), {16, 184, 150, 16}, true);
  Label4->adjustSize();
  lbWrite = new TLinkLabel(this);
  lbWrite->setObjectName(QStringLiteral("lbWrite"));
  lbWrite->setText(QString::fromUtf8(links.Authors.data(), links.Authors.size()));
  // Label4 must already have been fitted to its text, as the link starts after its right edge.
  // QRect's right is left + width - 1, so a width of 100 gives 16 + 100 - 1 + 10 = 125.
  lbWrite->move(Label4->geometry().right() + 10, 184);
  lbWrite->adjustSize();
  line(this, 206);

  bnClose = new QPushButton(QStringLiteral("&Close"), this);
  bnClose->setObjectName(QStringLiteral("bnClose"));
  // Aligned to the right margin: 395 - 16 - 80 = 299, so the button ends at 379 like the rules
  // above it.
  bnClose->setGeometry(kClientWidth - 16 - 80, 213, 80, 25);
  bnClose->setDefault(true);
  connect(bnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(lbSite, &TLinkLabel::clicked, this, &TUniAboutDlg::lbSiteClick);
  connect(lbWrite, &TLinkLabel::clicked, this, &TUniAboutDlg::lbWriteClick);
}

void TUniAboutDlg::lbSiteClick() {
  // Since the address comes from the label, whatever text it shows is what gets opened.
  RunGuarded([this] { opener_("http://" + lbSite->text().toStdString()); }, show_error_);
}

void TUniAboutDlg::lbWriteClick() {
  RunGuarded([this] { opener_("mailto:" + lbWrite->text().toStdString()); }, show_error_);
}

void TUniAboutDlg::reject() { accept(); }

void TUniAboutDlg::showEvent(QShowEvent* event) {
  // Replaces the "About" title of the constructor, and any translated one, each time the dialog is
  // shown.
  setWindowTitle(QGuiApplication::applicationDisplayName());
  QDialog::showEvent(event);
}

}  // namespace foundation
