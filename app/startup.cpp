/*
 * Starts the program in a fixed order and turns a failure of the data module or the main window
 * into a message and exit code 1. The objects are locals, so on return the window goes first, then
 * the data module, the help module and the application object.
 */
#include "app/startup.h"

#include <exception>
#include <memory>

#include "app/Core/message_box.h"
#include "app/Core/shell_lang.h"
#include "app/Core/skin.h"
#include "app/application.h"
#include "app/main_form.h"
#include "app/project_data.h"
#include "app/shell_classes.h"
#include "foundation/app_name.h"
#include "foundation/gui/dm_help.h"

namespace app {

int RunTabulon(int argc, char** argv) {
  RegisterShellClasses();

  foundation::AppName = kAppName;
  TApplication application(argc, argv);
  const QString title = QString::fromStdString(foundation::AppName);
  QApplication::setApplicationName(title);
  QApplication::setApplicationDisplayName(title);
  ApplySkin(application);

  foundation::TDataModuleHelp::Environment help_env;
  help_env.ShowError = [](const std::string& message) { ShowMessageBox(message); };
  foundation::TDataModuleHelp help(std::move(help_env));
  SetShellLang(&help.GetLang());
  // Declared after help and therefore destroyed before it, so the language pointer is cleared
  // while the object it points to still exists.
  struct ForgetLang {
    ~ForgetLang() { SetShellLang(nullptr); }
  } forget_lang;
  std::unique_ptr<TDBFProjectData> project;
  try {
    project =
        TProjectData::Create<TDBFProjectData>(TProjectDataEnv::FromSystem(foundation::AppName));
  } catch (const std::exception& e) {
    ShowException(e);
    return 1;
  }

  std::unique_ptr<TFileMainForm> main_form;
  try {
    main_form = std::make_unique<TFileMainForm>(&help);
  } catch (const std::exception& e) {
    ShowException(e);
    return 1;
  }
  main_form->show();
  return application.exec();
}

}  // namespace app
