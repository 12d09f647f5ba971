// Named pictures of the shell, drawn from the SVG images in the program's
// resources (":/images/<group>/<name>.svg"). An image list keeps a fixed
// order of names, since menus and toolbars refer to their images by index,
// and finds an image by its exact name.
//
// Needs a QGuiApplication. Main thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Makes the resources of the shell's images available; safe to call again.
void InitShellResources();

// The resource path of a picture: ":/images/" + Group + "/" + Name + ".svg".
QString ImagePath(std::string_view Group, std::string_view Name);

// The picture at Path drawn into Size, keeping its proportions and centred;
// a null pixmap when Path is not a picture.
QPixmap RenderPicture(const QString& Path, const QSize& Size);

class TImageList {
 public:
  // The images Names of Group, each Size pixels square, in this order.
  // An image missing from the resources is an empty icon (its index stays).
  TImageList(std::string_view Group, std::vector<std::string> Names, int Size);

  int Count() const { return static_cast<int>(FNames.size()); }
  int Size() const { return FSize; }
  // The name at Index; empty outside 0..Count()-1.
  std::string Name(int Index) const;
  // The index of the image named exactly Name (letter case counts), or -1.
  int IndexOf(std::string_view Name) const;
  // The image at Index; an empty icon outside 0..Count()-1 (-1 included).
  QIcon Icon(int Index) const;

 private:
  std::vector<std::string> FNames;
  std::vector<QIcon> FIcons;
  int FSize;
};

}  // namespace app
