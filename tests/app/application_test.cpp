// Errors inside user actions: the application object and Guarded end the
// action, show the message and keep the program running. And the bare main
// window that the program opens.
#include "app/application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSplitter>
#include <QTimer>
#include <string>
#include <vector>

#include "app/Core/assertion.h"
#include "app/Core/message_box.h"
#include "app/main_form.h"

namespace app {
namespace {

// An object whose event handler fails the way a bad definition file makes
// the shell fail.
class Failing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) ShellAssertFailed("Action nothing not defined");
    return QObject::event(e);
  }
};

TEST(Application, AnErrorInAnEventIsShownAndTheLoopGoesOn) {
  std::vector<std::string> shown;
  TScopedMessageHandler handler([&](const std::string& text, TMessageKind kind) {
    EXPECT_EQ(kind, TMessageKind::Error);
    shown.push_back(text);
  });
  Failing failing;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &event));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("Action nothing not defined (application_test.cpp, line "))
      << shown[0];

  // Inside the running loop: a posted failing event, then a timer that ends
  // the loop, which runs after the failure.
  QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
  bool loop_went_on = false;
  QTimer::singleShot(0, [&] {
    loop_went_on = true;
    QCoreApplication::exit(0);
  });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(loop_went_on);
  EXPECT_EQ(shown.size(), 2u);
}

TEST(Application, GuardedActionsShowTheirErrorAndReturn) {
  std::vector<std::string> shown;
  TScopedMessageHandler handler(
      [&](const std::string& text, TMessageKind) { shown.push_back(text); });
  int calls = 0;
  auto action = Guarded([&](int n) {
    calls += n;
    if (n > 1) throw platform::Exception("Table Header for t.dbf is invalid");
  });
  action(1);
  action(2);
  Guarded([] { throw 7; })();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Table Header for t.dbf is invalid", "Unknown error"}));
}

TEST(MainForm, TheWindowHasItsTwoPanelsAndItsName) {
  TFileMainForm form(nullptr);
  EXPECT_EQ(form.objectName(), "FileMainForm");
  EXPECT_EQ(form.windowTitle(), "Tabulon");
  EXPECT_EQ(form.centralWidget(), form.spTree());
  ASSERT_EQ(form.spTree()->count(), 2);
  EXPECT_EQ(form.spTree()->widget(0), form.pnTree());
  EXPECT_EQ(form.spTree()->widget(1), form.pnView());
  EXPECT_EQ(form.pnTree()->objectName(), "pnTree");
  EXPECT_EQ(form.pnView()->objectName(), "pnView");
  form.show();
  EXPECT_GT(form.pnView()->width(), form.pnTree()->width());
}

}  // namespace
}  // namespace app
