#include "app/startup.h"

#include <exception>

#include "app/Core/message_box.h"
#include "app/application.h"
#include "app/main_form.h"
#include "app/project_data.h"
#include "app/shell_classes.h"

namespace app {

int RunTabulon(int argc, char** argv) {
  RegisterShellClasses();

  TApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(kAppName));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kAppName));

  // SEAM(help module): the help data module (help menu, translator, AppName)
  // is created here, before the project data module, once it exists.

  std::unique_ptr<TDBFProjectData> project;
  try {
    project = TProjectData::Create<TDBFProjectData>(TProjectDataEnv::FromSystem(kAppName));
  } catch (const std::exception& e) {
    ShowException(e);
    return 1;
  }

  TFileMainForm main_form;
  main_form.show();
  return application.exec();
}

}  // namespace app
