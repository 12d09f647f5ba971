// Form placement: a window's rectangle and maximized state kept under its key.
#include "app/Core/form_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <sstream>

namespace app {
namespace {

// Round-trips window geometry through an XML ini held in memory: SaveFormPlacement writes a
// rectangle and a maximized flag, and LoadFormPlacement applies them to a widget. The key joins
// the given prefix with the widget's object name, so widgets sharing the name FileMainForm share
// one entry. Tests either save first or write the key by hand, then check the resulting geometry
// or the stored text.
class FormPlacement : public ::testing::Test {
 protected:
  FormPlacement() {
    form.setObjectName("FileMainForm");
    ini = foundation::CreateXMLIni(stream);
    area = QGuiApplication::primaryScreen()->availableGeometry();
  }
  // The fallback text tells an absent value from one stored empty.
  std::string stored(const std::string& name) {
    ini->OpenKey("desktop\\FileMainForm", false);
    return ini->ReadString(name, "(missing)");
  }

  // Declared before the ini built on it, so it is destroyed after the ini.
  std::stringstream stream;
  foundation::IXMLIniPtr ini;
  QWidget form;
  QRect area;
};

TEST_F(FormPlacement, WithoutAKeyTheDefaultsApply) {
  LoadFormPlacement(form, {30, 40, 300, 200}, *ini, false, "desktop");
  EXPECT_EQ(form.geometry(), QRect(30, 40, 300, 200));
  EXPECT_FALSE(form.isMaximized());

  QWidget other;
  other.setObjectName("Other");
  // A prefix ending in a backslash is accepted too, and the maximized default applies with the
  // default rectangle kept as the normal one.
  LoadFormPlacement(other, {30, 40, 300, 200}, *ini, true, "desktop\\");
  EXPECT_TRUE(other.isMaximized());
  EXPECT_EQ(other.normalGeometry(), QRect(30, 40, 300, 200));
  EXPECT_FALSE(ini->FindKey("desktop"));  // loading writes nothing
}

TEST_F(FormPlacement, NormalMaximizedAndMinimizedSaves) {
  form.setGeometry(50, 60, 400, 300);
  SaveFormPlacement(form, *ini, "desktop");
  EXPECT_EQ(stored("Rect"), "[50,60,400,300]");
  EXPECT_EQ(stored("Maximize"), "False");

  // Maximized: the earlier rectangle stays beside the flag.
  form.setGeometry(10, 10, 200, 200);
  form.setWindowState(Qt::WindowMaximized);
  // The 10,10 rectangle was never saved while the window was normal, so it must not appear in the
  // key.
  SaveFormPlacement(form, *ini, "desktop");
  EXPECT_EQ(stored("Rect"), "[50,60,400,300]");
  EXPECT_EQ(stored("Maximize"), "True");

  // ... and the next start restores that rectangle under the maximized window.
  QWidget next;
  next.setObjectName("FileMainForm");
  LoadFormPlacement(next, {0, 0, 500, 500}, *ini, false, "desktop");
  EXPECT_TRUE(next.isMaximized());
  EXPECT_EQ(next.normalGeometry(), QRect(50, 60, 400, 300));

  // Minimized: only "Maximize" false.
  form.setWindowState(Qt::WindowMinimized);
  SaveFormPlacement(form, *ini, "desktop");
  EXPECT_EQ(stored("Rect"), "[50,60,400,300]");
  EXPECT_EQ(stored("Maximize"), "False");
}

TEST_F(FormPlacement, SmallRectanglesAreIgnoredAndLargeOnesClamped) {
  ini->OpenKey("desktop\\FileMainForm", true);
  ini->WriteRect("Rect", {20, 20, 80, 400});
  ini->WriteBool("Maximize", true);
  form.setGeometry(70, 80, 300, 250);
  // A width of 80 rejects the whole rectangle despite its height of 400, and the form keeps its
  // own geometry rather than the 0,0,500,500 default.
  LoadFormPlacement(form, {0, 0, 500, 500}, *ini, false, "desktop");
  EXPECT_EQ(form.normalGeometry(), QRect(70, 80, 300, 250));
  EXPECT_TRUE(form.isMaximized());  // the flag still applies

  // A rectangle from a larger screen, or beyond this one, stays reachable.
  const struct {
    foundation::TRect stored;
    QRect expected;
  } cases[] = {
      {{area.x() + 10, area.y() + 10, 200, 150}, QRect(area.x() + 10, area.y() + 10, 200, 150)},
      {{area.right() + 500, area.bottom() + 500, 300, 200},
       QRect(area.right() + 1 - 300, area.bottom() + 1 - 200, 300, 200)},
      {{-5000, -5000, 300, 200}, QRect(area.x(), area.y(), 300, 200)},
      {{area.x() + 100, area.y() + 100, area.width() * 3, area.height() * 2}, area},
  };
  // QRect::right() is left + width - 1, hence the + 1: in an area 800 wide from 0, a stored left
  // of 1299 with width 300 becomes 500. The oversized case is cut to the area and moved to its
  // origin.
  for (const auto& c : cases) {
    QWidget w;
    w.setObjectName("FileMainForm");
    ini->OpenKey("desktop\\FileMainForm", true);
    ini->WriteRect("Rect", c.stored);
    // The ini still holds the true written above, which would maximize these windows.
    ini->WriteBool("Maximize", false);
    LoadFormPlacement(w, {0, 0, 500, 500}, *ini, false, "desktop");
    EXPECT_EQ(w.geometry(), c.expected) << c.stored.Left << "," << c.stored.Top;
    EXPECT_FALSE(w.isMaximized());
  }
}

}  // namespace
}  // namespace app
