// Screenshots of the widget tests: with TABULON_SCREENSHOT_DIR set, a picture
// is kept there under its name for a person to look at.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace testing_support {

inline bool KeepScreenshot(const QImage& Image, const char* Name) {
  const QByteArray folder = qgetenv("TABULON_SCREENSHOT_DIR");
  if (folder.isEmpty()) return true;
  return Image.save(QString::fromLocal8Bit(folder) + '/' + QString::fromLatin1(Name));
}

}  // namespace testing_support
