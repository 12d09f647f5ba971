// A picture that fills its widget inside margins, scaled to fit with its
// proportions kept and centred: the pictures shown in place of an empty tab
// control or an empty tree.
#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

namespace app {

class TPictureBox : public QWidget {
  Q_OBJECT

 public:
  // Path: a picture of the resources (":/images/pictures/empty.svg").
  TPictureBox(const QString& Path, const QMargins& Margins, QWidget* Parent = nullptr);
  // Whether the picture could be loaded (a box without one stays blank).
  bool HasPicture() const { return FValid; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QString FPath;
  bool FValid;
};

}  // namespace app
