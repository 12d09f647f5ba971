// Translating forms from a language file, offscreen.
#include "foundation/gui/lang_forms.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "foundation/lang.h"
#include "tests/support/temp_dir.h"

namespace foundation {

// A form without an object name, known by its class name.
class TKeyed : public QDialog {
  Q_OBJECT
};

namespace {

using testing_support::TempDir;
using testing_support::write_file;

const char kFrench[] = R"(<Messages/>
<Common>
  <Item Name="Name" value="Nom"/>
  <Item Name="Title" value="Titre"/>
  <Item Name="Page" value="Feuille"/>
</Common>
<Forms>
  <Form Name="Base" Caption="De base">
    <Control Name="bnOk" Caption="D'&amp;accord" Hint="Valide"/>
    <Control Name="lbNote" Caption="base"/>
    <Control Name="lbTitle" Hint="base hint"/>
  </Form>
  <Form Name="OrderDialog" Source="Base" Caption="Commande/nlignes">
    <Control Name="lbNote" Caption="une/nnote\ndeux"/>
    <Control Name="lbTitle" Hint="Le titre"/>
    <Control Name="gbOptions" Caption="Options choisies"/>
    <Control Name="cbMode">
      <Item>Rapide</Item>
      <!-- translators' note -->
      <Item>Complet</Item>
      <Item>Extra</Item>
    </Control>
    <Control Name="edTitle" Text="sans titre"/>
    <Control Name="acGo" Caption="Aller" Hint="Part"/>
    <Control Name="lbInFrame" Caption="not for a frame's label"/>
  </Form>
  <Form Name="AddressFrame">
    <Control Name="lbInFrame" Caption="Adresse"/>
  </Form>
  <Form Name="LoopA" Source="LoopB" Caption="A"/>
  <Form Name="LoopB" Source="LoopA" Caption="B"/>
  <Form Name="Keyed" Caption="by class name"/>
</Forms>)";

struct OrderDialog {
  QDialog dialog;
  QLabel* lbName = new QLabel(QStringLiteral("Name:"), &dialog);
  QLabel* lbTitle = new QLabel(QStringLiteral("Title"), &dialog);
  QLabel* lbNote = new QLabel(QStringLiteral("note"), &dialog);
  QPushButton* bnOk = new QPushButton(QStringLiteral("&OK"), &dialog);
  QGroupBox* gbOptions = new QGroupBox(QStringLiteral("Options"), &dialog);
  QComboBox* cbMode = new QComboBox(gbOptions);
  QLineEdit* edTitle = new QLineEdit(QStringLiteral("untitled"), gbOptions);
  QAction* acGo = new QAction(QStringLiteral("Go"), &dialog);
  QWidget* frame = new QWidget(&dialog);
  QLabel* lbInFrame = new QLabel(QStringLiteral("Name"), frame);
  QLabel* unnamed = new QLabel(QStringLiteral("Name"), &dialog);
  QTabWidget* tabs = new QTabWidget(&dialog);

  OrderDialog() {
    dialog.setObjectName(QStringLiteral("OrderDialog"));
    dialog.setWindowTitle(QStringLiteral("Order"));
    lbName->setObjectName(QStringLiteral("lbName"));
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbNote->setObjectName(QStringLiteral("lbNote"));
    bnOk->setObjectName(QStringLiteral("bnOk"));
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    cbMode->setObjectName(QStringLiteral("cbMode"));
    cbMode->addItems({QStringLiteral("Fast"), QStringLiteral("Full")});
    edTitle->setObjectName(QStringLiteral("edTitle"));
    acGo->setObjectName(QStringLiteral("acGo"));
    frame->setObjectName(QStringLiteral("AddressFrame"));
    MarkAsFrame(frame);
    lbInFrame->setObjectName(QStringLiteral("lbInFrame"));
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(new QWidget, QStringLiteral("Page"));
  }
};

class LangFormsTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file("French.XML"), kFrench); }
  TempDir dir;
  TLang lang{dir.path().string() + "/"};
};

TEST_F(LangFormsTest, NothingWithoutALanguage) {
  OrderDialog form;
  Translate(lang, &form.dialog);
  EXPECT_EQ(form.dialog.windowTitle(), "Order");
  EXPECT_EQ(form.lbName->text(), "Name:");
  EXPECT_EQ(form.bnOk->text(), "&OK");
}

TEST_F(LangFormsTest, FormAndComponents) {
  lang.SetLanguage("French");
  OrderDialog form;
  Translate(lang, &form.dialog);

  struct Case {
    const char* what;
    QString actual;
    std::string expected;
  } cases[] = {
      // The form's own caption, as written (line breaks only in components).
      {"form caption", form.dialog.windowTitle(), "Commande/nlignes"},
      // Control entries: the form's own, over those of its source form.
      {"caption", form.lbNote->text(), "une\nnote\ndeux"},
      {"source form's caption", form.bnOk->text(), "D'&accord"},
      {"source form's hint", form.bnOk->toolTip(), "Valide"},
      {"group title", form.gbOptions->title(), "Options choisies"},
      {"line edit text", form.edTitle->text(), "sans titre"},
      {"action caption", form.acGo->text(), "Aller"},
      {"action hint", form.acGo->toolTip(), "Part"},
      // "Common": a component without a Control entry, its ":" kept.
      {"common with suffix", form.lbName->text(), "Nom:"},
      // A Control entry without that property leaves it alone: no "Common".
      {"control without caption", form.lbTitle->text(), "Title"},
      {"control hint", form.lbTitle->toolTip(), "Le titre"},
      // A frame is translated by its own section.
      {"frame", form.lbInFrame->text(), "Adresse"},
      // Unnamed widgets are no components.
      {"unnamed", form.unnamed->text(), "Name"},
      // Qt's own helpers inside composite widgets are left alone.
      {"tab text", form.tabs->tabText(0), "Page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.actual.toStdString(), c.expected);
  }
  // The first items of the list, as many as both have; comments are no items.
  ASSERT_EQ(form.cbMode->count(), 2);
  EXPECT_EQ(form.cbMode->itemText(0), "Rapide");
  EXPECT_EQ(form.cbMode->itemText(1), "Complet");
}

TEST_F(LangFormsTest, FormKeysAndSourceLoops) {
  lang.SetLanguage("French");
  QDialog loop;
  loop.setObjectName(QStringLiteral("LoopA"));
  Translate(lang, &loop);  // A names B, which names A: each applied once
  EXPECT_EQ(loop.windowTitle(), "A");

  TKeyed unnamed;  // key: the class name without its first letter
  Translate(lang, &unnamed);
  EXPECT_EQ(unnamed.windowTitle(), "by class name");
  QLabel frame_label;
  frame_label.setObjectName(QStringLiteral("Keyed"));
  MarkAsFrame(&frame_label);  // frames get no caption
  Translate(lang, &frame_label);
  EXPECT_EQ(frame_label.windowTitle(), "");
  QDialog named;
  named.setObjectName(QStringLiteral("keyed"));  // names match ignoring case
  Translate(lang, &named);
  EXPECT_EQ(named.windowTitle(), "by class name");
}

TEST_F(LangFormsTest, TranslateCmpWithoutAForm) {
  lang.SetLanguage("French");
  QLabel label(QStringLiteral("Title..."));
  label.setObjectName(QStringLiteral("anything"));
  TranslateCmp(lang, &label, nullptr);
  EXPECT_EQ(label.text(), "Titre...");
}

}  // namespace
}  // namespace foundation

#include "lang_forms_test.moc"
