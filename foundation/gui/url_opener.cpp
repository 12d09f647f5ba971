/*
 * Makes the opener that passes a target to the desktop and throws if the desktop refuses it.
 */
#include "foundation/gui/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/exception.h"

namespace foundation {

TUrlOpener DesktopOpener() {
  return [](const std::string& Target) {
    const QString text = QString::fromStdString(Target);
    // A leading slash marks a file path; fromLocalFile keeps characters such as "#" in it from
    // being read as URL syntax.
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
    if (!QDesktopServices::openUrl(url))
      throw platform::Exception("Cannot open \"" + Target + "\"");
  };
}

}  // namespace foundation
