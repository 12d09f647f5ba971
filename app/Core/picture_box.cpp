/*
 * Tests once, at construction, whether the picture loads, and renders it to the size of the
 * contents area at each paint.
 */
#include "app/Core/picture_box.h"

#include <QPainter>
#include <QSvgRenderer>

#include "app/Core/image_list.h"

namespace app {

TPictureBox::TPictureBox(const QString& Path, const QMargins& Margins, QWidget* Parent)
    : QWidget(Parent), FPath(Path) {
  InitShellResources();
  FValid = QSvgRenderer(Path).isValid();
  setContentsMargins(Margins);
}

void TPictureBox::paintEvent(QPaintEvent*) {
  if (!FValid) return;
  const QRect area = contentsRect();
  // Rendered in device pixels: at a ratio of 1.5, an area 200 wide asks for 300 pixels.
  const QPixmap picture = RenderPicture(FPath, area.size() * devicePixelRatioF());
  if (picture.isNull()) return;
  QPixmap shown = picture;
  shown.setDevicePixelRatio(devicePixelRatioF());
  QPainter(this).drawPixmap(area.topLeft(), shown);
}

}  // namespace app
