/*
 * Brings up and tears down the one object that holds the program's files and its message bus.
 * Creation sets the globals first, then works out the data folder, the scheme and the definition
 * folder, and only then loads the definition, the database list and the layout, because those
 * loads build their paths from the earlier results. A load that fails with a std::exception gives
 * a warning and an empty replacement, so the program still starts. Other failures leave creation
 * as exceptions.
 */
#include "app/project_data.h"

#include <filesystem>
#include <system_error>

#include "app/Core/assertion.h"
#include "app/Core/message_box.h"
#include "foundation/file_utils.h"

namespace app {

namespace {

TProjectData* g_project_data = nullptr;
IMessageBus* g_bus = nullptr;

// Where an installed program finds its definition folder, from its bin folder.
constexpr std::string_view kInstalledXMLFolder = "../share/tabulon/XML/";

// The error_code overload does not throw, so a path that cannot be examined counts as absent, as
// does a folder of that name.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TProjectData* ProjectData() { return g_project_data; }
IMessageBus* Bus() { return g_bus; }

TProjectDataEnv TProjectDataEnv::FromSystem(std::string AppName) {
  return {std::move(AppName), foundation::GetExeDir(), foundation::GetAppDataDir()};
}

TProjectData::TProjectData(TProjectDataEnv Env) : FEnv(std::move(Env)) {}

TProjectData::~TProjectData() { DataModuleDestroy(); }

void TProjectData::DataModuleCreate() {
  // A module that fails to come up leaves the globals as they were.
  TProjectData* const previous_module = g_project_data;
  IMessageBus* const previous_bus = g_bus;
  try {
    create();
  } catch (...) {
    // Put back before the rethrow: Create then deletes the module, and DataModuleDestroy clears a
    // global only if it still matches this module, so an earlier module stays reachable.
    g_project_data = previous_module;
    g_bus = previous_bus;
    throw;
  }
}

void TProjectData::create() {
  g_project_data = this;
  FDataPath = foundation::IncludeTrailingDelimiter(FEnv.AppDataDir);
  if (FDataPath.empty()) FDataPath = "/";
  FDataPath += "Orvelle/" + FEnv.AppName + "/";
  FBus = std::make_unique<TMessageBus>();
  g_bus = FBus.get();
  // A virtual call, so it has to run after construction: inside the base constructor the derived
  // override could not be reached. An override that leaves the scheme empty falls back to AppName,
  // and the assertion fails only when both are empty.
  InitXMLScheme();
  if (XMLScheme.empty()) XMLScheme = FEnv.AppName;
  ShellAssert(!XMLScheme.empty(), "Assertion failure");
  FXMLPath = definition_folder();

  // A folder that cannot be made shows itself when a file is first written
  // there (the layout at close, the list when a database is added).
  std::error_code ignored;
  std::filesystem::create_directories(FDataPath, ignored);

  InitShellResources();
  FilSQLEdit = std::make_unique<TImageList>(
      "sqledit", std::vector<std::string>{"sqlrun", "show_null", "refresh", "structure"}, 16);
  FilTree = std::make_unique<TImageList>(
      "tree",
      std::vector<std::string>{"database", "database_disabled", "table", "view", "index", "column",
                               "field_binary", "field_numeric", "field_text", "field_date",
                               "field_key", "folder", "server", "index_column"},
      16);

  load_definition();
  load_servers();
  open_desktop();
}

// Also runs after a creation that failed part-way, so members may still be null. g_bus is compared
// before FBus is reset, since afterwards the match would be lost and the global would dangle.
void TProjectData::DataModuleDestroy() noexcept {
  if (g_bus == FBus.get()) g_bus = nullptr;
  // Members are destroyed in reverse order of declaration, so without this FDesktopFallback would
  // go before the store that may have been created on it.
  FDesktopIni.reset();
  FXML.reset();
  FServers.reset();
  FBus.reset();
  if (g_project_data == this) g_project_data = nullptr;
}

// Looks beside the executable first, then in the installed place. When neither has the file, the
// first folder is returned, so the later warning names that path.
std::string TProjectData::definition_folder() const {
  const std::string file = XMLScheme + ".xml";
  const std::string beside = FEnv.ExeDir + "XML/";
  if (file_exists(beside + file)) return beside;
  const std::string installed = FEnv.ExeDir + std::string(kInstalledXMLFolder);
  if (file_exists(installed + file)) return installed;
  return beside;
}

void TProjectData::load_definition() {
  const std::string file = FXMLPath + XMLScheme + ".xml";
  try {
    FXML = foundation::LoadXMLFile(file);
  } catch (const std::exception& e) {
    // An empty root keeps XML() non-null for callers that search it, and the early return avoids a
    // second warning about the missing tree.
    FXML = std::make_unique<foundation::TxmlNode>();
    FXML->SetName("Root");
    ShowMessageBox("The definition file " + file + " could not be read: " + e.what(),
                   TMessageKind::Warning);
    return;
  }
  // Without a server level the tree can list databases but never open them.
  const foundation::TxmlNode* tree = FXML->FindNode("tree");
  const bool has_servers = tree && tree->FindNodeByAttr("node", "class", "server");
  if (!has_servers)
    ShowMessageBox("The definition file " + file +
                       " is missing or defines no tree: databases cannot be opened.",
                   TMessageKind::Warning);
}

void TProjectData::load_servers() {
  const std::string file = FDataPath + "servers.xml";
  try {
    FServers = foundation::LoadXMLFile(file);
  } catch (const std::exception& e) {
    FServers = std::make_unique<foundation::TxmlNode>();
    FServers->SetName("Root");
    FServersDamaged = true;
    ShowMessageBox("The database list " + file + " could not be read: " + e.what(),
                   TMessageKind::Warning);
    return;
  }
  // No file at all is the normal first start and gives no warning; a file without a "servers"
  // element counts as damaged.
  if (file_exists(file) && !FServers->FindNode("servers")) {
    FServers->Clear();
    FServersDamaged = true;
    ShowMessageBox("The database list " + file + " is damaged; no databases are listed.",
                   TMessageKind::Warning);
  }
}

void TProjectData::open_desktop() {
  const std::string file = FDataPath + "desktop.xml";
  try {
    FDesktopIni = foundation::CreateXMLIni(file);
  } catch (const std::exception& e) {
    FDesktopIni = foundation::CreateXMLIni(FDesktopFallback);
    ShowMessageBox("The layout file " + file + " could not be read: " + e.what(),
                   TMessageKind::Warning);
  }
}

void TProjectData::SaveServers() {
  const std::string file = FDataPath + "servers.xml";
  if (FServersDamaged) {
    // Kept for the user: the new list replaces what could not be read.
    std::error_code ignored;
    std::filesystem::rename(file, file + ".damaged", ignored);
    // Cleared so that a later save does not rename the newly written list over the copy just kept.
    FServersDamaged = false;
  }
  FServers->SaveToFile(file);
}

}  // namespace app
