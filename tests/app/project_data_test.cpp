// The project data module: the data folder, the definition file, the
// database list and the layout store, with their failures at start, the
// image lists, and the shipped definition file against the registry.
#include "app/project_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Core/assertion.h"
#include "app/Core/class_manager.h"
#include "app/Core/message_box.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A start in a folder of its own: <dir>/bin/ is the executable's folder,
// <dir>/config/ the application-data folder; messages are collected.
class ProjectDataTest : public ::testing::Test {
 protected:
  // The executable's folder is given with a closing slash and the configuration folder without
  // one, as the tests' expected paths assume.
  TProjectDataEnv env() const {
    return {"Tabulon", (dir_.path() / "bin").string() + "/", (dir_.path() / "config").string()};
  }
  // Built here rather than asked of the project, so that files can be put in place before the
  // first start and the module's own answer can be checked against it.
  std::string data_folder() const { return (dir_.path() / "config/Orvelle/Tabulon/").string(); }
  // Writes the definition that the next start() reads, so it has to be called before it. The
  // default folder is the one beside the executable; another one stands for an installed layout.
  void put_definition(const std::string& text, const std::string& folder = "bin/XML") {
    fs::create_directories(dir_.path() / folder);
    write_file((dir_.path() / folder / "DBF.xml").string(), text);
  }
  void put_servers(const std::string& text) {
    // The module makes this folder itself at a start, but a list that is to be found by that start
    // needs it earlier.
    fs::create_directories(data_folder());
    write_file(data_folder() + "servers.xml", text);
  }
  // The caller owns the module. While it lives, ProjectData() and Bus() lead to it; letting it go
  // ends both.
  std::unique_ptr<TDBFProjectData> start() { return TProjectData::Create<TDBFProjectData>(env()); }

  TempDir dir_;
  // Declared before handler_, which appends to it: members are destroyed in reverse order, so the
  // handler goes first.
  std::vector<std::string> messages_;
  TScopedMessageHandler handler_{
      [this](const std::string& text, TMessageKind) { messages_.push_back(text); }};
};

// The least that starts without a message: a tree with a server level.
constexpr const char* kDefinition =
    "<tree><node class=\"server\"><node class=\"table\"/></node></tree><actions/>";

TEST_F(ProjectDataTest, AFirstStartCreatesTheDataFolderAndWritesNothing) {
  put_definition(kDefinition);
  {
    // The inner block ends the module's life, so that the checks after it see what a whole run
    // leaves behind.
    const auto project = start();
    EXPECT_EQ(project->DataPath(), data_folder());
    EXPECT_EQ(project->XMLPath(), (dir_.path() / "bin/XML/").string());
    EXPECT_TRUE(fs::is_directory(data_folder()));
    // With no servers.xml there is an empty root, not a null pointer, and callers can add to it at
    // once.
    EXPECT_EQ(project->Servers()->Count(), 0);
    EXPECT_NE(project->XML()->FindNode("tree"), nullptr);
    EXPECT_NE(project->DesktopIni(), nullptr);
    EXPECT_EQ(ProjectData(), project.get());
    EXPECT_EQ(Bus(), project->MessageBus());
  }
  EXPECT_TRUE(messages_.empty());
  // Nothing is saved at the end: servers.xml and desktop.xml are written by
  // the actions that change them.
  EXPECT_TRUE(fs::is_empty(data_folder()));
  EXPECT_EQ(ProjectData(), nullptr);
  EXPECT_EQ(Bus(), nullptr);
}

TEST_F(ProjectDataTest, TheProductsAnswersAndTheSchemeComeFromTheDBFModule) {
  put_definition(kDefinition);
  const auto project = start();
  // The scheme is also the base name of the definition file, DBF.xml.
  EXPECT_EQ(project->XMLScheme, "DBF");
  EXPECT_EQ(project->DefaultServerClass(), "DBF");
  EXPECT_EQ(project->FileFilter(), "dbf");
  EXPECT_TRUE(project->ServerIsFolder());
  // The folder holds just bin and config, no table, and is turned down.
  EXPECT_FALSE(project->CheckServerFolder(dir_.path().string()));
}

TEST_F(ProjectDataTest, ImagesAreFoundByTheirExactName) {
  put_definition(kDefinition);
  const auto project = start();
  // The order matters: each name's position here is the index expected from the image list, so
  // "table", third in the row, must give 2. A picture inserted in the middle shifts those after
  // it.
  const char* tree[] = {
      "database",     "database_disabled", "table",      "view",       "index",     "column",
      "field_binary", "field_numeric",     "field_text", "field_date", "field_key", "folder",
      "server",       "index_column"};
  ASSERT_EQ(project->ilTree().Count(), 14);
  for (int i = 0; i < 14; ++i) {
    SCOPED_TRACE(tree[i]);
    EXPECT_EQ(project->ImageIndexOf(tree[i]), i);
    EXPECT_FALSE(project->ilTree().Icon(i).isNull());  // drawn from the resources
  }
  EXPECT_EQ(project->ImageIndexOf("table"), 2);
  // Case counts, and an unknown or empty name gives -1. Icon accepts that value and returns a null
  // icon, so a missing picture needs no check in between.
  EXPECT_EQ(project->ImageIndexOf("Table"), -1);
  EXPECT_EQ(project->ImageIndexOf(""), -1);
  EXPECT_TRUE(project->ilTree().Icon(-1).isNull());
  const char* sql[] = {"sqlrun", "show_null", "refresh", "structure"};
  // The editor's pictures form a list of their own, counted from 0 again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(project->ilSQLEdit().IndexOf(sql[i]), i);
}

TEST_F(ProjectDataTest, AMissingOrUnusableDefinitionFileGivesAnEmptyTreeAndAMessage) {
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
  } cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"not XML", "\x01\x02 this is not a definition <<<"},
      {"no server level", "<tree><node class=\"table\"/></tree>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    // Takes away the definition of the case before; in the first case the executable's folder does
    // not exist at all.
    fs::remove_all(dir_.path() / "bin");
    // A null text leaves the file out, while an empty string writes a file of no length; both must
    // end in the same message.
    if (c.text) put_definition(c.text);
    const auto project = start();
    const std::string file = (dir_.path() / "bin/XML/DBF.xml").string();
    ASSERT_EQ(messages_.size(), 1u);
    // The message names the place beside the executable, whether or not a file is there.
    EXPECT_EQ(messages_[0], "The definition file " + file +
                                " is missing or defines no tree: databases cannot be opened.");
    const foundation::TxmlNode* tree = project->XML()->FindNode("tree");
    // Two outcomes are allowed: no tree at all, or a tree without a server level. The last case is
    // well-formed XML and still counts as unusable, since its outermost level is a table.
    EXPECT_TRUE(!tree || !tree->FindNodeByAttr("node", "class", "server"));
  }
}

TEST_F(ProjectDataTest, AnInstalledProgramFindsItsDefinitionInTheShareFolder) {
  put_definition(kDefinition, "share/tabulon/XML");
  // The executable's folder exists but has no XML folder in it, so the search has to go on to
  // share/tabulon/XML next to bin.
  fs::create_directories(dir_.path() / "bin");
  const auto project = start();
  EXPECT_TRUE(messages_.empty());
  // Both sides are normalised, because the same folder can be spelled in more than one way, for
  // instance by going up from bin.
  EXPECT_EQ(fs::weakly_canonical(project->XMLPath()),
            fs::weakly_canonical(dir_.path() / "share/tabulon/XML/"));
  EXPECT_NE(project->XML()->FindNode("tree"), nullptr);
}

TEST_F(ProjectDataTest, ADatabaseListThatCannotBeUsedStartsEmptyAndIsKeptAside) {
  put_definition(kDefinition);
  const struct {
    const char* name;
    const char* text;
    const char* message_end;
  } cases[] = {
      {"garbage", "\xff\xfe garbage", " is damaged; no databases are listed."},
      {"another document", "<desktop><x/></desktop>", " is damaged; no databases are listed."},
      {"empty", "", " is damaged; no databases are listed."},
  };
  // Bytes that are no XML, a well-formed document without a "servers" node and an empty file are
  // all treated alike: one message, an empty list and a start that goes on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    // Removes the list and the .damaged copy of the case before, so that each case proves its own
    // copy.
    fs::remove_all(dir_.path() / "config");
    put_servers(c.text);
    const std::string file = data_folder() + "servers.xml";
    const auto project = start();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "The database list " + file + c.message_end);
    EXPECT_EQ(project->Servers()->Count(), 0);

    // Adding a database later writes a new list; the old one stays beside it.
    project->Servers()->OpenNode("servers")->Add("server")->SetValues("server", "/data");
    // Saving is the step that would overwrite the old file, so by now its content must have been
    // set aside.
    project->SaveServers();
    // The copy is compared with the text as it was written, unreadable bytes included: nothing is
    // repaired or converted on the way.
    EXPECT_EQ(read_file(file + ".damaged"), c.text);
    EXPECT_NE(foundation::LoadXMLFile(file)->FindNode("servers"), nullptr);
  }
}

TEST_F(ProjectDataTest, AnUnreadableDatabaseListIsReportedNotFatal) {
  put_definition(kDefinition);
  // This makes reading fail whatever rights the tests run with, which changed file permissions
  // would not do for an administrator.
  fs::create_directories(data_folder() + "servers.xml");  // a folder cannot be read as a file
  const auto project = start();
  ASSERT_EQ(messages_.size(), 1u);
  // Only the beginning is compared, since the reason that follows the colon is left open.
  EXPECT_TRUE(messages_[0].starts_with("The database list " + data_folder() +
                                       "servers.xml could not be read: "))
      << messages_[0];
  EXPECT_EQ(project->Servers()->Count(), 0);
}

TEST_F(ProjectDataTest, SaveServersWritesTheListThatTheNextStartReads) {
  put_definition(kDefinition);
  // The second entry has a non-ASCII path and its class in small letters; both must come back
  // unchanged after a load, a save and another load.
  put_servers(
      "<servers><server class=\"DBF\" server=\"/home/u/data\"/>"
      "<server class=\"dbf\" server=\"/srv/Ärger\"/></servers>");
  {
    const auto project = start();
    foundation::TxmlNode* servers = project->Servers()->FindNode("servers");
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->Count(), 2);
    EXPECT_EQ(servers->GetChild(1)->GetValues("server"), "/srv/Ärger");
    // Takes out the first entry, so the one at position 1 moves to 0, where the second start looks
    // for it.
    servers->Delete(0);
    project->SaveServers();
  }
  // The first module is gone by now, so what this one knows can only come from the file.
  const auto again = start();
  const foundation::TxmlNode* servers = again->Servers()->FindNode("servers");
  ASSERT_EQ(servers->Count(), 1);
  EXPECT_EQ(servers->GetChild(0)->GetValues("class"), "dbf");
  EXPECT_EQ(servers->GetChild(0)->GetValues("server"), "/srv/Ärger");
  EXPECT_TRUE(messages_.empty());
  // The copy is made for a damaged list only; saving a sound one leaves no second file.
  EXPECT_FALSE(fs::exists(data_folder() + "servers.xml.damaged"));
}

TEST_F(ProjectDataTest, AnUnreadableLayoutFileLeavesAWorkingStoreAndTheFileAlone) {
  put_definition(kDefinition);
  // A folder in the file's place again, this time for the layout store.
  fs::create_directories(data_folder() + "desktop.xml");
  const auto project = start();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].starts_with("The layout file " + data_folder() + "desktop.xml"));
  const auto& ini = project->DesktopIni();
  // True asks for the key to be created, since nothing could be loaded. A backslash separates the
  // levels of the path.
  ASSERT_TRUE(ini->OpenKey("desktop\\mainwindow", true));
  ini->WriteInteger("tree", 250);
  // The default of 0 differs from the 250 written, so a store that lost the value would be
  // noticed.
  EXPECT_EQ(ini->ReadInteger("tree", 0), 250);
  EXPECT_TRUE(fs::is_directory(data_folder() + "desktop.xml"));
}

// A module of a product that names no scheme.
class NamelessProjectData : public TFileProjectData {
 public:
  std::string FileFilter() const override { return ""; }

 protected:
  // Create belongs to TProjectData and needs this to reach the protected members declared here.
  friend class TProjectData;
  using TFileProjectData::TFileProjectData;
  // Leaves XMLScheme empty, which sends the start to its fallback, the product's name.
  void InitXMLScheme() override {}
};

TEST_F(ProjectDataTest, WithoutASchemeTheModuleIsNamedAfterTheProductOrFails) {
  put_definition(kDefinition);
  TProjectDataEnv named = env();
  // The fallback turns this name into the scheme, and so into DBF.xml, the file written above.
  named.AppName = "DBF";
  const auto project = TProjectData::Create<NamelessProjectData>(named);
  EXPECT_EQ(project->XMLScheme, "DBF");

  TProjectDataEnv nameless = env();
  // Now neither a scheme nor a product name is left, and creation must fail with an assertion.
  nameless.AppName.clear();
  const std::string message = testing_support::error_of<EAssertionFailed>(
      [&] { TProjectData::Create<NamelessProjectData>(nameless); });
  // The text is cut before the line number, so the check holds when that source file is edited.
  EXPECT_TRUE(message.starts_with("Assertion failure (project_data.cpp, line ")) << message;
  // The first module is still alive during the failed creation and has to remain the current one.
  EXPECT_EQ(ProjectData(), project.get());  // the failed module took nothing with it
}

// The definition file that the program ships: the shape the tree and the
// object pages require, naming only registered classes and defined actions.
TEST(DefinitionFile, TheShippedFileNamesOnlyRegisteredClassesAndDefinedActions) {
  // Read from the source tree, not from a temporary copy. No project is started: the class
  // registry can be asked without one.
  const auto root =
      foundation::LoadXMLFile(std::string(TABULON_SOURCE_DIR) + "/resources/XML/DBF.xml");
  const foundation::TxmlNode* tree = root->FindNode("tree");
  ASSERT_NE(tree, nullptr);
  const foundation::TxmlNode* server = tree->FindNodeByAttr("node", "class", "server");
  ASSERT_NE(server, nullptr);
  const foundation::TxmlNode* actions = root->FindNode("actions");
  ASSERT_NE(actions, nullptr);

  // The levels, depth first: server, table, column, index, index_column.
  std::vector<std::string> levels;
  std::vector<std::string> used_actions;
  // A std::function, because the lambda calls itself. A level is noted before those below it,
  // which gives the depth-first order expected further down.
  std::function<void(const foundation::TxmlNode*)> walk = [&](const foundation::TxmlNode* node) {
    for (int i = 0; i < node->Count(); ++i) {
      const foundation::TxmlNode* child = node->GetChild(i);
      // Children with other element names are passed over together with what is below them.
      if (!child->IsName("node")) continue;
      const std::string name = child->GetValues("class");
      levels.push_back(name);
      EXPECT_NE(ClassManager().GetClass(name), nullptr) << name;
      if (!child->GetValues("action").empty()) used_actions.push_back(child->GetValues("action"));
      walk(child);
    }
  };
  // Starts below the server node, so "server" itself is not among the levels.
  walk(server);
  // The whole list is compared, so a level added to the shipped file, or moved within it, has to
  // be entered here too.
  EXPECT_EQ(levels, (std::vector<std::string>{"table", "column", "index", "index_column"}));
  EXPECT_EQ(used_actions, (std::vector<std::string>{"table"}));

  const foundation::TxmlNode* table = actions->FindNodeByAttr("action", "name", "TABLE");
  ASSERT_NE(table, nullptr);
  std::vector<std::string> pages;
  for (int i = 0; i < table->Count(); ++i) {
    const foundation::TxmlNode* page = table->GetChild(i);
    if (!page->IsName("page")) continue;
    pages.push_back(page->GetValues("name"));
    EXPECT_FALSE(page->GetValues("caption").empty());
    // A page's name doubles as the name of a registered class; without that class there would be
    // nothing to look up for the page.
    EXPECT_NE(ClassManager().GetClass(pages.back()), nullptr) << pages.back();
  }
  // The order counts as well: it is the order of the page elements in the file.
  EXPECT_EQ(pages,
            (std::vector<std::string>{"TableData", "TableColumns", "TableIndexes", "TableDDL"}));
}

}  // namespace
}  // namespace app
