#include "foundation/special_folders.h"

#include <cstdlib>
#include <filesystem>

#include "foundation/file_utils.h"

namespace foundation {
namespace {

std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

bool GetSpecialFolder(int FolderCode, std::string& Path) {
  Path.clear();
  if (FolderCode == CSIDL_APPDATA) {
    Path = GetAppDataDir();
  } else if (FolderCode == CSIDL_PERSONAL) {
    Path = absolute_env("XDG_DOCUMENTS_DIR");
    if (Path.empty()) {
      const std::string home = absolute_env("HOME");
      if (!home.empty()) {
        std::error_code ec;
        const std::string documents = IncludeTrailingDelimiter(home) + "Documents";
        Path = std::filesystem::is_directory(documents, ec) ? documents : home;
      }
    }
  }
  return !Path.empty();
}

}  // namespace foundation
