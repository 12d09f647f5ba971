/*
 * Builds one dialog for all messages and turns the button pressed into a modal result. The free
 * functions translate the text and end in MessageDlg, which makes a dialog on the stack; its
 * Prepare sets text, picture, buttons and size, and then either the installed answer function or
 * exec gives the result. Prepare can run again on the same dialog, as it replaces the earlier
 * buttons and recomputes the size. The answer function is shared by all dialogs, and
 * TScopedDialogAnswer swaps it for the length of a scope.
 */
#include "app/Core/skinned_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/Core/image_list.h"
#include "app/Core/shell_lang.h"
#include "foundation/gui/lang_forms.h"
#include "foundation/lang.h"

namespace app {

namespace {

constexpr int kClientWidth = 307;
constexpr int kClientHeight = 142;
constexpr int kMessageLeft = 100;
constexpr int kMessageTop = 28;
constexpr int kMessageWidth = 190;
constexpr int kMessageHeight = 64;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// A button's 75 pixels and a gap of 10.
constexpr int kButtonStep = 85;
constexpr int kButtonsFromBottom = 35;

// The name serves as default caption and as part of the message identifier and object name. The
// table is read by enum value, so its order must follow TMsgDlgBtn.
struct ButtonKind {
  const char* name;
  TModalResult result;
};

// Indexed by TMsgDlgBtn.
constexpr ButtonKind kButtonKinds[] = {
    {"Yes", mrYes},       {"No", mrNo},           {"OK", mrOk},          {"Cancel", mrCancel},
    {"Abort", mrAbort},   {"Retry", mrRetry},     {"Ignore", mrIgnore},  {"All", mrAll},
    {"No to All", mrNoToAll}, {"Yes to All", mrYesToAll}, {"Help", mrNone}, {"Close", mrClose},
};

// Indexed by TMsgDlgType.
constexpr const char* kTypeImages[] = {"warning", "error", "information", "confirmation"};

TDialogAnswer& answer() {
  static TDialogAnswer current;
  return current;
}

}  // namespace

TSpTBXDialog::TSpTBXDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("SpTBXDialog"));
  setWindowTitle(QStringLiteral("Warning"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  FimgType = new QLabel(this);
  FimgType->setObjectName(QStringLiteral("imgType"));
  FimgType->setGeometry(24, kMessageTop, 64, 64);

  FlbMessage = new QLabel(this);
  FlbMessage->setObjectName(QStringLiteral("lbMessage"));
  FlbMessage->setWordWrap(true);
  FlbMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FlbMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FlbMessage->setGeometry(kMessageLeft, kMessageTop, kMessageWidth, kMessageHeight);
}

void TSpTBXDialog::Prepare(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType) {
  // Comes before the message and buttons are set, so it cannot replace their texts.
  foundation::Translate(ShellLang(), this);

  // Keeps a message with angle brackets from being read as markup.
  FlbMessage->setTextFormat(Qt::PlainText);
  FlbMessage->setText(foundation::LangText(Msg));
  const int type = static_cast<int>(DlgType);
  // mtCustom is 4, one past the table, so it clears any picture left by an earlier Prepare.
  if (type >= 0 && type < static_cast<int>(std::size(kTypeImages)))
    FimgType->setPixmap(RenderPicture(ImagePath("dialog", kTypeImages[type]), QSize(64, 64)));
  else
    FimgType->clear();

  for (QPushButton* b : FButtons) delete b;
  FButtons.clear();
  FCancel = nullptr;
  QPushButton* default_button = nullptr;
  foundation::TLang& lang = ShellLang();
  for (int kind = mbYes; kind <= mbClose; ++kind) {
    if (!Buttons.Contains(static_cast<TMsgDlgBtn>(kind))) continue;
    const ButtonKind& k = kButtonKinds[kind];
    const std::string name = k.name;
    auto* button =
        new QPushButton(foundation::LangText(lang.GetMessage("btn" + name, name)), this);
    // Only the object name loses its spaces: "No to All" gives the object btnNotoAll but the
    // message identifier "btnNo to All".
    button->setObjectName(QStringLiteral("btn") + QString::fromStdString(name).remove(' '));
    // In a dialog, push buttons are auto-default at first, and the focused one would take over
    // Enter from the default chosen below.
    button->setAutoDefault(false);
    const int result = k.result;
    // A button without an answer (Help) leaves the dialog open.
    if (result != mrNone)
      connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    // Escape means Cancel where there is one, else No.
    if (result == mrCancel || (result == mrNo && FCancel == nullptr)) FCancel = button;
    // Buttons are made in enum order, so Yes comes before OK and wins when both are there.
    if ((result == mrOk || result == mrYes) && default_button == nullptr) default_button = button;
    FButtons.push_back(button);
  }

  // Room for the whole message and the whole row of buttons.
  const int count = static_cast<int>(FButtons.size());
  const int message_height = std::max(kMessageHeight, FlbMessage->heightForWidth(kMessageWidth));
  // No gap follows the last button. Four buttons take 4 * 85 - 10 = 330 pixels, so the dialog
  // grows from 307 to 350, the row starts at 10 and the message widens from 190 to 233. A message
  // 100 high adds 36 to the height, giving 178.
  const int row_width = count * kButtonStep - 10;
  const int width = std::max(kClientWidth, row_width + 20);
  const int height = kClientHeight + (message_height - kMessageHeight);
  setFixedSize(width, height);
  FlbMessage->setGeometry(kMessageLeft, kMessageTop, width - kClientWidth + kMessageWidth,
                          message_height);
  const int left = (width - row_width) / 2;
  for (int i = 0; i < count; ++i)
    FButtons[i]->setGeometry(left + i * kButtonStep, height - kButtonsFromBottom, kButtonWidth,
                             kButtonHeight);

  if (default_button != nullptr) {
    default_button->setDefault(true);
    default_button->setFocus();
  }
}

int TSpTBXDialog::MessageDlg(const std::string& Msg, TMsgDlgButtons Buttons,
                             TMsgDlgType DlgType) {
  Prepare(Msg, Buttons, DlgType);
  // The dialog is fully prepared but not shown when the answer function gets it.
  if (answer()) return answer()(*this);
  return exec();
}

void TSpTBXDialog::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    // A click gives the button's own answer: with Yes and No, Escape returns mrNo, where QDialog's
    // handling would go through reject and return mrCancel.
    if (FCancel != nullptr) FCancel->click();
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

// QDialog's own reject would give 0, which is mrNone here.
void TSpTBXDialog::reject() { done(mrCancel); }

// Keeps the function it replaces, so nested scopes restore each other's when they end in reverse
// order.
TScopedDialogAnswer::TScopedDialogAnswer(TDialogAnswer Answer)
    : FPrevious(std::exchange(answer(), std::move(Answer))) {}

TScopedDialogAnswer::~TScopedDialogAnswer() { answer() = std::move(FPrevious); }

int MessageDlg(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType) {
  TSpTBXDialog dialog(QApplication::activeWindow());
  return dialog.MessageDlg(Msg, Buttons, DlgType);
}

void DialogMessage(std::string_view MsgIndex, std::string_view Default, TMsgDlgType DlgType) {
  MessageDlg(ShellLang().GetMessage(MsgIndex, Default), {mbOK}, DlgType);
}

int DialogMessageFmt(std::string_view MsgIndex, std::string_view Default,
                     std::span<const std::string> Args, TMsgDlgType DlgType,
                     TMsgDlgButtons Buttons) {
  return MessageDlg(ShellLang().GetMessageFmt(MsgIndex, Default, Args), Buttons, DlgType);
}

int DialogConfirm(const std::string& Msg, TMsgDlgButtons Buttons, TMsgDlgType DlgType) {
  // With no translation for Msg, the text itself is shown.
  return DialogMessageFmt(Msg, Msg, {}, DlgType, Buttons);
}

}  // namespace app
