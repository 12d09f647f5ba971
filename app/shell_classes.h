// The names under which the shell's classes are found: producers of the tree
// levels, the view list, the server item of a DBF folder and the pages.
// RegisterShellClasses() enters them all into the class registry; the
// program calls it first thing, before any window exists.
#pragma once

namespace app {

// Registers every name of the shell; calling it again changes nothing.
void RegisterShellClasses();

}  // namespace app
