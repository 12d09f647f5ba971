/*
 * Routes each message through one replaceable handler, at first a dialog with an OK button. The
 * exception helpers end in ShowMessageBox, which catches whatever the handler throws and prints
 * the text instead.
 */
#include "app/Core/message_box.h"

#include <QApplication>
#include <cstdio>

#include "app/Core/skinned_dialog.h"

namespace app {

namespace {

// Widgets need a QApplication, so under a plain QCoreApplication, or with no application object at
// all, the text is printed.
void show_in_box(const std::string& Text, TMessageKind Kind) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s\n", Text.c_str());
    return;
  }
  switch (Kind) {
    case TMessageKind::Information:
      MessageDlg(Text, {mbOK}, mtInformation);
      break;
    case TMessageKind::Warning:
      MessageDlg(Text, {mbOK}, mtWarning);
      break;
    case TMessageKind::Error:
      MessageDlg(Text, {mbOK}, mtError);
      break;
  }
}

// A local static is built on first use, so a guard created during static initialisation already
// finds a handler to replace.
TMessageHandler& handler() {
  static TMessageHandler current = show_in_box;
  return current;
}

}  // namespace

void ShowMessageBox(const std::string& Text, TMessageKind Kind) {
  // Called from the handlers that keep errors inside the event loop, so a
  // failure to show the message must not raise in its turn.
  try {
    handler()(Text, Kind);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n(the message could not be shown: %s)\n", Text.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n", Text.c_str());
  }
}

void ShowException(const std::exception& E) { ShowMessageBox(E.what(), TMessageKind::Error); }

void ShowUnknownException() { ShowMessageBox("Unknown error", TMessageKind::Error); }

// Nested guards must end in reverse order, or an older handler comes back too early.
TScopedMessageHandler::TScopedMessageHandler(TMessageHandler Handler)
    : FPrevious(std::exchange(handler(), std::move(Handler))) {}

TScopedMessageHandler::~TScopedMessageHandler() { handler() = std::move(FPrevious); }

}  // namespace app
