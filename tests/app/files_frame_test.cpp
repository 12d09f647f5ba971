// The file-system pane: what the filter shows (extensions, "Show all",
// "Show hidden", the target of "Go...") and in what order, which objects can
// be added as databases, adding one (servers.xml written, the tree
// reloaded, a folder already listed found by its real path), and "Go..."
// with its dialog and switches.
#include "app/files_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/file_filter_model.h"
#include "app/go_dialog.h"
#include "app/main_form.h"
#include "app/tree_frame.h"
#include "tests/app/object_tree_fixture.h"
#include "tests/app/screenshot.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

class FilesFrame : public ObjectTreeFixture {
 protected:
  FilesFrame() {
    root = dir.path() / "disk";
    for (const char* folder : {"sub", "sub/deeper", ".secret", "only_folders/inner", "DATA", "data"})
      fs::create_directories(root / folder);
    for (const char* file : {"b.dbf", "A.DBF", "a2.dbf", "notes.txt", ".hidden.dbf",
                             "sub/deeper/x.dbf", ".secret/s.dbf", "only_folders/inner/t.dbf",
                             "DATA/t.dbf", "data/t.dbf", ".secret/readme.md"})
      write_file((root / file).string(), "x");
    fs::create_directory_symlink(root / "DATA", root / "link");
  }
  // The names the filter shows in Folder, once the disk has been read.
  std::vector<std::string> shown(TFileFilterModel& filter, const fs::path& folder) {
    QFileSystemModel* files = filter.FileSystem();
    const QModelIndex source = files->index(QString::fromStdString(folder.string()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !files->canFetchMore(source) && files->rowCount(source) > 0; }, 10000));
    const QModelIndex index = filter.mapFromSource(source);
    std::vector<std::string> names;
    for (int i = 0; i < filter.rowCount(index); ++i)
      names.push_back(filter.data(filter.index(i, 0, index)).toString().toStdString());
    return names;
  }
  std::string path(const char* name) const { return (root / name).string(); }
  QString qpath(const char* name) const { return QString::fromStdString(path(name)); }

  fs::path root;
};

TEST_F(FilesFrame, TheFilterShowsFoldersAndAcceptedFilesSortedByName) {
  QFileSystemModel files;
  files.setFilter(QDir::AllDirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  files.setRootPath(QString::fromStdString(root.string()));
  TFileFilterModel filter;
  filter.SetFileFilter("dbf");
  filter.setSourceModel(&files);
  filter.sort(0);
  using Names = std::vector<std::string>;
  EXPECT_EQ(shown(filter, root), (Names{"DATA", "data", "link", "only_folders", "sub", "A.DBF", "a2.dbf", "b.dbf"}));
  filter.SetShowAll(true);
  EXPECT_EQ(shown(filter, root),
            (Names{"DATA", "data", "link", "only_folders", "sub", "A.DBF", "a2.dbf", "b.dbf", "notes.txt"}));
  filter.SetShowHidden(true);
  EXPECT_EQ(shown(filter, root), (Names{".secret", "DATA", "data", "link", "only_folders", "sub",
                                        ".hidden.dbf", "A.DBF", "a2.dbf", "b.dbf", "notes.txt"}));
  filter.SetShowAll(false);
  filter.SetShowHidden(false);
  filter.SetGoLocation(qpath("notes.txt"));
  EXPECT_EQ(shown(filter, root), (Names{"DATA", "data", "link", "only_folders", "sub", "A.DBF", "a2.dbf",
                                        "b.dbf", "notes.txt"}));
  EXPECT_TRUE(IsHiddenPath(qpath(".secret/readme.md")));
  EXPECT_TRUE(IsHiddenPath("/no/.such/place"));
  EXPECT_FALSE(IsHiddenPath(qpath("sub/deeper")));
}

TEST_F(FilesFrame, FoldersHoldingTablesAreAcceptedAndFilesAreNot) {
  TFilesFrame frame(nullptr);
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {
      {"", true},              // A.DBF and others directly inside
      {"sub", false},          // tables only in a folder below
      {"only_folders", false},
      {".secret", true},       // hidden folders count as any other
      {"DATA", true},
      {"A.DBF", false},        // a file is no folder database
      {"notes.txt", false},
      {"missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(frame.CanAddDatabase(qpath(c.path)), c.accepted);
  }
  // The focused object decides the button.
  EXPECT_FALSE(frame.miAddDatabase->isEnabled() && frame.FocusedPath() == qpath("sub"));
  frame.BrowseTo(qpath("DATA"));
  EXPECT_EQ(frame.FocusedPath(), qpath("DATA"));
  EXPECT_TRUE(frame.miAddDatabase->isEnabled());
  frame.BrowseTo(qpath("sub"));
  EXPECT_FALSE(frame.miAddDatabase->isEnabled());
}

TEST_F(FilesFrame, AddingAFolderWritesTheListAndReloadsTheTree) {
  TFileMainForm form(nullptr);
  auto* files = dynamic_cast<TFilesFrame*>(form.FilesFrame());
  auto* tree = dynamic_cast<TTreeFrame*>(form.TreeFrame());
  ASSERT_NE(files, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->IsEmpty());
  std::vector<foundation::TxmlNode*> changes;
  Bus()->Subscribe(kTopicServersChange,
                   TMessageBusClientEvent::Make(this, [&](IMessageBus*, const std::string&,
                                                          const BusVariant& data) {
                     changes.push_back(DataServerNode(data));
                   }));

  files->BrowseTo(qpath("DATA"));
  files->miAddDatabase->trigger();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]->GetValues("class"), "DBF");
  EXPECT_EQ(changes[0]->GetValues("server"), path("DATA"));
  EXPECT_NE(testing_support::read_file(servers_file()).find("server=\"" + path("DATA") + "\""), std::string::npos);
  EXPECT_FALSE(tree->IsEmpty());
  EXPECT_EQ(tree->Model()->data(tree->Model()->index(0, 0)).toString().toStdString(), path("DATA"));

  // The same folder again, written otherwise or through a link: still one.
  EXPECT_FALSE(files->AddDatabase(qpath("DATA/")));
  EXPECT_FALSE(files->AddDatabase(qpath("sub/../DATA")));
  EXPECT_FALSE(files->AddDatabase(qpath("link")));
  // Names differ by letter case on this system: another folder.
  EXPECT_TRUE(files->AddDatabase(qpath("data")));
  EXPECT_EQ(tree->Model()->rowCount(), 2);
  // A file is not a folder database.
  EXPECT_FALSE(files->AddDatabase(qpath("A.DBF")));
  EXPECT_EQ(changes.size(), 2u);

  // A list that cannot be written: the error, and the list in memory as the file is.
  fs::remove(servers_file());
  fs::create_directory(servers_file());
  EXPECT_NE(testing_support::error_of([&] { files->AddDatabase(qpath("")); }), "<no error>");
  EXPECT_EQ(project->Servers()->FindNode("servers")->Count(), 2);
  EXPECT_EQ(changes.size(), 2u);
  Bus()->Unsubscribe(static_cast<const void*>(this));
}

TEST_F(FilesFrame, GoBrowsesToThePathAndTurnsTheSwitchesOn) {
  TFilesFrame frame(nullptr);
  frame.resize(300, 500);
  frame.show();
  // The clipboard's path of an existing object starts the dialog; a text
  // that names nothing does not.
  QGuiApplication::clipboard()->setText(qpath(".secret/readme.md"));
  std::string started;
  {
    TScopedGoAnswer answer([&](TGoDialog& dialog) {
      started = dialog.edFile()->text().toStdString();
      EXPECT_EQ(dialog.windowTitle(), "Enter folder\\file name");
      return int(QDialog::Accepted);
    });
    frame.miGo->trigger();
  }
  EXPECT_EQ(started, path(".secret/readme.md"));
  // Inside a hidden folder and of another kind: both switches go on.
  EXPECT_TRUE(frame.miShowHidden->isChecked());
  EXPECT_TRUE(frame.miShowAll->isChecked());
  EXPECT_EQ(frame.FocusedPath(), qpath(".secret/readme.md"));

  // A table file leaves "Show all" as it is.
  frame.miShowAll->setChecked(false);
  frame.GoTo(qpath("sub/deeper/x.dbf"));
  EXPECT_FALSE(frame.miShowAll->isChecked());
  EXPECT_EQ(frame.FocusedPath(), qpath("sub/deeper/x.dbf"));
  // A file the filter hides is shown by name and "Show all" goes on.
  frame.GoTo(qpath("notes.txt"));
  EXPECT_TRUE(frame.miShowAll->isChecked());
  EXPECT_EQ(frame.FocusedPath(), qpath("notes.txt"));
  // A path that does not exist: as far as the disk has it.
  frame.GoTo(qpath("sub/nothing/here"));
  EXPECT_EQ(frame.FocusedPath(), qpath("sub"));

  // Cancel changes nothing; nor does a clipboard naming nothing fill the edit.
  QGuiApplication::clipboard()->setText("no such thing");
  {
    TScopedGoAnswer answer([&](TGoDialog& dialog) {
      started = dialog.edFile()->text().toStdString();
      return int(QDialog::Rejected);
    });
    frame.miGo->trigger();
  }
  EXPECT_EQ(started, "");
  EXPECT_EQ(frame.FocusedPath(), qpath("sub"));
  QTest::qWait(50);
  testing_support::KeepScreenshot(frame.grab().toImage(), "files_pane.png");
  if (qEnvironmentVariableIsSet("TABULON_SCREENSHOT_DIR")) {
    TGoDialog dialog;
    dialog.edFile()->setText(qpath("sub"));
    dialog.show();
    testing_support::KeepScreenshot(dialog.grab().toImage(), "go_dialog.png");
  }
}

}  // namespace
}  // namespace app
