#include "app/placeholder_panes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

namespace {

// Call it once per pane, from its constructor, since a widget takes only one layout. A plain
// widget does not paint its own background, so auto-fill is needed for the Base colour to appear.
void say(QWidget* pane, const char* name, const QString& text) {
  pane->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(pane);
  auto* label = new QLabel(text, pane);
  label->setObjectName(QStringLiteral("lbNotBuilt"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setEnabled(false);
  layout->addWidget(label);
  pane->setAutoFillBackground(true);
  pane->setBackgroundRole(QPalette::Base);
}

}  // namespace

TPlaceholderTreePane::TPlaceholderTreePane(QWidget* Parent) : TTreePane(Parent) {
  say(this, kTreePaneName, QStringLiteral("The database tree is not built yet."));
}

TPlaceholderFilesPane::TPlaceholderFilesPane(QWidget* Parent) : TFilesPane(Parent) {
  say(this, kFilesPaneName, QStringLiteral("The file-system pane is not built yet."));
}

}  // namespace app
