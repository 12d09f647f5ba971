// The help menu and the about dialog, offscreen.
#include "foundation/gui/dm_help.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "foundation/app_name.h"
#include "foundation/gui/link_label.h"
#include "foundation/gui/uni_about.h"
#include "platform/exception.h"
#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// The module under test gets callbacks that record instead of act: `opened` collects what would
// have been opened and `errors` what would have been shown. Google Test builds a new fixture for
// each test, so both lists start out empty.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both names are process-wide and some tests change the display name, so they are set again
    // before each test; the expected file names and addresses contain "Tabulon".
    AppName = "Tabulon";
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tabulon"));
  }

  // The callbacks capture the fixture, so a module or dialog made with them must not outlive the
  // test. The directory is passed with its trailing slash; LangPath() is expected to be that
  // string followed by "Lang/".
  TDataModuleHelp::Environment environment() {
    return {dir.path().string() + "/", [this](const std::string& t) { opened.push_back(t); },
            [this](const std::string& m) { errors.push_back(m); }};
  }

  TempDir dir;
  std::vector<std::string> opened;
  std::vector<std::string> errors;
};

// Entries are compared by object name, with "-" for a separator, so the check covers order and
// grouping and does not depend on captions, which a language file can change.
std::vector<QString> entry_names(const QMenu& menu) {
  std::vector<QString> names;
  for (QAction* a : menu.actions()) names.push_back(a->isSeparator() ? "-" : a->objectName());
  return names;
}

TEST_F(HelpTest, MenuEntriesAndTheHelpFile) {
  TDataModuleHelp without(environment());
  // Hidden entries are listed too: miHelp and miLang are expected here although both are invisible
  // a few lines further on.
  EXPECT_EQ(entry_names(*without.pmHelp()),
            (std::vector<QString>{"miHelp", "miLang", "-", "-", "miWriteUs", "miWebSite", "-",
                                  "miAbout"}));
  EXPECT_FALSE(without.miHelp->isVisible());
  EXPECT_FALSE(without.miHelp->isEnabled());
  EXPECT_FALSE(without.miLang->isVisible());
  EXPECT_TRUE(without.miLang->menu()->actions().isEmpty());
  EXPECT_EQ(without.miHelp->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(without.GetLang().LangPath(), dir.path().string() + "/Lang/");

  write_file(dir.file("Tabulon.chm"), "help");
  // A second module is built once the file exists, so this checks the state a new module takes;
  // whether the first one would notice the file is not tested.
  TDataModuleHelp with(environment());
  EXPECT_TRUE(with.miHelp->isVisible());
  EXPECT_TRUE(with.miHelp->isEnabled());
  with.miHelp->trigger();
  EXPECT_EQ(opened, std::vector<std::string>{dir.file("Tabulon.chm")});
}

// F1 in a window whose menu bar holds the help menu opens the help file, and
// does nothing when there is none.
TEST_F(HelpTest, F1OpensTheHelpFileOnlyWhenItExists) {
  // The pass without the file has to come first: the directory lasts for the whole test, and the
  // file stays there once written.
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "with the help file" : "without the help file");
    if (exists) write_file(dir.file("Tabulon.chm"), "help");
    opened.clear();
    TDataModuleHelp help(environment());
    QMainWindow window;
    // A menu bar does not take ownership of an added menu. `help` is declared before `window`, so
    // the window is destroyed first, while the menu still exists.
    window.menuBar()->addMenu(help.pmHelp())->setText(QStringLiteral("Help"));
    window.show();
    window.activateWindow();
    // Activation is asynchronous and a window shortcut fires in an active window, so a key sent
    // without this wait could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(opened, exists ? std::vector<std::string>{dir.file("Tabulon.chm")}
                             : std::vector<std::string>{});
  }
}

TEST_F(HelpTest, WebSiteAndMailByApplicationTitle) {
  struct Case {
    const char* title;
    const char* site;
    const char* mail;
  } cases[] = {
      {"Tabulon", "http://www.orvelle.example.invalid/Tabulon/",
       "mailto:support@orvelle.example.invalid?subject=Tabulon"},
      {"Tabulon for Morvaunt", "http://www.morvaunt.example.invalid/Tabulon",
       "mailto:support@morvaunt.example.invalid?subject=Tabulon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The name is set before the module is built, so the case holds whether the title is read then
    // or on the click. The second title selects the other host, yet path and subject stay
    // "Tabulon": the whole title is not copied into them.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(c.title));
    opened.clear();
    TDataModuleHelp help(environment());
    help.miWebSite->trigger();
    help.miWriteUs->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{c.site, c.mail}));
  }
}

TEST_F(HelpTest, AFailureToOpenIsShownNotThrownThroughTheMenu) {
  TDataModuleHelp::Environment env = environment();
  // Only the opener is replaced; ShowError is still the recording one, which is how the message
  // ends up in `errors`.
  env.Opener = [](const std::string& t) { throw platform::Exception("Cannot open \"" + t + "\""); };
  TDataModuleHelp help(env);
  // Triggering goes through a Qt signal, and Qt does not support exceptions leaving a slot, so the
  // failure has to arrive as a message here.
  help.miWebSite->trigger();
  EXPECT_EQ(errors,
            std::vector<std::string>{"Cannot open \"http://www.orvelle.example.invalid/Tabulon/\""});
  EXPECT_THROW(help.miWriteUsClick(), platform::Exception);  // callers of the method see it
}

// Runs `check` on the modal dialog that `open` shows, then closes it.
void with_modal_dialog(const std::function<void()>& open, const std::function<void(QWidget*)>& check) {
  bool seen = false;
  // The timer is queued before open() blocks in the dialog's own event loop, and that loop then
  // fires it. Capturing by reference works because open() returns after the lambda has run.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // A failed assertion leaves just the lambda; `seen` then stays false and the check after
    // open() fails as well.
    ASSERT_NE(modal, nullptr);
    seen = true;
    check(modal);
    // `check` may have closed the dialog itself, as the about test does with its Close button.
    // Otherwise it is closed here, since open() would not return while it stays up.
    if (modal->isVisible()) modal->close();
  });
  open();
  EXPECT_TRUE(seen);
}

TEST_F(HelpTest, AboutFromTheMenu) {
  TDataModuleHelp help(environment());
  with_modal_dialog([&] { help.miAbout->trigger(); }, [&](QWidget* modal) {
    auto* about = qobject_cast<TUniAboutDlg*>(modal);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "Tabulon");
    EXPECT_EQ(about->lbVersion->text().toStdString(), "Version  " + TDataModuleHelp::VersionText());
    EXPECT_EQ(about->size(), QSize(395, 245));
    QTest::mouseClick(about->bnClose, Qt::LeftButton);
    EXPECT_EQ(about->result(), QDialog::Accepted);
  });
}

TEST_F(HelpTest, AboutDialog) {
  struct Case {
    const char* title;
    const char* version;
    const char* version_label;
    const char* site;
    const char* mail;
  } cases[] = {
      {"Tabulon", "2.5", "Version  2.5", "http://www.orvelle.example.invalid",
       "mailto:authors@orvelle.example.invalid"},
      {"Morvaunt Tabulon", "-", "Version  -", "http://www.morvaunt.example.invalid",
       "mailto:authors@morvaunt.example.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(c.title));
    opened.clear();
    // Each environment() call makes a separate temporary, but the callbacks of both write to the
    // same fixture lists.
    TUniAboutDlg about(nullptr, c.version, environment().Opener, environment().ShowError);
    EXPECT_EQ(about.lbVersion->text(), c.version_label);
    EXPECT_EQ(about.bnClose->text(), "&Close");
    EXPECT_TRUE(about.bnClose->isDefault());
    about.show();
    EXPECT_EQ(about.windowTitle(), c.title);
    QTest::mouseClick(about.lbSite, Qt::LeftButton);
    QTest::mouseClick(about.lbWrite, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{c.site, c.mail}));
    QTest::keyClick(&about, Qt::Key_Escape);  // closes as Close does
    EXPECT_FALSE(about.isVisible());
    // QDialog by itself answers Escape with Rejected, so Accepted shows that this dialog treats
    // the key differently.
    EXPECT_EQ(about.result(), QDialog::Accepted);
  }
}

// The dialog as drawn; with TABULON_SCREENSHOT_DIR set, the picture is kept
// there as about.png for a person to look at.
TEST_F(HelpTest, AboutDialogScreenshot) {
  TUniAboutDlg about(nullptr, TDataModuleHelp::VersionText(), environment().Opener,
                     environment().ShowError);
  about.show();
  const QImage image = about.grab().toImage();
  // The grabbed image is measured in device pixels: at a ratio of 2 it is 790 by 490.
  ASSERT_EQ(image.size(), QSize(395, 245) * about.devicePixelRatio());
  // The logo is drawn: its band is blue where the dialog's face is grey.
  const QColor logo = image.pixelColor(30, 60);
  // Grey has nearly equal channels, so the margin of 40 rules it out: for 240, 240, 240 the test
  // would be 240 > 280.
  EXPECT_GT(logo.blue(), logo.red() + 40);
  const QByteArray folder = qgetenv("TABULON_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(folder) + QStringLiteral("/about.png")));
  }
}

TEST_F(HelpTest, ChoosingALanguageTranslatesTheMainWindowAndTheMenu) {
  std::filesystem::create_directories(dir.path() / "Lang");
  write_file(dir.file("Lang/French.XML"), R"(<Messages/>
<Forms>
  <Form Name="MainWindow" Caption="Fenêtre principale"/>
  <Form Name="DataModuleHelp">
    <Control Name="miAbout" Caption="À propos"/>
    <Control Name="miWebSite" Caption="Site web" Hint="Ouvre le site"/>
  </Form>
</Forms>)");
  TDataModuleHelp help(environment());
  QMainWindow window;
  window.setObjectName(QStringLiteral("MainWindow"));
  window.setWindowTitle(QStringLiteral("Main window"));
  // The expected language "French" matches the object name after "mi" and the file name, not the
  // caption "Français". The menu is the action's parent and deletes it, but the action is never
  // added as an entry.
  auto* item = new QAction(QStringLiteral("Français"), help.miLang->menu());
  item->setObjectName(QStringLiteral("miFrench"));
  help.LangClick(item);
  EXPECT_EQ(help.GetLang().Language(), "French");
  EXPECT_EQ(window.windowTitle(), "Fenêtre principale");
  EXPECT_EQ(help.miAbout->text(), "À propos");
  EXPECT_EQ(help.miWebSite->toolTip(), "Ouvre le site");
  // The file has no entry for miWriteUs, so its English caption stays.
  EXPECT_EQ(help.miWriteUs->text(), "Contact Us");
}

}  // namespace
}  // namespace foundation
