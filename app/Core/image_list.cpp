/*
 * Renders SVG pictures from the program's resources into pixmaps and keeps them as icons found by
 * index or name. The constructor does all the drawing, through ImagePath and RenderPicture; the
 * lookups afterwards just read two parallel vectors. Pixmaps need a running QGuiApplication, so a
 * list must be built after it.
 */
#include "app/Core/image_list.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace.
static void init_tabulon_images() { Q_INIT_RESOURCE(tabulon_images); }

namespace app {

void InitShellResources() {
  // A static local is initialized once, so later calls do not register the resources again.
  static const bool done = (init_tabulon_images(), true);
  (void)done;
}

QString ImagePath(std::string_view Group, std::string_view Name) {
  return QStringLiteral(":/images/") + QString::fromUtf8(Group.data(), Group.size()) + '/' +
         QString::fromUtf8(Name.data(), Name.size()) + QStringLiteral(".svg");
}

QPixmap RenderPicture(const QString& Path, const QSize& Size) {
  // Must come before the renderer opens Path, since a ":/images/" path cannot be found until the
  // resources are registered.
  InitShellResources();
  QSvgRenderer renderer(Path);
  if (!renderer.isValid() || Size.isEmpty()) return {};
  QPixmap pixmap(Size);
  pixmap.fill(Qt::transparent);
  QSizeF drawn = renderer.defaultSize().toSizeF();
  // Fits the picture inside Size without distortion, and target centres it: a 32 by 16 picture in
  // 16 by 16 is drawn 16 by 8, 4 pixels down.
  drawn.scale(Size.toSizeF(), Qt::KeepAspectRatio);
  const QRectF target((Size.width() - drawn.width()) / 2, (Size.height() - drawn.height()) / 2,
                      drawn.width(), drawn.height());
  QPainter painter(&pixmap);
  renderer.render(&painter, target);
  return pixmap;
}

TImageList::TImageList(std::string_view Group, std::vector<std::string> Names, int Size)
    : FNames(std::move(Names)), FSize(Size) {
  FIcons.reserve(FNames.size());
  for (const std::string& name : FNames) {
    const QString path = ImagePath(Group, name);
    QIcon icon;
    // Drawn at twice the size as well, for screens that scale.
    for (const int scale : {1, 2}) {
      const QPixmap pixmap = RenderPicture(path, QSize(Size * scale, Size * scale));
      if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    // Added even when nothing could be rendered, so that FIcons and FNames keep the same indexes.
    FIcons.push_back(icon);
  }
}

std::string TImageList::Name(int Index) const {
  return Index >= 0 && Index < Count() ? FNames[static_cast<size_t>(Index)] : std::string();
}

int TImageList::IndexOf(std::string_view Name) const {
  // With duplicate names the first one is found.
  for (int i = 0; i < Count(); ++i)
    if (FNames[static_cast<size_t>(i)] == Name) return i;
  return -1;
}

QIcon TImageList::Icon(int Index) const {
  // An index out of range, such as the -1 from IndexOf, gives an empty icon.
  return Index >= 0 && Index < Count() ? FIcons[static_cast<size_t>(Index)] : QIcon();
}

}  // namespace app
