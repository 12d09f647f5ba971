// The shell's message dialog: a translated message beside a picture of its
// kind, over a centred row of translated buttons, in the look of the skin.
// Errors of user actions, questions and notices of the shell are all shown
// in it.
//
// Layout: a client area of 307 x 142 pixels with the 64 x 64 picture at
// (24, 28) and the wrapping message of 190 x 64 at (100, 28); buttons of
// 75 x 25 pixels, 85 apart, centred, 35 pixels above the bottom edge. A
// message too long for its 64 pixels makes the dialog taller, and a row of
// buttons wider than the dialog makes it wider, so nothing is cut off.
//
// Button captions are the translations of "btn" + the button's name
// ("btnCancel"), the name itself by default. The first button answering Yes
// or OK is the default one and has the focus; Cancel, or No when there is no
// Cancel, answers Escape (without either, Escape does nothing); closing the
// window answers Cancel.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

namespace app {

// The kinds of message; each but mtCustom has its picture.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// The buttons, in the order in which they stand in a dialog.
enum TMsgDlgBtn {
  mbYes = 0,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose,
};

// A set of buttons.
class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> Buttons) {
    for (TMsgDlgBtn b : Buttons) FBits |= uint16_t(1u << b);
  }
  constexpr bool Contains(TMsgDlgBtn B) const { return (FBits >> B) & 1u; }
  constexpr bool operator==(const TMsgDlgButtons&) const = default;

 private:
  uint16_t FBits = 0;
};

// The answers of a dialog (its modal result).
enum TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
  mrClose = 11,
};

class TSpTBXDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TSpTBXDialog(QWidget* Parent = nullptr);

  // Fills the dialog with Msg, the picture of DlgType and the Buttons.
  void Prepare(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType);
  // Prepare, then shows the dialog modally; the modal result.
  int MessageDlg(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType);

  QLabel* lbMessage() const { return FlbMessage; }
  QLabel* imgType() const { return FimgType; }
  // The buttons shown, from left to right.
  const std::vector<QPushButton*>& Buttons() const { return FButtons; }
  // The button that answers Escape; null when none.
  QPushButton* CancelButton() const { return FCancel; }
  // The window's close box answers as Cancel does.
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;


 private:
  QLabel* FimgType;
  QLabel* FlbMessage;
  std::vector<QPushButton*> FButtons;
  QPushButton* FCancel = nullptr;
};

// The dialog's answer is asked of this function in place of a person when
// it is set (tests and headless runs): it gets the prepared dialog and gives
// the modal result.
using TDialogAnswer = std::function<int(TSpTBXDialog& Dialog)>;
class TScopedDialogAnswer {
 public:
  explicit TScopedDialogAnswer(TDialogAnswer Answer);
  ~TScopedDialogAnswer();
  TScopedDialogAnswer(const TScopedDialogAnswer&) = delete;
  TScopedDialogAnswer& operator=(const TScopedDialogAnswer&) = delete;

 private:
  TDialogAnswer FPrevious;
};

// Shows Msg with Buttons in the skinned dialog over the active window; the
// modal result.
int MessageDlg(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType);

// The translation of MsgIndex (Default, else MsgIndex, when there is none),
// with the button OK.
void DialogMessage(std::string_view MsgIndex, std::string_view Default, TMsgDlgType DlgType);
// The translation of MsgIndex filled with Args (left as it is without Args),
// with Buttons; the modal result.
int DialogMessageFmt(std::string_view MsgIndex, std::string_view Default,
                     std::span<const std::string> Args, TMsgDlgType DlgType,
                     TMsgDlgButtons Buttons);
// DialogMessageFmt with Msg as identifier and default, without arguments.
int DialogConfirm(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType);

}  // namespace app
