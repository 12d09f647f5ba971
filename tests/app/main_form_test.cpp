// The main window: its panes and menus, the router that opens, reuses and
// closes tab pages, the empty view, the tabs' colours and painting, and the
// layout kept in desktop.xml.
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/message_box.h"
#include "app/Core/page_control.h"
#include "app/Core/panes.h"
#include "app/Core/picture_box.h"
#include "app/Core/tree_skin.h"
#include "app/project_data.h"
#include "platform/fault_seam.h"
#include "tests/app/screenshot.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Connections are only compared by the router; these stand for two.
char connection_a, connection_b;
TDBConnectProperties* Connection(char& c) { return reinterpret_cast<TDBConnectProperties*>(&c); }

// A server item with a connection, and objects on it.
class FakeServer : public IDataItem, public IServerDataItem, public IServerBoundItem,
               public std::enable_shared_from_this<FakeServer> {
 public:
  FakeServer(std::string caption, TDBConnectProperties* connection)
      : caption_(std::move(caption)), connection_(connection) {}
  IDataItemPtr GetParent() const override { return nullptr; }
  std::string Caption() const override { return caption_; }
  std::string ImageName() const override { return "server"; }
  TDBConnectProperties* GetConnect() override { return connection_; }
  foundation::TxmlNode* GetNode() override { return nullptr; }
  IServerDataItemPtr Server() override { return shared_from_this(); }

 private:
  std::string caption_;
  TDBConnectProperties* connection_;
};

class Table : public IDataItem, public IServerBoundItem {
 public:
  Table(std::shared_ptr<FakeServer> server, std::string name) : server_(std::move(server)), name_(std::move(name)) {}
  IDataItemPtr GetParent() const override { return server_; }
  std::string Caption() const override { return name_; }
  std::string ImageName() const override { return "table"; }
  IServerDataItemPtr Server() override { return server_; }

 private:
  std::shared_ptr<FakeServer> server_;
  std::string name_;
};

std::vector<std::string>& active_log() {
  static std::vector<std::string> log;
  return log;
}

// A page per connection, as the SQL editor is.
class EditorPage : public TCommonFrame {
 public:
  explicit EditorPage(QWidget* owner) : TCommonFrame(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("SELECT * FROM customers", this));
    auto* grid = new QTreeView(this);
    grid->setModel(&model_);
    layout->addWidget(grid);
  }
  bool Accept(const IDataItemPtr& item, foundation::TxmlNode*) override {
    return ServerConnection(item) == Properties();
  }
  void Open(const IDataItemPtr& item, foundation::TxmlNode* scheme) override {
    TCommonFrame::Open(item, scheme);
    SetCaption("SQL Editor: " + item->Caption());
  }
  void SetActive(bool value) override {
    active_log().push_back(Caption() + (value ? " on" : " off"));
  }

 private:
  QStandardItemModel model_;
};

// A page per object, as the object pages are.
class ObjectPage : public TCommonFrame {
 public:
  using TCommonFrame::TCommonFrame;
  bool Accept(const IDataItemPtr& item, foundation::TxmlNode*) override {
    return item->Caption() == object_;
  }
  void Open(const IDataItemPtr& item, foundation::TxmlNode* scheme) override {
    TCommonFrame::Open(item, scheme);
    object_ = item->Caption();
    SetCaption(object_);
  }

 private:
  std::string object_;
};

class MainFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterNamedClass<EditorPage>("TestEditor");
    RegisterNamedClass<ObjectPage>("TestObject");
  }
  MainFormTest() { start(); }

  void start() {
    form.reset();
    project.reset();
    fs::create_directories(dir.path() / "bin/XML");
    testing_support::write_file(dir.file("bin/XML/DBF.xml"), R"(<tree><node class="server"/></tree>)");
    project = TProjectData::Create<TDBFProjectData>(
        {"Tabulon", (dir.path() / "bin").string() + "/", (dir.path() / "config").string()});
    form = std::make_unique<TFileMainForm>(nullptr);
  }
  std::string desktop_file() const { return project->DataPath() + "desktop.xml"; }
  void request(const std::string& name, IDataItemPtr item) {
    Bus()->Publish(kTopicRequestFrame, FrameRequestData(name, std::move(item), nullptr));
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->pgMain()->ItemCount(); ++i)
      out.push_back(form->pgMain()->Item(i)->Frame()->Caption());
    return out;
  }
  std::string current() const {
    const TPageItem* item = form->pgMain()->ActiveItem();
    return item != nullptr ? item->Frame()->Caption() : "(none)";
  }
  void handle_posted() { QCoreApplication::sendPostedEvents(form.get(), TMainForm::kTabClosedEvent); }

  TempDir dir;
  std::unique_ptr<TDBFProjectData> project;
  std::unique_ptr<TFileMainForm> form;
  std::shared_ptr<FakeServer> a = std::make_shared<FakeServer>("/data/a", Connection(connection_a));
  std::shared_ptr<FakeServer> b = std::make_shared<FakeServer>("/data/b", Connection(connection_b));
};

TEST_F(MainFormTest, PanesAndMenus) {
  EXPECT_EQ(form->objectName(), "FileMainForm");
  ASSERT_NE(form->TreeFrame(), nullptr);
  EXPECT_EQ(form->TreeFrame()->parentWidget(), form->spFiles());
  EXPECT_EQ(form->spFiles()->widget(1), form->FilesFrame());
  EXPECT_EQ(form->FilesFrame()->objectName(), "FilesFrame");
  EXPECT_EQ(form->pgMain()->parentWidget(), form->pnView());
  std::vector<std::string> menus;
  for (QAction* a : form->tbMenu()->actions()) menus.push_back(a->text().toStdString());
  EXPECT_EQ(menus, (std::vector<std::string>{"&Database", "SQL", "View"}));
  EXPECT_EQ(form->miSQLEditor->shortcut(), QKeySequence(Qt::Key_F4));
  EXPECT_EQ(form->miExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
  form->show();
  form->miExit->trigger();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, TheRouterOpensReusesAndClosesTabs) {
  form->show();
  ASSERT_NE(form->EmptyImage(), nullptr);  // no tab yet
  EXPECT_FALSE(form->pgMain()->isVisible());

  // One editor per connection: an object of a's server finds a's editor.
  request("TestEditor", a);
  request("TestEditor", b);
  EXPECT_EQ(captions(), (std::vector<std::string>{"SQL Editor: /data/a", "SQL Editor: /data/b"}));
  EXPECT_EQ(current(), "SQL Editor: /data/b");
  EXPECT_EQ(form->EmptyImage(), nullptr);
  EXPECT_TRUE(form->pgMain()->isVisible());
  request("TestEditor", std::make_shared<Table>(a, "orders"));
  EXPECT_EQ(form->pgMain()->ItemCount(), 2);
  EXPECT_EQ(current(), "SQL Editor: /data/a");

  // One object page per object and connection; a page of another class
  // never serves the request.
  request("TestObject", std::make_shared<Table>(a, "orders"));
  request("TestObject", std::make_shared<Table>(a, "customers"));
  request("TestObject", std::make_shared<Table>(b, "orders"));
  request("TestObject", std::make_shared<Table>(a, "orders"));
  EXPECT_EQ(captions(), (std::vector<std::string>{"SQL Editor: /data/a", "SQL Editor: /data/b",
                                                  "orders", "customers", "orders"}));
  EXPECT_EQ(form->pgMain()->currentIndex(), 2);
  // Tabs show their item's picture from the tree's images.
  EXPECT_FALSE(form->pgMain()->tabIcon(0).isNull());
  EXPECT_EQ(form->pgMain()->Item(2)->Frame()->ImageName(), "table");
  // The pages are skinned as they open.
  EXPECT_TRUE(IsSkinned(form->pgMain()->Item(0)->Frame()->findChild<QTreeView*>()));

  // The pages hear when their tab becomes current or stops being it.
  active_log().clear();
  form->pgMain()->setCurrentIndex(1);
  form->pgMain()->setCurrentIndex(0);
  EXPECT_EQ(active_log(), (std::vector<std::string>{"SQL Editor: /data/b on", "SQL Editor: /data/b off",
                                                    "SQL Editor: /data/a on"}));

  // Closing: the picture comes back once the last tab is gone and the posted
  // message is handled.
  QPointer<TCommonFrame> closed = form->pgMain()->Item(0)->Frame();
  while (form->pgMain()->ItemCount() > 1) {
    form->pgMain()->CloseTab(0);
    handle_posted();
    EXPECT_EQ(form->EmptyImage(), nullptr);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());  // the page goes with its tab
  form->pgMain()->CloseTab(0);
  EXPECT_EQ(form->EmptyImage(), nullptr);  // not before the message
  handle_posted();
  ASSERT_NE(form->EmptyImage(), nullptr);
  EXPECT_TRUE(form->EmptyImage()->isVisible());
  EXPECT_TRUE(form->EmptyImage()->HasPicture());
  EXPECT_FALSE(form->pgMain()->isVisible());
  EXPECT_EQ(form->EmptyImage()->contentsMargins(), QMargins(8, 8, 8, 8));
  EXPECT_EQ(form->EmptyImage()->geometry(), form->pnView()->rect());
  EXPECT_TRUE(testing_support::KeepScreenshot(form->grab().toImage(), "main_empty.png"));

  // A closed editor is opened anew.
  request("TestEditor", a);
  EXPECT_EQ(captions(), std::vector<std::string>{"SQL Editor: /data/a"});
  EXPECT_EQ(form->EmptyImage(), nullptr);
}

TEST_F(MainFormTest, BadRequestsAreRefusedWithTheirMessages) {
  const auto refused = [&](const BusVariant& data) {
    return testing_support::error_of<platform::Exception>(
        [&] { Bus()->Publish(kTopicRequestFrame, data); });
  };
  EXPECT_TRUE(refused(BusVariant("TestEditor")).starts_with("Data must be array (main_form.cpp, line "));
  EXPECT_TRUE(refused(FrameRequestData("NoSuchPage", a, nullptr))
                  .starts_with("Frame not found: NoSuchPage (main_form.cpp, line "));
  // A registered name of another kind is no page either.
  EXPECT_TRUE(refused(FrameRequestData("TreeFrame", a, nullptr)).starts_with("Frame not found: TreeFrame"));
  RegisterPlaceholderClass("TestUnbuilt", "TUnbuiltFrame");
  EXPECT_EQ(refused(FrameRequestData("TestUnbuilt", a, nullptr)),
            "Class TUnbuiltFrame (registered as \"TestUnbuilt\") is not built yet");
  EXPECT_EQ(form->pgMain()->ItemCount(), 0);

  // From a menu, the error is shown and the program goes on.
  std::vector<std::string> shown;
  TScopedMessageHandler handler([&](const std::string& text, TMessageKind) { shown.push_back(text); });
  QCoreApplication::postEvent(form.get(), new QEvent(QEvent::User));
  QTimer::singleShot(0, [&] { Bus()->Publish(kTopicRequestFrame, FrameRequestData("TestUnbuilt", a, nullptr)); });
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(shown, std::vector<std::string>{"Class TUnbuiltFrame (registered as \"TestUnbuilt\") is not built yet"});
}

// A page that fails to open.
class BrokenPage : public TCommonFrame {
 public:
  using TCommonFrame::TCommonFrame;
  bool Accept(const IDataItemPtr&, foundation::TxmlNode*) override { return false; }
  void Open(const IDataItemPtr&, foundation::TxmlNode*) override {
    throw platform::Exception("Table Header for orders.dbf is invalid");
  }
};

// The error of a page's Open reaches the publisher; the new tab stays.
TEST_F(MainFormTest, AnErrorWhileAPageOpensLeavesItsTab) {
  RegisterNamedClass<BrokenPage>("TestBroken");
  EXPECT_EQ(testing_support::error_of<platform::Exception>(
                [&] { request("TestBroken", std::make_shared<Table>(a, "orders")); }),
            "Table Header for orders.dbf is invalid");
  EXPECT_EQ(form->pgMain()->ItemCount(), 1);
  EXPECT_EQ(form->EmptyImage(), nullptr);
}

// The hue of each new tab differs from the last tab's by more than 80, as a
// plain difference: 10 after 350 is accepted, 300 after 350 is not.
TEST_F(MainFormTest, TabHuesComeFromTheRandomSource) {
  std::deque<int> draws{350, 300, 10, 60, 200};
  std::vector<int> asked;
  form->pgMain()->SetRandom([&](int range) {
    asked.push_back(range);
    const int n = draws.front();
    draws.pop_front();
    return n;
  });
  request("TestEditor", a);
  request("TestEditor", b);
  request("TestObject", std::make_shared<Table>(a, "orders"));
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(asked, std::vector<int>(5, 360));
  const int hues[] = {350, 10, 200};
  for (int i = 0; i < 3; ++i) {
    const TPageItem* item = form->pgMain()->Item(i);
    EXPECT_EQ(item->FColorTop, HSLToRGB(hues[i] / 360.0, 0.9, 0.97)) << i;
    EXPECT_EQ(item->FColorBottom, HSLToRGB(hues[i] / 360.0, 0.9, 0.77)) << i;
  }

  // A seeded source gives the same hues again, each far from the one before.
  std::vector<foundation::TColor> first;
  for (int round = 0; round < 2; ++round) {
    while (form->pgMain()->ItemCount() > 0) form->pgMain()->CloseTab(0);
    form->pgMain()->SetRandom(SeededRandom(7));
    std::vector<foundation::TColor> tops;
    for (int i = 0; i < 12; ++i) {
      request("TestObject", std::make_shared<Table>(a, "t" + std::to_string(i)));
      tops.push_back(form->pgMain()->Item(i)->FColorTop);
      if (i == 0) continue;
      double h0, h1, s, l;
      foundation::ColorToHLS(tops[i - 1], h0, s, l);
      foundation::ColorToHLS(tops[i], h1, s, l);
      EXPECT_GT(std::abs(h1 - h0) * 360, 79) << i;
    }
    if (round == 0) first = tops;
    else EXPECT_EQ(tops, first);
  }
}

TEST(TabColors, HSLToRGB) {
  const struct {
    double h, s, l;
    foundation::TColor rgb;  // red in the low byte
  } cases[] = {
      {0, 1, 0.5, 0x0000FF},          {1.0 / 3, 1, 0.5, 0x00FF00}, {2.0 / 3, 1, 0.5, 0xFF0000},
      {-1.0 / 3, 1, 0.5, 0xFF0000},   {0.25, 0, 0.5, 0x808080},    {0.5, 2, -1, 0x000000},
      {0, 0.9, 0.97, 0xF0F0FE},       {0, 0.9, 0.77, 0x9090F9},    {0.5, 0.5, 1.5, 0xFFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HSLToRGB(c.h, c.s, c.l), c.rgb) << c.h << " " << c.s << " " << c.l;
}

QColor rgb_of(foundation::TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The tab bar as painted: the current tab's amber top line and its gradient,
// the other tab one pixel lower with its light blue edge.
TEST_F(MainFormTest, TabBarPainting) {
  form->pgMain()->SetRandom(SeededRandom(3));
  form->show();
  request("TestEditor", a);
  request("TestEditor", b);
  form->pgMain()->setCurrentIndex(0);
  QTabBar* bar = form->pgMain()->tabBar();
  const qreal ratio = bar->devicePixelRatio();
  const QImage image = bar->grab().toImage();
  const auto pixel = [&](int x, int y) { return QColor(image.pixel(QPoint(x, y) * ratio)); };

  const QRect active = bar->tabRect(0);
  const QRect other = bar->tabRect(1);
  const TPageItem* item = form->pgMain()->Item(0);
  const int x = active.left() + 4;
  EXPECT_EQ(pixel(x, active.top() + 1), QColor(228, 175, 15));
  EXPECT_EQ(pixel(active.center().x(), active.top()), QColor(228, 175, 15));
  EXPECT_EQ(pixel(active.left(), active.center().y()), QColor(166, 202, 240));
  // Below the line the face runs from the top colour to the bottom colour,
  // both a shade deeper on the current tab.
  const QColor top = rgb_of(foundation::LightenColor(item->FColorTop, 0.9));
  const QColor bottom = rgb_of(foundation::LightenColor(item->FColorBottom, 0.9));
  const QColor near_top = pixel(x, active.top() + 4);
  const QColor near_bottom = pixel(x, active.bottom() - 1);
  EXPECT_LE(std::abs(near_top.red() - top.red()) + std::abs(near_top.green() - top.green()) +
                std::abs(near_top.blue() - top.blue()),
            24)
      << near_top.name().toStdString() << " " << top.name().toStdString();
  EXPECT_LE(std::abs(near_bottom.red() - bottom.red()) + std::abs(near_bottom.green() - bottom.green()) +
                std::abs(near_bottom.blue() - bottom.blue()),
            24)
      << near_bottom.name().toStdString() << " " << bottom.name().toStdString();
  EXPECT_LT(near_bottom.lightness(), near_top.lightness());

  // The other tab: shrunk by a pixel, its edge one pixel in, no amber line.
  const QRect inner = other.adjusted(1, 1, -1, 0);
  EXPECT_EQ(pixel(inner.left(), inner.center().y()), QColor(166, 202, 240));
  EXPECT_EQ(pixel(inner.center().x(), inner.top()), QColor(166, 202, 240));
  EXPECT_NE(pixel(inner.center().x(), inner.top() + 1), QColor(228, 175, 15));
  const QColor face = pixel(inner.left() + 3, inner.bottom() - 1);
  const QColor other_bottom = rgb_of(form->pgMain()->Item(1)->FColorBottom);
  EXPECT_LE(std::abs(face.red() - other_bottom.red()) + std::abs(face.green() - other_bottom.green()) +
                std::abs(face.blue() - other_bottom.blue()),
            24);

  // Under the mouse the other tab takes its full size and a deeper shade.
  QHoverEvent hover(QEvent::HoverMove, other.center(), other.center(), QPoint(-1, -1));
  QCoreApplication::sendEvent(bar, &hover);
  const QImage hot = bar->grab().toImage();
  const QColor hot_face(hot.pixel(QPoint(inner.left() + 3, inner.bottom() - 1) * ratio));
  EXPECT_LT(hot_face.lightness(), face.lightness());
  EXPECT_EQ(QColor(hot.pixel(QPoint(other.left(), other.center().y()) * ratio)), QColor(166, 202, 240));
  QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), other.center());
  QCoreApplication::sendEvent(bar, &leave);

  form->resize(900, 560);
  EXPECT_TRUE(testing_support::KeepScreenshot(form->grab().toImage(), "main_two_tabs.png"));
}

TEST_F(MainFormTest, WithoutDesktopXmlTheWindowTakesTheDefaults) {
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(form->geometry(), QRect(s.width() / 8, s.height() / 8, s.width() * 3 / 4, s.height() * 3 / 4));
  EXPECT_FALSE(form->isMaximized());
  form->show();
  EXPECT_EQ(form->pnTree()->width(), TMainForm::kDefaultTreeWidth);
  EXPECT_FALSE(fs::exists(desktop_file()));
}

TEST_F(MainFormTest, TheLayoutIsKeptBetweenRuns) {
  form->show();
  form->setGeometry(40, 50, 500, 400);
  form->spTree()->setSizes({180, 300});
  form->close();
  ASSERT_TRUE(fs::exists(desktop_file()));
  start();
  form->show();
  EXPECT_EQ(form->geometry(), QRect(40, 50, 500, 400));
  EXPECT_EQ(form->pnTree()->width(), 180);

  // Closed maximized: "Rect" keeps the normal rectangle, and the next start
  // restores it under the maximized window.
  form->showMaximized();
  form->close();
  auto ini = foundation::CreateXMLIni(desktop_file());
  ASSERT_TRUE(ini->OpenKey("desktop\\FileMainForm", false));
  EXPECT_EQ(ini->ReadString("Rect", ""), "[40,50,500,400]");
  EXPECT_TRUE(ini->ReadBool("Maximize", false));
  ASSERT_TRUE(ini->OpenKey("Desktop", false));
  EXPECT_FALSE(ini->ReadBool("ShowQuest", true));
  start();
  EXPECT_TRUE(form->isMaximized());
  EXPECT_EQ(form->normalGeometry(), QRect(40, 50, 500, 400));

  // A tree wider than the window is clamped to leave the view in sight.
  ini->OpenKey("desktop\\FileMainForm", true);
  ini->WriteBool("Maximize", false);
  ini->OpenKey("desktop\\mainwindow", true);
  ini->WriteInteger("tree", 5000);
  ASSERT_TRUE(ini->Flush());
  start();
  form->show();
  EXPECT_LE(form->pnTree()->width(), form->width() - 100);
  EXPECT_GE(form->pnView()->width(), 100 - form->spTree()->handleWidth());
}

// A write, flush or rename that fails while desktop.xml is saved leaves the
// previous file as it was; the failure is shown.
TEST_F(MainFormTest, AFailedLayoutSaveLeavesThePreviousFile) {
  using platform::fault_seam::Op;
  form->show();
  form->close();
  const std::string before = testing_support::read_file(desktop_file());
  for (Op op : {Op::Write, Op::Flush, Op::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    start();
    form->show();
    form->setGeometry(11, 12, 400, 300);
    std::vector<std::string> shown;
    TScopedMessageHandler handler([&](const std::string& text, TMessageKind) { shown.push_back(text); });
    {
      platform::fault_seam::Guard guard;
      platform::fault_seam::fail_nth(op, 1, true);
      form->close();
    }
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(testing_support::read_file(desktop_file()), before);
  }
}

TEST_F(MainFormTest, AFailedLayoutSaveIsShownAndTheWindowClosesAnyway) {
  form->show();
  // desktop.xml cannot be replaced: a folder stands in its place.
  fs::create_directories(desktop_file());
  std::vector<std::string> shown;
  TScopedMessageHandler handler([&](const std::string& text, TMessageKind) { shown.push_back(text); });
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "The window layout could not be saved to \"" + desktop_file() + "\"");
}

}  // namespace
}  // namespace app
