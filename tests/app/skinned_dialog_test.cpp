// The skinned message dialog: its buttons, their places, captions, default
// and Escape; its picture and message; and that errors of user actions end
// up in it.
#include "app/Core/skinned_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/Core/assertion.h"
#include "app/Core/shell_lang.h"
#include "foundation/lang.h"
#include "tests/app/screenshot.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

void press(QWidget& target, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &down);
}

std::vector<std::string> captions(const TSpTBXDialog& d) {
  std::vector<std::string> out;
  for (QPushButton* b : d.Buttons()) out.push_back(b->text().toStdString());
  return out;
}

TEST(SkinnedDialog, ButtonRowPlacesDefaultAndEscape) {
  struct Case {
    TMsgDlgButtons buttons;
    std::vector<std::string> captions;
    int first_left;
    int escape_result;  // mrNone: Escape does nothing
    int enter_result;   // the default button's answer, mrNone without one
  };
  const Case cases[] = {
      {{mbOK, mbCancel}, {"OK", "Cancel"}, 73, mrCancel, mrOk},
      {{mbCancel, mbOK}, {"OK", "Cancel"}, 73, mrCancel, mrOk},  // the table's order counts
      {{mbYes, mbNo, mbCancel}, {"Yes", "No", "Cancel"}, 31, mrCancel, mrYes},
      {{mbYes, mbNo}, {"Yes", "No"}, 73, mrNo, mrYes},
      {{mbOK}, {"OK"}, 116, mrNone, mrOk},
      {{mbAbort, mbRetry, mbIgnore}, {"Abort", "Retry", "Ignore"}, 31, mrNone, mrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.front());
    TSpTBXDialog dialog;
    dialog.Prepare("Delete the table?", c.buttons, mtConfirmation);
    EXPECT_EQ(dialog.windowTitle(), "Warning");
    EXPECT_EQ(dialog.size(), QSize(307, 142));
    EXPECT_EQ(captions(dialog), c.captions);
    for (size_t i = 0; i < dialog.Buttons().size(); ++i) {
      EXPECT_EQ(dialog.Buttons()[i]->geometry(),
                QRect(c.first_left + 85 * static_cast<int>(i), 107, 75, 25));
    }
    dialog.show();
    dialog.setResult(mrNone);
    press(dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), c.escape_result);
    if (c.escape_result == mrNone) {
      EXPECT_TRUE(dialog.isVisible());
    }

    dialog.show();
    dialog.setResult(mrNone);
    int defaults = 0;
    for (QPushButton* b : dialog.Buttons()) defaults += b->isDefault();
    EXPECT_EQ(defaults, c.enter_result == mrNone ? 0 : 1);
    press(dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), c.enter_result);
    dialog.hide();
  }
}

TEST(SkinnedDialog, HelpLeavesTheDialogOpenAndClosingAnswersCancel) {
  TSpTBXDialog dialog;
  dialog.Prepare("Text", {mbOK, mbHelp}, mtInformation);
  dialog.show();
  dialog.setResult(mrNone);
  dialog.Buttons()[1]->click();
  EXPECT_TRUE(dialog.isVisible());
  dialog.close();
  EXPECT_EQ(dialog.result(), mrCancel);
}

TEST(SkinnedDialog, PictureOfTheKindAndRoomForLongMessages) {
  for (TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation}) {
    TSpTBXDialog dialog;
    dialog.Prepare("Short", {mbOK}, type);
    EXPECT_FALSE(dialog.imgType()->pixmap().isNull()) << type;
    EXPECT_EQ(dialog.imgType()->geometry(), QRect(24, 28, 64, 64));
    EXPECT_EQ(dialog.lbMessage()->geometry(), QRect(100, 28, 190, 64));
  }
  TSpTBXDialog custom;
  custom.Prepare("Short", {mbOK}, mtCustom);
  EXPECT_TRUE(custom.imgType()->pixmap().isNull());

  // A long message is not cut: the dialog grows and the buttons stay below it.
  std::string longer;
  for (int i = 0; i < 20; ++i) longer += "The table /home/user/data/customers.dbf is locked. ";
  TSpTBXDialog dialog;
  dialog.Prepare(longer, {mbOK, mbCancel}, mtError);
  const QRect message = dialog.lbMessage()->geometry();
  EXPECT_GT(message.height(), 64);
  EXPECT_GE(message.height(), dialog.lbMessage()->heightForWidth(message.width()));
  EXPECT_GT(dialog.height(), 142);
  EXPECT_EQ(dialog.Buttons()[0]->y(), dialog.height() - 35);
  EXPECT_GT(dialog.Buttons()[0]->y(), message.bottom());

  // Five buttons do not fit 307 pixels: the dialog widens and centres them.
  TSpTBXDialog wide;
  wide.Prepare("Text", {mbYes, mbNo, mbAll, mbNoToAll, mbYesToAll}, mtConfirmation);
  EXPECT_GE(wide.Buttons().front()->x(), 0);
  EXPECT_LE(wide.Buttons().back()->geometry().right(), wide.width());
  EXPECT_EQ(wide.Buttons().front()->x(), wide.width() - 1 - wide.Buttons().back()->geometry().right());
}

TEST(SkinnedDialog, ConfirmAndMessagesAreTranslated) {
  testing_support::TempDir dir;
  testing_support::write_file(dir.file("German.XML"), R"(<Messages>
  <Item Name="btnCancel" value="Abbrechen"/>
  <Item Name="msgLocked" value="Tabelle %s ist gesperrt"/>
</Messages>)");
  foundation::TLang lang(dir.path().string() + "/");
  lang.SetLanguage("German");
  SetShellLang(&lang);

  std::vector<std::string> seen;
  std::vector<std::string> messages;
  int answer = mrCancel;
  TScopedDialogAnswer answering([&](TSpTBXDialog& d) {
    seen = captions(d);
    messages.push_back(d.lbMessage()->text().toStdString());
    return answer;
  });
  EXPECT_EQ(DialogConfirm("Too many records. Go on?", {mbOK, mbCancel}, mtConfirmation), mrCancel);
  EXPECT_EQ(seen, (std::vector<std::string>{"OK", "Abbrechen"}));

  const std::string args[] = {"a.dbf"};
  answer = mrOk;
  EXPECT_EQ(DialogMessageFmt("msgLocked", "Table %s is locked", args, mtError, {mbOK}), mrOk);
  EXPECT_EQ(DialogMessageFmt("msgOther", "Table %s is gone", args, mtError, {mbOK}), mrOk);
  DialogMessage("msgMissing", "", mtInformation);
  SetShellLang(nullptr);
  EXPECT_EQ(messages, (std::vector<std::string>{"Too many records. Go on?", "Tabelle a.dbf ist gesperrt",
                                                "Table a.dbf is gone", "msgMissing"}));
}

// The dialog as drawn: picture, message and skinned buttons. Kept as
// message_dialog.png with TABULON_SCREENSHOT_DIR.
TEST(SkinnedDialog, Screenshot) {
  TSpTBXDialog dialog;
  dialog.Prepare("Table Header for /home/user/data/customers.dbf is invalid", {mbOK, mbCancel},
                 mtError);
  dialog.show();
  const QImage image = dialog.grab().toImage();
  ASSERT_EQ(image.size(), QSize(307, 142) * dialog.devicePixelRatio());
  // The error picture is red where the face of the dialog is blue-grey.
  const QColor picture = image.pixelColor(36, 60);
  EXPECT_GT(picture.red(), picture.blue() + 40) << picture.name().toStdString();
  const QColor face = image.pixelColor(10, 130);
  EXPECT_GT(face.blue(), face.red()) << face.name().toStdString();
  EXPECT_TRUE(testing_support::KeepScreenshot(image, "message_dialog.png"));
}

// An object whose event fails as a user action fails on bad data.
class Failing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw platform::Exception("Table Header for t.dbf is invalid");
    return QObject::event(e);
  }
};

TEST(SkinnedDialog, AnErrorOfAUserActionIsShownInTheDialog) {
  std::vector<std::string> shown;
  bool error_picture = false;
  TScopedDialogAnswer answering([&](TSpTBXDialog& d) {
    shown.push_back(d.lbMessage()->text().toStdString());
    error_picture = !d.imgType()->pixmap().isNull();
    EXPECT_EQ(captions(d), std::vector<std::string>{"OK"});
    return mrOk;
  });
  Failing failing;
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&failing, &event);
  EXPECT_EQ(shown, std::vector<std::string>{"Table Header for t.dbf is invalid"});
  EXPECT_TRUE(error_picture);

  // A dialog that cannot be shown does not let the error escape either.
  TScopedDialogAnswer failing_answer([](TSpTBXDialog&) -> int { throw std::bad_alloc(); });
  QCoreApplication::sendEvent(&failing, &event);
}

}  // namespace
}  // namespace app
