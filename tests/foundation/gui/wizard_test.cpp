// A two-page wizard over a property object, offscreen.
#include "foundation/gui/wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/gui/wizard_box.h"
#include "foundation/gui/wizard_frame.h"
#include "foundation/gui/wizard_manager.h"
#include "foundation/lang.h"
#include "tests/foundation/xml_test_support.h"
#include "tests/support/temp_dir.h"

namespace foundation {

// The object the wizard edits. Its published accessors read and write the public fields directly,
// so a test can set a field beforehand and compare it after a page is saved.
class ReportProperties : public TCustomProperties {
 public:
  enum class Mode { mdFast, mdFull };
  std::string title = "Report";
  Mode mode = Mode::mdFull;
  int64_t parts = 0b011;  // header and body
  int64_t copies = 2;
  bool can_start = true;

  bool CanStart() override { return can_start; }

 protected:
  void PublishedProperties(std::vector<TPropInfo>& Props) override {
    // The base list is needed: TTitlePage also binds KeepFolderStructure and CheckFileMode, which
    // are not added below.
    TCustomProperties::PublishedProperties(Props);
    Props.push_back(StringProp(
        "Title", TTypeKind::tkWString, [this] { return title; },
        [this](std::string_view v) { title = v; }));
    // Values are cast to and from Mode, so the names must keep the order of its enumerators:
    // mdFast is 0, mdFull is 1.
    Props.push_back(EnumProp(
        "Mode", {"mdFast", "mdFull"}, [this] { return static_cast<int64_t>(mode); },
        [this](int64_t v) { mode = static_cast<Mode>(v); }));
    // The value is a bit mask in the order of the names: ptHeader is bit 0, ptBody bit 1, ptFooter
    // bit 2.
    Props.push_back(SetProp(
        "Parts", {"ptHeader", "ptBody", "ptFooter"}, [this] { return parts; },
        [this](int64_t v) { parts = v; }));
    Props.push_back(IntProp(
        "Copies", [this] { return copies; }, [this](int64_t v) { copies = v; }));
  }
};

// Page one: the title, whether folders are kept, the number of copies and
// what to do with existing files.
class TTitlePage : public TCommonWizardFrame {
  Q_OBJECT

 public:
  explicit TTitlePage(QWidget* parent) : TCommonWizardFrame(parent) {
    auto* form = new QFormLayout(Body);
    edTitle = named<QLineEdit>("edTitle");
    chKeep = named<QCheckBox>("chKeep");
    seCopies = named<QSpinBox>("seCopies");
    cbCheck = named<QComboBox>("cbCheck");
    // The item's index stands for the enum value, so the order matters: the test picks index 2,
    // "Rename", and expects cfmRename.
    cbCheck->addItems({"Ask", "Overwrite", "Rename", "Skip", "Cancel"});
    form->addRow(QStringLiteral("Title:"), edTitle);
    form->addRow(QStringLiteral("Copies:"), seCopies);
    form->addRow(QStringLiteral("Existing files:"), cbCheck);
    form->addRow(chKeep);
    chKeep->setText(QStringLiteral("Keep folder structure"));
    // Each binding pairs a published property with the object name of its control, so these names
    // must match the ones passed to named().
    Controls() << "Title=edTitle" << "KeepFolderStructure=chKeep" << "Copies=seCopies"
               << "CheckFileMode=cbCheck";
  }
  template <class W>
  W* named(const char* name) {
    // Body is the parent and deletes the widget along with the page.
    auto* w = new W(Body);
    w->setObjectName(QLatin1String(name));
    return w;
  }
  QLineEdit* edTitle;
  QCheckBox* chKeep;
  QSpinBox* seCopies;
  QComboBox* cbCheck;
};

// Page two: the mode as radio buttons, the parts as check boxes.
class TModePage : public TCommonWizardFrame {
  Q_OBJECT

 public:
  explicit TModePage(QWidget* parent) : TCommonWizardFrame(parent) {
    auto* column = new QVBoxLayout(Body);
    for (const char* name : {"rbFast", "rbFull"}) {
      // Skipping two characters drops the prefix, so "rbFast" is captioned "Fast"; the check boxes
      // below do the same with "ch".
      auto* b = new QRadioButton(QString::fromLatin1(name + 2), Body);
      b->setObjectName(QLatin1String(name));
      column->addWidget(b);
    }
    for (const char* name : {"chHeader", "chBody", "chFooter"}) {
      auto* b = new QCheckBox(QString::fromLatin1(name + 2), Body);
      b->setObjectName(QLatin1String(name));
      column->addWidget(b);
    }
    column->addStretch(1);
    // Controls are listed in the order of the property's values: rbFast is 0 and rbFull 1 for
    // Mode, and chHeader, chBody and chFooter are bits 0 to 2 of Parts.
    Controls() << "Mode=rbFast,rbFull" << "Parts=chHeader,chBody,chFooter";
  }
  // An unknown name gives null, and the tests use the result unchecked, so the names must be those
  // set in the constructor.
  QRadioButton* radio(const char* name) { return findChild<QRadioButton*>(name); }
  QCheckBox* check(const char* name) { return findChild<QCheckBox*>(name); }
};

// A page bound to a control whose class has no value property.
class TLabelPage : public TCommonWizardFrame {
  Q_OBJECT

 public:
  explicit TLabelPage(QWidget* parent) : TCommonWizardFrame(parent) {
    (new QLabel(Body))->setObjectName(QStringLiteral("lbTitle"));
    // Making this page succeeds; the binding fails when the label is to be filled, which is the
    // second kind of failure the Failures test needs.
    Controls() << "Title=lbTitle";
  }
};

namespace {

using testing_support::TempDir;
using testing_support::write_file;

// The string is raw, so the backslash is literal. "Options\Mode" gives two list entries, a group
// and its sub-entry, so two pages make three entries and the second page is entry 2. [converter]
// is replaced by DefaultExt, here "csv".
const char kTwoPages[] = R"(<wizard caption="Export to [converter]" height="320">
  <page caption="Title" class="TTitlePage"/>
  <page caption="Options\Mode" class="TModePage"/>
</wizard>)";

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pages are created from the class attribute of the description, so the registered names must
    // equal the ones used there.
    WizardManager().RegisterClass<TTitlePage>("TTitlePage");
    WizardManager().RegisterClass<TModePage>("TModePage");
    WizardManager().RegisterClass<TLabelPage>("TLabelPage");
    props.DefaultExt = "csv";
    wizard.ShowError = [this](const std::string& m) { errors.push_back(m); };
  }

  // Build gets a bare pointer, so the tree is kept in the fixture rather than in a local variable.
  void prepare(const char* description) {
    tree = xml_test::parse(description);
    wizard.Build(tree.get());
    wizard.Prepare(props);
  }
  TTitlePage* title_page() { return qobject_cast<TTitlePage*>(wizard.Tabs().at(0).Frame); }
  // Use this after the second page has been opened: frames are made on the first visit, and before
  // that there is no second tab.
  TModePage* mode_page() { return qobject_cast<TModePage*>(wizard.Tabs().at(1).Frame); }
  // Enabled state of Back, Next and Start.
  std::string buttons() const {
    return std::string(wizard.bnBack->isEnabled() ? "B" : "-") +
           (wizard.bnNext->isEnabled() ? "N" : "-") + (wizard.bnFinish->isEnabled() ? "S" : "-");
  }

  // The properties and the tree are declared before the wizard, so they are destroyed after it.
  ReportProperties props;
  std::unique_ptr<TxmlNode> tree;
  TCustomWizard wizard;
  std::vector<std::string> errors;
};

TEST_F(WizardTest, TwoPagesForwardBackAndStart) {
  prepare(kTwoPages);
  EXPECT_EQ(wizard.windowTitle(), "Export to csv");
  EXPECT_EQ(wizard.contentsRect().height(), 320);
  ASSERT_EQ(wizard.FPageBox->Pages().size(), 3u);  // Title, Options, Mode
  EXPECT_EQ(wizard.CurrentEntry(), 0);
  EXPECT_EQ(buttons(), "-NS");

  TTitlePage* first = title_page();
  EXPECT_EQ(first->edTitle->text(), "Report");
  EXPECT_TRUE(first->chKeep->isChecked());
  EXPECT_EQ(first->seCopies->value(), 2);
  EXPECT_EQ(first->cbCheck->currentIndex(), 0);
  first->edTitle->setText(QStringLiteral("Sales"));
  first->chKeep->setChecked(false);
  first->seCopies->setValue(5);
  first->cbCheck->setCurrentIndex(2);

  QTest::mouseClick(wizard.bnNext, Qt::LeftButton);
  EXPECT_EQ(props.title, "Sales");  // Next saved the page
  EXPECT_FALSE(props.KeepFolderStructure());
  EXPECT_EQ(props.copies, 5);
  EXPECT_EQ(props.CheckFileMode(), TCheckFileMode::cfmRename);
  // Entry 1 is the "Options" group, which has no page, so Next goes from 0 to 2.
  EXPECT_EQ(wizard.CurrentEntry(), 2);
  EXPECT_EQ(wizard.PageHistory(), TPageHistory{0});
  EXPECT_EQ(buttons(), "B-S");

  TModePage* second = mode_page();
  EXPECT_TRUE(second->radio("rbFull")->isChecked());
  EXPECT_FALSE(second->radio("rbFast")->isChecked());
  EXPECT_TRUE(second->check("chHeader")->isChecked());
  EXPECT_TRUE(second->check("chBody")->isChecked());
  EXPECT_FALSE(second->check("chFooter")->isChecked());
  second->radio("rbFast")->setChecked(true);
  second->check("chHeader")->setChecked(false);
  second->check("chFooter")->setChecked(true);

  QTest::mouseClick(wizard.bnBack, Qt::LeftButton);
  EXPECT_EQ(wizard.CurrentEntry(), 0);
  EXPECT_EQ(buttons(), "-NS");
  EXPECT_EQ(props.mode, ReportProperties::Mode::mdFull);  // Back saves nothing
  QTest::mouseClick(wizard.bnNext, Qt::LeftButton);
  EXPECT_EQ(wizard.Tabs().size(), 2u);                   // the page is shown again, not made again
  // The frame was not filled again from the properties: props.mode is still mdFull, but the
  // unsaved choice of Fast is there.
  EXPECT_TRUE(second->radio("rbFast")->isChecked());

  QTest::mouseClick(wizard.bnFinish, Qt::LeftButton);
  EXPECT_EQ(props.mode, ReportProperties::Mode::mdFast);
  // Start saves the page on view. Header was cleared, Body left alone and Footer set, so bits 1
  // and 2 remain.
  EXPECT_EQ(props.parts, 0b110);
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_TRUE(errors.empty());
}

TEST_F(WizardTest, ThePageList) {
  prepare(kTwoPages);
  wizard.resize(600, 400);
  TxWizardBox* box = wizard.FPageBox;
  struct Case {
    int entry;
    int x;  // left of the entry's text
  } cases[] = {{0, 24}, {1, 24}, {2, 40}};
  // Lines are 32 high below a margin of 16, so entry 2 starts at 16 + 64 = 80; as a sub-entry it
  // is indented by another 16, from 24 to 40. EntryAt must lead back from the centre of each line
  // to the same entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const QRect line = box->EntryRect(c.entry);
    EXPECT_EQ(line.left(), c.x);
    EXPECT_EQ(line.top(), 16 + 32 * c.entry);
    EXPECT_EQ(box->EntryAt(line.center()), c.entry);
  }
  // This point, at y = 132, is where a fourth entry would be.
  EXPECT_EQ(box->EntryAt({10, 16 + 32 * 3 + 20}), -1);

  // A click on the group selects its first sub-entry; the page left is
  // saved and the pages above are the way back.
  title_page()->edTitle->setText(QStringLiteral("Clicked"));
  QTest::mouseClick(box, Qt::LeftButton, {}, box->EntryRect(1).center());
  EXPECT_EQ(wizard.CurrentEntry(), 2);
  EXPECT_EQ(props.title, "Clicked");
  EXPECT_EQ(wizard.PageHistory(), TPageHistory{0});
  EXPECT_EQ(buttons(), "B-S");
  QTest::mouseClick(box, Qt::LeftButton, {}, box->EntryRect(0).center());
  EXPECT_EQ(wizard.CurrentEntry(), 0);
  EXPECT_EQ(buttons(), "-NS");
}

TEST_F(WizardTest, StartFollowsCanStart) {
  props.can_start = false;
  prepare(kTwoPages);
  EXPECT_EQ(buttons(), "-N-");
}

TEST_F(WizardTest, ExecuteRunsModallyUntilStartOrCancel) {
  tree = xml_test::parse(kTwoPages);
  wizard.Build(tree.get());
  // This has to run before main_window exists. No timer is queued to press a button, so the call
  // must return true without opening the dialog.
  EXPECT_TRUE(wizard.Execute(props));  // no main window: nobody to ask
  EXPECT_FALSE(wizard.isVisible());

  QMainWindow main_window;
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "Start" : "Cancel");
    // Queued before Execute blocks, the clicks are delivered by the modal loop it runs.
    QTimer::singleShot(0, [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), &wizard);
      QTest::mouseClick(wizard.bnNext, Qt::LeftButton);
      QTest::mouseClick(start ? wizard.bnFinish : wizard.bnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(wizard.Execute(props), start);
  }

  // Build was never called here, so there are no pages to show and Execute reports false although
  // a main window exists.
  TCustomWizard without_description;
  EXPECT_FALSE(without_description.Execute(props));
}

TEST_F(WizardTest, Failures) {
  // A description with this `if` condition fails by an exception to the caller, not through
  // ShowError: the exact comparison of `errors` below would reveal an extra message.
  EXPECT_THROW(prepare(R"(<wizard><page caption="A" if="Mode=mdFast" class="TTitlePage"/></wizard>)"),
               platform::Exception);

  // A frame that cannot be made or filled: the message is shown and the
  // wizard stays where it was.
  prepare(R"(<wizard><page caption="A" class="TTitlePage"/><page caption="B" class="TNope"/>
              <page caption="C" class="TLabelPage"/></wizard>)");
  QTest::mouseClick(wizard.bnNext, Qt::LeftButton);
  EXPECT_EQ(errors, std::vector<std::string>{"Class TNope not found"});
  EXPECT_EQ(wizard.CurrentEntry(), 0);
  EXPECT_TRUE(wizard.PageHistory().empty());
  // Without groups the entries match the pages one to one, so entry 2 is page "C".
  QTest::mouseClick(wizard.FPageBox, Qt::LeftButton, {}, wizard.FPageBox->EntryRect(2).center());
  EXPECT_EQ(errors.back(), "Default property for class QLabel not defined");
}

TEST_F(WizardTest, FramesAreTranslatedByTheirOwnSection) {
  TempDir dir;
  write_file(dir.file("French.XML"), R"(<Forms>
  <Form Name="CustomWizard"><Control Name="bnNext" Caption="&amp;Suivant >>"/></Form>
  <Form Name="TitlePage"><Control Name="Label1" Caption="Le titre du rapport"/></Form>
</Forms>)");
  TLang lang(dir.path().string() + "/");
  lang.SetLanguage("French");
  // The wizard keeps a pointer to the language object, as Lang() shows at the end, so `lang` is
  // declared first and outlives it. The sections are named after the classes without their leading
  // T.
  TCustomWizard translated(nullptr, &lang);
  tree = xml_test::parse(kTwoPages);
  translated.Build(tree.get());
  translated.Prepare(props);
  EXPECT_EQ(translated.bnNext->text(), "&Suivant >>");
  EXPECT_EQ(qobject_cast<TTitlePage*>(translated.Tabs().at(0).Frame)->Label1->text(),
            "Le titre du rapport");
  EXPECT_EQ(translated.Tabs().at(0).Frame->Lang(), &lang);
}

// With TABULON_SCREENSHOT_DIR set, the first page is kept there as wizard.png.
TEST_F(WizardTest, Screenshot) {
  prepare(kTwoPages);
  wizard.show();
  const QImage image = wizard.grab().toImage();
  const QByteArray folder = qgetenv("TABULON_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(folder) + QStringLiteral("/wizard.png")));
  }
  // The page list's frame is dark blue.
  const QPoint corner = wizard.FPageBox->mapTo(&wizard, QPoint(1, 1)) * image.devicePixelRatio();
  // mapTo gives logical coordinates while pixelColor takes device pixels, hence the multiplication
  // by the ratio above.
  EXPECT_EQ(image.pixelColor(corner), QColor(TxWizardBox::kBackground));
}

}  // namespace
}  // namespace foundation

#include "wizard_test.moc"
