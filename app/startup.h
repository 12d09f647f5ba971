// The program's start: the registries are filled, AppName is set, and the
// application object, the help module, the project data module and the main
// window are created in that order; the message loop then runs until the
// main window closes.
#pragma once

namespace app {

// The product's name, given to foundation::AppName: the application title,
// the data folder's name.
inline constexpr const char* kAppName = "Tabulon";

// Runs the program; returns its exit code.
int RunTabulon(int argc, char** argv);

}  // namespace app
