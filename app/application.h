// The application object. Errors that escape an event handler end that
// event: their message is shown and the message loop goes on, so an error in
// one user action (a damaged table, a definition naming an unknown page)
// never ends the program.
#pragma once

#include <QApplication>

namespace app {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

}  // namespace app
