// The product's short name ("Tabulon"), set once by the program's main block
// before any window or data module exists. It names the help file, the data
// folder and the definition file, and is the site path and mail subject of
// the help menu. Main thread only.
#pragma once

#include <string>

namespace foundation {

extern std::string AppName;

}  // namespace foundation
