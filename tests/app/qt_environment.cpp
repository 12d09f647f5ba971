// One application object for the whole suite, created before the first test
// and destroyed after the last, offscreen unless the caller chose a platform.
// It is the program's own application class, so errors escaping an event
// handler are handled as in the program.
#include <gtest/gtest.h>

#include <memory>

#include "app/Core/skin.h"
#include "app/Core/skinned_dialog.h"
#include <QLabel>
#include <cstdio>
#include "app/application.h"
#include "app/shell_classes.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests_app";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<app::TApplication>(argc, argv);
    app::TApplication::setApplicationDisplayName(QStringLiteral("Tabulon"));
    app::ApplySkin(*application_);
    // Nobody answers a modal dialog here: one a test did not expect is
    // answered OK and its message printed, so the suite never waits.
    answer_ = std::make_unique<app::TScopedDialogAnswer>([](app::TSpTBXDialog& d) {
      std::fprintf(stderr, "(dialog answered OK) %s\n", d.lbMessage()->text().toLocal8Bit().constData());
      return int(app::mrOk);
    });
    app::RegisterShellClasses();
  }
  void TearDown() override {
    answer_.reset();
    application_.reset();
  }

 private:
  std::unique_ptr<app::TApplication> application_;
  std::unique_ptr<app::TScopedDialogAnswer> answer_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
