/*
 * Maps two shell folder codes to the user's current folders; any other code leaves Path empty and
 * gives false.
 */
#include "foundation/special_folders.h"

#include "foundation/file_utils.h"
#include "platform/user_folders.h"

namespace foundation {

bool GetSpecialFolder(int FolderCode, std::string& Path) {
  Path.clear();
  if (FolderCode == CSIDL_APPDATA) {
    Path = GetAppDataDir();
  } else if (FolderCode == CSIDL_PERSONAL) {
    Path = platform::documents_dir();
  }
  return !Path.empty();
}

}  // namespace foundation
