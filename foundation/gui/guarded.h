// Running a user action so that what it raises is shown, not thrown: Qt's
// event loop cannot carry an exception, so every menu entry, button and link
// of the foundation's windows runs its work through RunGuarded.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace foundation {

using TShowError = std::function<void(const std::string& Message)>;

// Runs Work; the message of a std::exception it raises goes to ShowError.
void RunGuarded(const std::function<void()>& Work, const TShowError& ShowError);

// A critical message box over Parent (the active window when null), titled
// with the application title.
void ShowErrorBox(QWidget* Parent, const std::string& Message);

}  // namespace foundation
