// One application object for the whole suite, created before the first test
// and destroyed after the last, offscreen unless the caller chose a platform.
// It is the program's own application class, so errors escaping an event
// handler are handled as in the program.
#include <gtest/gtest.h>

#include <memory>

#include "app/Core/skin.h"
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
    app::RegisterShellClasses();
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<app::TApplication> application_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
