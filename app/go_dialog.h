// TGoDialog: asks for the path of a folder or file to browse to ("Go..." of
// the file-system pane). Caption "Enter folder\file name"; above the edit
// edFile the label "Folder \ File name"; "&OK" (default) and "&Cancel". When
// the clipboard holds the path of an existing file or folder, the edit
// starts with it.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TGoDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TGoDialog(QWidget* Parent = nullptr);
  QLineEdit* edFile() const { return FedFile; }
  QPushButton* btOK() const { return FbtOK; }
  QPushButton* btCancel() const { return FbtCancel; }

 private:
  QLineEdit* FedFile;
  QPushButton* FbtOK;
  QPushButton* FbtCancel;
};

// Shows the dialog over the active window; with OK, Path := the edit's text
// and the result is true; otherwise Path is empty and the result false.
bool ShowGoDialog(std::string& Path);

// Answers the dialog in place of a person while the guard lives (tests): it
// gets the dialog, ready to be shown, and gives its result (QDialog::Accepted
// or Rejected).
class TScopedGoAnswer {
 public:
  explicit TScopedGoAnswer(std::function<int(TGoDialog&)> Answer);
  ~TScopedGoAnswer();
  TScopedGoAnswer(const TScopedGoAnswer&) = delete;
  TScopedGoAnswer& operator=(const TScopedGoAnswer&) = delete;

 private:
  std::function<int(TGoDialog&)> FPrevious;
};

}  // namespace app
