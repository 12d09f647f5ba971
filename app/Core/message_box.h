// The message box of the shell and the handling of errors raised inside
// user actions: the event ends, the message is shown in the skinned message
// dialog (skinned_dialog.h), the program goes on.
//
// The box itself is a replaceable handler, so that tests and headless runs
// see the messages instead of blocking on a modal dialog. Main thread only.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace app {

enum class TMessageKind { Information, Warning, Error };

using TMessageHandler = std::function<void(const std::string& Text, TMessageKind Kind)>;

// Shows Text in the skinned message dialog with an OK button and the picture
// of Kind (or hands it to the handler in place). Never raises: when showing
// fails, the text goes to the standard error output.
void ShowMessageBox(const std::string& Text, TMessageKind Kind = TMessageKind::Error);

// Shows the message of an error that ended a user action.
void ShowException(const std::exception& E);
// The same for an error that is not a std::exception.
void ShowUnknownException();

// Replaces the message box for the guard's life; the previous one returns
// when the guard goes away.
class TScopedMessageHandler {
 public:
  explicit TScopedMessageHandler(TMessageHandler Handler);
  ~TScopedMessageHandler();
  TScopedMessageHandler(const TScopedMessageHandler&) = delete;
  TScopedMessageHandler& operator=(const TScopedMessageHandler&) = delete;

 private:
  TMessageHandler FPrevious;
};

// Wraps a user action (a slot, a menu command) so that an error it raises is
// shown and goes no further: connect(action, &QAction::triggered, Guarded(...)).
template <class F>
auto Guarded(F Action) {
  return [Action = std::move(Action)](auto&&... args) {
    try {
      Action(std::forward<decltype(args)>(args)...);
    } catch (const std::exception& e) {
      ShowException(e);
    } catch (...) {
      ShowUnknownException();
    }
  };
}

}  // namespace app
