/*
 * Wraps Qt's event delivery so that an exception leaving a handler becomes a message and the event
 * is reported as unhandled.
 */
#include "app/application.h"

#include "app/Core/message_box.h"

namespace app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowUnknownException();
  }
  return false;
}

}  // namespace app
