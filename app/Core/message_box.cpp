#include "app/Core/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace app {

namespace {

void show_in_box(const std::string& Text, TMessageKind Kind) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "%s\n", Text.c_str());
    return;
  }
  const QString title = QApplication::applicationDisplayName();
  const QString text = QString::fromStdString(Text);
  QWidget* parent = QApplication::activeWindow();
  switch (Kind) {
    case TMessageKind::Information:
      QMessageBox::information(parent, title, text);
      break;
    case TMessageKind::Warning:
      QMessageBox::warning(parent, title, text);
      break;
    case TMessageKind::Error:
      QMessageBox::critical(parent, title, text);
      break;
  }
}

TMessageHandler& handler() {
  static TMessageHandler current = show_in_box;
  return current;
}

}  // namespace

void ShowMessageBox(const std::string& Text, TMessageKind Kind) { handler()(Text, Kind); }

void ShowException(const std::exception& E) { ShowMessageBox(E.what(), TMessageKind::Error); }

void ShowUnknownException() { ShowMessageBox("Unknown error", TMessageKind::Error); }

TScopedMessageHandler::TScopedMessageHandler(TMessageHandler Handler)
    : FPrevious(std::exchange(handler(), std::move(Handler))) {}

TScopedMessageHandler::~TScopedMessageHandler() { handler() = std::move(FPrevious); }

}  // namespace app
