/*
 * Runs a small modal prompt for a path, with a way to answer it without a person. ShowGoDialog
 * takes its result code from exec() or, when TScopedGoAnswer has installed one, from the function
 * held in answer(). Both ways read the same edit, so an answering function can fill it first.
 */
#include "app/go_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

std::function<int(TGoDialog&)>& answer() {
  static std::function<int(TGoDialog&)> hook;
  return hook;
}

}  // namespace

TGoDialog::TGoDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("GoDialog"));
  setWindowTitle(QStringLiteral("Enter folder\\file name"));
  setFixedSize(360, 110);
  auto* label = new QLabel(QStringLiteral("Folder \\ File name"), this);
  label->setGeometry(12, 10, 336, 18);
  FedFile = new QLineEdit(this);
  FedFile->setObjectName(QStringLiteral("edFile"));
  FedFile->setGeometry(12, 30, 336, 24);
  label->setBuddy(FedFile);
  FbtOK = new QPushButton(QStringLiteral("&OK"), this);
  FbtOK->setGeometry(192, 72, 75, 25);
  FbtOK->setDefault(true);
  FbtCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  FbtCancel->setGeometry(273, 72, 75, 25);
  connect(FbtOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(FbtCancel, &QPushButton::clicked, this, &QDialog::reject);

  const QString clipboard = QGuiApplication::clipboard()->text().trimmed();
  // A relative path is tested against the current directory. Text with a line break inside is
  // refused before the disk is asked.
  if (!clipboard.isEmpty() && !clipboard.contains('\n') && QFileInfo::exists(clipboard))
    FedFile->setText(clipboard);
  FedFile->setFocus();
}

bool ShowGoDialog(std::string& Path) {
  TGoDialog dialog(QApplication::activeWindow());
  const int result = answer() ? answer()(dialog) : dialog.exec();
  Path = result == QDialog::Accepted ? dialog.edFile()->text().toStdString() : std::string();
  return result == QDialog::Accepted;
}

// The previous answer is kept and put back by the destructor, so guards can nest if they end in
// reverse order.
TScopedGoAnswer::TScopedGoAnswer(std::function<int(TGoDialog&)> Answer)
    : FPrevious(std::exchange(answer(), std::move(Answer))) {}

TScopedGoAnswer::~TScopedGoAnswer() { answer() = std::move(FPrevious); }

}  // namespace app
