// The program's start: the registries are filled, the application object,
// the project data module and the main window are created in that order, and
// the message loop runs until the main window closes.
#pragma once

namespace app {

// The product's name: the application title, the data folder's name.
inline constexpr const char* kAppName = "Tabulon";

// Runs the program; returns its exit code.
int RunTabulon(int argc, char** argv);

}  // namespace app
