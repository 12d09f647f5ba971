// A label that reads as a link (blue, underlined, a pointing hand) and
// reports a click on it, as the about dialog's web and mail links do.
#pragma once

#include <QLabel>

namespace foundation {

class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace foundation
