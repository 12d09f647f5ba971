/*
 * Turns an exception from a user action into a message for the user, by default in a modal box.
 */
#include "foundation/gui/guarded.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace foundation {

void RunGuarded(const std::function<void()>& Work, const TShowError& ShowError) {
  try {
    Work();
  } catch (const std::exception& e) {
    // Only exceptions derived from std::exception end here; others pass on to the caller.
    ShowError(e.what());
  }
}

void ShowErrorBox(QWidget* Parent, const std::string& Message) {
  QMessageBox::critical(Parent != nullptr ? Parent : QApplication::activeWindow(),
                        QGuiApplication::applicationDisplayName(), QString::fromStdString(Message));
}

}  // namespace foundation
