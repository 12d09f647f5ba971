// The user's special folders by their shell folder codes.
#pragma once

#include <string>

namespace foundation {

// Shell folder codes the system asks for.
inline constexpr int CSIDL_PERSONAL = 5;  // the user's documents
inline constexpr int CSIDL_APPDATA = 26;  // per-user application data

// The current path of a special folder; false (and an empty path) when it
// cannot be had. Documents: $XDG_DOCUMENTS_DIR when absolute, else
// $HOME/Documents when it exists, else $HOME. Application data:
// GetAppDataDir(). Never throws.
bool GetSpecialFolder(int FolderCode, std::string& Path);

}  // namespace foundation
